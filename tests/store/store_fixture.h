// Shared set-up of the data store tests: a scratch temporary directory for the disk files, the
// error file captured in a temporary stream, and a check that every test leaves the directory
// empty (disk tables remove their files when closed).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/options.h"
#include "base/temp_files.h"
#include "support/files.h"
#include "store/table.h"
#include "support/test_options.h"

namespace quavi::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_dir("store");
    set_temp_base_directory(dir_);
    errors_ = std::tmpfile();
    set_error_stream(errors_);
    set_console_stream(errors_);
  }
  void TearDown() override {
    EXPECT_TRUE(files_in(dir_).empty()) << "temporary files left behind";
    for (const std::string& name : files_in(dir_)) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
    set_temp_base_directory("");
    set_error_stream(nullptr);
    set_console_stream(nullptr);
    std::fclose(errors_);
    set_table_settings({});
  }
  std::string error_text() { return read_stream(errors_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::FILE* errors_ = nullptr;
};

// Runs `body`, expecting it to end the run with `code`; returns false when it did not.
template <class Body>
bool ends_run_with(int code, Body&& body) {
  try {
    body();
  } catch (const RunEnd& end) {
    return end.exit_code == code;
  }
  return false;
}

}  // namespace quavi::testing
