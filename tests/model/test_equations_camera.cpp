// The camera model on cases worked by hand: the collinearity equations with each distortion
// term alone, the three rotation types, and the rotation comparison (identical rotations, a
// turn about the vertical, where the tilt is exactly 0).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "model/equations_camera.h"
#include "model/observation_types.h"
#include "model/equation_network.h"

namespace quavi {
namespace {

struct ProjectionCase {
  const char* name;
  int rotation_type;
  std::vector<double> camera;  // cx, cy, px0, py0, K1..K4, P1, P2, C1, C2
  double x, y;                 // expected, worked in the comment of the table
};

std::ostream& operator<<(std::ostream& out, const ProjectionCase& c) { return out << c.name; }

// d = object − centre = (1, 2, 10), angles 0, c = 50 unless stated. With R = I: D = 10,
// u = 50·1/10 = 5, v = 50·2/10 = 10, r² = 125, r = 11.180339887498949.
//   K1 = 0.001: Δx = K1·r·u = 0.055901699437494742, Δy = K1·r·v = 0.11180339887498948.
//   K2 = 1e-4: Δx = K2·r²·u = 0.0625, Δy = 0.125.
//   P1 = 0.01: Δx = P1·(2u² + r²) = 0.01·175 = 1.75, Δy = 2·P1·u·v = 1.0.
//   P2 = 0.01: Δx = 2·P2·u·v = 1.0, Δy = P2·(2v² + r²) = 0.01·325 = 3.25.
//   C1 = 0.1: Δx = −C1·u = −0.5, Δy = 0.  C2 = 0.1: Δx = C2·v = 1.0, Δy = C2·v = 1.0.
//   cy = 5: y = 55·2/10 = 11.  px0 = 3, py0 = −4: x = 8, y = 6.
// Azimuth/tilt/swing 0 gives R = diag(−1, −1, 1): u = −5, v = −10. Axis/angle with angle 0
// gives R = I whatever the axis.
const ProjectionCase kProjectionCases[] = {
    {"identity", 0, {50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5.0, 10.0},
    {"K1", 0, {50, 0, 0, 0, 0.001, 0, 0, 0, 0, 0, 0, 0}, 5.055901699437495, 10.111803398874989},
    {"K2", 0, {50, 0, 0, 0, 0, 1e-4, 0, 0, 0, 0, 0, 0}, 5.0625, 10.125},
    {"P1", 0, {50, 0, 0, 0, 0, 0, 0, 0, 0.01, 0, 0, 0}, 6.75, 11.0},
    {"P2", 0, {50, 0, 0, 0, 0, 0, 0, 0, 0, 0.01, 0, 0}, 6.0, 13.25},
    {"C1", 0, {50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1, 0}, 4.5, 10.0},
    {"C2", 0, {50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1}, 6.0, 11.0},
    {"cy", 0, {50, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5.0, 11.0},
    {"principal point", 0, {50, 0, 3, -4, 0, 0, 0, 0, 0, 0, 0, 0}, 8.0, 6.0},
    {"azimuth tilt swing 0", 1, {50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -5.0, -10.0},
    {"axis angle 0", 2, {50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5.0, 10.0},
};

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, MatchesTheHandWorkedImage) {
  const ProjectionCase& c = GetParam();
  double w[kImageValues] = {101.0, 202.0, 310.0, 100.0, 200.0, 300.0, 0.0, 0.0, 0.0};
  if (c.rotation_type == 2) w[6] = 0.7, w[7] = 1.1;  // an axis, turned by 0
  for (int i = 0; i < 12; ++i) w[9 + i] = c.camera[i];
  double xy[2];
  image_projection(c.rotation_type, w, xy);
  EXPECT_NEAR(xy[0], c.x, 1e-12);
  EXPECT_NEAR(xy[1], c.y, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Camera, Projection, ::testing::ValuesIn(kProjectionCases));

// A photo turned by κ about the vertical (omega/phi/kappa, R = R3(κ)) and a point at
// d = R·(1, 0, 10): the image takes Rᵀ·d = (1, 0, 10), so x = c·1/10 = 5 and y = 0 whatever κ.
TEST(Camera, RotatedPhotoSeesThePointAlongItsOwnAxes) {
  const double kappa = 0.4;
  const double d[3] = {std::cos(kappa), std::sin(kappa), 10.0};
  double w[kImageValues] = {d[0], d[1], d[2], 0.0, 0.0, 0.0, 0.0, 0.0, kappa, 50.0};
  double xy[2];
  image_projection(0, w, xy);
  EXPECT_NEAR(xy[0], 5.0, 1e-12);
  EXPECT_NEAR(xy[1], 0.0, 1e-12);
}

// Tilt exactly 0 (a turn about the vertical by θ = 0.3): the azimuth is θ from the trace,
// 2·cos θ + 1 = 1 + 2·cos θ, and the swing 0. Azimuth/tilt/swing (0.6, 1.0, −0.2) give back
// (0.6, 1.0, −0.2) through atan2(−r13, −r23) and atan2(−r31, −r32).
TEST(Camera, ComparisonAnglesOfARotation) {
  const double theta = 0.3;
  const double turn[9] = {std::cos(theta), -std::sin(theta), 0, std::sin(theta), std::cos(theta), 0, 0, 0, 1};
  double a[3];
  rotation_comparison_angles(turn, a);
  EXPECT_NEAR(a[0], theta, 1e-12);
  EXPECT_EQ(a[1], 0.0);
  EXPECT_EQ(a[2], 0.0);
  const double s1 = std::sin(0.6), c1 = std::cos(0.6), s2 = std::sin(1.0), c2 = std::cos(1.0), s3 = std::sin(-0.2),
               c3 = std::cos(-0.2);
  // The azimuth/tilt/swing matrix written out.
  const double R[9] = {-c1 * c3 - s1 * c2 * s3, c1 * s3 - s1 * c2 * c3, -s1 * s2,
                       s1 * c3 - c1 * c2 * s3,  -s1 * s3 - c1 * c2 * c3, -c1 * s2,
                       -s2 * s3,                -s2 * c3,                c2};
  rotation_comparison_angles(R, a);
  EXPECT_NEAR(a[0], 0.6, 1e-11);
  EXPECT_NEAR(a[1], 1.0, 1e-12);
  EXPECT_NEAR(a[2], -0.2, 1e-11);
}

// The rotation differences as observations, in gon: identical rotations differ by 0; a photo
// turned by 0.3 rad about the vertical (tilt exactly 0, azimuth from the trace) against one
// not turned differs in azimuth by 0.3·200/π = 19.098593171027440 gon, in tilt and swing by 0.
// The misclosure is observed − computed, not reduced.
TEST(Camera, RotationDifferencesInGon) {
  testing::EquationNetwork net(11, false);
  auto set_rotation = [](int id, double a1, double a2, double a3) {
    NetworkTables& t = testing::network_tables();
    ASSERT_TRUE(table_find(t.PARAM, id));
    t.PARAM.record.value[0] = a1, t.PARAM.record.value[1] = a2, t.PARAM.record.value[2] = a3;
    table_put(t.PARAM);
  };
  auto misclosure = [&](int type, double observed) {
    ObservationRecord o = testing::EquationNetwork::observation(
        {testing::EquationNetwork::kPhotoRotation, testing::EquationNetwork::kPhotoRotationB});
    o.value = observed;
    net.clear_row();
    observation_type(type).equation(net.context(), o, net.row);
    return net.row.misclosure;
  };
  set_rotation(testing::EquationNetwork::kPhotoRotation, 0.2, 0.9, -0.4);
  set_rotation(testing::EquationNetwork::kPhotoRotationB, 0.2, 0.9, -0.4);
  for (int type : {type_dAzimuth, type_dTilt, type_dSwing}) EXPECT_NEAR(misclosure(type, 1.5), 1.5, 1e-12);
  set_rotation(testing::EquationNetwork::kPhotoRotation, 0.0, 0.0, 0.0);
  set_rotation(testing::EquationNetwork::kPhotoRotationB, 0.0, 0.0, 0.3);
  EXPECT_NEAR(misclosure(type_dAzimuth, 20.0), 20.0 - 19.098593171027440, 1e-9);
  EXPECT_NEAR(misclosure(type_dTilt, 0.0), 0.0, 1e-12);
  EXPECT_NEAR(misclosure(type_dSwing, 0.0), 0.0, 1e-12);
}

}  // namespace
}  // namespace quavi
