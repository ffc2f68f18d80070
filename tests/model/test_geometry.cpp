// Geometry and numeric helpers against hand-derived values (each case's derivation is in its
// comment or name).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "model/geometry.h"

namespace quavi {
namespace {

// kMetre and kGon are the tolerances for lengths and for angles in gon in the checks below.
constexpr double kPi = 3.14159265358979323846;
constexpr double kMetre = 1e-5;   // 0.01 mm
constexpr double kGon = 1e-6;     // 0.001 mgon

// --- numerical differentiation ---------------------------------------------------------------

// f = (x0³ + 2·x0·x1, x1² - x0): J = [[3x0² + 2x1, -1], [2x0, 2x1]] stored per working value.
TEST(Jacobian, FivePointDifferenceIsExactForCubics) {
  // The function is a polynomial of degree at most three, and the five-point central difference
  // has an error term in the fifth derivative. So it gives the partials up to rounding whatever
  // the step, which is why the loop tries steps as large as 7.
  VectorFunction f = [](const double* x, double* out) {
    out[0] = x[0] * x[0] * x[0] + 2.0 * x[0] * x[1];
    out[1] = x[1] * x[1] - x[0];
  };
  for (double step : {0.001, 0.1, 1.0, 7.0}) {
    double x[2] = {1.5, -2.0}, h[2] = {step, step}, J[4];
    // The arguments are the function, the number of working values, the number of outputs, the
    // working vector, one step per working value and the output array. J holds the partials of all
    // outputs for x0 first, then for x1.
    jacobian(f, 2, 2, x, h, J);
    // At (1.5, −2): ∂f0/∂x0 = 6.75 − 4 = 2.75, ∂f1/∂x0 = −1, ∂f0/∂x1 = 2·1.5 = 3 and ∂f1/∂x1 = −4.
    EXPECT_NEAR(J[0], 3.0 * 1.5 * 1.5 + 2.0 * -2.0, 1e-9) << step;
    EXPECT_NEAR(J[1], -1.0, 1e-9) << step;
    EXPECT_NEAR(J[2], 2.0 * 1.5, 1e-9) << step;
    EXPECT_NEAR(J[3], 2.0 * -2.0, 1e-9) << step;
    // These are exact comparisons: whatever the differencing does to x along the way, x must end
    // with its original values.
    EXPECT_EQ(x[0], 1.5);
    EXPECT_EQ(x[1], -2.0);
  }
}

TEST(Jacobian, CacheComputesOnlyForANewWorkingVector) {
  int calls = 0;
  VectorFunction f = [&](const double* x, double* out) {
    ++calls;
    out[0] = x[0] * x[1];
  };
  JacobianCache cache;
  double x[2] = {2.0, 3.0}, h[2] = {0.01, 0.01}, J[2];
  // The first call for x = (2, 3) fills the cache. ∂(x0·x1)/∂x0 = x1 = 3, and because the product
  // is bilinear the difference quotient is exact up to rounding.
  cached_jacobian(f, 2, 1, cache, x, h, J);
  EXPECT_EQ(calls, 8);  // four evaluations per working value
  EXPECT_NEAR(J[0], 3.0, 1e-10);
  // With the same x the count stays at 8, so this Jacobian comes from the cache, here ∂/∂x1 = x0 =
  // 2.
  cached_jacobian(f, 2, 1, cache, x, h, J);
  EXPECT_EQ(calls, 8);
  EXPECT_NEAR(J[1], 2.0, 1e-10);
  // Changing one component is enough to make the vector new: another 8 calls, and ∂/∂x0 is now x1
  // = 4.
  x[1] = 4.0;
  cached_jacobian(f, 2, 1, cache, x, h, J);
  EXPECT_EQ(calls, 16);
  EXPECT_NEAR(J[0], 4.0, 1e-10);
}

// --- angles and vectors ------------------------------------------------------------------------

TEST(Angles, Normalisation) {
  // Negative inputs gain 2π, and exactly 2π comes back unchanged rather than as 0, so the expected
  // range includes 2π.
  EXPECT_DOUBLE_EQ(normalize_radians(-0.1), kTwoPi - 0.1);
  EXPECT_EQ(normalize_radians(kTwoPi), kTwoPi);
  EXPECT_DOUBLE_EQ(normalize_radians(7.0), 7.0 - kTwoPi);
  EXPECT_EQ(normalize_gon(-10.0), 390.0);
  EXPECT_EQ(normalize_gon(410.0), 10.0);
  // 900 − 400 = 500: 400 is added or removed once, so an input more than a full turn out of range
  // stays out of range.
  EXPECT_EQ(normalize_gon(900.0), 500.0);  // one step only
}

// One row of the table. angle_between_gon treats a and b as two directions, while bearing_gon and
// zenith_gon use the vector from a to b, that is b − a.
struct VectorCase {
  const char* name;
  double a[3], b[3];
  double angle_gon, bearing_gon, zenith_gon;
};

// Bearings from a to b: atan2(Δx, Δy) clockwise from the y (north) axis; zenith from +z.
const VectorCase kVectorCases[] = {
    {"parallel", {1, 0, 0}, {2, 0, 0}, 0.0, 100.0, 100.0},
    {"perpendicular", {1, 0, 0}, {0, 3, 0}, 100.0, 400.0 + std::atan2(-1.0, 3.0) * 200.0 / kPi, 100.0},
    {"opposite", {1, 0, 0}, {-1, 0, 0}, 200.0, 300.0, 100.0},
    {"half_right", {1, 1, 0}, {1, 0, 0}, 50.0, 200.0, 100.0},
    {"zero_vector", {0, 0, 0}, {0, 1, 1}, 0.0, 0.0, 50.0},
    {"downward_south", {0, 0, 0}, {0, -1, -1}, 0.0, 200.0, 150.0},
};

class VectorTest : public ::testing::TestWithParam<VectorCase> {};

// For half_right, b − a = (0, −1, 0) points south, so the bearing is 200 gon while the angle
// between a and b is 50. For zero_vector, the angle to a null vector is 0.
TEST_P(VectorTest, AngleBearingZenith) {
  const VectorCase& c = GetParam();
  EXPECT_NEAR(angle_between_gon(c.a, c.b), c.angle_gon, kGon);
  EXPECT_NEAR(bearing_gon(c.a, c.b), c.bearing_gon, kGon);
  EXPECT_NEAR(zenith_gon(c.a, c.b), c.zenith_gon, kGon);
}

// Each row's name becomes the instance suffix; gtest allows only letters, digits and underscores
// there, and all the row names keep to these.
INSTANTIATE_TEST_SUITE_P(Table, VectorTest, ::testing::ValuesIn(kVectorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The angle between two vectors wherever a cosine would fail: a vector with itself, whose
// rounded cosine n·n/|n|² is 1 + 2^-52 for (0.443, -0.542, 0.891); vectors 1e-9 rad apart,
// where an arccos keeps only eight digits of the angle; and 50 gon between (0, 0, 0.5) and
// (0, 1, 1) (tan 45° = 1), 150 gon between (0, 0, 0.5) and (0, 1, -1).
TEST(Vectors, AngleBetweenStaysExactNearParallel) {
  const double n[3] = {0.443, -0.542, 0.891};
  // The premise is checked first: if this vector's cosine no longer rounds above 1, the case would
  // no longer cover it, so the test stops rather than pass.
  ASSERT_GT(dot3(n, n) / (norm3(n) * norm3(n)), 1.0) << "the case needs a cosine rounded beyond 1";
  // Exact equality: the angle of a vector with itself, and with a scaled copy of itself, must be
  // 0, with no small residue.
  EXPECT_EQ(angle_between_gon(n, n), 0.0);
  const double scaled[3] = {2.0 * n[0], 2.0 * n[1], 2.0 * n[2]};
  EXPECT_EQ(angle_between_gon(n, scaled), 0.0);
  const double opposite[3] = {-n[0], -n[1], -n[2]};
  EXPECT_NEAR(angle_between_gon(n, opposite), 200.0, 1e-13);
  // a × b = (0, 2e-9, 0), a·b = 2: θ = atan(1e-9) = 1e-9 rad to 1e-27.
  const double a[3] = {0.0, 0.0, 2.0}, b[3] = {1e-9, 0.0, 1.0};
  // 1e-9 rad is about 6.366e-8 gon, so a tolerance of 1e-22 asks for about fifteen significant
  // digits.
  EXPECT_NEAR(angle_between_gon(a, b), 1e-9 * 200.0 / kPi, 1e-22);
  const double up[3] = {0.0, 0.0, 0.5}, half[3] = {0.0, 1.0, 1.0}, down[3] = {0.0, 1.0, -1.0};
  // (0, 0, 0.5)·(0, 1, 1) = 0.5 and the cross product has length 0.5, giving 45°. Against (0, 1,
  // −1) the dot product is −0.5, giving 135°.
  EXPECT_NEAR(angle_between_gon(up, half), 50.0, 1e-13);
  EXPECT_NEAR(angle_between_gon(up, down), 150.0, 1e-13);
}

TEST(Vectors, PolarPointAndNormalise) {
  const double centre[3] = {1, 2, 3};
  double p[3];
  // After the centre come the distance, the bearing and the zenith in gon. Bearing 100 is +x and
  // zenith 100 is horizontal, so the point moves 2 along x only.
  polar_point3(centre, 2.0, 100.0, 100.0, p);  // east, horizontal
  EXPECT_NEAR(p[0], 3.0, kMetre);
  EXPECT_NEAR(p[1], 2.0, kMetre);
  EXPECT_NEAR(p[2], 3.0, kMetre);
  // Bearing 0 is +y. At zenith 50 gon the 2 m split into 2·sin 45° across and 2·cos 45° up.
  polar_point3(centre, 2.0, 0.0, 50.0, p);  // north, 45° up: √2 each
  EXPECT_NEAR(p[1], 2.0 + std::sqrt(2.0), kMetre);
  EXPECT_NEAR(p[2], 3.0 + std::sqrt(2.0), kMetre);
  double v[3] = {3, 0, 4}, zero[3] = {0, 0, 0};
  // normalize3 returns the former length and scales the vector in place: (3, 0, 4) has length 5
  // and becomes (0.6, 0, 0.8).
  EXPECT_EQ(normalize3(v), 5.0);
  EXPECT_DOUBLE_EQ(v[2], 0.8);
  // A null vector returns 0 and keeps its zero components; a NaN would fail this equality.
  EXPECT_EQ(normalize3(zero), 0.0);
  EXPECT_EQ(zero[0], 0.0);
  double c[3];
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  cross3(x, y, c);
  EXPECT_EQ(c[2], 1.0);
}

TEST(Planes, DistanceProjectionFrame) {
  const double n[3] = {0, 0, 1}, p[3] = {1, 2, 7};
  // The unit normal (0, 0, 1) with d = 5 is the plane z = 5, and p at z = 7 lies 2 from it.
  EXPECT_EQ(plane_distance(n, 5.0, p), 2.0);
  double q[3];
  // The projection moves p along the normal onto the plane, so only z changes, to 5.
  plane_projection(n, 5.0, p, q);
  EXPECT_EQ(q[2], 5.0);
  const double v[3] = {0, 0, 0.2};
  double nv[3], d;
  // For v = (0, 0, 0.2) the expected result is the unit normal (0, 0, 1) and d = 5, which equals
  // 1/|v|.
  plane_from_vector(v, nv, d);
  EXPECT_DOUBLE_EQ(d, 5.0);
  EXPECT_DOUBLE_EQ(nv[2], 1.0);
  // Normal along x: first axis z × n = (0,1,0), second n × (0,1,0) = (0,0,1).
  const double nx[3] = {1, 0, 0}, origin[3] = {1, 1, 1}, point[3] = {3, 1, 1};
  double R[9], local[3];
  // R is row-major with the frame axes as its rows: (0, 1, 0), then (0, 0, 1), then the normal (1,
  // 0, 0). That puts ones at indices 1, 5 and 6.
  plane_frame(nx, R);
  EXPECT_EQ(R[1], 1.0);
  EXPECT_EQ(R[5], 1.0);
  EXPECT_EQ(R[6], 1.0);
  // local = R·(point − origin) = R·(2, 0, 0), whose third component is the offset 2 along the
  // normal.
  to_frame(R, origin, point, local);
  EXPECT_NEAR(local[2], 2.0, kMetre);
  // Vertical normal: the fixed x axis.
  plane_frame(n, R);
  EXPECT_EQ(R[0], 1.0);
  EXPECT_EQ(R[4], 1.0);
}

// --- plane geometry in gon ---------------------------------------------------------------------

struct BearingCase {
  // x is north and y is east. result is the expected return of bearing_distance; t and s are the
  // expected bearing in gon and the distance, checked only when result is 1.
  const char* name;
  double x1, y1, x2, y2;
  int result;
  double t, s;
};

// x north, y east: east is 100 gon, south 200, west 300 (wrapped by 399.9999999999918).
const BearingCase kBearingCases[] = {
    {"east", 0, 0, 0, 10, 1, 100.0, 10.0},
    {"south", 0, 0, -1, 0, 1, 200.0, 1.0},
    {"west", 5, 5, 5, 2, 1, 300.0, 3.0},
    {"north_east", 0, 0, 1, 1, 1, 50.0, std::sqrt(2.0)},
    {"same_point", 3, 3, 3, 3, 0, 0.0, 0.0},
};

class BearingTest : public ::testing::TestWithParam<BearingCase> {};

TEST_P(BearingTest, BearingAndDistance) {
  const BearingCase& c = GetParam();
  double t = 0.0, s = 0.0;
  EXPECT_EQ(bearing_distance(c.x1, c.y1, c.x2, c.y2, t, s), c.result);
  if (c.result) {
    EXPECT_NEAR(t, c.t, kGon);
    EXPECT_NEAR(s, c.s, kMetre);
    double xp, yp;  // the polar point goes back to P2
    polar_2d(c.x1, c.y1, t, s, xp, yp);
    EXPECT_NEAR(xp, c.x2, kMetre);
    EXPECT_NEAR(yp, c.y2, kMetre);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BearingTest, ::testing::ValuesIn(kBearingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaneGeometry, PolarWithZenithAndSimilarity) {
  double xp, yp;
  // Zenith 50 gon turns the slope distance 5 into a horizontal 5·sin 45° = 5/√2, laid off east at
  // bearing 100, so only y grows.
  polar_2d_zenith(10, 20, 100.0, 5.0, 50.0, xp, yp);
  EXPECT_NEAR(yp, 20.0 + 5.0 / std::sqrt(2.0), kMetre);
  // (1,0) → (0,2) is a·(1,0) + o·(0,1)... : a = 0, o = 2, t = (10, 10); (0,1) ↦ (8, 10).
  const double p1[2] = {0, 0}, p2[2] = {1, 0}, q1[2] = {10, 10}, q2[2] = {10, 12};
  Similarity2D s;
  // a = 0 and o = 2 rotate by 100 gon and scale by 2, taking (0, 1) to (−2, 0); adding t = (10,
  // 10) gives (8, 10).
  ASSERT_EQ(similarity_2d(p1, p2, q1, q2, s), 1);
  apply_similarity_2d(s, 0, 1, xp, yp);
  EXPECT_NEAR(xp, 8.0, kMetre);
  EXPECT_NEAR(yp, 10.0, kMetre);
  // Coincident source points fix no scale or rotation, so the call returns 0.
  EXPECT_EQ(similarity_2d(p1, p1, q1, q2, s), 0);
}

TEST(PlaneGeometry, Intersections) {
  double t_a, t_b, s, xn, yn;
  // A = (0,0) and B = (0,100) observe N = (100,50).
  bearing_distance(0, 0, 100, 50, t_a, s);
  bearing_distance(0, 100, 100, 50, t_b, s);
  ASSERT_EQ(forward_intersection(0, 0, t_a, 0, 100, t_b, xn, yn), 1);
  EXPECT_NEAR(xn, 100.0, kMetre);
  EXPECT_NEAR(yn, 50.0, kMetre);
  // A bearing of exactly 0 gon (infinite cotangent) and one of 350 gon meet at (100, 0).
  ASSERT_EQ(forward_intersection(0, 0, 0.0, 0, 100, 350.0, xn, yn), 1);
  EXPECT_NEAR(xn, 100.0, kMetre);
  EXPECT_NEAR(yn, 0.0, kMetre);
  // Equal bearings from two stations give parallel rays that never meet, so the call returns 0.
  EXPECT_EQ(forward_intersection(0, 0, 30.0, 0, 100, 30.0, xn, yn), 0);
  // The first line runs through (0, 0) at 100 gon, along y with x = 0. The second runs through
  // (50, 20) at 200 gon, south with y = 20. They meet at (0, 20).
  ASSERT_EQ(line_intersection(0, 0, 100.0, 50, 20, 200.0, xn, yn), 1);  // y-axis line and x = const
  EXPECT_NEAR(xn, 0.0, kMetre);
  EXPECT_NEAR(yn, 20.0, kMetre);
  // Bearings 100 and 300 differ by 200 gon, so the lines are parallel. line_intersection reports
  // this as 2, where forward_intersection reported 0.
  EXPECT_EQ(line_intersection(0, 0, 100.0, 5, 5, 300.0, xn, yn), 2);
}

TEST(PlaneGeometry, ArcIntersection) {
  // Centres (0,0) and (8,0) (north), radii 5: the 3-4-5 triangles give (4, ±3); the angle at
  // P1 is acos(0.8) = 40.9665529 gon.
  double first[2], second[2], angle;
  // first receives the point with positive y, (4, 3), and second the one with negative y, (4, −3).
  // The angle is taken at P1 between the line to P2 and the line to first: cos = 4/5.
  ASSERT_EQ(arc_intersection(0, 0, 5, 8, 0, 5, first, second, angle), 1);
  EXPECT_NEAR(first[0], 4.0, kMetre);
  EXPECT_NEAR(first[1], 3.0, kMetre);
  EXPECT_NEAR(second[1], -3.0, kMetre);
  EXPECT_NEAR(angle, std::acos(0.8) * 200.0 / kPi, kGon);
  // Radii 1 + 1 fall short of the centre distance 8, so there is no intersection and the call
  // returns 0.
  EXPECT_EQ(arc_intersection(0, 0, 1, 8, 0, 1, first, second, angle), 0);
  // Circles with the same centre also give 0.
  EXPECT_EQ(arc_intersection(2, 2, 1, 2, 2, 3, first, second, angle), 0);
}

// --- 3D similarity -------------------------------------------------------------------------

TEST(Similarity3D, PureTranslation) {
  const double a[9] = {0, 0, 0, 10, 0, 0, 0, 5, 2};
  double b[9];
  // i % 3 picks the component, so every point moves by (100, −20, 3.5).
  for (int i = 0; i < 9; ++i) b[i] = a[i] + (i % 3 == 0 ? 100.0 : i % 3 == 1 ? -20.0 : 3.5);
  Similarity3D s;
  // The first argument is the point count, and a and b hold that many xyz triples.
  ASSERT_EQ(similarity_3d(3, a, b, s), 1);
  EXPECT_NEAR(s.scale[0], 1.0, 1e-12);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(s.R[3 * r + c], r == c ? 1.0 : 0.0, 1e-12);
  EXPECT_NEAR(s.t[0], 100.0, kMetre);
  EXPECT_NEAR(s.t[1], -20.0, kMetre);
  EXPECT_NEAR(s.t[2], 3.5, kMetre);
  // A single point cannot fix a similarity, so the call returns 0.
  EXPECT_EQ(similarity_3d(1, a, b, s), 0);
}

TEST(Similarity3D, RotationScaleTranslationAndInverse) {
  // b = 2·Rz(30°)·a + (5, 6, 7) with Rz = [[c,-s,0],[s,c,0],[0,0,1]]; κ = atan2(-r12, r11) = 30°.
  const double kappa = kPi / 6.0, c = std::cos(kappa), sn = std::sin(kappa);
  // The fourth point (3, 4, 8) lies off the z = 0 plane of the first three.
  const double a[12] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 3, 4, 8};
  double b[12];
  for (int i = 0; i < 4; ++i) {
    const double* p = a + 3 * i;
    b[3 * i] = 2.0 * (c * p[0] - sn * p[1]) + 5.0;
    b[3 * i + 1] = 2.0 * (sn * p[0] + c * p[1]) + 6.0;
    b[3 * i + 2] = 2.0 * p[2] + 7.0;
  }
  Similarity3D s;
  ASSERT_EQ(similarity_3d(4, a, b, s), 1);
  EXPECT_NEAR(s.scale[2], 2.0, 1e-12);
  EXPECT_NEAR(s.kappa, kappa, 1e-12);
  EXPECT_NEAR(s.omega, 0.0, 1e-12);
  EXPECT_NEAR(s.phi, 0.0, 1e-12);
  // Every point must map forward onto its b and back from its b onto its a.
  for (int i = 0; i < 4; ++i) {
    double mapped[3], back[3];
    apply_similarity_3d(s, a + 3 * i, mapped);
    apply_inverse_similarity_3d(s, b + 3 * i, back);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(mapped[k], b[3 * i + k], kMetre);
      EXPECT_NEAR(back[k], a[3 * i + k], kMetre);
    }
  }
  Similarity3D inverse = inverse_similarity_3d(s);
  double back[3];
  // b + 9 is the image of (3, 4, 8), and the inverse, with scale 1/2, must bring it back.
  apply_similarity_3d(inverse, b + 9, back);
  EXPECT_NEAR(back[2], 8.0, kMetre);
  EXPECT_NEAR(inverse.scale[0], 0.5, 1e-12);
}

// --- polynomial roots ------------------------------------------------------------------------

struct RootCase {
  const char* name;
  double coefficient[5];  // cubic: a b c d; quartic (monic): a b c d (fifth unused)
  bool quartic;
  // real is the number of real roots, which is also the value the solver must return.
  int real;
  std::complex<double> roots[4];
  double tolerance;
};

// Each row is a factored polynomial: x³ − 6x² + 11x − 6 = (x − 1)(x − 2)(x − 3), x³ − 2x² + x − 2
// = (x − 2)(x² + 1), and 2(x + 1)³. For the quartic rows, x⁴ + a·x³ + b·x² + c·x + d gives, for
// example, (x² + 1)(x² + 4) with no real root and (x² − 1)(x² − 4) with four.
const RootCase kRootCases[] = {
    {"cubic_123", {1, -6, 11, -6}, false, 3, {{1, 0}, {2, 0}, {3, 0}}, 1e-12},
    {"cubic_2_and_i", {1, -2, 1, -2}, false, 1, {{2, 0}, {0, -1}, {0, 1}}, 1e-12},
    {"cubic_triple", {2, 6, 6, 2}, false, 3, {{-1, 0}, {-1, 0}, {-1, 0}}, 1e-12},
    {"quartic_1234", {-10, 35, -50, 24}, true, 4, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1e-10},
    {"quartic_two_real", {1, -1, 1, -2}, true, 2, {{-2, 0}, {1, 0}, {0, -1}, {0, 1}}, 1e-10},
    {"quartic_none", {0, 5, 0, 4}, true, 0, {{0, -2}, {0, -1}, {0, 1}, {0, 2}}, 1e-12},
    {"quartic_biquadratic", {0, -5, 0, 4}, true, 4, {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}}, 1e-12},
};

class RootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(RootTest, RootsAndClassification) {
  const RootCase& c = GetParam();
  std::complex<double> roots[4];
  const double* k = c.coefficient;
  int count = c.quartic ? 4 : 3;
  // Both solvers write their roots into the array and return how many of them are real.
  int real = c.quartic ? solve_quartic(k[0], k[1], k[2], k[3], roots) : solve_cubic(k[0], k[1], k[2], k[3], roots);
  EXPECT_EQ(real, c.real);
  // Compare as sets: sort both by (real, imaginary).
  auto less = [](const std::complex<double>& p, const std::complex<double>& q) {
    // Real parts closer than 1e-6 count as equal and the imaginary part decides, so conjugate
    // pairs and repeated roots sort the same way in both arrays.
    return std::fabs(p.real() - q.real()) > 1e-6 ? p.real() < q.real() : p.imag() < q.imag();
  };
  std::complex<double> expected[4];
  std::copy(c.roots, c.roots + count, expected);
  std::sort(roots, roots + count, less);
  std::sort(expected, expected + count, less);
  for (int i = 0; i < count; ++i) {
    // A triple root moves by about the cube root of a perturbation in the coefficients. A rounding
    // error near 1e-16 can shift it by about 5e-6, hence the 1e-5 for cubic_triple.
    EXPECT_NEAR(roots[i].real(), expected[i].real(), c.name == std::string("cubic_triple") ? 1e-5 : c.tolerance) << i;
    EXPECT_NEAR(roots[i].imag(), expected[i].imag(), c.tolerance) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RootTest, ::testing::ValuesIn(kRootCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- point in polygon ------------------------------------------------------------------------

struct PolygonCase {
  const char* name;
  double q[2];
  // As the rows show, 'i' means inside, 'o' outside, 'e' on an edge and 'v' on a vertex.
  char expected;
};

// The L-shaped hexagon (0,0) (10,0) (10,5) (5,5) (5,10) (0,10).
const double kLShape[12] = {0, 0, 10, 0, 10, 5, 5, 5, 5, 10, 0, 10};
// level_with_vertex shares y = 5 with the vertices (10, 5) and (5, 5) and the edge between them,
// yet lies left of the polygon and must come out 'o'.
const PolygonCase kPolygonCases[] = {
    {"inside_foot", {7, 2}, 'i'},     {"inside_leg", {2, 7}, 'i'},     {"notch_outside", {7, 7}, 'o'},
    {"far_outside", {15, 5}, 'o'},    {"on_right_edge", {10, 2}, 'e'}, {"on_inner_edge", {5, 7}, 'e'},
    {"on_bottom_edge", {3, 0}, 'e'},  {"vertex", {0, 0}, 'v'},         {"inner_vertex", {5, 5}, 'v'},
    {"level_with_vertex", {-1, 5}, 'o'},
};

class PolygonTest : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(PolygonTest, Classification) {
  const PolygonCase& c = GetParam();
  // The polygon has 6 vertices, stored as 12 doubles in x, y pairs.
  EXPECT_EQ(point_in_polygon(c.q, kLShape, 6), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PolygonTest, ::testing::ValuesIn(kPolygonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Polygon, EmptyIsInside) {
  const double q[2] = {1, 1};
  // With no vertices the result is 'i', and a null pointer is accepted when the count is 0.
  EXPECT_EQ(point_in_polygon(q, nullptr, 0), 'i');
}

// --- sphere helpers and centroid reduction ---------------------------------------------------

TEST(Sphere, RelationAndSurfacePoint) {
  // (3, 4, 12): distance 13, height difference 12, zenith acos(12/13), bearing atan2(3, 4).
  const double a[3] = {0, 0, 0}, b[3] = {3, 4, 12};
  PointRelation r = relate_points(a, b);
  EXPECT_NEAR(r.distance, 13.0, kMetre);
  // The height difference is compared exactly: 12 − 0.
  EXPECT_EQ(r.height_difference, 12.0);
  EXPECT_NEAR(r.zenith_gon, std::acos(12.0 / 13.0) * 200.0 / kPi, kGon);
  EXPECT_NEAR(r.bearing_gon, std::atan2(3.0, 4.0) * 200.0 / kPi, kGon);
  const double centre[3] = {1, 1, 1}, above[3] = {1, 1, 5};
  double out[3];
  // Toward a point straight above, radius 2 gives (1, 1, 3), and the return value is 0 within the
  // gon tolerance.
  EXPECT_NEAR(point_on_sphere(centre, 2.0, above, out), 0.0, kGon);
  EXPECT_NEAR(out[2], 3.0, kMetre);
  // With radius 0, out stays at the centre and the return is exactly 100.
  EXPECT_EQ(point_on_sphere(centre, 0.0, above, out), 100.0);
  EXPECT_EQ(out[2], 1.0);
}

TEST(Centroid, OffsetsAddToStoredValues) {
  CentroidReduction reduction;
  // reset comes before the first read; afterwards every offset reads as 0, so true_value returns
  // the stored value unchanged.
  reduction.reset();
  EXPECT_EQ(reduction.true_value(0, 2, 1.5), 1.5);
  // true_value adds offset[i][j] to the stored value, here 1000 + 2.5; the pair (0, 0) still has
  // offset 0.
  reduction.offset[1][0] = 1000.0;
  EXPECT_EQ(reduction.true_value(1, 0, 2.5), 1002.5);
  EXPECT_EQ(reduction.true_value(0, 0, 2.5), 2.5);
  reduction.reset();
  EXPECT_EQ(reduction.offset[1][0], 0.0);
}

}  // namespace
}  // namespace quavi
