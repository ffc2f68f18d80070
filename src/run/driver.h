// The run driver: the process entry that conducts one run from the command line to the
// summary line, and the iteration control of the pre- and final adjustment.
#pragma once

#include <cstdint>
#include <functional>

#include "run/options.h"

namespace quavi {

// Handed by reference to the report and the XML export.
struct RunContext {
  std::int32_t status = 0;  // set to 0 at start
};

// Runs the program with its command line and returns the process exit code: 0 after a complete
// run, the message number after a numbered fatal error, 1 after an unnumbered error.
int run_main(int argc, char** argv);

// What one assemble-solve-apply step of an iteration reports back.
struct IterationStep {
  double sum_squared_increments = 0.0;
  long unknowns = 0;
  double variance_factor = 0.0;
};

// Iterates `step` (its argument: is this the first iteration) until the mean square increment
// is at most the record's bound or the maximum is reached; gives warning 52 per iteration and
// warning 1 when the maximum is reached. `stage` is "Vor" or "End".
void iteration_loop(IterationRecord& record, const char* stage,
                    const std::function<IterationStep(bool first)>& step);

}  // namespace quavi
