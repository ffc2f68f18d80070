// Observations in a local system on hand-derived examples: the mapped values and partials of a
// similarity that turns by 100 gon and halves lengths, which records may be missing, and the
// runs that end (11, 12, 197, 198).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>

#include "input/settings.h"
#include "model/equation_row.h"
#include "model/observation_types.h"
#include "model/units.h"
#include "store/network_tables.h"
#include "model/hand_records.h"
#include "support/captured_messages.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

constexpr int kGroup = 1;
constexpr int kSimilarity = 30, kProjective = 31, kAffine = 32, kNoTransformation = 33;

// t = (100, 200, 10), rx = ry = 0, rz = 100 gon, m = 2, so with d = X − t = (east − 100,
// north − 200, height − 10) the rows of R are (0, −1, 0), (1, 0, 0), (0, 0, 1) and
//   Re = −d2/2, Ho = d1/2, hoe = d3/2.
// Point 1 (north 200, east 300, height 30): d = (200, 0, 20), local (0, 100, 10).
// Point 2 (north 260, east 300, height 50): d = (200, 60, 40), local (−30, 100, 20).
class LocalSystem : public testing::CapturedMessagesTest {
 protected:
  void SetUp() override {
    CapturedMessagesTest::SetUp();
    reset_settings(0.05, 0.05);
    open_network_tables();
    GroupRecord& g = network_tables().KLASS.record;
    g = GroupRecord{};
    g.name = kGroup, g.type = type_Re;
    g.sigma[0] = 0.001;
    table_insert_id(network_tables().KLASS, kGroup);
    point(1, 200.0, 300.0);
    height(1, 30.0);
    point(2, 260.0, 300.0);
    height(2, 50.0);
  }
  void TearDown() override {
    close_network_tables();
    CapturedMessagesTest::TearDown();
  }
  int point(int id, double north, double east) { return insert_point(id, north, east, next_); }
  int height(int id, double h) { return insert_height(id, h, next_); }
  // The similarity with the unknowns of `flags` (one character per value, '1' = unknown);
  // returns the unknown index of its first value, the others follow.
  int similarity(const char* flags, int id = kSimilarity) {
    const double values[7] = {100.0, 200.0, 10.0, 0.0, 0.0, 100.0 * kRho, 2.0};
    return transformation(id, 0, values, 7, flags);
  }
  int transformation(int id, int kind, const double* values, int count, const char* flags) {
    TransformationRecord& r = network_tables().TRANS.record;
    r = TransformationRecord{};
    r.name = id, r.kind = kind;
    for (int& u : r.unknown) u = -1;
    const int first = next_;
    for (int i = 0; i < count; ++i) {
      r.value[i] = r.value0[i] = values[i];
      if (flags[i] == '1') r.unknown[i] = next_++;
    }
    table_insert_id(network_tables().TRANS, id);
    return first;
  }
  void station(int id, int on) {
    StationRecord& s = network_tables().STDPKTE.record;
    s = StationRecord{};
    s.point = on, s.orientation = 10.0;
    s.unknown[0] = next_++;
    s.unknown[1] = -1;
    s.system = kSimilarity, s.axis_errors = -1;
    table_insert_id(network_tables().STDPKTE, id);
  }
  static ObservationRecord observation(std::initializer_list<int> names, int system) {
    ObservationRecord o = bare_observation(kGroup, names);
    o.system = system;
    return o;
  }
  // computed = observed − misclosure with observed 0.
  double computed(int type, const ObservationRecord& o) {
    row_.clear();
    observation_type(type).equation(EquationContext{network_tables(), settings().earth_radius}, o, row_);
    return -row_.misclosure;
  }
  int exit_code(int type, const ObservationRecord& o) {
    return exit_code_of([&] { computed(type, o); });
  }
  double a(int unknown) const { return row_.value(unknown); }

  int next_ = 0;
  EquationRow row_;
};

// Unknowns: point 1 north 0, east 1, height 2; point 2 north 3, east 4, height 5; then the
// transformation's seven values 6 … 12 (tx, ty, tz, rx, ry, rz, m).
TEST_F(LocalSystem, CoordinatesAndTheirPartials) {
  const int t = similarity("1111111");
  ASSERT_EQ(t, 6);
  const double tol = 1e-9;

  // Re = −(north − 200)/2 at point 2: −30; ∂/∂north −1/2, ∂/∂ty +1/2, ∂/∂m = −Re/m = 15;
  // ∂/∂rz = −(r2·d)/m = −Ho = −100 (the first row turns into −(1, 0, 0) per radian).
  EXPECT_NEAR(computed(type_Re, observation({2}, kSimilarity)), -30.0, tol);
  EXPECT_NEAR(a(3), -0.5, tol);
  EXPECT_NEAR(a(4), 0.0, tol);
  EXPECT_NEAR(a(t + 1), 0.5, tol);
  EXPECT_NEAR(a(t + 6), 15.0, 1e-6);
  EXPECT_NEAR(a(t + 5), -100.0, 1e-6);

  // Ho = (east − 100)/2: 100; ∂/∂east 1/2, ∂/∂tx −1/2, ∂/∂rz = (c3, −s3, 0)·d/m = −d2/m = −30,
  // ∂/∂m = −50.
  EXPECT_NEAR(computed(type_Ho, observation({2}, kSimilarity)), 100.0, tol);
  EXPECT_NEAR(a(4), 0.5, tol);
  EXPECT_NEAR(a(t + 0), -0.5, tol);
  EXPECT_NEAR(a(t + 5), -30.0, 1e-6);
  EXPECT_NEAR(a(t + 6), -50.0, 1e-6);

  // hoe = (height − 10)/2: 20; ∂/∂rx = (1, 0, 0)·d/m = 100, ∂/∂ry = (0, 1, 0)·d/m = 30,
  // ∂/∂height 1/2, ∂/∂tz −1/2.
  EXPECT_NEAR(computed(type_hoe, observation({2}, kSimilarity)), 20.0, tol);
  EXPECT_NEAR(a(5), 0.5, tol);
  EXPECT_NEAR(a(t + 2), -0.5, tol);
  EXPECT_NEAR(a(t + 3), 100.0, 1e-6);
  EXPECT_NEAR(a(t + 4), 30.0, 1e-6);

  // Differences from point 1 to point 2: (−30, 0, 10); the translations cancel.
  EXPECT_NEAR(computed(type_dRe, observation({1, 2}, kSimilarity)), -30.0, tol);
  EXPECT_NEAR(a(0), 0.5, tol);
  EXPECT_NEAR(a(3), -0.5, tol);
  EXPECT_NEAR(a(t + 1), 0.0, 1e-9);
  EXPECT_NEAR(computed(type_dHo, observation({1, 2}, kSimilarity)), 0.0, tol);
  EXPECT_NEAR(computed(type_dhoe, observation({1, 2}, kSimilarity)), 10.0, tol);
  EXPECT_NEAR(a(2), -0.5, tol);
  EXPECT_NEAR(a(5), 0.5, tol);
}

// From point 1 to point 2 the local line is (−30, 0, 10): horizontal distance 30 (the map
// says 60), bearing 300 gon (the map says 0), zenith angle atan2(30, 10), height difference 10.
TEST_F(LocalSystem, SetUpObservations) {
  similarity("1111111");
  station(1, 1);  // orientation 10 gon, unknown 13
  EXPECT_NEAR(computed(type_S, observation({1, 2}, kSimilarity)), 30.0, 1e-9);
  // 300 − 10 gon, compared on the circle: the misclosure is reduced into [−200, 200].
  EXPECT_NEAR(std::remainder(computed(type_H, observation({1, 2}, kSimilarity)) - 290.0, 400.0), 0.0, 1e-9);
  EXPECT_NEAR(a(13), -1.0, 1e-9);
  // The local line (Δe, Δn) = (−30, 0): the bearing moves with Δn only, by −Δe/s² = 1/30 rad
  // per local metre; Δn = Ho(2) − Ho(1) grows by 1/2 per metre of east of point 2, so
  // ∂H/∂east2 = 1/60 rad = 1/(60ρ) gon per metre; the north of point 2 moves Δe only: 0.
  EXPECT_NEAR(a(4), 1.0 / (60.0 * kRho), 1e-9);
  EXPECT_NEAR(a(3), 0.0, 1e-9);
  EXPECT_NEAR(computed(type_V, observation({1, 2}, kSimilarity)), std::atan2(30.0, 10.0) / kRho, 1e-9);
  EXPECT_NEAR(computed(type_h, observation({1, 2}, kSimilarity)), 10.0, 1e-9);
  EXPECT_NEAR(a(5), 0.5, 1e-9);
  EXPECT_NEAR(a(2), -0.5, 1e-9);
}

// A missing height counts as 0 unless tz, rx or ry is an unknown; a missing 2D point as (0, 0)
// unless tx, ty, rx, ry, rz or m is. Point 3 has no height, point 4 no 2D coordinates.
TEST_F(LocalSystem, MissingRecordsFollowTheTransformationsUnknowns) {
  point(3, 260.0, 300.0);
  height(4, 30.0);
  struct Case {
    const char* flags;
    int type, point, exit;
    double value;  // when the run goes on
  };
  const Case cases[] = {
      // hoe at point 3: (0 − 10)/2 = −5 while tz, rx, ry are given.
      {"1100011", type_hoe, 3, 0, -5.0},
      {"0010000", type_hoe, 3, 12, 0.0},
      {"0001000", type_Re, 3, 12, 0.0},
      {"0000100", type_Ho, 3, 12, 0.0},
      // Re at point 4: d = (−100, −200, 20), Re = 200/2 = 100 while tx … m are given.
      {"0010000", type_Re, 4, 0, 100.0},
      {"1000000", type_Re, 4, 11, 0.0},
      {"0000010", type_hoe, 4, 11, 0.0},
      {"0000001", type_Ho, 4, 11, 0.0},
  };
  int system = 40;  // one system per case, each with its own transformation
  for (const Case& c : cases) {
    similarity(c.flags, ++system);
    const ObservationRecord o = observation({c.point}, system);
    if (c.exit != 0) {
      EXPECT_EQ(exit_code(c.type, o), c.exit) << c.flags << " point " << c.point;
    } else {
      EXPECT_NEAR(computed(c.type, o), c.value, 1e-9) << c.flags << " point " << c.point;
    }
  }
}

// "S" takes a target without a height at height 0: point 3 maps to (−30, 100, −5), 30 m from
// point 1 as before. "H" needs the height (12).
TEST_F(LocalSystem, DistanceAcceptsAPointWithoutHeight) {
  similarity("1111111");
  point(3, 260.0, 300.0);
  station(1, 1);
  EXPECT_NEAR(computed(type_S, observation({1, 3}, kSimilarity)), 30.0, 1e-9);
  EXPECT_EQ(exit_code(type_H, observation({1, 3}, kSimilarity)), 12);
}

// p1 = p3 = 1, p2 = 5, p5 = −7, the rest 0: Ho = north + 5, Re = east − 7. The projective
// kind maps 2D coordinates only: heights refuse it, and so does every type for the affine kind.
TEST_F(LocalSystem, TransformationKinds) {
  const double projective[8] = {0.0, 1.0, 5.0, 1.0, 0.0, -7.0, 0.0, 0.0};
  transformation(kProjective, 2, projective, 8, "11111111");
  const double affine[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
  transformation(kAffine, 1, affine, 12, "000000000000");
  EXPECT_NEAR(computed(type_Ho, observation({2}, kProjective)), 265.0, 1e-9);
  EXPECT_NEAR(computed(type_Re, observation({2}, kProjective)), 293.0, 1e-9);
  EXPECT_NEAR(computed(type_dHo, observation({1, 2}, kProjective)), 60.0, 1e-9);
  EXPECT_EQ(exit_code(type_hoe, observation({2}, kProjective)), 198);
  EXPECT_EQ(exit_code(type_Re, observation({2}, kAffine)), 198);
  station(1, 1);
  EXPECT_EQ(exit_code(type_S, observation({1, 2}, kProjective)), 198);
  EXPECT_EQ(exit_code(type_Re, observation({2}, kNoTransformation)), 197);
}

}  // namespace
}  // namespace quavi
