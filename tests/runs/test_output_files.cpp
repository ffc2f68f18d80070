// Output files through the whole program: a report that cannot be written whole ends the run
// with a numbered message naming the file and the system's reason and a nonzero exit code, and
// never leaves a cut file under its name. The faults are real ones: /dev/full, a file-size
// limit, a full tmpfs, a read-only folder, a run killed while it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.h"

namespace quavi {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

// A network whose input-form report is about 45 bytes per point: 20000 points give some
// 900 KB, far beyond one stdio buffer and the 64 KiB limits below. Points are fixed, one
// observed coordinate makes it a network the loader takes.
std::string large_network(int points) {
  std::string text;
  char line[96];
  for (int k = 1; k <= points; ++k) {
    std::snprintf(line, sizeof line, "P %d 00 %.3f %.3f\n", k, 1000.0 + 0.5 * k, 2000.0 + 0.25 * k);
    text += line;
  }
  return text + "Ho 1 1000.0\n";
}

struct Outcome {
  int exit_code = -1;  // as the shell gives it: 128 + the signal for a child killed by one
  std::string console;     // standard error
  std::string error_file;  // quavi.err
};

// Runs `shell` (which names the program as "$QUAVI") in `dir`, standard error to a file.
Outcome run_shell(const std::string& dir, const std::string& shell) {
  std::string command = "cd '" + dir + "' && env -u QUAVIERR -u TMP -u TEMP QUAVI='" + QUAVI_EXE + "' sh -c '" +
                        shell + "' 2>stderr.txt </dev/null";
  int status = std::system(command.c_str());
  Outcome o;
  if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
  o.console = read_file(dir + "/stderr.txt");
  o.error_file = read_file(dir + "/quavi.err");
  return o;
}

// The names in `dir` that begin with `prefix`, other than `prefix` itself.
std::vector<std::string> leftovers(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name != prefix && name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// The last point of large_network(10) as the input form lists it.
const char* const kTenthPoint = "10 00  1005.000000  2002.500000 \n.End\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether this machine lets an unprivileged user namespace mount (for a real full disk and a
// read-only folder even when the tests run as root).
bool can_mount_privately() {
  return std::system("unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs /mnt' >/dev/null 2>&1") == 0;
}

struct FailureCase {
  const char* name;
  const char* shell;     // the run; the folder holds big.mka, netz2d.mka and an earlier out.erg
  int exit_code;
  const char* message;   // the fatal line, as the error file holds it
};

// Each failing destination ends the run with its number, the file and the system's reason; the
// earlier out.erg stays as it was.
const FailureCase kFailures[] = {
    {"device_full", "\"$QUAVI\" big.mka -v -o/dev/full", 175,
     "E0175 : Schreiben in '/dev/full' gescheitert: No space left on device.  "},
    // Without -o the report goes to standard output; a full disk behind it is no success.
    {"standard_output_full", "\"$QUAVI\" big.mka -v >/dev/full", 175,
     "E0175 : Schreiben in 'Standardausgabe' gescheitert: No space left on device.  "},
    // The fault as first seen: the report cut at 64 KiB (here by the file-size limit, whose
    // signal the shell ignores so that the write fails instead; sh counts in 512-byte blocks).
    {"file_size_limit", "trap \"\" XFSZ; ulimit -f 128; exec \"$QUAVI\" big.mka -v -oout.erg", 175,
     "E0175 : Schreiben in 'out.erg' gescheitert: File too large.  "},
    // The matrix dumps of -D are outputs too: the design matrix (some 8 KB) over a 4 KiB limit.
    {"debug_dump_over_limit", "trap \"\" XFSZ; ulimit -f 8; exec \"$QUAVI\" netz2d.mka -a -D -v", 175,
     "E0175 : Schreiben in 'a.m' gescheitert: File too large.  "},
    {"missing_folder", "\"$QUAVI\" big.mka -v -onosuch/out.erg", 28,
     "E0028 : 'nosuch/out.erg' No such file or directory.  "},
    // The list files (the report itself goes to /dev/null): the coordinate list of -o's second
    // item over a 1 KiB limit and in a missing folder, a residual list in a missing folder.
    {"coordinate_list_over_limit", "trap \"\" XFSZ; ulimit -f 2; exec \"$QUAVI\" netz2d.mka -a -v -o/dev/null,qxx.txt", 175,
     "E0175 : Schreiben in 'qxx.txt' gescheitert: File too large.  "},
    {"coordinate_list_missing_folder", "\"$QUAVI\" netz2d.mka -a -v -o/dev/null,nosuch/qxx.txt", 28,
     "E0028 : 'nosuch/qxx.txt' No such file or directory.  "},
    {"residual_list_missing_folder",
     "cp netz2d.mka r.mka && echo .Residuen Output=nosuch/r.out Select=Multi >>r.mka && exec \"$QUAVI\" r.mka -a -v -o/dev/null",
     28, "E0028 : 'nosuch/r.out' No such file or directory.  "},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name << ": " << c.shell; }

class FailingOutput : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailingOutput, EndsWithTheReasonAndLeavesNoCutFile) {
  const FailureCase& c = GetParam();
  std::string dir = scratch_dir("output_failure");
  write_file(dir + "/big.mka", large_network(20000));
  write_file(dir + "/netz2d.mka", read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka"));
  write_file(dir + "/out.erg", "earlier report\n");
  Outcome run = run_shell(dir, c.shell);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.error_file;
  EXPECT_TRUE(contains(run.error_file, c.message)) << run.error_file;
  EXPECT_FALSE(contains(run.error_file, "W0030")) << "no summary line of a run that failed";
  EXPECT_EQ(read_file(dir + "/out.erg"), "earlier report\n");
  EXPECT_EQ(leftovers(dir, "out.erg"), std::vector<std::string>{}) << "the temporary file is removed";
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " is left";
  EXPECT_FALSE(std::filesystem::exists(dir + "/qxx.txt")) << "no cut coordinate list";
  if (std::string(c.name) == "debug_dump_over_limit") {
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.m"));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailingOutput, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The console shows the message too, not only the error file.
TEST(Outputs, FailureIsSeenOnTheConsole) {
  std::string dir = scratch_dir("output_console");
  write_file(dir + "/big.mka", large_network(100));
  Outcome run = run_shell(dir, "\"$QUAVI\" big.mka -o/dev/full");
  EXPECT_EQ(run.exit_code, 175);
  EXPECT_TRUE(contains(run.console, "\nE0175 : Schreiben in '/dev/full' gescheitert: No space left on device.  "))
      << run.console;
}

// A complete report replaces the earlier one and leaves nothing beside it.
TEST(Outputs, CompleteReportReplacesTheEarlierOne) {
  std::string dir = scratch_dir("output_complete");
  write_file(dir + "/big.mka", large_network(2000));
  write_file(dir + "/out.erg", "earlier report\n");
  ::chmod((dir + "/out.erg").c_str(), 0640);
  Outcome run = run_shell(dir, "\"$QUAVI\" big.mka -v -oout.erg");
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  std::string report = read_file(dir + "/out.erg");
  // The input form lists every point; the last one, the 2000th, at (1000 + 0.5·2000, 2000 + 0.25·2000).
  EXPECT_TRUE(contains(report, "2000 00  2000.000000  2500.000000 \n.End\n"))
      << report.substr(report.size() > 300 ? report.size() - 300 : 0);
  EXPECT_EQ(leftovers(dir, "out.erg"), std::vector<std::string>{});
  struct stat st;
  ASSERT_EQ(::stat((dir + "/out.erg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced report keeps its permissions";
}

// A report named through a symbolic link is written into the link's file; the link stays.
TEST(Outputs, LinkStaysALink) {
  std::string dir = scratch_dir("output_link");
  write_file(dir + "/big.mka", large_network(10));
  std::filesystem::create_directory(dir + "/reports");
  write_file(dir + "/reports/real.erg", "earlier report\n");
  std::filesystem::create_symlink("reports/real.erg", dir + "/out.erg");
  Outcome run = run_shell(dir, "\"$QUAVI\" big.mka -v -oout.erg");
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/out.erg"));
  EXPECT_TRUE(contains(read_file(dir + "/reports/real.erg"), kTenthPoint));
  EXPECT_EQ(leftovers(dir + "/reports", "real.erg"), std::vector<std::string>{});
}

// A symbolic link planted at the temporary name ("out.erg.<pid>.tmp"; the shell's pid is the
// program's after exec) is not written through: the file it names keeps its content and mode,
// and the report still comes whole under its name.
TEST(Outputs, LinkPlantedAtTheTemporaryNameIsNotFollowed) {
  std::string dir = scratch_dir("output_planted");
  std::string elsewhere = scratch_dir("output_planted_target");
  write_file(dir + "/big.mka", large_network(10));
  write_file(elsewhere + "/victim", "not for the report\n");
  ::chmod((elsewhere + "/victim").c_str(), 0600);
  Outcome run = run_shell(dir, "ln -s \"" + elsewhere + "/victim\" out.erg.$$.tmp && exec \"$QUAVI\" big.mka -v -oout.erg");
  EXPECT_EQ(run.exit_code, 0) << run.error_file;
  EXPECT_EQ(read_file(elsewhere + "/victim"), "not for the report\n");
  struct stat st;
  ASSERT_EQ(::stat((elsewhere + "/victim").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/out.erg"));
  EXPECT_TRUE(contains(read_file(dir + "/out.erg"), kTenthPoint));
}

// A replaced report keeps its permissions only when it is the user's own regular file; else the
// new file gets the mode the umask gives (0666 & ~022 here).
TEST(Outputs, ModeIsTakenOnlyFromTheUsersOwnFile) {
  struct Case {
    bool own;
    mode_t earlier, expected;
  };
  const Case cases[] = {{true, 0640, 0640}, {false, 0600, 0644}};
  for (const Case& c : cases) {
    if (!c.own && ::geteuid() != 0) continue;  // only root can give the earlier file away
    std::string dir = scratch_dir("output_mode");
    write_file(dir + "/big.mka", large_network(10));
    write_file(dir + "/out.erg", "earlier report\n");
    ::chmod((dir + "/out.erg").c_str(), c.earlier);
    if (!c.own) {
      ASSERT_EQ(::chown((dir + "/out.erg").c_str(), 65534, 65534), 0);
    }
    Outcome run = run_shell(dir, "umask 022; exec \"$QUAVI\" big.mka -v -oout.erg");
    ASSERT_EQ(run.exit_code, 0) << run.error_file;
    struct stat st;
    ASSERT_EQ(::stat((dir + "/out.erg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << "own file: " << c.own;
  }
}

// The report without its time stamp line ("; [dd.mm.yyyy hh:mm:ss] <command line>").
std::string without_time_stamp(const std::string& report) {
  std::string kept;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    end = end == std::string::npos ? report.size() : end + 1;
    if (report.compare(start, 3, "; [") != 0) kept += report.substr(start, end - start);
    start = end;
  }
  return kept;
}

// A run started with its standard descriptors closed: the files it opens must not become its
// console, so neither the report nor the error file holds console lines, and the report is the
// one a run with open descriptors writes.
TEST(Outputs, ClosedStandardDescriptorsLeaveTheReportClean) {
  std::string dir = scratch_dir("output_closed_fds");
  write_file(dir + "/big.mka", large_network(10));
  Outcome open_run = run_shell(dir, "exec \"$QUAVI\" big.mka -oopen.erg");
  ASSERT_EQ(open_run.exit_code, 0) << open_run.error_file;
  ASSERT_FALSE(open_run.console.empty()) << "the run writes console lines that could go astray";
  ASSERT_FALSE(contains(open_run.error_file, "Output on"));
  for (const char* closing : {"<&- >&- 2>&-", ">&- 2>&-", "2>&-"}) {
    std::filesystem::remove(dir + "/quavi.err");
    Outcome closed = run_shell(dir, std::string("exec \"$QUAVI\" big.mka -oclosed.erg ") + closing);
    EXPECT_EQ(closed.exit_code, 0) << closing;
    EXPECT_EQ(without_time_stamp(read_file(dir + "/closed.erg")),
              without_time_stamp(read_file(dir + "/open.erg"))) << closing;
    // Console lines: the input's progress line and the report's name.
    EXPECT_FALSE(contains(closed.error_file, "'big.mka'")) << closing << "\n" << closed.error_file;
    EXPECT_FALSE(contains(closed.error_file, "Output on")) << closing << "\n" << closed.error_file;
  }
}

struct ReplacingCase {
  const char* name;
  const char* added;  // lines added to the input n.mka (a copy of netz2d.mka)
  const char* shell;  // the run
};

// Outputs that would replace the input file, by its name, another path or a link to it.
const ReplacingCase kReplacing[] = {
    {"report", "", "\"$QUAVI\" n.mka -a -v -on.mka"},
    {"report_by_another_path", "", "\"$QUAVI\" n.mka -a -v -o./n.mka"},
    {"report_through_a_link", "", "ln -s n.mka l.mka && exec \"$QUAVI\" n.mka -a -v -ol.mka"},
    {"report_into_a_hard_link", "", "ln n.mka h.mka && exec \"$QUAVI\" h.mka -a -v -on.mka"},
    {"coordinate_list", "", "\"$QUAVI\" n.mka -a -v -oout.erg,n.mka"},
    {"log", "", "\"$QUAVI\" n.mka -a -v -oout.erg,qxx.txt,n.mka"},
    {"template_output", ".Modell File=t.tpl Output=n.mka\n", "\"$QUAVI\" n.mka -a -v -oout.erg"},
    {"residual_list", ".Residuen Output=n.mka Select=Multi\n", "\"$QUAVI\" n.mka -a -v -oout.erg"},
};

void PrintTo(const ReplacingCase& c, std::ostream* os) { *os << c.name << ": " << c.shell; }

class ReplacingInput : public ::testing::TestWithParam<ReplacingCase> {};

// The run ends with 233 before it writes anything; the input stays as it was.
TEST_P(ReplacingInput, IsRefusedAndTheInputStays) {
  const ReplacingCase& c = GetParam();
  std::string dir = scratch_dir("output_replacing_input");
  const std::string input = read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka") + c.added;
  write_file(dir + "/n.mka", input);
  write_file(dir + "/t.tpl", "template\n");
  Outcome run = run_shell(dir, c.shell);
  EXPECT_EQ(run.exit_code, 233) << run.error_file;
  EXPECT_TRUE(contains(run.error_file, "E0233 : ")) << run.error_file;
  EXPECT_TRUE(contains(run.error_file, "Eingabedatei")) << run.error_file;
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/n.mka"));
  EXPECT_EQ(read_file(dir + "/n.mka"), input);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.erg")) << "nothing is written before the refusal";
}

INSTANTIATE_TEST_SUITE_P(Outputs, ReplacingInput, ::testing::ValuesIn(kReplacing),
                         [](const auto& info) { return std::string(info.param.name); });

// A real full disk: a 64 KiB tmpfs in a private mount namespace. The error file lies outside,
// so that it can hold the message.
TEST(Outputs, FullDiskEndsWithTheReason) {
  if (!can_mount_privately()) GTEST_SKIP() << "no private mounts here (unshare -rm); the full disk is not tried";
  std::string dir = scratch_dir("output_full_disk");
  write_file(dir + "/big.mka", large_network(20000));
  std::filesystem::create_directory(dir + "/full");
  Outcome run = run_shell(
      dir,
      "exec unshare -rm sh -c \"mount -t tmpfs -o size=64k tmpfs full && cd full && "
      "QUAVIERR=../quavi.err \\\"\\$QUAVI\\\" ../big.mka -v -oout.erg; echo \\$? >../code; ls -A >../listing\"");
  ASSERT_EQ(run.exit_code, 0) << run.console;
  EXPECT_EQ(read_file(dir + "/code"), "175\n") << run.error_file;
  EXPECT_TRUE(contains(run.error_file, "E0175 : Schreiben in 'out.erg' gescheitert: No space left on device.  "))
      << run.error_file;
  EXPECT_EQ(read_file(dir + "/listing"), "") << "neither the report nor its temporary file is left";
}

// A folder the run may not write into: the message says so.
TEST(Outputs, ReadOnlyFolderGivesTheReason) {
  std::string dir = scratch_dir("output_read_only");
  write_file(dir + "/big.mka", large_network(10));
  std::filesystem::create_directory(dir + "/ro");
  Outcome run;
  std::string reason;
  if (::geteuid() != 0) {
    ::chmod((dir + "/ro").c_str(), 0555);
    run = run_shell(dir, "\"$QUAVI\" big.mka -v -oro/out.erg");
    reason = "Permission denied";
  } else if (can_mount_privately()) {
    // Permissions do not stop root; a read-only mount does.
    run = run_shell(dir,
                    "exec unshare -rm sh -c \"mount --bind ro ro && mount -o remount,bind,ro ro && "
                    "\\\"\\$QUAVI\\\" big.mka -v -oro/out.erg\"");
    reason = "Read-only file system";
  } else {
    GTEST_SKIP() << "running as root without private mounts: no folder is read-only here";
  }
  EXPECT_EQ(run.exit_code, 28) << run.console;
  EXPECT_TRUE(contains(run.error_file, "E0028 : 'ro/out.erg' " + reason + ".  ")) << run.error_file;
  EXPECT_FALSE(std::filesystem::exists(dir + "/ro/out.erg"));
}

// The run is killed while the report is being written: nothing under the report's name, and
// the partial file that remains carries a name that says what it is ("out.erg.<pid>.tmp").
// The kill comes once the partial file has some bytes, i.e. in the middle of the report.
TEST(Outputs, KilledRunLeavesNoReportUnderItsName) {
  std::string dir = scratch_dir("output_killed");
  write_file(dir + "/big.mka", large_network(40000));
  bool killed_while_writing = false;
  std::string partial;
  for (int attempt = 0; attempt < 5 && !killed_while_writing; ++attempt) {
    std::filesystem::remove(dir + "/out.erg");
    for (const std::string& name : leftovers(dir, "out.erg")) std::filesystem::remove(dir + "/" + name);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      ::execl(QUAVI_EXE, "quavi", "big.mka", "-v", "-oout.erg", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string temporary = dir + "/out.erg." + std::to_string(child) + ".tmp";
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      struct stat st;
      if (::stat(temporary.c_str(), &st) == 0 && st.st_size > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        // Should the rename have come between the look and the kill, the run was complete.
        killed_while_writing = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL &&
                               std::filesystem::exists(temporary);
        partial = temporary;
        break;
      }
    }
  }
  ASSERT_TRUE(killed_while_writing) << "the report was always written before the kill came";
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.erg"));
  EXPECT_TRUE(std::filesystem::exists(partial));
  EXPECT_EQ(read_file(partial).substr(0, 1), ";") << "the partial file is the report's beginning";
}

// The same with the file-size limit's own signal, which ends the process at the write that
// crosses the limit: exactly the moment a report was cut before.
TEST(Outputs, RunEndedBySignalAtTheLimitLeavesNoReport) {
  std::string dir = scratch_dir("output_xfsz");
  write_file(dir + "/big.mka", large_network(20000));
  Outcome run = run_shell(dir, "ulimit -f 128; \"$QUAVI\" big.mka -v -oout.erg");
  EXPECT_EQ(run.exit_code, 128 + SIGXFSZ);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.erg"));
  std::vector<std::string> left = leftovers(dir, "out.erg");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].substr(left[0].size() - 4), ".tmp");
  EXPECT_EQ(std::filesystem::file_size(dir + "/" + left[0]), 64u * 1024u);
}

// The log of -o and the error file: a lost line fails the run at its end, though the printers
// go on while it runs.
TEST(Outputs, ErrorFileOnAFullDeviceFailsTheRun) {
  std::string dir = scratch_dir("output_error_file");
  write_file(dir + "/big.mka", large_network(10));
  Outcome run = run_shell(dir, "QUAVIERR=/dev/full \"$QUAVI\" big.mka -oout.erg");
  EXPECT_EQ(run.exit_code, 175);
  EXPECT_TRUE(contains(run.console, "\nE0175 : Schreiben in '/dev/full' gescheitert: No space left on device.  "))
      << run.console;
  // The report itself was whole and stays.
  EXPECT_TRUE(contains(read_file(dir + "/out.erg"), kTenthPoint));
}

// A fitted circle (radius 10 m around the centre; A on it, B 0.2 m outside, D 0.1 m inside),
// its centre and radius named as given: the plot writes its residual file per circle.
std::string circle_network(const std::string& centre, const std::string& radius) {
  return ".Unbekannte\nP " + centre + " 11 100.0 100.0\nP A 00 110.0 100.0\nP B 00 100.0 110.2\nP D 00 90.1 100.0\n" +
         "p " + radius + " 1 10.0\n.End\ns Kreis 0.001\nKreis " + radius + " " + centre + " A 0.0\nKreis " + radius +
         " " + centre + " B 0.0\nKreis " + radius + " " + centre + " D 0.0\n";
}

// A symbolic link planted under a residual file's made-up name is not followed: the file it
// points to stays as it was, and the run ends with 28 naming the link.
TEST(Outputs, PlantedLinkAtAResidualFileIsNotFollowed) {
  struct Case {
    const char* input;  // empty: the circle network
    const char* options;
    const char* residual_file;
  };
  const std::string formen = std::string(QUAVI_EXAMPLES) + "/formen.mka";
  const Case cases[] = {
      {"", "-pnetz.svg -Psvg", "quavi.kreis_C_R.residuum"},
      {formen.c_str(), "-3 -R", "quavi.kugel_rK.residuum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.residual_file);
    const std::string dir = scratch_dir("output_planted_link");
    const std::string outside = scratch_dir("output_planted_link_target") + "/kept.txt";
    write_file(outside, "unchanged\n");
    ::chmod(outside.c_str(), 0600);
    write_file(dir + "/n.mka", *c.input ? read_file(c.input) : circle_network("C", "R"));
    write_file(dir + "/control.skel", read_file(std::string(QUAVI_EXAMPLES) + "/control.skel"));
    ASSERT_EQ(::symlink(outside.c_str(), (dir + "/" + c.residual_file).c_str()), 0);
    Outcome run = run_shell(dir, std::string("\"$QUAVI\" n.mka -on.erg ") + c.options);
    EXPECT_EQ(read_file(outside), "unchanged\n");
    struct stat st;
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(run.exit_code, 28) << run.console;
    EXPECT_TRUE(contains(run.console, std::string("'") + c.residual_file + "' ist ein symbolischer Link")) << run.console;
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/" + c.residual_file));
  }
}

// Point and parameter names inside a residual file's name are filtered as the scene's file
// names are: a '/' cannot lead into another folder (or end the run because there is none).
TEST(Outputs, NamesInResidualFileNamesStayInTheWorkingFolder) {
  struct Case {
    const char* centre;
    const char* radius;
    const char* residual_file;
  };
  const Case cases[] = {
      {"R/M", "r", "quavi.kreis_R_2fM_r.residuum"},
      {"C", "../x", "quavi.kreis_C_.._2fx.residuum"},
      {"../../../y", "R", "quavi.kreis_.._2f.._2f.._2fy_R.residuum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.residual_file);
    const std::string dir = scratch_dir("output_filtered_names") + "/work";
    std::filesystem::create_directories(dir);
    // A folder the unfiltered name would lead into.
    std::filesystem::create_directories(dir + "/quavi.kreis_C_..");
    write_file(dir + "/n.mka", circle_network(c.centre, c.radius));
    Outcome run = run_shell(dir, "\"$QUAVI\" n.mka -on.erg -pnetz.svg -Psvg");
    EXPECT_EQ(run.exit_code, 0) << run.console;
    EXPECT_EQ(read_file(dir + "/" + c.residual_file), "A 0.000000 0.000000\nB 100.000000 0.200000\nD 200.000000 -0.100000\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/../x.residuum"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/quavi.kreis_C_../x.residuum"));
  }
}

}  // namespace
}  // namespace quavi
