// Run-time values that the driver owns for one run: the final flag, the start and IO times, the
// temporary directory and the error file name.
#pragma once

#include <string>

namespace quavi {

struct RunState {
  bool final_solution = false;      // the adjustment has reached its last solution
  double start_microseconds = 0.0;  // when the run started, on the run's time source
  double io_microseconds = 0.0;     // loading, outputs and the report
  std::string temp_dir;             // where the run's folder of disk tables is made
  std::string error_file_name = "quavi.err";
};

}  // namespace quavi
