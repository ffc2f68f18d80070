// Command lines a user (or a script gone wrong) may hand the program: very long ones, many
// arguments, binary bytes, and a German locale in the environment. None may crash the program
// or change its bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/options.h"
#include "support/files.h"
#include "support/process.h"

namespace quavi {
namespace {

using testing::read_file;
using testing::scratch_dir;

struct InProcessRun {
  int exit_code;
  std::string error_file;
  RunOptions options;    // what the scan set
  RunIdentity identity;
};

// A run loads its input file, so runs that go past loading name this small one.
const std::string kInput = std::string(QUAVI_TEST_DATA) + "/net.mka";

InProcessRun run_with(std::vector<std::string> arguments) {
  std::string dir = scratch_dir("cmdline");
  std::string error_name = dir + "/quavi.err";
  setenv("QUAVIERR", error_name.c_str(), 1);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  RunInput input;
  int exit_code = run_main(static_cast<int>(arguments.size()), argv.data(), input);
  unsetenv("QUAVIERR");
  return {exit_code, read_file(error_name), input.options, input.identity};
}

TEST(CommandLine, LongRunHeaderIsKeptWholeAndPrintedCut) {
  std::vector<std::string> arguments{"quavi", kInput, "-v"};
  for (int k = 0; k < 150; ++k) arguments.push_back("-I" + std::to_string(k) + ".5");
  InProcessRun run = run_with(arguments);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_GT(run.identity.run_header.size(), 1023u);
  EXPECT_NE(run.identity.run_header.find("-I149.5 \n;"), std::string::npos);
  // The error file's warning text stops at 1023 characters, as every warning text does.
  std::size_t header = run.error_file.find("W0073 : \n;\n; [");
  ASSERT_NE(header, std::string::npos);
  std::size_t end = run.error_file.find(".\n", header);
  EXPECT_EQ(end - header - std::string("W0073 : ").size(), 1023u);
}

TEST(CommandLine, LongInputFileNameIsKeptWhole) {
  std::string name(300, 'n');
  InProcessRun run = run_with({"quavi", name, "-v"});
  EXPECT_EQ(run.identity.input_name, name);
  // A name the file system cannot open is reported whole, not cut.
  if (run.exit_code != 0) {
    EXPECT_EQ(run.exit_code, 28);
    EXPECT_NE(run.error_file.find("'" + name + "'"), std::string::npos);
  }
}

TEST(CommandLine, TenThousandArguments) {
  std::vector<std::string> arguments{"quavi", kInput, "-v"};
  for (int k = 0; k < 10000; ++k) arguments.push_back(k % 2 ? "-gSD" : "skipped");
  InProcessRun run = run_with(arguments);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.options.group_outliers && run.options.final_check && run.options.debug);
}

TEST(CommandLine, BinaryBytesInArguments) {
  InProcessRun run = run_with({"quavi", "\x01\xff\x80.mka", "-\xff", "-v", "-P\x01\x7f"});
  EXPECT_EQ(run.exit_code, 66);
  EXPECT_EQ(run.identity.input_name, "\x01\xff\x80.mka");
  EXPECT_NE(run.error_file.find("W0031 : Option '\xff' unbekannt.\n"), std::string::npos) << run.error_file;
  EXPECT_NE(run.error_file.find("E0066 : Plot-Format '\x01\x7f' unbekannt..  \n"), std::string::npos);
}

// Digits are masked: the run header holds the clock and the summary line the times.
std::string without_digits(std::string text) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = '9';
  return text;
}

TEST(CommandLine, GermanLocaleChangesNoByte) {
  const char* kLocale = "LC_ALL=de_DE.UTF-8";
  for (const char* arguments : {"", "net.mka -x -i3 -I1e-4", "net.mka -C"}) {
    std::string plain_dir = scratch_dir("locale-c");
    std::string german_dir = scratch_dir("locale-de");
    testing::ProcessResult plain = testing::run_quavi(plain_dir, "LC_ALL=C", arguments);
    testing::ProcessResult german = testing::run_quavi(german_dir, kLocale, arguments);
    EXPECT_EQ(plain.exit_code, german.exit_code) << arguments;
    EXPECT_EQ(without_digits(plain.err), without_digits(german.err)) << arguments;
    EXPECT_EQ(without_digits(read_file(plain_dir + "/quavi.err")), without_digits(read_file(german_dir + "/quavi.err")))
        << arguments;
    EXPECT_EQ(german.err.find("0,0"), std::string::npos) << "decimal comma: " << german.err;
  }
}

}  // namespace
}  // namespace quavi
