// Run-time values that the driver owns and several stages read or add to: the iterating and
// final flags, the IO and inversion times, the temporary directory and the error file name.
#pragma once

#include <string>

namespace quavi {

struct RunState {
  bool iterating = false;       // an iteration loop of the driver is running
  bool final_solution = false;  // the adjustment has reached its last solution
  double start_microseconds = 0.0;      // when the run started, on the run's time source
  double io_microseconds = 0.0;         // loading, outputs and the report
  double inversion_microseconds = 0.0;  // inversions and solvers
  std::string temp_dir;                 // where disk tables put their files
  std::string error_file_name = "quavi.err";
};

RunState& run_state();
void reset_run_state();

// Path of a temporary file: the temporary directory, a separator and the file's own name.
std::string temp_file_path(const std::string& file_name);

}  // namespace quavi
