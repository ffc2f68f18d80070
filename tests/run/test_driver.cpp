// The run driver as a whole: the usage text when called without arguments, the error file and
// the console as the user sees them, exit codes, the summary line, and the iteration control.
#include <gtest/gtest.h>

#include "run/driver.h"
#include "run/iteration.h"
#include "run/messages.h"
#include "run/run_state.h"
#include "support/captured_messages.h"
#include "support/files.h"
#include "support/process.h"

namespace quavi {
namespace {

using testing::read_file;
using testing::run_quavi;
using testing::scratch_dir;

// The usage text as the user sees it, Latin-1 bytes included, written from the program's
// documented usage lines (not from the program's own table).
std::string usage_text() { return read_file(std::string(QUAVI_TEST_DATA) + "/usage.txt"); }

// A run loads its input file, so runs that go past loading name this small one.
const std::string kInput = std::string(QUAVI_TEST_DATA) + "/net.mka";

// Without arguments the usage text becomes message E0029 and the exit code is 29. On the console
// the message starts with a newline and has no final one. In the error file it has no leading
// newline but ends with one.
TEST(Driver, NoArgumentsPrintsTheUsageAsMessage29) {
  std::string dir = scratch_dir("usage");
  testing::ProcessResult run = run_quavi(dir, "", "");
  EXPECT_EQ(run.exit_code, 29);
  EXPECT_EQ(run.err, "\nE0029 : " + usage_text() + ".  ");
  EXPECT_EQ(read_file(dir + "/quavi.err"), "E0029 : " + usage_text() + ".  \n");
  EXPECT_EQ(run.out, "");
}

// If the error file named by QUAVIERR cannot be created, E0028 with that name goes to standard
// error, newline included, and the run exits with 28.
TEST(Driver, ErrorFileThatCannotBeCreatedEndsWith28OnStandardError) {
  std::string dir = scratch_dir("errfile");
  testing::ProcessResult run = run_quavi(dir, "QUAVIERR=/nonexistent/dir/x.err", "net.mka");
  EXPECT_EQ(run.exit_code, 28);
  EXPECT_EQ(run.err, "E0028 : '/nonexistent/dir/x.err' .  \n");
}

// A relative QUAVIERR name is created in the run directory. The unknown plot format 'gif' fails
// the run with 66 and is reported there.
TEST(Driver, ErrorFileNamedByTheEnvironment) {
  std::string dir = scratch_dir("quavierr");
  testing::ProcessResult run = run_quavi(dir, "QUAVIERR=mine.err", "-Pgif");
  EXPECT_EQ(run.exit_code, 66);
  std::string err = read_file(dir + "/mine.err");
  EXPECT_NE(err.find("E0066 : Plot-Format 'gif' unbekannt..  \n"), std::string::npos) << err;
}

// An unknown option only warns (W0031), so the run still ends with 0. The warning comes before the
// banner, which in turn comes before the summary line W0030.
TEST(Driver, RunEndsWithTheSummaryWarning) {
  std::string dir = scratch_dir("summary");
  testing::ProcessResult run = run_quavi(dir, "", kInput + " -x");
  EXPECT_EQ(run.exit_code, 0);
  std::string err = read_file(dir + "/quavi.err");
  // Unknown option first, then banner and run header, then the summary with three times.
  std::size_t unknown = err.find("W0031 : Option 'x' unbekannt.\n");
  std::size_t banner = err.find("W0073 :  Quavi ");
  std::size_t summary = err.find("W0030 : (");
  ASSERT_NE(unknown, std::string::npos) << err;
  ASSERT_NE(banner, std::string::npos) << err;
  ASSERT_NE(summary, std::string::npos) << err;
  EXPECT_LT(unknown, banner);
  EXPECT_LT(banner, summary);
  // Cuts the summary out up to its newline so that all three time parts are checked on the same
  // line.
  std::string line = err.substr(summary, err.find('\n', summary) - summary);
  EXPECT_NE(line.find("s Total)("), std::string::npos) << line;
  EXPECT_NE(line.find("s Inversionen)("), std::string::npos) << line;
  EXPECT_NE(line.find("s IO) ok.."), std::string::npos) << line;
  // On the console the summary starts a new line.
  EXPECT_NE(run.err.find("\nW0030 : ("), std::string::npos);
}

// With -v nothing reaches the console, but the error file still gets the summary.
TEST(Driver, QuietRunWritesTheErrorFileOnly) {
  std::string dir = scratch_dir("quiet");
  testing::ProcessResult run = run_quavi(dir, "", kInput + " -v");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(read_file(dir + "/quavi.err").find("W0030 : ("), std::string::npos);
}

// With -v0 the error file holds exactly the error line for -C, with no warnings, banner or
// trailing spaces and newline. The exit code is 7.
TEST(Driver, ReducedErrorFileHoldsNoWarnings) {
  std::string dir = scratch_dir("reduced");
  testing::ProcessResult run = run_quavi(dir, "", "net.mka -v0 -C");
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_EQ(read_file(dir + "/quavi.err"), "E0007 : Option 'C' falsch");
}

TEST(Driver, DebugNamesTheTimeSource) {
  std::string dir = scratch_dir("debug");
  testing::ProcessResult run = run_quavi(dir, "", kInput + " -D");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("use time counter 'QueryPerformanceCounter'\n"), std::string::npos);
}

// The -o list with an empty middle field still creates run.log, which stays empty, and nothing
// goes to standard output.
TEST(Driver, LogFileOfOptionO) {
  std::string dir = scratch_dir("log");
  testing::ProcessResult run = run_quavi(dir, "", kInput + " -oout.txt,,run.log");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(dir + "/run.log"), "");
  EXPECT_EQ(run.out, "");
}

// Calls run_main twice in one process, so every bit of run state must be reset between runs.
// QUAVIERR is set only for these two calls so that other tests keep the default error file.
TEST(Driver, InProcessRunsAreIndependent) {
  std::string dir = scratch_dir("inprocess");
  std::string err_name = dir + "/run.err";
  setenv("QUAVIERR", err_name.c_str(), 1);
  std::string input = kInput;
  char a0[] = "quavi", a2[] = "-Pgif", a3[] = "-v";
  char* a1 = input.data();
  char* failing[] = {a0, a1, a2, a3};
  EXPECT_EQ(run_main(4, failing), 66);
  char* fine[] = {a0, a1, a3};
  EXPECT_EQ(run_main(3, fine), 0);
  unsetenv("QUAVIERR");
  std::string err = read_file(err_name);
  // The first run's E0066 must be gone, so the second run truncates the file rather than appending
  // to it.
  EXPECT_EQ(err.find("E0066"), std::string::npos) << "the second run must start a new error file";
  EXPECT_NE(err.find("W0030"), std::string::npos);
}

// The iteration control with a step whose increments shrink by a factor 10 per iteration.
class IterationTest : public testing::CapturedMessagesTest {
 protected:
  // The first call sets the mean square, and each later call divides it by 10, giving 1, 0.1, 0.01
  // and so on. firsts counts how often the loop passed first as true.
  std::function<IterationStep(bool)> shrinking_step(double first_mean_square) {
    return [this, first_mean_square](bool first) {
      if (first) mean_square = first_mean_square;
      else mean_square /= 10.0;
      firsts += first ? 1 : 0;
      return IterationStep{mean_square * 4.0, 4, 1.0};
    };
  }
  std::string lines() { return error_text(); }
  // Starting the next search at at + 1 also counts overlapping matches.
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  double mean_square = 0.0;
  int firsts = 0;
};

TEST_F(IterationTest, StopsAtTheMaximumWithWarningOne) {
  // The bound 1e-30 is never reached, so all 5 iterations run: 1, 0.1, 0.01, 1e-3, 1e-4. W0001
  // then reports 1e-4 > 1e-30.
  IterationRecord record{5, 1e-30};
  iteration_loop(record, "End", shrinking_step(1.0));
  std::string text = lines();
  EXPECT_EQ(record.done, 5);
  EXPECT_EQ(count(text, "W0052 : "), 5);
  EXPECT_NE(text.find("W0052 :   1.Iteration in End-Ausgleichung   (1.0e+00) "), std::string::npos) << text;
  EXPECT_NE(text.find("W0052 :   5.Iteration in End-Ausgleichung   (1.0e-04) "), std::string::npos) << text;
  EXPECT_NE(text.find("W0001 : Iterations-Abbruch nach 5 Iterationen in End-Ausgleichung "
                      "(1.000000e-04 > 1.000000e-30).\n"),
            std::string::npos)
      << text;
  EXPECT_DOUBLE_EQ(record.last_mean_square, 1e-4);
  EXPECT_EQ(firsts, 1);
  // The loop clears the shared iterating flag when it ends.
  EXPECT_FALSE(run_state().iterating);
}

TEST_F(IterationTest, StopsWhenTheBoundIsReached) {
  // At the fourth step 1e-3 < 2e-3, so the loop stops early and gives no W0001.
  IterationRecord record{10, 2e-3};
  iteration_loop(record, "Vor", shrinking_step(1.0));
  std::string text = lines();
  EXPECT_EQ(record.done, 4);  // 1, 0.1, 0.01, 0.001
  EXPECT_EQ(count(text, "W0052 : "), 4);
  EXPECT_NE(text.find("Vor-Ausgleichung"), std::string::npos);
  EXPECT_EQ(text.find("W0001"), std::string::npos);
}

// The third step, 1e-2, is below the bound 2e-2, but it is also the last allowed iteration. W0001
// is still given, with "<" in place of ">".
TEST_F(IterationTest, LastAllowedIterationReachingTheBoundStillWarns) {
  IterationRecord record{3, 2e-2};
  iteration_loop(record, "End", shrinking_step(1.0));
  EXPECT_EQ(record.done, 3);
  EXPECT_NE(lines().find("(1.000000e-02 < 2.000000e-02)"), std::string::npos);
}

}  // namespace
}  // namespace quavi
