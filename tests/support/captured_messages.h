// A test fixture that sends the error file into a scratch stream and silences the console, so
// that a test can read back exactly what the message printers wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "support/files.h"

namespace quavi::testing {

class CapturedMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_messages();
    error_file_ = std::tmpfile();
    set_error_stream(error_file_);
    set_quiet(true);
  }
  void TearDown() override {
    set_error_stream(nullptr);
    reset_messages();
    std::fclose(error_file_);
  }
  // Everything written to the error file so far.
  std::string error_text() { return read_stream(error_file_); }

  // Runs `call`, which must end the run, and returns its exit code.
  template <typename F>
  static int exit_code_of(F&& call) {
    try {
      call();
    } catch (const RunEnd& end) {
      return end.exit_code;
    }
    ADD_FAILURE() << "the run did not end";
    return -1;
  }

 private:
  std::FILE* error_file_ = nullptr;
};

}  // namespace quavi::testing
