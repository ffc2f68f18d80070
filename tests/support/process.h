// Runs the quavi executable as a separate process in a folder of its own and collects its exit
// code, standard output, standard error and the files it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/files.h"

namespace quavi::testing {

struct ProcessResult {
  int exit_code = -1;
  bool signalled = false;
  std::string out;
  std::string err;
};

// `environment` is a prefix of shell assignments ("QUAVIERR=x.err"); `arguments` is passed to the
// shell as written, after the executable.
inline ProcessResult run_quavi(const std::string& workdir, const std::string& environment,
                               const std::string& arguments) {
  std::string command = "cd '" + workdir + "' && env -u QUAVIERR -u TMP -u TEMP " + environment + " '" +
                        QUAVI_EXE + "' " + arguments + " >stdout.txt 2>stderr.txt </dev/null";
  int status = std::system(command.c_str());
  ProcessResult result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.signalled = WIFSIGNALED(status);
  result.out = read_file(workdir + "/stdout.txt");
  result.err = read_file(workdir + "/stderr.txt");
  return result;
}

}  // namespace quavi::testing
