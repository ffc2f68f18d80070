// The driver's run-time values.
#include "base/run_state.h"

namespace quavi {

namespace {
// The one process-wide state that run_state() returns by reference and reset_run_state()
// overwrites.
RunState state;
}

RunState& run_state() { return state; }
void reset_run_state() { state = RunState{}; }

std::string temp_file_path(const std::string& file_name) {
  std::string dir = state.temp_dir.empty() ? std::string("/tmp") : state.temp_dir;
  // dir is never empty here, so "/var/tmp" and "a.dat" give "/var/tmp/a.dat".
  if (dir.back() != '/') dir += '/';
  return dir + file_name;
}

}  // namespace quavi
