// The list files a run writes after its last solution besides the report: the residual lists
// of ".Residuen" lines, the correlation lists of ".Korrelation" blocks and the coordinate list
// with covariances ("GK3D-Liste", the second report of -o). Each file goes through OutputFile,
// so that it is either whole under its name or not there (a file that cannot be created ends
// the run with message 28). The figures come from the engine (engine/list_figures.h, the
// run's cofactors); these writers only format them.
#pragma once

#include <cstdio>
#include <string>

#include "store/directives.h"

namespace quavi {

struct Run;

// One residual list. The part of the selection before its first "." says which: "Multi" the
// direction, zenith angle and slope distance of each set-up and target side by side; any other
// text names an observation group (and after the "." optionally a parameter set) whose
// residuals are listed, all, the used ("Good") or the eliminated ("Bad") ones by "Mode".
// A group without a KLASS record ends the run with message 9; a "Mode" other than "All",
// "Good" and "Bad" lists no observation (warning 215).
void write_residual_list(Run& run, const ResidualList& list, std::FILE* out);
// The correlation list of one ".Korrelation" block: each selected unknown with its value,
// standard deviation and change, and the upper triangle of their correlations in percent.
// A reference letter that names no unknown kind ends the run with message 126; an object the
// network does not hold is skipped (warning 217).
void write_correlation_list(Run& run, const CorrelationList& list, std::FILE* out);
// The coordinate list with covariances into the file `name`; the console line always, the file
// only after the final solution.
void write_coordinate_list(Run& run, const std::string& name, bool final_solution);

// The residual and correlation lists of the run's directives, each into its file, in input
// order. A residual list without "Select" (warning 214) and a correlation list without
// "Output" (warning 216) write no file.
void write_list_files(Run& run);

}  // namespace quavi
