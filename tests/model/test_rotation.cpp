// Rotation matrices and their conversions: hand-derived matrices of rotations by 100 and 200
// gon about single axes, orthonormality, round trips matrix -> angles -> matrix in all three
// parameterisations, the degenerate tilts 0 and π and the angle π of the axis/angle form, and
// the Jacobians of the conversions against analytic derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/rotation.h"

namespace quavi {
namespace {

constexpr double kRhoGon = M_PI / 200.0;  // radians per gon

void expect_matrix(const double* R, const double* expected, double tolerance, const std::string& what) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(R[i], expected[i], tolerance) << what << " element " << i;
}

// --- hand-derived matrices ----------------------------------------------------------------

struct MatrixCase {
  const char* name;
  int type;
  double a_gon[3];
  double R[9];
};

// Single-axis rotations by 100 gon (sin = 1, cos = 0) read off the rows of each type:
// omega/phi/kappa r1 = (c2c3, -c2s3, s2), r2 = (c1s3 + s1s2c3, c1c3 - s1s2s3, -s1c2),
// r3 = (s1s3 - c1s2c3, s1c3 + c1s2s3, c1c2); azimuth/tilt/swing r3 = (-s2s3, -s2c3, c2) and
// so on; axis/angle with u = (s1s2, c1s2, c2) from the direction angles.
constexpr MatrixCase kMatrices[] = {
    {"OpkZero", 0, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"Omega100", 0, {100, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
    {"Phi100", 0, {0, 100, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
    {"Kappa100", 0, {0, 0, 100}, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
    {"AtsZero", 1, {0, 0, 0}, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
    {"Tilt100", 1, {0, 100, 0}, {-1, 0, 0, 0, 0, -1, 0, -1, 0}},
    {"Azimuth100", 1, {100, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
    {"AxisZ100", 2, {0, 0, 100}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
    {"AxisX200", 2, {100, 100, 200}, {1, 0, 0, 0, -1, 0, 0, 0, -1}},
    {"AngleZeroAnyAxis", 2, {37, 121, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
};

class HandMatrices : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(HandMatrices, AgreeWithTheRowsOfTheType) {
  const MatrixCase& c = GetParam();
  double a[3] = {c.a_gon[0] * kRhoGon, c.a_gon[1] * kRhoGon, c.a_gon[2] * kRhoGon};
  double R[9];
  rotation_matrix(c.type, a, R);
  expect_matrix(R, c.R, 1e-15, c.name);
}

INSTANTIATE_TEST_SUITE_P(Rotation, HandMatrices, ::testing::ValuesIn(kMatrices),
                         [](const auto& info) { return std::string(info.param.name); });

// --- round trips --------------------------------------------------------------------------

struct AngleCase {
  const char* name;
  int type;
  double a_gon[3];
};

constexpr AngleCase kAngles[] = {
    {"OpkGeneral", 0, {12.3, -45.6, 178.9}},
    {"OpkSmall", 0, {0.001, 0.002, -0.003}},
    {"OpkSteep", 0, {250.0, 99.0, 310.0}},
    {"AtsGeneral", 1, {123.4, 56.7, 389.0}},
    {"AtsNadir", 1, {50.0, 1.0, 20.0}},
    {"AtsAzimuthNear200", 1, {199.99999, 80.0, 0.0}},
    {"AtsOverhead", 1, {300.0, 170.0, 100.0}},
    {"AxisGeneral", 2, {33.0, 77.0, 123.0}},
    {"AxisNear200", 2, {250.0, 40.0, 199.9999}},
    {"AxisTiny", 2, {10.0, 60.0, 0.00001}},
};

class RoundTrips : public ::testing::TestWithParam<AngleCase> {
 protected:
  void SetUp() override {
    const AngleCase& c = GetParam();
    double a[3] = {c.a_gon[0] * kRhoGon, c.a_gon[1] * kRhoGon, c.a_gon[2] * kRhoGon};
    rotation_matrix(c.type, a, R);
  }
  double R[9];
};

TEST_P(RoundTrips, MatrixIsOrthonormalWithDeterminantOne) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = R[i * 3] * R[j * 3] + R[i * 3 + 1] * R[j * 3 + 1] + R[i * 3 + 2] * R[j * 3 + 2];
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-15) << i << " " << j;
    }
  double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
               R[2] * (R[3] * R[7] - R[4] * R[6]);
  EXPECT_NEAR(det, 1.0, 1e-15);
}

TEST_P(RoundTrips, OmegaPhiKappaGivesTheMatrixBack) {
  double a[3], back[9];
  omega_phi_kappa_from_matrix(R, a);
  rotation_omega_phi_kappa(a[0], a[1], a[2], back);
  expect_matrix(back, R, 1e-12, "omega/phi/kappa");
}

TEST_P(RoundTrips, AzimuthTiltSwingGivesTheMatrixBack) {
  double a[3], back[9];
  azimuth_tilt_swing_from_matrix(R, a);
  rotation_azimuth_tilt_swing(a[0], a[1], a[2], back);
  expect_matrix(back, R, 1e-12, "azimuth/tilt/swing");
}

TEST_P(RoundTrips, AxisAngleGivesTheMatrixBack) {
  double aa[4], back[9], a1, a2;
  axis_angle_from_matrix(R, aa);
  EXPECT_NEAR(aa[0] * aa[0] + aa[1] * aa[1] + aa[2] * aa[2], 1.0, 1e-15);
  axis_direction_angles(aa, a1, a2);
  rotation_axis_angle(a1, a2, aa[3], back);
  expect_matrix(back, R, 1e-12, "axis/angle");
}

INSTANTIATE_TEST_SUITE_P(Rotation, RoundTrips, ::testing::ValuesIn(kAngles),
                         [](const auto& info) { return std::string(info.param.name); });

// --- degenerate cases ---------------------------------------------------------------------

// Away from the vertical the extraction gives back the angles the matrix was made from
// (azimuth 123.4 gon, tilt 56.7 gon, swing 389.0 gon = -11.0 gon).
TEST(RotationDegenerate, GeneralAnglesComeBack) {
  double R[9], ats[3];
  rotation_azimuth_tilt_swing(123.4 * kRhoGon, 56.7 * kRhoGon, 389.0 * kRhoGon, R);
  azimuth_tilt_swing_from_matrix(R, ats);
  EXPECT_NEAR(ats[0] / kRhoGon, 123.4, 1e-10);
  EXPECT_NEAR(ats[1] / kRhoGon, 56.7, 1e-10);
  EXPECT_NEAR(ats[2] / kRhoGon, -11.0, 1e-10);
}

// Tilt exactly 0: r11 = -cos(α - s), r12 = -sin(α - s), so only α - s is defined; the
// extraction gives swing 0 and α - s = 50 gon, and that matrix is the one it came from.
TEST(RotationDegenerate, TiltZeroHasSwingZeroAndTheDifferenceAsAzimuth) {
  double R[9], ats[3], back[9];
  rotation_azimuth_tilt_swing(70.0 * kRhoGon, 0.0, 20.0 * kRhoGon, R);
  ASSERT_EQ(R[8], 1.0);
  azimuth_tilt_swing_from_matrix(R, ats);
  EXPECT_EQ(ats[1], 0.0);
  EXPECT_EQ(ats[2], 0.0);
  EXPECT_NEAR(ats[0] / kRhoGon, 50.0, 1e-12);
  rotation_azimuth_tilt_swing(ats[0], ats[1], ats[2], back);
  expect_matrix(back, R, 1e-15, "tilt 0");
}

// Tilt exactly π: r11 = -cos(α + s), r12 = sin(α + s); α + s = 90 gon.
TEST(RotationDegenerate, TiltPiHasSwingZeroAndTheSumAsAzimuth) {
  const double R[9] = {-std::cos(90 * kRhoGon), std::sin(90 * kRhoGon), 0,
                       std::sin(90 * kRhoGon), std::cos(90 * kRhoGon), 0, 0, 0, -1};
  double ats[3], back[9];
  azimuth_tilt_swing_from_matrix(R, ats);
  EXPECT_NEAR(ats[1], M_PI, 1e-15);
  EXPECT_EQ(ats[2], 0.0);
  EXPECT_NEAR(ats[0] / kRhoGon, 90.0, 1e-12);
  rotation_azimuth_tilt_swing(ats[0], ats[1], ats[2], back);
  expect_matrix(back, R, 1e-15, "tilt pi");
}

// The camera rotation with all angles 0 is diag(-1, -1, 1): a half turn about z. Its
// antisymmetric part is zero, so the axis must come from the symmetric part.
TEST(RotationDegenerate, HalfTurnAboutZHasAxisZ) {
  const double R[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  double aa[4];
  axis_angle_from_matrix(R, aa);
  EXPECT_DOUBLE_EQ(aa[3], M_PI);
  EXPECT_EQ(aa[0], 0.0);
  EXPECT_EQ(aa[1], 0.0);
  EXPECT_EQ(aa[2], 1.0);
}

TEST(RotationDegenerate, IdentityHasAngleZeroAndTheZeroAxis) {
  const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double aa[4];
  axis_angle_from_matrix(R, aa);
  for (double x : aa) EXPECT_EQ(x, 0.0);
}

// φ = 100 gon: only ω + κ is defined; κ is set to 0 and ω takes the sum (30 + 40 gon).
TEST(RotationDegenerate, GimbalLockOfOmegaPhiKappaKeepsTheMatrix) {
  double R[9], a[3], back[9];
  rotation_omega_phi_kappa(30 * kRhoGon, 100 * kRhoGon, 40 * kRhoGon, R);
  omega_phi_kappa_from_matrix(R, a);
  EXPECT_EQ(a[2], 0.0);
  EXPECT_NEAR(a[0] / kRhoGon, 70.0, 1e-9);
  rotation_omega_phi_kappa(a[0], a[1], a[2], back);
  expect_matrix(back, R, 1e-12, "gimbal");
}

// --- Jacobians ----------------------------------------------------------------------------

// Azimuth/tilt/swing angles converted to azimuth/tilt/swing are themselves: J = I. At an
// azimuth 1e-5 gon short of 200 gon the steps cross atan2's branch cut, which must not show.
TEST(RotationJacobian, AzimuthTiltSwingOfItselfIsTheIdentity) {
  for (double azimuth_gon : {123.0, 199.99999, 200.00001}) {
    double a[3] = {azimuth_gon * kRhoGon, 70.0 * kRhoGon, 399.99999 * kRhoGon}, J[9];
    azimuth_tilt_swing_jacobian(rot_azimuth_tilt_swing, a, J);
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(J[k * 3 + j], k == j ? 1.0 : 0.0, 1e-8) << azimuth_gon << " " << k << j;
  }
}

// Axis/angle of axis/angle angles: u = (s1 s2, c1 s2, c2), so ∂u/∂a1 = (c1 s2, -s1 s2, 0),
// ∂u/∂a2 = (s1 c2, c1 c2, -s2), ∂θ/∂a3 = 1 and the rest 0 (for θ in (0, π)). The five-point
// rule with steps of 0.001 is good to about h⁴ = 1e-12.
TEST(RotationJacobian, AxisAngleOfItselfAgreesWithTheAnalyticDerivative) {
  const double a1 = 0.7, a2 = 1.1, a3 = 2.0;
  double a[3] = {a1, a2, a3}, J[12];
  axis_angle_jacobian(rot_axis_angle, a, J);
  const double s1 = std::sin(a1), c1 = std::cos(a1), s2 = std::sin(a2), c2 = std::cos(a2);
  const double expected[12] = {c1 * s2, s1 * c2, 0, -s1 * s2, c1 * c2, 0, 0, -s2, 0, 0, 0, 1};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(J[i], expected[i], 1e-10) << i;
}

// A rotation about z alone by κ (omega/phi/kappa) is, in axis/angle form, axis (0, 0, ±1) and
// θ = |κ|; the sign of this matrix type makes κ > 0 the axis -z. So dθ/dκ = 1 and the
// axis does not move.
TEST(RotationJacobian, KappaMovesOnlyTheAngle) {
  double a[3] = {0.0, 0.0, 0.5}, J[12], aa[4];
  axis_angle_of(rot_omega_phi_kappa, a, aa);
  EXPECT_NEAR(aa[2], -1.0, 1e-15);
  EXPECT_NEAR(aa[3], 0.5, 1e-15);
  axis_angle_jacobian(rot_omega_phi_kappa, a, J);
  EXPECT_NEAR(J[3 * 3 + 2], 1.0, 1e-10);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(J[k * 3 + 2], 0.0, 1e-10) << k;
}

// J = (1, 1, 0) and (0, 2, 1), Q = diag(1, 4, 9) (hand): q11 = 1 + 4 = 5, q12 = 2·4 = 8,
// q22 = 4·4 + 9 = 25.
TEST(RotationJacobian, PropagationIsJQJt) {
  const double J[6] = {1, 1, 0, 0, 2, 1}, Q[9] = {1, 0, 0, 0, 4, 0, 0, 0, 9};
  double out[4];
  propagate_cofactors(J, 2, Q, out);
  EXPECT_DOUBLE_EQ(out[0], 5.0);
  EXPECT_DOUBLE_EQ(out[1], 8.0);
  EXPECT_DOUBLE_EQ(out[2], 8.0);
  EXPECT_DOUBLE_EQ(out[3], 25.0);
}

}  // namespace
}  // namespace quavi
