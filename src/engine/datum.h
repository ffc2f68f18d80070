// The datum of a free network (-f): the matrix B (u × d) of the datum conditions over the
// datum points, chosen by total ('g') or partial ('t') trace minimisation, and the report of a
// rank defect when the normal equations stay singular.
#pragma once

#include <string>

#include "matrix/sparse.h"

namespace quavi {

struct Run;

// Builds "B.mat" in the run's matrices from the datum points and the motions the assembled design
// ("a.mat") and weights ("p.mat") leave free: one column per free motion, never an empty column
// or one that depends on those before it. Gives warnings 145-152 with the running
// count d and 154-157 with the datum points. Sets the run's engine.datum_conditions = d. Only datum
// points whose components are unknowns enter B, at their current coordinates (those A is
// linearised at). Columns are normalised: translations by 1/sqrt(count), rotations, tilts and
// scales by the spread R2 of the 2D datum points around their mean, and a free combination
// beyond the named motions to unit length.
void build_datum(Run& run);

// The text of fatal 125: header and one line per unknown whose share S(i,i) of the null-space
// projector exceeds 1e-6, ascending. `trace` receives the defect; `debug` (-D) dumps the
// projector.
std::string rank_defect_text(const SPARSE& a, double& trace, bool debug);

// Ends the run with fatal 125 for the design `a` (u × n, one row per unknown).
[[noreturn]] void report_rank_defect(const SPARSE& a, bool debug);

}  // namespace quavi
