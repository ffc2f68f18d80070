// Hostile numbers through the whole adjustment: the example network netz2d.mka with one value
// made absurd, tiny or degenerate, run as a separate process. Each run must end with its
// numbered message (exit code = message number) or with a sound result, and must never hang:
// the child is killed after a few seconds, so a hang fails its case instead of blocking CTest.
// Under the sanitizer build the child is instrumented as well; any finding makes it exit with
// another code and print its report, which the cases check for.
//
// "Sound result" is checked against the unchanged network, adjusted the same way: equivalent
// inputs must give the same adjusted coordinates (to the 0.1 mm the report prints). A direction entered with 1000 extra
// turns is the same direction; a network shifted by 9e8 m northwards is the same network; an
// approximate orientation of 4.9e-324 instead of 0 converges to the same orientation.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace quavi {
namespace {

constexpr const char* kArguments = "n.mka -v -a -i10";
constexpr int kKillAfterSeconds = 5;

struct ChildRun {
  int exit_code = -1;
  bool hung = false;
  std::string report;  // standard output: the report in input form
  std::string console;
  std::string error_file;
};

// The input written into a fresh folder and run there, killed after kKillAfterSeconds.
ChildRun run_child(const std::string& input) {
  const std::string dir = testing::scratch_dir("hostile");
  testing::write_file(dir + "/n.mka", input);
  const std::string command = "cd '" + dir + "' && env -u QUAVIERR -u TMP -u TEMP timeout -k 2 " +
                              std::to_string(kKillAfterSeconds) + " '" + QUAVI_EXE + "' " + kArguments +
                              " >stdout.txt 2>stderr.txt </dev/null";
  const int status = std::system(command.c_str());
  ChildRun run;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  // timeout(1) exits 124 after its TERM, 137 when it had to KILL.
  run.hung = run.exit_code == 124 || run.exit_code == 137;
  run.report = testing::read_file(dir + "/stdout.txt");
  run.console = testing::read_file(dir + "/stderr.txt");
  run.error_file = testing::read_file(dir + "/quavi.err");
  return run;
}

std::string example() { return testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka"); }

// The adjusted 2D points of the report's point table: the rows after the header
// ";Punktnummer         Hoch/X     Rechts/Y ..." up to the next comment line, "name north east ...".
std::map<std::string, std::pair<double, double>> adjusted_points(const std::string& report) {
  std::map<std::string, std::pair<double, double>> points;
  std::istringstream lines(report);
  std::string line;
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == ';') {
      in_table = line.rfind(";Punktnummer", 0) == 0 && line.find("Hoch/X") != std::string::npos;
      continue;
    }
    if (!in_table) continue;
    std::istringstream fields(line);
    std::string name;
    double north = 0.0, east = 0.0;
    if (fields >> name >> north >> east) points[name] = {north, east};
  }
  return points;
}

struct Edit {
  const char* from;
  const char* to;
};

enum class Outcome {
  message,     // ends with the numbered message `expected_exit`
  sound,       // ends normally; no NaN or infinity in the report
  same,        // ends normally with the unchanged network's coordinates
  shifted,     // ends normally with them shifted by kShiftNorth
};

constexpr double kShiftNorth = 9e8;
// The report prints coordinates to 0.1 mm; equal results may round one unit apart.
constexpr double kPrinted = 1.0001e-4;

struct HostileCase {
  const char* name;
  std::vector<Edit> edits;
  Outcome outcome;
  int expected_exit;  // for Outcome::message
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string apply(const HostileCase& c) {
  std::string text = example();
  for (const Edit& e : c.edits) {
    const std::size_t at = text.find(e.from);
    if (at == std::string::npos) {
      ADD_FAILURE() << c.name << ": '" << e.from << "' not in netz2d.mka";
      continue;
    }
    text.replace(at, std::string(e.from).size(), e.to);
  }
  return text;
}

// Every north coordinate of the example moved by 9e8 m (fixed and approximate alike).
std::vector<Edit> shifted_network() {
  return {{"5000.0000  2000", "900005000.0000  2000"}, {"5020.0000  2900", "900005020.0000  2900"},
          {"5600.3100", "900005600.3100"}, {"4419.8200", "900004419.8200"},
          {"5450.2500", "900005450.2500"}, {"4599.7100", "900004599.7100"}};
}

// A new point 7 on top of point 3, observed from set-up 3 with a direction and a distance.
const std::vector<Edit> kCoincident = {{"P 6 11", "P 7 11  5600.3100  2449.7800\nP 6 11"},
                                       {"S 3 1 0.0\n", "S 3 1 0.0\nM 7 H 10.0\nM 7 S 0.0\n"}};

// A comment line one character longer than the 4097 a single read takes, whose tail reads as
// a distance of 9999 m to the new point 3: read whole, the line stays one comment.
const std::string kLongComment = ";" + std::string(4096, '-') + "M 3 S 9999.0\n";
const std::string kSetUpWithLongComment = "S 1 1 0.0\n" + kLongComment;

const HostileCase kCases[] = {
    // Absurd values: message 159 on their line, before anything is computed.
    {"direction 1e20", {{"M 2   H    86.2399", "M 2 H 1e20"}}, Outcome::message, 159},
    {"direction -1e20", {{"M 2   H    86.2399", "M 2 H -1e20"}}, Outcome::message, 159},
    {"distance 1e300", {{"M 2   S   900.2254", "M 2 S 1e300"}}, Outcome::message, 159},
    {"set-up orientation 1e20", {{"S 1 1 0.0", "S 1 1 1e20"}}, Outcome::message, 159},
    {"coordinate 1e20", {{"P 3 11  5600.3100", "P 3 11  1e20"}}, Outcome::message, 159},
    {"coordinate -1e300", {{"P 1 00  5000.0000", "P 1 00  -1e300"}}, Outcome::message, 159},
    {"coordinate just beyond 1e9", {{"P 1 00  5000.0000", "P 1 00  1000000000.1"}}, Outcome::message, 159},
    {"sigma 4.9e-324", {{"M 2   S   900.2254", "M 2 S 900.2254 4.9e-324"}}, Outcome::message, 159},
    {"sigma 1e-310", {{"M 2   S   900.2254", "M 2 S 900.2254 1e-310"}}, Outcome::message, 159},
    {"sigma 1e300", {{"M 2   S   900.2254", "M 2 S 900.2254 1e300"}}, Outcome::message, 159},
    {"negative sigma", {{"M 2   S   900.2254", "M 2 S 900.2254 -0.001"}}, Outcome::message, 159},
    {"group accuracy 1e-310", {{"s H 0.0005", "s H 1e-310"}}, Outcome::message, 159},
    {"group distance part 1e20", {{"s S 0.002 0.000002", "s S 0.002 1e20"}}, Outcome::message, 159},
    // Observations that cannot be computed: message 160 on the observation's line.
    {"coincident points, direction and distance", kCoincident, Outcome::message, 160},
    // A height difference over a sight length of 0 (point 8 lies on point 1) whose group model
    // has no constant part: σ = 0 + 0.001·√0 = 0, an infinite weight.
    {"height difference with standard deviation 0",
     {{".Unbekannte\n", "ZielweitenTyp = km\n.Unbekannte\nP 8 00  5000.0000  2000.0000\nH 1 0 251.2\nH 8 1 251.2\n"},
      {"s S 0.002 0.000002\n", "s S 0.002 0.000002\ns h 0 0.001\n"},
      {"S 1 1 0.0\n", "S 1 1 0.0\nM 8 h 0.0\n"}},
     Outcome::message, 160},
    {"direction from a set-up to its own point", {{"S 1 1 0.0\n", "S 1 1 0.0\nM 1 H 10.0\n"}}, Outcome::message, 160},
    // Values that are strange but computable: a sound result.
    {"distance 0", {{"M 2   S   900.2254", "M 2 S 0"}}, Outcome::sound, 0},
    {"distance 4.9e-324", {{"M 2   S   900.2254", "M 2 S 4.9e-324"}}, Outcome::sound, 0},
    {"distance 1e-310", {{"M 2   S   900.2254", "M 2 S 1e-310"}}, Outcome::sound, 0},
    {"distance 0 from a set-up to its own fixed point", {{"S 1 1 0.0\n", "S 1 1 0.0\nM 1 S 0.0\n"}}, Outcome::same, 0},
    // 5600 m off, the approximation lies beyond the reach of ten iterations: a result, no NaN.
    {"approximate coordinate 1e-310", {{"P 3 11  5600.3100", "P 3 11  1e-310"}}, Outcome::sound, 0},
    {"approximate coordinate 4.9e-324", {{"P 3 11  5600.3100", "P 3 11  4.9e-324"}}, Outcome::sound, 0},
    {"approximate orientation 4.9e-324", {{"S 1 1 0.0", "S 1 1 4.9e-324"}}, Outcome::same, 0},
    {"approximate orientation -1e-310", {{"S 2 1 0.0", "S 2 1 -1e-310"}}, Outcome::same, 0},
    {"direction with 1000 extra turns", {{"M 2   H    86.2399", "M 2 H 400086.2399"}}, Outcome::same, 0},
    {"direction -400000 turns back", {{"M 3   H    28.6218", "M 3 H -399971.3782"}}, Outcome::same, 0},
    {"network 9e8 m north", shifted_network(), Outcome::shifted, 0},
    {"long comment line with a record-like tail", {{"S 1 1 0.0\n", kSetUpWithLongComment.c_str()}}, Outcome::same, 0},
    // A number ends at a blank: "750.0043.3" was 750.0043 with a sigma of 0.3, "0x2EE" 750. A
    // missing value gives the record's message 51, a broken sigma message 10.
    {"distance with two decimal points", {{"M 3   S   750.0043", "M 3 S 750.0043.3"}}, Outcome::message, 51},
    {"direction with two decimal points", {{"M 3   H    28.6218", "M 3 H 2.86.218"}}, Outcome::message, 51},
    {"hexadecimal distance", {{"M 3   S   750.0043", "M 3 S 0x2EE"}}, Outcome::message, 51},
    {"sigma with two decimal points", {{"M 3   S   750.0043", "M 3 S 750.0043 0.00.3"}}, Outcome::message,
     10},
    // Exponents, signs and a comment right after the number read as written.
    {"distance with an exponent, a sign and a comment", {{"M 3   S   750.0043", "M 3 S +7.500043E+02;x"}},
     Outcome::same, 0},
};

class HostileValues : public ::testing::TestWithParam<HostileCase> {
 protected:
  static const std::map<std::string, std::pair<double, double>>& reference() {
    static const std::map<std::string, std::pair<double, double>> points = [] {
      ChildRun run = run_child(example());
      EXPECT_EQ(run.exit_code, 0) << run.error_file;
      return adjusted_points(run.report);
    }();
    return points;
  }
};

TEST_P(HostileValues, EndsWithItsMessageOrASoundResult) {
  const HostileCase& c = GetParam();
  const ChildRun run = run_child(apply(c));
  ASSERT_FALSE(run.hung) << c.name << ": still running after " << kKillAfterSeconds << " s";
  EXPECT_EQ(run.console.find("Sanitizer"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("runtime error"), std::string::npos) << run.console;

  if (c.outcome == Outcome::message) {
    ASSERT_EQ(run.exit_code, c.expected_exit) << run.error_file;
    char head[16];
    std::snprintf(head, sizeof head, "E%04d : ", c.expected_exit);
    EXPECT_NE(run.error_file.find(head), std::string::npos) << run.error_file;
    EXPECT_NE(run.error_file.find(" in Zeile "), std::string::npos) << run.error_file;
    return;
  }
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  EXPECT_EQ(run.report.find("nan"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("inf"), std::string::npos) << run.report;
  if (c.outcome == Outcome::sound) return;

  const auto points = adjusted_points(run.report);
  const auto& expected = reference();
  ASSERT_EQ(expected.size(), 6u);
  const double shift = c.outcome == Outcome::shifted ? kShiftNorth : 0.0;
  for (const auto& [name, xy] : expected) {
    ASSERT_EQ(points.count(name), 1u) << name;
    EXPECT_NEAR(points.at(name).first - shift, xy.first, kPrinted) << c.name << ", point " << name;
    EXPECT_NEAR(points.at(name).second, xy.second, kPrinted) << c.name << ", point " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Netz2d, HostileValues, ::testing::ValuesIn(kCases));

// A NUL byte ended the line's text: a line starting with it was dropped (one observation
// fewer, exit 0), the rest of a line after it lost. Now the line is refused with message 234.
TEST(HostileValuesMessages, ANulByteInALineIsRefusedCitingTheLine) {
  const std::string text = example();
  const std::string distance = "M 3   S   750.0043";
  const std::size_t at = text.find(distance);
  ASSERT_NE(at, std::string::npos);
  const long line = std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1;
  char cited[32];
  std::snprintf(cited, sizeof cited, " in Zeile %4ld ", line);
  for (const std::size_t offset : {std::size_t{0}, distance.size() - 4}) {
    std::string input = text;
    input.insert(at + offset, 1, '\0');
    const ChildRun run = run_child(input);
    EXPECT_EQ(run.exit_code, 234) << "NUL at column " << offset + 1 << ": " << run.error_file;
    const std::size_t message = run.error_file.find("E0234 : ");
    ASSERT_NE(message, std::string::npos) << run.error_file;
    EXPECT_NE(run.error_file.find(cited, message), std::string::npos) << run.error_file;
  }
}

// The message cites the line of the observation that cannot be computed, with its reason.
TEST(HostileValuesMessages, CoincidentPointsNameTheObservationLine) {
  HostileCase c{"coincident", kCoincident, Outcome::message, 160};
  const ChildRun run = run_child(apply(c));
  ASSERT_EQ(run.exit_code, 160) << run.error_file;
  // Line 33 of the edited file is "M 7 H 10.0", the first observation from set-up 3 to point 7.
  EXPECT_NE(run.error_file.find("E0160 : Beobachtung ist nicht berechenbar: Ableitung nicht endlich"),
            std::string::npos)
      << run.error_file;
  EXPECT_NE(run.error_file.find(" in Zeile   33 "), std::string::npos) << run.error_file;
}

TEST(HostileValuesMessages, AnAbsurdValueIsNamedWithItsLimit) {
  HostileCase c{"coordinate", {{"P 3 11  5600.3100", "P 3 11  1e20"}}, Outcome::message, 159};
  const ChildRun run = run_child(apply(c));
  ASSERT_EQ(run.exit_code, 159) << run.error_file;
  EXPECT_NE(run.error_file.find("E0159 : unzul\xE4ssiger Zahlenwert '1e+20' f\xFCr Koordinate (|x| <= 1e9 m) in Zeile    6 "),
            std::string::npos)
      << run.error_file;
}

// Angle reductions by whole turns through the whole program: a second-face direction (reduced
// for the report), the parameter of an angle condition (reduced in the assembly) and a distance
// that throws a point far off (every direction from it reduced again). Values beyond the input
// limits end with message 159 on their line; huge values within them must end promptly with
// a sound result, and where the value equals a plain one by whole turns, with that one's
// coordinates. The child's kill after kKillAfterSeconds is only the guard against a hang.
struct ReductionCase {
  const char* name;
  std::vector<Edit> edits;
  std::vector<Edit> equivalent;  // the same network written plainly; empty: none
  int expected_exit;             // 0: a sound result; 159 cites the value's line
};

void PrintTo(const ReductionCase& c, std::ostream* os) { *os << c.name; }

// The angle between the bearings 1->2 and 1->3 observed at set-up 1 of netz2d is
// 28.6218 - 86.2399 = -57.6181 gon, that is 342.3819 gon.
std::vector<Edit> angle_condition(const char* parameter) {
  static std::deque<std::string> texts;  // the edits point into these; a deque never moves them
  texts.push_back(std::string("p W1 0 ") + parameter + "\nP 6 11");
  return {{"P 6 11", texts.back().c_str()},
          {".End\n.Beobachtungen", ".End\n.Bedingungsgleichungen\nB W W1 1 2 1 3\n.End\n.Beobachtungen"}};
}

const ReductionCase kReductionCases[] = {
    {"second-face direction 1e20", {{"M 2   H    86.2399", "M 2 H2 1e20"}}, {}, 159},
    {"second-face direction with 1000 extra turns", {{"M 2   H    86.2399", "M 2 H2 400286.2399"}},
     {{"M 2   H    86.2399", "M 2 H2 286.2399"}}, 0},
    {"angle condition with parameter 1e20", angle_condition("1e20"), {}, 159},
    {"angle condition with 1000 extra turns", angle_condition("400342.3819"), angle_condition("342.3819"), 0},
    {"angle condition with parameter 999999.9", angle_condition("999999.9"), {}, 0},
    {"distance 1e20", {{"M 3   S   750.0043", "M 3 S 1e20"}}, {}, 159},
    // The first iteration throws point 3 some 1e9 m off; the network left has no sound
    // geometry there, and the second solution reports its rank defect.
    {"distance 999999999 throws point 3 far off", {{"M 3   S   750.0043", "M 3 S 999999999"}}, {}, 125},
};

std::string edited(const std::vector<Edit>& edits) {
  return apply(HostileCase{"edit", edits, Outcome::sound, 0});
}

class EndlessReductions : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(EndlessReductions, EndPromptlyWithTheirMessageOrTheEquivalentResult) {
  const ReductionCase& c = GetParam();
  const ChildRun run = run_child(edited(c.edits));
  ASSERT_FALSE(run.hung) << c.name << ": still running after " << kKillAfterSeconds << " s";
  ASSERT_EQ(run.exit_code, c.expected_exit) << run.error_file;
  if (c.expected_exit != 0) {
    char head[16];
    std::snprintf(head, sizeof head, "E%04d : ", c.expected_exit);
    EXPECT_NE(run.error_file.find(head), std::string::npos) << run.error_file;
    if (c.expected_exit == 159) {
      EXPECT_NE(run.error_file.find(" in Zeile "), std::string::npos) << run.error_file;
    }
    return;
  }
  EXPECT_EQ(run.report.find("nan"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("inf"), std::string::npos) << run.report;
  const auto points = adjusted_points(run.report);
  EXPECT_EQ(points.size(), 6u) << run.report;
  if (c.equivalent.empty()) return;
  const ChildRun plain = run_child(edited(c.equivalent));
  ASSERT_EQ(plain.exit_code, 0) << plain.error_file;
  const auto expected = adjusted_points(plain.report);
  ASSERT_EQ(expected.size(), 6u);
  for (const auto& [name, xy] : expected) {
    ASSERT_EQ(points.count(name), 1u) << name;
    EXPECT_NEAR(points.at(name).first, xy.first, kPrinted) << c.name << ", point " << name;
    EXPECT_NEAR(points.at(name).second, xy.second, kPrinted) << c.name << ", point " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Netz2d, EndlessReductions, ::testing::ValuesIn(kReductionCases));

}  // namespace
}  // namespace quavi
