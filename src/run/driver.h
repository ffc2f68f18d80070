// The run driver: the process entry that conducts one run from the command line to the
// summary line, and the iteration control of the pre- and final adjustment.
#pragma once

#include <cstdint>

#include "run/options.h"

namespace quavi {

// Handed by reference to the report and the XML export.
struct RunContext {
  std::int32_t status = 0;  // set to 0 at start
};

// Runs the program with its command line and returns the process exit code: 0 after a complete
// run, the message number after a numbered fatal error, 1 after an unnumbered error.
int run_main(int argc, char** argv);

// The adjustment loop and its ending, on the loaded network tables and the created matrix set:
// the final adjustment (after the "End" iterations with -i), the functions' cofactors and the
// relative ellipses. The -S final check is not part of it: the run makes it after the report.
// Stages this build does not have yet end the run with a plain error.
void adjustment_stage();

}  // namespace quavi
