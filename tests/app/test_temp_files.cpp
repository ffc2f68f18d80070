// Temporary table files through the whole program: each run keeps its disk tables in a folder
// of its own inside the temporary directory and removes it at the end, on a fatal message and
// on SIGTERM or SIGINT; runs sharing the directory do not meet; a directory that cannot hold
// the folder or the files gives its numbered message with the system's reason and no input
// line; command-line sizes the run cannot meet give message 184.
//
// The networks are levelling chains: point 0 fixed at 100 m, point i observed from point i-1
// with the height difference d. Without redundancy the adjusted heights are 100 + d·i exactly,
// which the tests read back from the report.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace quavi {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

std::string levelling_chain(int points, double difference) {
  std::ostringstream text;
  text << ".Unbekannte\nH 0 0 100.0\n";
  for (int i = 1; i < points; ++i) text << "H " << i << " 1 " << 100.0 + 0.3 * i << "\n";
  text << ".End\n.Beobachtungen\ns h 0.001 0.001\n";
  for (int i = 1; i < points; ++i) text << "S " << i - 1 << " 0 0.0\nM " << i << " h " << difference << " 1.0\n";
  return text.str();
}

// The heights of the report's height table: rows "name height ..." whose second field is a
// number (observation rows have their type code there, comment rows start with ';').
std::vector<double> report_heights(const std::string& report, int points) {
  std::vector<double> heights(static_cast<std::size_t>(points), NAN);
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ';') continue;
    std::istringstream fields(line);
    long name;
    double height;
    if (!(fields >> name >> height)) continue;
    if (name >= 0 && name < points && std::isnan(heights[static_cast<std::size_t>(name)]))
      heights[static_cast<std::size_t>(name)] = height;
  }
  return heights;
}

// Files below `dir`, one level of folders deep (the runs' folders).
std::vector<std::string> files_below(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : testing::files_in(dir)) {
    found.push_back(name);
    for (const std::string& inner : testing::files_in(dir + "/" + name)) found.push_back(name + "/" + inner);
  }
  return found;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += n + " ";
  return text;
}

struct Child {
  pid_t pid = -1;
};

// Starts quavi in `workdir` with TMP=`tmp` (unset when empty) and `arguments`; its standard
// output goes to stdout.txt, standard error to stderr.txt. The signals the test sends act as
// they would on a run started from a terminal, whatever the test process ignores. `file_limit`
// (bytes, 0 = none) limits the size of every file it writes, with SIGXFSZ ignored so that a
// write beyond it fails with EFBIG instead of ending the process.
Child start(const std::string& workdir, const std::string& tmp, const std::vector<std::string>& arguments,
            rlim_t file_limit = 0) {
  Child child;
  child.pid = fork();
  if (child.pid != 0) return child;
  if (chdir(workdir.c_str()) != 0) _exit(126);
  unsetenv("QUAVIERR");
  unsetenv("TEMP");
  if (tmp.empty())
    unsetenv("TMP");
  else
    setenv("TMP", tmp.c_str(), 1);
  int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int in = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) _exit(126);
  dup2(out, 1);
  dup2(err, 2);
  dup2(in, 0);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (file_limit != 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{file_limit, file_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(QUAVI_EXE));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(QUAVI_EXE, argv.data());
  _exit(127);
}

int wait_for(const Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  return status;
}

// Guard against a run that never ends: a generous bound, not a timing requirement.
constexpr auto kGuard = std::chrono::seconds(120);

// SIGTERM or SIGINT while a large run has its tables on disk (-C1) removes its files and its
// folder, and the run ends by that signal.
class SignalledRun : public ::testing::TestWithParam<int> {};

TEST_P(SignalledRun, LeavesNoTableFiles) {
  const int signal_number = GetParam();
  const std::string dir = scratch_dir("signalled");
  const std::string tmp = dir + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  write_file(dir + "/big.mka", levelling_chain(20000, 0.5));
  Child child = start(dir, tmp, {"big.mka", "-v", "-a", "-C1"});
  ASSERT_GT(child.pid, 0);

  // Wait until the run's folder holds table files.
  bool seen = false;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + kGuard;
  while (!seen && std::chrono::steady_clock::now() < until) {
    for (const std::string& name : files_below(tmp))
      if (name.find(".DAT") != std::string::npos) seen = true;
    if (!seen) {
      ASSERT_EQ(waitpid(child.pid, &status, WNOHANG), 0) << "the run ended before its tables were on disk";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!seen) kill(child.pid, SIGKILL);
  ASSERT_TRUE(seen) << "no table files in " << tmp;
  const std::vector<std::string> during = testing::files_in(tmp);
  ASSERT_EQ(during.size(), 1u) << joined(during);
  EXPECT_EQ(during[0].rfind("quavi-" + std::to_string(child.pid) + "-", 0), 0u) << during[0];

  kill(child.pid, signal_number);
  status = wait_for(child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status << "\n" << read_file(dir + "/quavi.err");
  EXPECT_EQ(WTERMSIG(status), signal_number);
  EXPECT_TRUE(files_below(tmp).empty()) << joined(files_below(tmp));
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, SignalledRun, ::testing::Values(SIGTERM, SIGINT));

// Two runs with different networks in one temporary directory at the same time: each gets its
// own heights, and nothing stays behind.
TEST(TempFiles, TwoRunsInOneTemporaryDirectoryAtTheSameTime) {
  const std::string base = scratch_dir("shared");
  const std::string tmp = base + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  constexpr int kPoints = 3000;
  const double differences[2] = {0.5, 0.7};
  std::string dirs[2];
  Child children[2];
  for (int k = 0; k < 2; ++k) {
    dirs[k] = base + "/run" + std::to_string(k);
    ASSERT_EQ(mkdir(dirs[k].c_str(), 0700), 0);
    write_file(dirs[k] + "/chain.mka", levelling_chain(kPoints, differences[k]));
  }
  for (int k = 0; k < 2; ++k) children[k] = start(dirs[k], tmp, {"chain.mka", "-v", "-a", "-C1"});
  for (int k = 0; k < 2; ++k) {
    const int status = wait_for(children[k]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << read_file(dirs[k] + "/quavi.err");
    const std::vector<double> heights = report_heights(read_file(dirs[k] + "/stdout.txt"), kPoints);
    for (int i = 0; i < kPoints; ++i)
      ASSERT_NEAR(heights[static_cast<std::size_t>(i)], 100.0 + differences[k] * i, 5e-7)
          << "run " << k << ", point " << i;
  }
  EXPECT_TRUE(files_below(tmp).empty()) << joined(files_below(tmp));
}

// A temporary directory that cannot take the run's folder: message 180 with the directory and
// the system's reason, citing no input line, and no folder made anywhere.
struct FolderCase {
  const char* name;
  const char* tmp;  // relative to the run's folder
  const char* reason;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

const FolderCase kFolderCases[] = {
    {"missing directory", "missing/tmp", "No such file or directory"},
    {"a file instead of a directory", "plain.txt", "Not a directory"},
};

class UnusableTemporaryDirectory : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UnusableTemporaryDirectory, GivesMessage180WithTheReason) {
  const FolderCase& c = GetParam();
  const std::string dir = scratch_dir("notmp");
  write_file(dir + "/plain.txt", "x\n");
  write_file(dir + "/chain.mka", levelling_chain(5, 0.5));
  const std::string tmp = dir + "/" + c.tmp;
  Child child = start(dir, tmp, {"chain.mka", "-v", "-a", "-C1"});
  const int status = wait_for(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 180);
  const std::string errors = read_file(dir + "/quavi.err");
  const std::string expected = "E0180 : Ordner f\xFCr tempor\xE4re Tabellendateien kann in '" + tmp +
                               "' nicht angelegt werden: " + c.reason + ".  \n";
  EXPECT_NE(errors.find(expected), std::string::npos) << errors;
  EXPECT_EQ(errors.find(" in Zeile "), std::string::npos) << errors;
  EXPECT_EQ(testing::files_in(dir).size(), 5u) << joined(testing::files_in(dir));  // plain.txt, chain.mka, quavi.err, stdout, stderr
}

INSTANTIATE_TEST_SUITE_P(Tmp, UnusableTemporaryDirectory, ::testing::ValuesIn(kFolderCases));

// A table file that cannot grow (here: a file size limit, as a full disk would refuse it):
// message 181 naming the file with the system's reason, no input line, and the folder removed.
TEST(TempFiles, TableFileThatCannotBeWrittenGivesMessage181) {
  const std::string dir = scratch_dir("full");
  const std::string tmp = dir + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  write_file(dir + "/chain.mka", levelling_chain(3000, 0.5));
  Child child = start(dir, tmp, {"chain.mka", "-v", "-a", "-C1"}, 32 * 1024);
  const int status = wait_for(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 181);
  const std::string errors = read_file(dir + "/quavi.err");
  const std::size_t at = errors.find("E0181 : Tabellendatei '" + tmp + "/quavi-");
  ASSERT_NE(at, std::string::npos) << errors;
  EXPECT_NE(errors.find("' kann nicht geschrieben werden: File too large.  \n", at), std::string::npos) << errors;
  EXPECT_EQ(errors.find(" in Zeile "), std::string::npos) << errors;
  EXPECT_TRUE(files_below(tmp).empty()) << joined(files_below(tmp));
}

// Sizes on the command line that no run can meet end it with message 184 before the input is
// read; the limits themselves are accepted.
struct SizeCase {
  const char* option;
  int exit_code;
  const char* message;  // expected in the error file (empty for a normal end)
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.option; }

const SizeCase kSizeCases[] = {
    {"-c5000000000", 184, "E0184 : Wert '5000000000' der Option 'c' ist nicht erf\xFCllbar: 1 bis 100000 Datens\xE4tze je Tabellendatei.  \n"},
    {"-c2147483647", 184, "E0184 : Wert '2147483647' der Option 'c' ist nicht erf\xFCllbar: 1 bis 100000 Datens\xE4tze je Tabellendatei.  \n"},
    {"-c0", 184, "E0184 : Wert '0' der Option 'c' ist nicht erf\xFCllbar: 1 bis 100000 Datens\xE4tze je Tabellendatei.  \n"},
    {"-C-1", 184, "E0184 : Wert '-1' der Option 'C' ist nicht erf\xFCllbar: 0 bis 100000000 Zeilen.  \n"},
    {"-C999999999999", 184, "E0184 : Wert '999999999999' der Option 'C' ist nicht erf\xFCllbar: 0 bis 100000000 Zeilen.  \n"},
    {"-i0", 184, "E0184 : Wert '0' der Option 'i' ist nicht erf\xFCllbar: 1 bis 10000 Iterationen.  \n"},
    {"-i5,100000", 184, "E0184 : Wert '100000' der Option 'i' ist nicht erf\xFCllbar: 1 bis 10000 Iterationen.  \n"},
    {"-c100000", 0, ""},
    {"-C100000000", 0, ""},
    {"-i10000,1", 0, ""},
};

class OptionSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OptionSizes, BeyondTheirRangeGiveMessage184) {
  const SizeCase& c = GetParam();
  const std::string dir = scratch_dir("sizes");
  write_file(dir + "/chain.mka", levelling_chain(5, 0.5));
  // -C1 puts the tables on disk, so that the cache size is used.
  const std::string memory = std::string(c.option).rfind("-C", 0) == 0 ? "" : "-C1";
  testing::ProcessResult run =
      testing::run_quavi(dir, "TMP='" + dir + "'", std::string("chain.mka -v -a ") + memory + " " + c.option);
  EXPECT_EQ(run.exit_code, c.exit_code) << read_file(dir + "/quavi.err");
  const std::string errors = read_file(dir + "/quavi.err");
  if (c.exit_code != 0) {
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
  for (const std::string& name : testing::files_in(dir)) EXPECT_EQ(name.rfind("quavi-", 0), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionSizes, ::testing::ValuesIn(kSizeCases));

}  // namespace
}  // namespace quavi
