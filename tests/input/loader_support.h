// Loading small input texts in-process for the loader tests: the text goes to a scratch file,
// every piece of process state a load touches is reset first, console and error lines are
// captured, and a fatal message is caught and reported by its number.
#pragma once

#include <cstdio>
#include <string>

#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "input/loader.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/test_network.h"
#include "support/test_options.h"

namespace quavi::testing {

struct LoadOutcome {
  int exit_code = 0;       // 0 when the load ended normally, else the fatal message's number
  std::string error_text;  // what the error file received
  long warnings = 0;
};

// Resets messages, options, the input state and the tables before each load.
inline void reset_for_load() {
  reset_messages();
  reset_options(eps());
  reset_input_state();
}

// Loads `path` with the current options (set them after reset_for_load()).
inline LoadOutcome load_path(const std::string& path) {
  std::FILE* error_file = std::tmpfile();
  std::FILE* console_file = std::fopen("/dev/null", "w");
  set_error_stream(error_file);
  set_console_stream(console_file);
  set_quiet(true);
  LoadOutcome outcome;
  try {
    load_input(path);
  } catch (const RunEnd& end) {
    outcome.exit_code = end.exit_code;
  }
  outcome.warnings = warning_count();
  outcome.error_text = read_stream(error_file);
  set_error_stream(nullptr);
  set_console_stream(nullptr);
  std::fclose(error_file);
  std::fclose(console_file);
  return outcome;
}

// Writes `text` as the input file "net.mka" in a fresh scratch folder and loads it.
inline LoadOutcome load_text(const std::string& text, const std::string& tag = "loader") {
  std::string path = scratch_dir(tag) + "/net.mka";
  write_file(path, text);
  LoadOutcome outcome = load_path(path);
  std::remove(path.c_str());
  return outcome;
}

}  // namespace quavi::testing
