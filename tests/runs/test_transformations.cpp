// Transformations through the whole program: points given in one frame and observed in another
// ("X'", "Y'", "Z'" through a similarity or affine record, "Ho'", "Re'" through a plane
// projective one). The networks in data/trans_*.mka were made by
// tools/independent_transformation.py from known parameters; exact observations must give
// those parameters back, noisy ones the tool's own adjustment (committed in
// data/trans_*_rauschen.expected with the command in its first line). Also the conditions "w"
// and "m", the start values of -n, and the inputs that cannot be adjusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/matrix_set.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/python_tool.h"

namespace quavi {
namespace {

constexpr double kGonPerRadian = 63.66197723675813;

// What the program holds for its one transformation after the final adjustment.
struct Adjusted {
  int exit_code = -1;
  std::string errors;
  int kind = -1;
  std::vector<double> value;  // record order; angles in gon
  std::vector<double> sd;     // standard deviations of the unknowns (angles in gon), -1 when fixed
  double s0 = 0.0;
};

bool is_angle(int kind, int i) { return i >= 3 && i < (kind == 0 ? 6 : kind == 1 ? 9 : 3); }
int parameter_count(int kind) { return kind == 0 ? 7 : kind == 1 ? 12 : 8; }

Adjusted adjust(const std::string& path, std::vector<std::string> options) {
  Adjusted a;
  options.insert(options.begin(), "-v");
  testing::StageRun run = testing::run_stages(path, options, [&](Run& current) {
    KeyedTable<TransformationRecord>& t = current.tables.TRANS;
    ASSERT_TRUE(table_first(t));
    const TransformationRecord r = t.record;
    a.kind = r.kind;
    a.s0 = current.engine.sigma0_hat;
    const double scale = current.engine.sigma_scale;
    SPARSE& q = current.matrices.qxx;
    for (int i = 0; i < parameter_count(r.kind); ++i) {
      const double factor = is_angle(r.kind, i) ? kGonPerRadian : 1.0;
      a.value.push_back(r.value[i] * factor);
      const int u = r.unknown[i];
      a.sd.push_back(u < 0 ? -1.0 : a.s0 * std::sqrt(q.s_get(q, u, u) * q.scale) / scale * factor);
    }
  });
  a.exit_code = run.exit_code;
  a.errors = run.error_file;
  return a;
}

std::string data(const std::string& name) { return std::string(QUAVI_EXPECTED) + "/" + name; }

// The parameters the networks were made with (tools/independent_transformation.py, TRUE),
// angles in gon.
const std::map<std::string, std::vector<double>> kTrue = {
    {"T", {125.40, -48.20, 12.75, 1.2, -0.8, 57.3, 1.000035}},
    {"TA", {125.40, -48.20, 12.75, 1.2, -0.8, 0.6, 1.1, 57.3, -0.4, 1.00003, 0.99996, 1.00008}},
    {"TH", {0.02, 1.0003, 35.0, 0.9998, -0.015, -12.0, 2e-6, -3e-6}},
};

struct RecoveryCase {
  const char* kind;
  std::vector<std::string> options;
};

std::ostream& operator<<(std::ostream& out, const RecoveryCase& c) {
  out << c.kind;
  for (const std::string& o : c.options) out << " " << o;
  return out;
}

class TransformationRecovery : public ::testing::TestWithParam<RecoveryCase> {};

// Exact observations (12 decimals) from start values 0.5 m, 0.3 gon and 20 ppm off: the
// parameters come back to 1e-9 (m, gon, or of the value for scales and coefficients); with -n
// the start values come from the identical points instead.
TEST_P(TransformationRecovery, GivesBackTheParametersTheObservationsWereMadeWith) {
  const RecoveryCase& c = GetParam();
  Adjusted a = adjust(data(std::string("trans_") + c.kind + "_exakt.mka"), c.options);
  ASSERT_EQ(a.exit_code, 0) << a.errors;
  const std::vector<double>& want = kTrue.at(c.kind);
  ASSERT_EQ(a.value.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(a.value[i], want[i], 1e-9 * std::max(1.0, std::fabs(want[i]))) << "parameter " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TransformationRecovery,
    ::testing::Values(RecoveryCase{"T", {"-a", "-i10", "-I,1e-20"}}, RecoveryCase{"TA", {"-a", "-i10", "-I,1e-20"}},
                      RecoveryCase{"TH", {"-a", "-i10", "-I,1e-20"}},
                      RecoveryCase{"T", {"-n", "-a", "-i10", "-I,1e-20"}},
                      RecoveryCase{"TA", {"-n", "-a", "-i10", "-I,1e-20"}}));

// The log of -n on the exact similarity network: seven identical points give the parameters
// the network was made with (to the printed digits), and the changes against the record's
// start values (0.5 m, 0.3 gon, 20 ppm off).
TEST(TransformationStartValues, LogTheEstimateAndTheChanges) {
  const std::string dir = testing::scratch_dir("trans_log");
  testing::StageRun run = testing::run_stages(data("trans_T_exakt.mka"),
                                              {"-v", "-n", "-a", "-o" + dir + "/out.erg,," + dir + "/run.log"},
                                              [](quavi::Run&) {});
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  const std::string log = testing::read_file(dir + "/run.log");
  for (const char* line : {";0087:    7 T1=3D-Transformation(7 Passpkte.).",
                           ";0089: \t\tN\xE4herungswerte (lokal --> global).",
                           ";0090: \t\tTranslation [m]=    125.400     -48.200      12.750.",
                           ";0091: \t\tRotation  [gon]=     1.2000     -0.8000     57.3000.",
                           ";0092: \t\tMasstab   [m/m]= 1.000035000.",
                           ";0093: \t\tN\xE4herungswerte (global --> lokal).",
                           ";0097: \t\tdX0 = 0.500000.", ";0098: \t\tdY0 = -0.500000.", ";0099: \t\tdZ0 = 0.500000.",
                           ";0100: \t\tde_x = -0.300000.", ";0101: \t\tde_y = 0.300000.", ";0102: \t\tde_z = -0.300000.",
                           ";0103: \t\tdm = 0.000020.", " ok=0 ."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // One line 88 per identical point, its residual 0.0 mm.
  std::size_t lines = 0;
  for (std::size_t at = log.find(";0088:"); at != std::string::npos; at = log.find(";0088:", at + 1)) {
    ++lines;
    std::string line = log.substr(at, log.find('\n', at) - at);
    line.pop_back();  // the message's closing "."
    std::istringstream w(line);
    std::vector<std::string> words;
    for (std::string word; w >> word;) words.push_back(word);
    ASSERT_EQ(words.size(), 11u) << line;
    for (std::size_t k = 8; k < 11; ++k) EXPECT_LT(std::fabs(std::stod(words[k])), 0.05) << line;
  }
  EXPECT_EQ(lines, 7u);
}

// --- the independent adjustment ------------------------------------------------------------------

struct ToolResults {
  double s0 = 0.0;
  std::map<int, std::pair<double, double>> parameter;  // index -> value, standard deviation
};

ToolResults read_tool_output(std::istream& in) {
  ToolResults r;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string what;
    w >> what;
    if (what == "s0") w >> r.s0;
    if (what == "parameter") {
      int i;
      double v, s;
      w >> i >> v >> s;
      r.parameter[i] = {v, s};
    }
  }
  return r;
}

class TransformationWithNoise : public ::testing::TestWithParam<const char*> {};

// 2 mm of noise on every observation: values, standard deviations and s0 agree with the tool
// to 1e-6 of their size.
TEST_P(TransformationWithNoise, AgreesWithTheIndependentAdjustment) {
  const std::string kind = GetParam();
  std::ifstream committed(data("trans_" + kind + "_rauschen.expected"));
  const ToolResults e = read_tool_output(committed);
  ASSERT_EQ(static_cast<int>(e.parameter.size()), parameter_count(kind == "T" ? 0 : kind == "TA" ? 1 : 2));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-a", "-i10", "-I,1e-20"}, std::vector<std::string>{"-n", "-a", "-i10", "-I,1e-20"}}) {
    if (kind == "TH" && options[0] == "-n") continue;  // no 3D estimate for the plane kind
    Adjusted a = adjust(data("trans_" + kind + "_rauschen.mka"), options);
    ASSERT_EQ(a.exit_code, 0) << a.errors;
    EXPECT_NEAR(a.s0, e.s0, 1e-6 * e.s0) << options[0];
    for (const auto& [i, vs] : e.parameter) {
      EXPECT_NEAR(a.value[i], vs.first, 1e-6 * std::fabs(vs.first)) << "parameter " << i << " " << options[0];
      EXPECT_NEAR(a.sd[i], vs.second, 1e-6 * vs.second) << "sd of parameter " << i << " " << options[0];
    }
  }
}

// The committed results are what the tool gives today, to 1e-9 of their size (another numpy
// may round the last digits differently).
TEST_P(TransformationWithNoise, ToolReproducesTheCommittedResults) {
  if (const std::string missing = testing::numpy_missing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string committed = testing::read_file(data(std::string("trans_") + GetParam() + "_rauschen.expected"));
  const std::string first = committed.substr(0, committed.find('\n'));
  ASSERT_EQ(first.rfind("# /usr/bin/python3 tools/independent_transformation.py adjust ", 0), 0u) << first;
  int status = 0;
  std::istringstream output(testing::rerun_first_line(QUAVI_SOURCE, first, status));
  ASSERT_EQ(status, 0);
  std::istringstream want_text(committed);
  const ToolResults want = read_tool_output(want_text), got = read_tool_output(output);
  EXPECT_NEAR(got.s0, want.s0, 1e-9 * want.s0);
  ASSERT_EQ(got.parameter.size(), want.parameter.size());
  for (const auto& [i, vs] : want.parameter) {
    EXPECT_NEAR(got.parameter.at(i).first, vs.first, 1e-9 * std::fabs(vs.first)) << i;
    EXPECT_NEAR(got.parameter.at(i).second, vs.second, 1e-9 * vs.second) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransformationWithNoise, ::testing::Values("T", "TA", "TH"));

// --- the report ----------------------------------------------------------------------------------

// The lines of the report's transformation block: the first starts with the name, the others
// with blanks; each begins with the value and the standard deviation.
std::vector<std::pair<double, double>> transformation_block(const std::string& report) {
  std::vector<std::pair<double, double>> rows;
  const std::size_t header = report.find(";Transformation Parameter");
  if (header == std::string::npos) return rows;
  std::istringstream in(report.substr(header));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::vector<std::string> words;
    for (std::string word; w >> word;) words.push_back(word);
    if (words.empty()) break;
    const std::size_t at = rows.empty() ? 1 : 0;  // the first line carries the name
    if (words.size() < at + 2) break;
    rows.push_back({std::stod(words[at]), std::stod(words[at + 1])});
  }
  return rows;
}

// Each kind's block against the tool: shifts to 0.1 mm (printed "%.4lf") with their standard
// deviations in mm, angles in gon to 1e-9 with theirs in mgon, scales in ppm as (m − 1)·10⁶
// with theirs in ppm, the plane kind's coefficients "%.9lf" with theirs times 1000; each to
// half the last printed digit.
TEST(TransformationReport, PrintsTheAdjustedParametersAndTheirAccuracies) {
  for (const std::string kind : {"T", "TA", "TH"}) {
    std::ifstream committed(data("trans_" + kind + "_rauschen.expected"));
    const ToolResults e = read_tool_output(committed);
    testing::ReportRun run = testing::run_with_report(data("trans_" + kind + "_rauschen.mka"), {"-a", "-i10", "-I,1e-20"});
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const std::vector<std::pair<double, double>> rows = transformation_block(run.report);
    const int code = kind == "T" ? 0 : kind == "TA" ? 1 : 2;
    ASSERT_EQ(static_cast<int>(rows.size()), parameter_count(code)) << run.report;
    for (int i = 0; i < parameter_count(code); ++i) {
      const auto [value, sd] = e.parameter.at(i);
      double want = value, want_sd = sd * 1000.0, digit = 1e-9;
      if (code != 2 && i < 3) {
        digit = 1e-4;
      } else if (code != 2 && !is_angle(code, i)) {
        want = (value - 1.0) * 1e6, want_sd = sd * 1e6, digit = 1e-6;
      }
      EXPECT_NEAR(rows[i].first, want, 0.5 * digit + 1e-12) << kind << " parameter " << i;
      EXPECT_NEAR(rows[i].second, want_sd, 0.5e-2 + 1e-9) << kind << " sd " << i;
    }
  }
}

// The network's input form, read again, adjusts to the same parameters. The observations are
// first rounded to the 0.1 mm the input form prints them with, so that both runs adjust the
// same values.
TEST(TransformationReport, InputFormReadsBackToTheSameParameters) {
  for (const char* kind : {"T", "TA", "TH"}) {
    std::istringstream in(testing::read_file(data(std::string("trans_") + kind + "_rauschen.mka")));
    std::string rounded, line;
    while (std::getline(in, line)) {
      std::istringstream w(line);
      std::string code, point, trans, value;
      if (w >> code >> point >> trans >> value && code.back() == '\'') {
        char text[64];
        std::snprintf(text, sizeof text, "%.4f", std::stod(value));
        line = code + " " + point + " " + trans + " " + text;
      }
      rounded += line + "\n";
    }
    const std::string dir = testing::scratch_dir("input_form");
    testing::write_file(dir + "/net.mka", rounded);
    const std::vector<std::string> adjustment = {"-a", "-i10", "-I,1e-20"};
    Adjusted original = adjust(dir + "/net.mka", adjustment);
    ASSERT_EQ(original.exit_code, 0) << original.errors;

    testing::ReportRun form = testing::run_with_report(dir + "/net.mka", {});
    ASSERT_EQ(form.exit_code, 0) << form.errors;
    ASSERT_NE(form.report.find(std::string("\n") + kind + " "), std::string::npos) << form.report;
    testing::write_file(dir + "/form.mka", form.report);
    Adjusted again = adjust(dir + "/form.mka", adjustment);
    ASSERT_EQ(again.exit_code, 0) << again.errors;
    ASSERT_EQ(again.value.size(), original.value.size());
    for (std::size_t i = 0; i < original.value.size(); ++i) {
      EXPECT_NEAR(again.value[i], original.value[i], 1e-9 * std::max(1.0, std::fabs(original.value[i])))
          << kind << " parameter " << i;
      EXPECT_NEAR(again.sd[i], original.sd[i], 1e-9 * original.sd[i]) << kind << " sd " << i;
    }
  }
}

// --- conditions "w" and "m" ------------------------------------------------------------------------

// The affine network with condition lines appended.
std::string with_conditions(const std::string& conditions) {
  const std::string dir = testing::scratch_dir("conditions");
  testing::write_file(dir + "/net.mka", testing::read_file(data("trans_TA_rauschen.mka")) +
                                            ".Bedingungsgleichungen\n" + conditions + ".End\n");
  return dir + "/net.mka";
}

// Two angles and two scales made equal by conditions are equal after the adjustment, to the
// rounding of the solution.
TEST(TransformationConditions, AdjustedParametersHoldTheirConditions) {
  Adjusted a = adjust(with_conditions("B w T1 rya rza\nB m T1 mx mz\n"), {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(a.exit_code, 0) << a.errors;
  EXPECT_NEAR(a.value[3], a.value[4], 1e-12);
  EXPECT_NEAR(a.value[9], a.value[11], 1e-14);
  // Without the conditions the two differ by 2 gon and 60 ppm: the conditions did the work.
  Adjusted free = adjust(data("trans_TA_rauschen.mka"), {"-a", "-i10", "-I,1e-20"});
  ASSERT_EQ(free.exit_code, 0);
  EXPECT_GT(std::fabs(free.value[3] - free.value[4]), 1.0);
  EXPECT_GT(std::fabs(free.value[9] - free.value[11]), 5e-5);
}

struct BadCondition {
  const char* line;
  int exit_code;
  const char* message;
};

class TransformationConditionNames : public ::testing::TestWithParam<BadCondition> {};

// A name that is no parameter, or one of the wrong group: the twelve valid names as warnings
// 60 (with the ü of that one text as the byte 0x81), then the fatal message.
TEST_P(TransformationConditionNames, ListTheValidNamesAndStop) {
  const BadCondition& c = GetParam();
  testing::ReportRun run = testing::run_with_report(with_conditions(std::string(c.line) + "\n"), {"-a"});
  EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
  EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  const char* names[12] = {"tx", "ty", "tz", "rya", "rza", "rxb", "ryb", "rxg", "ryg", "mx", "my", "mz"};
  for (int i = 0; i < 12; ++i) {
    // Cited with the condition's line, the 39th of the file.
    const std::string warning = "W0060 [  39]: " + std::to_string(i + 1) + ". gueltige Name f\x81r Trans.parameter: '" +
                                names[i] + "'.";
    EXPECT_NE(run.errors.find(warning), std::string::npos) << warning << "\n" << run.errors;
  }
  EXPECT_TRUE(run.report.empty()) << "a report was written";
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TransformationConditionNames,
    ::testing::Values(BadCondition{"B w T1 rya ryx", 61, "E0061 : Trans.parameter 'ryx' ist unbekannt"},
                      BadCondition{"B w T1 mx rya", 62, "E0062 : Trans.parameter 'mx' ist kein Drehwinkel"},
                      BadCondition{"B m T1 mx tz", 63, "E0063 : Trans.parameter 'tz' ist kein Maszstab"}));

// The component names are those of the affine kind; on a similarity record they would name
// other values (its rz and m at the places of rxb and ryb), so the condition is refused there.
TEST(TransformationConditions, OnlyAffineTransformationsTakeThem) {
  const std::string dir = testing::scratch_dir("conditions_similarity");
  testing::write_file(dir + "/net.mka", testing::read_file(data("trans_T_rauschen.mka")) +
                                            ".Bedingungsgleichungen\nB w T1 rya rza\n.End\n");
  testing::ReportRun run = testing::run_with_report(dir + "/net.mka", {"-a"});
  EXPECT_EQ(run.exit_code, 1) << run.errors;
  EXPECT_NE(run.errors.find("Transformation 'T1' ist nicht affin"), std::string::npos) << run.errors;
  EXPECT_TRUE(run.report.empty()) << "a report was written";
}

// --- inputs that cannot be adjusted ----------------------------------------------------------------

// The similarity network with only points 1 and 2 observed, each twice (12 observations, 7
// unknowns): two identical points leave the rotation about their line free.
std::string two_points() {
  std::istringstream in(testing::read_file(data("trans_T_exakt.mka")));
  std::string text, line, twice;
  while (std::getline(in, line)) {
    const bool observation = line.size() > 3 && line[1] == '\'' && line[0] != 's';
    if (observation && line[3] != '1' && line[3] != '2') continue;
    if (observation) twice += line + " 0.003\n";
    if (line == ".End" && !twice.empty()) text += twice;
    text += line + "\n";
  }
  const std::string dir = testing::scratch_dir("two_points");
  testing::write_file(dir + "/net.mka", text);
  return dir + "/net.mka";
}

TEST(TransformationInput, TooFewIdenticalPointsEndTheStartValues) {
  testing::ReportRun run = testing::run_with_report(two_points(), {"-n", "-a"});
  EXPECT_EQ(run.exit_code, 1) << run.errors;
  EXPECT_NE(run.errors.find("Es sind mind. 3 identische Punkte erforderlich."), std::string::npos) << run.errors;
  EXPECT_TRUE(run.report.empty()) << "a report was written";
}

// Without -n the adjustment itself finds the defect and names the unknowns it lies in.
TEST(TransformationInput, TooFewIdenticalPointsLeaveARankDefect) {
  testing::ReportRun run = testing::run_with_report(two_points(), {"-a"});
  EXPECT_EQ(run.exit_code, 125) << run.errors;
  EXPECT_NE(run.errors.find("E0125 : Ausgleichsaufgabe hat den Rangdefekt 1.000000."), std::string::npos)
      << run.errors;
  EXPECT_TRUE(run.report.empty()) << "a report was written";
}

// A rotation that is not a number is refused by the record's field count, citing the line.
TEST(TransformationInput, RotationThatIsNoNumberIsRefused) {
  std::string text = testing::read_file(data("trans_T_exakt.mka"));
  const std::size_t record = text.find("\nT T1 ");
  ASSERT_NE(record, std::string::npos);
  std::istringstream fields(text.substr(record + 1, text.find('\n', record + 1) - record - 1));
  std::vector<std::string> w;
  for (std::string word; fields >> word;) w.push_back(word);
  ASSERT_EQ(w.size(), 10u);
  w[6] = "1.2x";
  std::string line;
  for (const std::string& word : w) line += word + " ";
  const std::size_t end = text.find('\n', record + 1);
  const int line_number = static_cast<int>(std::count(text.begin(), text.begin() + record + 1, '\n')) + 1;
  text = text.substr(0, record + 1) + line + text.substr(end);
  const std::string dir = testing::scratch_dir("bad_rotation");
  testing::write_file(dir + "/net.mka", text);
  testing::ReportRun run = testing::run_with_report(dir + "/net.mka", {"-a"});
  EXPECT_EQ(run.exit_code, 51) << run.errors;
  char expected[64];
  std::snprintf(expected, sizeof expected, "E0051 : 9 Eingabefelder erwartet in Zeile %4d", line_number);
  EXPECT_NE(run.errors.find(expected), std::string::npos) << run.errors;
  EXPECT_TRUE(run.report.empty()) << "a report was written";
}

}  // namespace
}  // namespace quavi
