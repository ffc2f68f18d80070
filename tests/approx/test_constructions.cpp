// The constructions of the approximate values against coordinates derived by hand: each case
// places the new point first, derives the observations from it with pencil and paper (bearings
// of the axis directions and the diagonals, distances of 100 m), and the construction must give
// the point back.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "approx/constructions.h"

namespace quavi {
namespace {

// --- resection -------------------------------------------------------------------------------

struct ResectionCase {
  const char* name;
  PlanePoint a, b, c;
  double r_a, r_b, r_c;
  bool determined;
  PlanePoint n;
};

std::ostream& operator<<(std::ostream& out, const ResectionCase& c) { return out << c.name; }

// N = (5000, 2000); A 100 m north (bearing 0 gon), B 100 m east (100 gon), C at
// (4900, 2100), south-east (150 gon). With the orientation 30 gon the directions are the
// bearings minus 30: 370, 70 and 120 gon; the angle A–N–B is a right one (cot = 0).
const ResectionCase kResections[] = {
    {"three_points", {5100, 2000}, {5000, 2100}, {4900, 2100}, 370.0, 70.0, 120.0, true, {5000, 2000}},
    // The same figure with the rays listed in another order.
    {"order_changed", {4900, 2100}, {5100, 2000}, {5000, 2100}, 120.0, 370.0, 70.0, true, {5000, 2000}},
    // The orientation 399 gon: directions 1, 101 and 151 gon, across the zero of the circle.
    {"orientation_across_zero", {5100, 2000}, {5000, 2100}, {4900, 2100}, 1.0, 101.0, 151.0, true, {5000, 2000}},
    // C = (5100, 2100) lies on the circle through A, B and N (centre (5050, 2050)): the danger
    // circle, where every point of the circle sees the same angles.
    {"danger_circle", {5100, 2000}, {5000, 2100}, {5100, 2100}, 370.0, 70.0, 20.0, false, {0, 0}},
    // Two rays in one direction: no angle to work with.
    {"no_angle", {5100, 2000}, {5200, 2000}, {5000, 2100}, 0.0, 0.0, 100.0, false, {0, 0}},
};

class ResectionTest : public ::testing::TestWithParam<ResectionCase> {};

TEST_P(ResectionTest, GivesTheHandDerivedPoint) {
  const ResectionCase& c = GetParam();
  PlanePoint n{-1.0, -1.0};
  ASSERT_EQ(resection(c.a, c.b, c.c, c.r_a, c.r_b, c.r_c, n), c.determined);
  if (!c.determined) {
    EXPECT_EQ(n[0], -1.0) << "a refused resection leaves the point alone";
    return;
  }
  // 0.01 mm.
  EXPECT_NEAR(n[0], c.n[0], 1e-5);
  EXPECT_NEAR(n[1], c.n[1], 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResectionTest, ::testing::ValuesIn(kResections),
                         [](const auto& info) { return std::string(info.param.name); });

// --- traverse --------------------------------------------------------------------------------

struct TraverseCase {
  const char* name;
  PlanePoint k, e;
  std::vector<double> angles, distances;
  bool determined;
  std::vector<PlanePoint> points;
};

std::ostream& operator<<(std::ostream& out, const TraverseCase& c) { return out << c.name; }

// K = (5000, 2000) → P1 = (5000, 2100) → P2 = (5100, 2100) → E = (5100, 2200): legs of 100 m
// with bearings 100, 0, 100 gon. At P1 the back bearing is 300 and the next 0: angle
// 0 − 300 = −300 ≡ 100 gon; at P2 back 200, next 100: angle −100 ≡ 300 gon.
const TraverseCase kTraverses[] = {
    {"two_points", {5000, 2000}, {5100, 2200}, {100.0, 300.0}, {100, 100, 100}, true,
     {{5000, 2100}, {5100, 2100}}},
    // The legs measured 1 mm per 100 m too long: the similarity onto K and E takes the scale out.
    {"scaled", {5000, 2000}, {5100, 2200}, {100.0, 300.0}, {100.001, 100.001, 100.001}, true,
     {{5000, 2100}, {5100, 2100}}},
    // One new point: K → P1 → E straight on, 200 gon at P1.
    {"one_point", {5000, 2000}, {5000, 2200}, {200.0}, {100, 100}, true, {{5000, 2100}}},
    // Out and straight back: the chain's ends coincide in its own frame.
    {"ends_coincide_in_the_chain", {5000, 2000}, {5000, 2200}, {0.0}, {100, 100}, false, {}},
    // K and E the same point: the fit would shrink the chain onto it.
    {"known_ends_coincide", {5000, 2000}, {5000, 2000}, {200.0}, {100, 100}, false, {}},
    {"sizes_do_not_match", {5000, 2000}, {5100, 2200}, {100.0}, {100, 100, 100}, false, {}},
};

class TraverseTest : public ::testing::TestWithParam<TraverseCase> {};

TEST_P(TraverseTest, GivesTheHandDerivedPoints) {
  const TraverseCase& c = GetParam();
  std::vector<PlanePoint> found;
  ASSERT_EQ(traverse(c.k, c.e, c.angles, c.distances, found), c.determined);
  if (!c.determined) return;
  ASSERT_EQ(found.size(), c.points.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(found[i][0], c.points[i][0], 1e-5) << "point " << i;
    EXPECT_NEAR(found[i][1], c.points[i][1], 1e-5) << "point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TraverseTest, ::testing::ValuesIn(kTraverses),
                         [](const auto& info) { return std::string(info.param.name); });

// --- heights ---------------------------------------------------------------------------------

// H_Q = H_P + i + D·cos z − t. z = 100 gon is level: 100 + 1.5 − 1.6 = 99.9. z = 50 gon over
// D = 200: cos 45° · 200 = 141.42135624 m, so 100 + 1.5 + 141.42135624 − 1.6 = 241.32135624.
TEST(Heights, OverZenithAngleAndSlopeDistance) {
  EXPECT_NEAR(height_over_zenith(100.0, 1.5, 200.0, 100.0, 1.6), 99.9, 1e-9);
  EXPECT_NEAR(height_over_zenith(100.0, 1.5, 200.0, 50.0, 1.6), 241.32135624, 1e-8);
  EXPECT_NEAR(height_over_zenith(100.0, 1.5, 200.0, 150.0, 1.6), 100.0 + 1.5 - 141.42135624 - 1.6, 1e-8);
}

// s·cot z: at 50 gon cot = 1, so a horizontal 200 m rises 200 m.
TEST(Heights, OverZenithAngleAndHorizontalDistance) {
  EXPECT_NEAR(height_over_zenith_horizontal(100.0, 1.5, 200.0, 50.0, 1.6), 299.9, 1e-8);
}

// Δh = H_Q − H_P + t − i, so H_Q = H_P + i + Δh − t.
TEST(Heights, Levelled) { EXPECT_NEAR(levelled_height(100.0, 0.25, 2.5, 0.5), 102.25, 1e-12); }

}  // namespace
}  // namespace quavi
