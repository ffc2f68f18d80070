// The result report: the settings in force, the observation statistics, every unknown with its
// adjusted value, standard deviation, change and significance, every observation and function
// with residual and test values, the conditions and relative ellipses. The same walk writes the
// input form: the network in the syntax of the input file with the current values, which can
// be read again.
#pragma once

#include <cstdio>

#include "engine/derived_figures.h"

namespace quavi {

struct Run;

struct ReportForm {
  bool report_form = true;                // report form; false: input form
  bool adjusted = false;                  // result columns of an adjustment exist
  bool with_variance_components = false;  // append the variance component table
  bool robust_only = false;  // L1/L-infinity without a final L2 adjustment: no accuracies
};

// Writes the report of the run's network tables to `out`, with the figures the engine derived
// from the final adjustment.
void write_report(const Run& run, std::FILE* out, const ReportForm& form, const DerivedFigures& figures);

// The run's report: to the -o file (printing the console line "\nOutput on") or to standard
// output; its time is added to the run's IO time. The file appears under its name only when
// whole. Fatal 28 when it cannot be created, 175 when a write fails (also on standard output),
// 176 when the finished file cannot be put under its name.
void write_result_report(const Run& run, const ReportForm& form, const DerivedFigures& figures);

}  // namespace quavi
