// The run driver: the process entry that conducts one run from the command line to the
// summary line, and the iteration control of the pre- and final adjustment.
#pragma once

#include "base/options.h"
#include "base/run_state.h"
#include "engine/run.h"
#include "input/records.h"
#include "store/network_data.h"

namespace quavi {

// Runs the program with its command line and returns the process exit code: 0 after a complete
// run, the message number after a numbered fatal error, 1 after an unnumbered error. "-h" or
// "--help" prints the usage text to standard output and returns 0 without a run. Standard
// descriptors the process was started without are first opened onto /dev/null.
int run_main(int argc, char** argv);

// What the option scan and the loader fill for one run: the options, the run's identity and
// state, the network data and the observation covariance. The caller of the stages owns it
// and keeps it until release_run().
struct RunInput {
  RunOptions options;
  RunIdentity identity;
  RunState state;
  NetworkData network;
  ObservationCovariance covariance;
};

// As run_main, on `input`, which keeps the options and the identity the scan gave (the tables
// are released): for callers that check what the command line set.
int run_main(int argc, char** argv, RunInput& input);

// A run in its stages, for run_main and for callers that read the network between them (tests,
// benchmarks). Any stage may end the run by throwing RunEnd; release_run() follows in any case.
//
// The start of a run: the environment, the error file, the time source, the zero threshold,
// the pattern set, the command line and loading the input file.
void start_run(int argc, char** argv, RunInput& input);
// The run object over what the scan and the loader filled (options, identity, run state, and
// in `input` the network tables, settings, directives, observation covariance), with fresh
// matrices and engine state. It must not outlive release_run().
Run make_run(RunInput& input);
// Releases the tables, the covariance and the patterns of the run; harmless when nothing is
// held.
void release_run(RunInput& input);

// The adjustment loop and its ending, on the run's network tables and matrices:
// the final adjustment (after the "End" iterations with -i), the functions' cofactors and the
// relative ellipses. The -S final check is not part of it: the run makes it after the report.
void adjustment_stage(Run& run);


// The result report in the form the run's ending calls for (none in verbosity modes other
// than 1, or 0 with -o).
void report_stage(Run& run);
// The files after the report: template outputs, list files, the 2D plot (-p), the XML export.
void output_stage(Run& run);

}  // namespace quavi
