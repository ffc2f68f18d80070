// Reruns an independent numpy tool the way its committed results were made: the command in
// their first line ("# /usr/bin/python3 tools/... "), run in the source folder.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace quavi::testing {

// The standard output of a shell command; `status` is what pclose returns, -1 when the command
// could not be started.
inline std::string run_command(const std::string& command, int& status) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  status = pclose(pipe);
  return output;
}

// Why the tools cannot run on this machine (for GTEST_SKIP), empty when /usr/bin/python3 and
// its numpy are there.
inline std::string numpy_missing() {
  if (access("/usr/bin/python3", X_OK) != 0) return "/usr/bin/python3 is missing (scripts/setup installs it)";
  int status = 0;
  run_command("/usr/bin/python3 -c 'import numpy' 2>/dev/null", status);
  if (status != 0) return "numpy is missing for /usr/bin/python3 (scripts/setup installs python3-numpy)";
  return {};
}

// Runs the command of a first line "# command" in `source_dir`; its standard error joins the
// output, so that a failing tool shows why.
inline std::string rerun_first_line(const std::string& source_dir, const std::string& first_line, int& status) {
  return run_command("cd '" + source_dir + "' && " + first_line.substr(2) + " 2>&1", status);
}

}  // namespace quavi::testing
