// Report blocks printed through the rotation conversions and the display units of observed
// unknowns: a plane in normal form with its rotation, the rotation of a camera and of a
// 7-parameter transformation as azimuth/tilt/swing and axis/angle (with propagated accuracies
// after an adjustment), and "b" observations of angle components shown in gon. Each input is
// written into a scratch folder and run through the whole program with -o; the expected
// figures are derived by hand beside each check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "model/rotation.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/text.h"

namespace quavi {
namespace {

constexpr double kGon = 200.0 / M_PI;  // gon per radian

using ProgramRun = testing::ReportRun;

// Writes `input` as the input file of a scratch folder and runs the whole program on it.
ProgramRun run_input(const std::string& input, const std::vector<std::string>& options) {
  std::string path = testing::scratch_dir("report_blocks") + "/net.mka";
  testing::write_file(path, input);
  return testing::run_with_report(path, options);
}

using testing::lines_of;

// The numbers after the fixed-width label of a block row (the first 14 characters).
std::vector<double> numbers_after_label(const std::string& line) {
  std::vector<double> numbers;
  std::istringstream in(line.size() > 14 ? line.substr(14) : "");
  for (std::string word; in >> word;) numbers.push_back(std::stod(word));
  return numbers;
}

std::vector<std::string> words_after_label(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line.size() > 14 ? line.substr(14) : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The index of the first line at or after `from` that equals `header`; lines.size() if none.
std::size_t find_line(const std::vector<std::string>& lines, const std::string& header, std::size_t from = 0) {
  for (std::size_t k = from; k < lines.size(); ++k)
    if (lines[k] == header) return k;
  return lines.size();
}

void expect_numbers(const std::vector<double>& got, const std::vector<double>& expected, double tolerance,
                    const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], tolerance) << what << " value " << k;
}

// A plane, a camera rotation, a transformation and two observed unknowns, with one function so
// that the unadjusted run writes the report form.
const char* const kUnadjusted =
    ".Unbekannte\n"
    "p PL 111 0.1 0.0 0.1\n"
    "p ROT 111 100.0 50.0 20.0\n"
    "P Q 11 10.0 20.0\n"
    "H Q 1 5.0\n"
    "C CAM 0 1.0 1.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
    "T T1 1111111 10.0 20.0 30.0 0.0 0.0 100.0 1.0\n"
    ".End\n"
    ".Beobachtungen\n"
    "s b:S:ori 0.001\n"
    "S Q 1 50.0\n"
    "M Q H 0.0\n"
    "Ebene PL Q 0.0\n"
    "I F1 CAM ROT\n"
    "b:S:ori Q 50.01 0.002\n"
    "b:T:6 T1 100.0 0.01\n"
    ".End\n";

// v = (0.1, 0, 0.1): |v| = 0.1·√2, n = (1/√2, 0, 1/√2), d = 1/|v| = 7.0710678. The plane's
// frame has first axis z × n = (0, 1, 0) and second n × (0, 1, 0) = (-1/√2, 0, 1/√2); the
// rotation R with columns the frame axes (R·e3 = n) has rows (0, -1/√2, 1/√2), (1, 0, 0),
// (0, 1/√2, 1/√2). Tilt = arccos(r33) = 50 gon; swing = atan2(-r31, -r32) = atan2(-0, -0.707)
// = 200 gon; azimuth = atan2(-r13, -r23) = atan2(-0.707, 0) = 300 gon. Axis/angle:
// w = ((r23 - r32)/2, (r31 - r13)/2, (r12 - r21)/2) = (-0.353553, -0.353553, -0.853553),
// |w| = sin θ = 0.989218, cos θ = (trace - 1)/2 = (1/√2 - 1)/2 = -0.146447, so
// θ = atan2(0.989218, -0.146447) = 109.356731 gon and the axis w/|w|.
TEST(PlaneNormalForm, UnadjustedReportShowsNormalFormAndRotation) {
  ProgramRun r = run_input(std::string(kUnadjusted) + ".Funktionen\nb:T:4 T1 1.0\n.End\n", {});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::vector<std::string> lines = lines_of(r.report);
  std::size_t k = find_line(lines, "; Normalenvektor/Abstand");
  ASSERT_LT(k + 5, lines.size()) << r.report;
  EXPECT_EQ(lines[k + 1].substr(0, 14), "       PL  [m]");
  const double h = std::sqrt(0.5);
  expect_numbers(numbers_after_label(lines[k + 1]), {h, 0.0, h, 1.0 / (0.1 * std::sqrt(2.0))}, 1e-6, "normal form");
  // No adjustment: no accuracy rows, the rotation follows at once.
  EXPECT_EQ(lines[k + 2], "; Azi/Tilt/Swing");
  EXPECT_EQ(lines[k + 3].substr(0, 14), "      PL [gon]");
  expect_numbers(numbers_after_label(lines[k + 3]), {300.0, 50.0, 200.0}, 1e-6, "azimuth/tilt/swing");
  EXPECT_EQ(lines[k + 4], "; Axis/Angle");
  const double w[3] = {-h / 2.0, -h / 2.0, -(h + 1.0) / 2.0};
  const double sine = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  const double theta_gon = std::atan2(sine, (h - 1.0) / 2.0) * kGon;
  EXPECT_NEAR(theta_gon, 109.356731, 1e-6);
  expect_numbers(numbers_after_label(lines[k + 5]), {w[0] / sine, w[1] / sine, w[2] / sine, theta_gon}, 1e-6,
                 "axis/angle");
}

// The transformation's rotation (0, 0, 100 gon) as omega/phi/kappa is R3(κ) with rows
// (0, -1, 0), (1, 0, 0), (0, 0, 1): tilt 0, so swing 0 and the azimuth is the angle of
// r11 = -cos α, r12 = -sin α: α = 100 gon. Axis/angle: w = (0, 0, (r12 - r21)/2) = (0, 0, -1),
// θ = 100 gon. The camera rotation gets no converted forms without an adjustment.
TEST(TransformationRotation, UnadjustedReportShowsAzimuthTiltSwingAndAxisAngle) {
  ProgramRun r = run_input(std::string(kUnadjusted) + ".Funktionen\nb:T:4 T1 1.0\n.End\n", {});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::vector<std::string> lines = lines_of(r.report);
  std::size_t k = find_line(lines, ";               [m,gon,ppm]     [mm,mgon,ppm]      [m,gon,ppm]     [Prozent]");
  ASSERT_LT(k, lines.size()) << r.report;
  k = find_line(lines, "; Azi/Tilt/Swing", k);
  ASSERT_LT(k + 3, lines.size()) << r.report;
  EXPECT_EQ(lines[k + 1].substr(0, 14), "      T1 [gon]");
  expect_numbers(numbers_after_label(lines[k + 1]), {100.0, 0.0, 0.0}, 1e-6, "transformation ATS");
  EXPECT_EQ(lines[k + 2], "; Axis/Angle");
  EXPECT_EQ(lines[k + 3].substr(0, 14), "  T1 [m]/[gon]");
  expect_numbers(numbers_after_label(lines[k + 3]), {0.0, 0.0, -1.0, 100.0}, 1e-6, "transformation axis/angle");
  EXPECT_EQ(find_line(lines, "; Azi/Tilt/Swing", k + 1), lines.size()) << "only plane and transformation";
}

// "b:S:ori Q 50.01 0.002" is held as 50.01·π/200 rad; the listing shows 50.0100 gon. The
// function "b:T:4 T1 1.0" (rx = 0) has d = 1 gon = 1000.0 mgon; without an adjustment every
// unknown counts with cofactor 1, i.e. 1 rad = 63662.0 mgon.
TEST(ObservedUnknowns, AnglesAreListedInGon) {
  ProgramRun r = run_input(std::string(kUnadjusted) + ".Funktionen\nb:T:4 T1 1.0\n.End\n", {});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::vector<std::string> lines = lines_of(r.report);
  bool orientation = false, function = false;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string name, group;
    double value = 0, d = 0, s = 0;
    in >> name >> group >> value;
    if (name == "Q" && group == "b:S:ori") {
      orientation = true;
      EXPECT_NEAR(value, 50.01, 1e-9) << line;
    }
    if (name == "T1" && group == "b:T:4") {
      function = true;
      in >> d >> s;
      EXPECT_NEAR(value, 1.0, 1e-9) << line;
      EXPECT_NEAR(d, 1000.0, 0.05) << line;
      EXPECT_NEAR(s, 63662.0, 0.05) << line;
    }
  }
  EXPECT_TRUE(orientation) << r.report;
  EXPECT_TRUE(function) << r.report;
}

// Without functions the run writes the input form: the observed unknowns and their group
// must read back as entered, in gon, with the object's name on the line.
TEST(ObservedUnknowns, InputFormGivesBackTheEnteredGon) {
  ProgramRun r = run_input(kUnadjusted, {});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_NE(r.report.find("\ns b:S:ori 0.001000 0.000000\n"), std::string::npos) << r.report;
  EXPECT_NE(r.report.find("\nb:S:ori Q      50.0100 0.002000\n"), std::string::npos) << r.report;
  EXPECT_NE(r.report.find("\nb:T:6 T1     100.0000 0.010000\n"), std::string::npos) << r.report;
  // Read again, the input form gives the same lines.
  ProgramRun again = run_input(r.report, {});
  ASSERT_EQ(again.exit_code, 0) << again.errors;
  EXPECT_NE(again.report.find("\nb:S:ori Q      50.0100 0.002000\n"), std::string::npos) << again.report;
}

// An adjusted network of observed unknowns only. Camera rotation ROT (azimuth/tilt/swing,
// entered 120, 50, 30 gon) observed twice per angle in radians (kind "p" is dimensionless):
// means 1.886, 0.944, 0.472 with residuals ±0.001 at σ = 0.001. Transformation T1 with rx, ry,
// rz estimated, observed in gon at ±1 around 0, 0 and 100 with σ = 1 gon. Twelve observations,
// six unknowns: f = 6, every v/σ = ±1, so s0² = 12/6 = 2, and each angle has q = σ²/2, hence
// a standard deviation of exactly σ and no correlations.
const char* const kAdjusted =
    ".Ausgleichung\n"
    "RotationsMatrixTyp = AzimuthTiltSwing\n"
    ".End\n"
    ".Unbekannte\n"
    "p ROT 111 120.0 50.0 30.0\n"
    "C CAM 0 1.0 1.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
    "T T1 0001110 0.0 0.0 0.0 0.0 0.0 100.0 1.0\n"
    ".End\n"
    ".Beobachtungen\n"
    "I F1 CAM ROT\n"
    "b:p:1 ROT 1.885 0.001\n"
    "b:p:1 ROT 1.887 0.001\n"
    "b:p:2 ROT 0.943 0.001\n"
    "b:p:2 ROT 0.945 0.001\n"
    "b:p:3 ROT 0.471 0.001\n"
    "b:p:3 ROT 0.473 0.001\n"
    "b:T:rx T1 1.0 1.0\n"
    "b:T:rx T1 -1.0 1.0\n"
    "b:T:ry T1 1.0 1.0\n"
    "b:T:ry T1 -1.0 1.0\n"
    "b:T:rz T1 99.0 1.0\n"
    "b:T:rz T1 101.0 1.0\n"
    ".End\n";

// The camera's angles are azimuth/tilt/swing themselves, so the conversion is the identity:
// values 1.886, 0.944, 0.472 rad in gon, standard deviations σ = 0.001 rad = 63.7 mgon,
// changes against 120, 50, 30 gon, and the correlation matrix of uncorrelated values. The tilt
// moved by 0.944 rad - 50 gon = 0.1586 rad = 158 σ: "<>"; the others by 1.04 σ and 0.76 σ,
// below the t quantile of f = 6: "==".
TEST(CameraRotation, AdjustedAccuraciesOfAzimuthTiltSwing) {
  ProgramRun r = run_input(kAdjusted, {"-a"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::vector<std::string> lines = lines_of(r.report);
  std::size_t k = find_line(lines, ";--- Camera Rotation  ---");
  k = find_line(lines, "; Azi/Tilt/Swing", k);
  ASSERT_LT(k + 12, lines.size()) << r.report;
  const double adjusted[3] = {1.886, 0.944, 0.472}, entered_gon[3] = {120.0, 50.0, 30.0};
  EXPECT_EQ(lines[k + 1].substr(0, 14), "     ROT [gon]");
  expect_numbers(numbers_after_label(lines[k + 1]), {adjusted[0] * kGon, adjusted[1] * kGon, adjusted[2] * kGon}, 2e-6,
                 "values");
  EXPECT_EQ(lines[k + 2].substr(0, 14), "    +/- [mgon]");
  expect_numbers(numbers_after_label(lines[k + 2]), {63.7, 63.7, 63.7}, 1e-9, "standard deviations");
  EXPECT_EQ(lines[k + 3].substr(0, 14), "       @ [gon]");
  expect_numbers(numbers_after_label(lines[k + 3]),
                 {adjusted[0] * kGon - entered_gon[0], adjusted[1] * kGon - entered_gon[1],
                  adjusted[2] * kGon - entered_gon[2]},
                 2e-6, "changes");
  EXPECT_EQ(lines[k + 4].substr(0, 14), "   Signifikanz");
  EXPECT_EQ(words_after_label(lines[k + 4]), (std::vector<std::string>{"==", "<>", "=="}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[k + 5 + i].substr(0, 14), "Korrelation [%");
    std::vector<std::string> row = words_after_label(lines[k + 5 + i]);
    ASSERT_EQ(row.size(), 4u) << lines[k + 5 + i];  // "%]" and three columns
    for (int j = 0; j < 3; ++j) {
      const std::string& cell = row[static_cast<std::size_t>(j + 1)];
      if (j < i)
        EXPECT_EQ(cell, ".");
      else
        EXPECT_NEAR(std::stod(cell), j == i ? 100.0 : 0.0, 0.05) << lines[k + 5 + i];
    }
  }
  // The axis/angle printed gives the same matrix as the adjusted angles (to print precision).
  EXPECT_EQ(lines[k + 8], "; Axis/Angle");
  std::vector<double> aa = numbers_after_label(lines[k + 9]);
  ASSERT_EQ(aa.size(), 4u);
  double a1, a2, R[9], expected[9];
  axis_direction_angles(aa.data(), a1, a2);
  rotation_axis_angle(a1, a2, aa[3] / kGon, R);
  rotation_azimuth_tilt_swing(adjusted[0], adjusted[1], adjusted[2], expected);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(R[i], expected[i], 5e-6) << i;
  EXPECT_EQ(lines[k + 10].substr(0, 14), "+/- [mm][mgon]");
  EXPECT_EQ(lines[k + 11].substr(0, 14), "    @ [m][gon]");
  EXPECT_EQ(lines[k + 12].substr(0, 14), "   Signifikanz");
}

// T1 adjusts to ω = φ = 0, κ = 100 gon, each with σ = 1 gon = 0.015708 rad (see above). In
// axis/angle form (axis (0, 0, -1), θ = κ) to first order: θ changes with κ alone (the trace
// c2c3 + c1c3 - s1s2s3 + c1c2 has zero ω and φ derivatives at ω = φ = 0), so sθ = 1000.0 mgon;
// u1 = (r23 - r32)/(2 sin θ) ≈ (-dω(1 + cos κ) - dφ sin κ)/(2 sin κ) = (-dω - dφ)/2 and
// u2 ≈ (dω - dφ)/2, so s(u1) = s(u2) = σ/√2 = 0.011107 (printed ·1000: 11.1), uncorrelated;
// u3 = -1 moves only at second order: 0.0.
TEST(TransformationRotation, AdjustedAccuraciesOfAxisAngle) {
  ProgramRun r = run_input(kAdjusted, {"-a"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::vector<std::string> lines = lines_of(r.report);
  std::size_t k = find_line(lines, ";               [m,gon,ppm]     [mm,mgon,ppm]      [m,gon,ppm]     [Prozent]");
  // At tilt 0 azimuth and swing have no accuracy of their own: blank fields.
  std::size_t ats = find_line(lines, "; Azi/Tilt/Swing", k);
  ASSERT_LT(ats + 2, lines.size()) << r.report;
  EXPECT_EQ(lines[ats + 2], "    +/- [mgon]" + std::string(1 + 3 * 11, ' ')) << r.report;
  k = find_line(lines, "; Axis/Angle", k);
  ASSERT_LT(k + 8, lines.size()) << r.report;
  EXPECT_EQ(lines[k + 1].substr(0, 14), "  T1 [m]/[gon]");
  expect_numbers(numbers_after_label(lines[k + 1]), {0.0, 0.0, -1.0, 100.0}, 1e-6, "axis/angle");
  EXPECT_EQ(lines[k + 2].substr(0, 14), "+/- [mm][mgon]");
  const double sigma_axis = M_PI / 200.0 / std::sqrt(2.0) * 1000.0;
  EXPECT_NEAR(sigma_axis, 11.107, 1e-3);
  expect_numbers(numbers_after_label(lines[k + 2]), {11.1, 11.1, 0.0, 1000.0}, 1e-9, "standard deviations");
  // The adjusted values equal the entered ones: no change, all "==".
  expect_numbers(numbers_after_label(lines[k + 3]), {0.0, 0.0, 0.0, 0.0}, 1e-6, "changes");
  EXPECT_EQ(words_after_label(lines[k + 4]), (std::vector<std::string>{"==", "==", "==", "=="}));
  // Row 1: u1 with itself 100, with u2 0 (cov = (-σ² + σ²)/4), with θ 0.
  std::vector<std::string> row = words_after_label(lines[k + 5]);
  ASSERT_EQ(row.size(), 5u) << lines[k + 5];
  EXPECT_NEAR(std::stod(row[1]), 100.0, 0.05);
  EXPECT_NEAR(std::stod(row[2]), 0.0, 0.05);
  EXPECT_NEAR(std::stod(row[4]), 0.0, 0.05);
}

}  // namespace
}  // namespace quavi
