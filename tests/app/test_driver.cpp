// The run driver as a whole: the usage text when called without arguments, the error file and
// the console as the user sees them, exit codes, the summary line, and the iteration control.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/driver.h"
#include "base/iteration.h"
#include "base/messages.h"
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

TEST(Driver, NoArgumentsPrintsTheUsageAsMessage29) {
  std::string dir = scratch_dir("usage");
  testing::ProcessResult run = run_quavi(dir, "", "");
  EXPECT_EQ(run.exit_code, 29);
  EXPECT_EQ(run.err, "\nE0029 : " + usage_text() + ".  ");
  EXPECT_EQ(read_file(dir + "/quavi.err"), "E0029 : " + usage_text() + ".  \n");
  EXPECT_EQ(run.out, "");
}

TEST(Driver, ErrorFileThatCannotBeCreatedEndsWith28OnStandardError) {
  std::string dir = scratch_dir("errfile");
  testing::ProcessResult run = run_quavi(dir, "QUAVIERR=/nonexistent/dir/x.err", "net.mka");
  EXPECT_EQ(run.exit_code, 28);
  EXPECT_EQ(run.err, "E0028 : '/nonexistent/dir/x.err' No such file or directory.  \n");
}

TEST(Driver, ErrorFileNamedByTheEnvironment) {
  std::string dir = scratch_dir("quavierr");
  testing::ProcessResult run = run_quavi(dir, "QUAVIERR=mine.err", "-Pgif");
  EXPECT_EQ(run.exit_code, 66);
  std::string err = read_file(dir + "/mine.err");
  EXPECT_NE(err.find("E0066 : Plot-Format 'gif' unbekannt..  \n"), std::string::npos) << err;
}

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
  std::string line = err.substr(summary, err.find('\n', summary) - summary);
  EXPECT_NE(line.find("s Total)("), std::string::npos) << line;
  EXPECT_NE(line.find("s Inversionen)("), std::string::npos) << line;
  EXPECT_NE(line.find("s IO) ok.."), std::string::npos) << line;
  EXPECT_NE(run.err.find("\nW0030 : ("), std::string::npos);
}

TEST(Driver, QuietRunWritesTheErrorFileOnly) {
  std::string dir = scratch_dir("quiet");
  testing::ProcessResult run = run_quavi(dir, "", kInput + " -v");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(read_file(dir + "/quavi.err").find("W0030 : ("), std::string::npos);
}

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

TEST(Driver, LogFileOfOptionO) {
  std::string dir = scratch_dir("log");
  testing::ProcessResult run = run_quavi(dir, "", kInput + " -oout.txt,,run.log");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(dir + "/run.log"), "");
  EXPECT_EQ(run.out, "");
}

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
  EXPECT_EQ(err.find("E0066"), std::string::npos) << "the second run must start a new error file";
  EXPECT_NE(err.find("W0030"), std::string::npos);
}

// --- what a user sees when a run cannot do what was asked ------------------------------------

// Help instead of a run: the usage text on standard output, exit code 0, no error file.
TEST(Driver, HelpPrintsTheUsageOnStandardOutput) {
  for (const char* asked : {"-h", "--help", "net.mka -a --help"}) {
    std::string dir = scratch_dir("help");
    testing::ProcessResult run = run_quavi(dir, "", asked);
    EXPECT_EQ(run.exit_code, 0) << asked;
    EXPECT_EQ(run.out, usage_text()) << asked;
    EXPECT_EQ(run.err, "") << asked;
    EXPECT_EQ(read_file(dir + "/quavi.err"), "") << asked << ": no run, no error file";
  }
  // After "--" the words are not looked at.
  std::string dir = scratch_dir("help_after_dashes");
  testing::ProcessResult run = run_quavi(dir, "", kInput + " -- -h");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.find("Aufruf"), std::string::npos);
}

// The 3D scene and its sub-options are built now: neither -3 nor -t is refused with message
// 170, whatever stands beside them (without a template the scene itself ends with 219).
TEST(Driver, SceneOptionsAreNotRefused) {
  for (const char* option : {"-3", "-tw", "-a -X -3 -p", "-3toc.wrl -tt,m,b"}) {
    std::string dir = scratch_dir("scene_built");
    testing::ProcessResult run = run_quavi(dir, "", kInput + " -a " + option);
    EXPECT_NE(run.exit_code, 170) << option << run.err;
    EXPECT_EQ(run.err.find("E0170"), std::string::npos) << option << run.err;
  }
}

// The option letters this version carries out are not refused (-o with an empty second item
// only leads to its log file; -k, -r, -B, -O and -y are accepted and change nothing).
// Approximate values and simulation run through to the adjusted network and its summary.
TEST(Driver, ApproximationAndSimulationRun) {
  for (const char* option : {" -n", " -nyp", " -nY", " -s"}) {
    std::string dir = scratch_dir("built_approx");
    testing::ProcessResult run =
        run_quavi(dir, "", std::string(QUAVI_EXAMPLES) + "/netz2d.mka -a -i5" + option);
    EXPECT_EQ(run.exit_code, 0) << option << run.err;
    EXPECT_NE(run.err.find(" ok."), std::string::npos) << option << run.err;
  }
}

TEST(Driver, BuiltOptionsRun) {
  std::string dir = scratch_dir("built");
  testing::ProcessResult run =
      run_quavi(dir, "", kInput + " -a1.0 -f -lg,3 -d3 -8 -g -V5 -T5 -i2,2 -I1e-6 -oout.erg,,run.log -S -D -b -e1e-15 "
                                  "-C100 -c5 -k -r -Bx -Ox -y -v1 -Xa.xml,a.xsl,e -pnet.svg -Psvg -Y2 -R");
  EXPECT_NE(run.exit_code, 170) << run.err;
}

// An unnumbered error (here an ellipsoid the formulas cannot use) is seen on the console too.
TEST(Driver, UnnumberedErrorIsSeenOnTheConsole) {
  std::string dir = scratch_dir("unnumbered");
  testing::write_file(dir + "/e.mka", "e E 00 6356078.963 6377397.155\nP 1 00 100.0 200.0\nHo 1 100.0\n");
  testing::ProcessResult run = run_quavi(dir, "", "e.mka");
  EXPECT_EQ(run.exit_code, 1);
  const std::string line = "Error in Zeile 1   : Ellipsoid 'E': Halbachsen";
  EXPECT_NE(run.err.find("\n" + line), std::string::npos) << run.err;
  EXPECT_NE(read_file(dir + "/quavi.err").find(line), std::string::npos);
  // Quiet: the error file only.
  run = run_quavi(dir, "", "e.mka -v");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "");
}

// A 40-character point name ended with exit 1 and a blank console; it now gets message 169 on
// the console, naming the name and the limit.
TEST(Driver, LongNameIsNamedOnTheConsole) {
  std::string dir = scratch_dir("longname");
  const std::string name = "Grenzpunkt_am_Nordrand_des_Flurstuecks_1";  // 40 characters
  ASSERT_EQ(name.size(), 40u);
  testing::write_file(dir + "/n.mka", "P " + name + " 00 100.0 200.0\nHo " + name + " 100.0\n");
  testing::ProcessResult run = run_quavi(dir, "", "n.mka -a");
  EXPECT_EQ(run.exit_code, 169);
  EXPECT_NE(run.err.find("\nE0169 : Name '" + name + "' ist l\xE4nger als 32 Zeichen in Zeile    1 .  "),
            std::string::npos)
      << run.err;
}

TEST(Driver, DuplicatePointIsNamedAsWritten) {
  std::string dir = scratch_dir("duplicate");
  testing::write_file(dir + "/d.mka", "P 7 00 100.0 200.0\nP 8 11 150.0 250.0\nP 7 11 101.0 201.0\nHo 8 150.0\n");
  testing::ProcessResult run = run_quavi(dir, "", "d.mka -a");
  EXPECT_EQ(run.exit_code, 171);
  EXPECT_NE(run.err.find("\nE0171 : Lagepunkt '7' ist doppelt definiert in Zeile    3 .  "), std::string::npos)
      << run.err;
}

// A network that certainly has no datum: the surveyor is told what to add, with message 172,
// instead of a pivot warning that suggests -e and a rank-defect list.
struct DatumCase {
  const char* name;
  const char* input;
  const char* options;
  int exit_code;
  const char* expected;  // a text the console must hold
};

// Two set-ups observe each other and a third point: directions and distances only.
#define QUAVI_TRIANGLE_OBSERVATIONS                                                       \
  "s H 0.0005\ns S 0.002\n"                                                               \
  "S A 1 0.0\nM B H 100.0\nM B S 100.0\nM C H 150.0\nM C S 100.0\n"                      \
  "S B 1 0.0\nM A H 300.0\nM A S 100.0\nM C H 350.0\nM C S 141.42\n"

const DatumCase kDatum[] = {
    {"no_fixed_2d_point", "P A 11 0 0\nP B 11 0 100\nP C 11 100 100\n" QUAVI_TRIANGLE_OBSERVATIONS, "-a", 172,
     "\nE0172 : Datum fehlt: kein Lagepunkt ist fest; Festpunkte mit Kennung 00 angeben oder das Netz mit -f frei "
     "ausgleichen.  "},
    {"robust_stage_alone", "P A 11 0 0\nP B 11 0 100\nP C 11 100 100\n" QUAVI_TRIANGLE_OBSERVATIONS, "-d", 172,
     "E0172 : Datum fehlt: kein Lagepunkt ist fest"},
    {"no_fixed_height",
     "P A 00 0 0\nP B 00 0 100\nH A 1 10.0\nH B 1 12.0\ns h 0.001 0.001\nS A 1 0.0\nM B h 2.0\n", "-a", 172,
     "E0172 : Datum fehlt: kein H\xF6henpunkt ist fest; Festpunkte mit Kennung 0 angeben"},
    {"neither",
     "P A 11 0 0\nP B 11 0 100\nP C 11 100 100\nH A 1 10.0\nH B 1 12.0\nH C 1 11.0\n"
     "s h 0.001 0.001\n" QUAVI_TRIANGLE_OBSERVATIONS "S A 1 0.0\nM B h 2.0\n",
     "-a", 172,
     "E0172 : Datum fehlt: kein Lagepunkt und kein H\xF6henpunkt ist fest; Festpunkte mit Kennung 00 bzw. 0 angeben"},
    {"no_fixed_3d_point", "K A 111 0 0 0\nK B 111 10 0 0\ns dX 0.001\nS A 1 0.0\nM B dX 10.0\n", "-a", 172,
     "E0172 : Datum fehlt: kein 3D-Punkt ist fest; Festpunkte mit Kennung 000 angeben"},
    // Not refused: one fixed coordinate, observed coordinates (the rotation stays free: the
    // rank-defect report names it), a free network, no adjustment.
    {"one_fixed_coordinate", "P A 01 0 0\nP B 11 0 100\nP C 11 100 100\n" QUAVI_TRIANGLE_OBSERVATIONS, "-a", 125,
     "E0125 : Ausgleichsaufgabe hat den Rangdefekt"},
    {"observed_coordinates",
     "P A 11 0 0\nP B 11 0 100\nP C 11 100 100\n" QUAVI_TRIANGLE_OBSERVATIONS "s Ho 0.001\ns Re 0.001\nHo A 0.0\nRe A 0.0\n",
     "-a", 125, "E0125 : Ausgleichsaufgabe hat den Rangdefekt"},
    {"free_network", "P A 11 0 0\nP B 11 0 100\nP C 11 100 100\n" QUAVI_TRIANGLE_OBSERVATIONS, "-a -f", 0,
     "W0030 : s0="},
    {"not_adjusted", "P A 11 0 0\nP B 11 0 100\nP C 11 100 100\n" QUAVI_TRIANGLE_OBSERVATIONS, "", 0, "W0030 : ("},
};

class MissingDatum : public ::testing::TestWithParam<DatumCase> {};

TEST_P(MissingDatum, IsNamedBeforeTheSolution) {
  const DatumCase& c = GetParam();
  std::string dir = scratch_dir("datum");
  testing::write_file(dir + "/n.mka", c.input);
  testing::ProcessResult run = run_quavi(dir, "", std::string("n.mka ") + c.options);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
  if (c.exit_code == 172) {
    EXPECT_EQ(run.err.find("W0123"), std::string::npos) << "no advice to use -e";
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, MissingDatum, ::testing::ValuesIn(kDatum),
                         [](const auto& info) { return std::string(info.param.name); });

// Warning 52 and the summary show the unit-free s0 (tools/independent_adjustment.py gives
// 1.0148393 for netz2d), not sqrt(s0²) in the scaled units of the assembly (1.0e-04).
TEST(Driver, IterationsAndSummaryShowTheUnitFreeS0) {
  std::string dir = scratch_dir("s0");
  testing::ProcessResult run = run_quavi(dir, "", std::string(QUAVI_EXAMPLES) + "/netz2d.mka -a -i10");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string err = read_file(dir + "/quavi.err");
  EXPECT_NE(err.find("W0052 :   2.Iteration in End-Ausgleichung   ("), std::string::npos) << err;
  const std::size_t last = err.rfind("W0052 :");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(err.substr(last, err.find('\n', last) - last).find("s s0=1.01."), std::string::npos) << err;
  EXPECT_NE(err.find("W0030 : s0=1.01 ("), std::string::npos) << err;
  // Without an adjustment the summary has no s0.
  run = run_quavi(dir, "", kInput);
  EXPECT_NE(read_file(dir + "/quavi.err").find("W0030 : ("), std::string::npos);
}

// The iteration control with a step whose increments shrink by a factor 10 per iteration.
class IterationTest : public testing::CapturedMessagesTest {
 protected:
  std::function<IterationStep(bool)> shrinking_step(double first_mean_square) {
    return [this, first_mean_square](bool first) {
      if (first) mean_square = first_mean_square;
      else mean_square /= 10.0;
      firsts += first ? 1 : 0;
      return IterationStep{mean_square * 4.0, 4, 1.0};
    };
  }
  std::string lines() { return error_text(); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  double mean_square = 0.0;
  int firsts = 0;
};

TEST_F(IterationTest, StopsAtTheMaximumWithWarningOne) {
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
}

TEST_F(IterationTest, StopsWhenTheBoundIsReached) {
  IterationRecord record{10, 2e-3};
  iteration_loop(record, "Vor", shrinking_step(1.0));
  std::string text = lines();
  EXPECT_EQ(record.done, 4);  // 1, 0.1, 0.01, 0.001
  EXPECT_EQ(count(text, "W0052 : "), 4);
  EXPECT_NE(text.find("Vor-Ausgleichung"), std::string::npos);
  EXPECT_EQ(text.find("W0001"), std::string::npos);
}

TEST_F(IterationTest, LastAllowedIterationReachingTheBoundStillWarns) {
  IterationRecord record{3, 2e-2};
  iteration_loop(record, "End", shrinking_step(1.0));
  EXPECT_EQ(record.done, 3);
  EXPECT_NE(lines().find("(1.000000e-02 < 2.000000e-02)"), std::string::npos);
}

}  // namespace
}  // namespace quavi
