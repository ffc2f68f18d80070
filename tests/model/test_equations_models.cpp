// The a-priori standard-deviation models, the condition functions on hand-derived examples,
// the edge cases of single equations, and the runs they end: missing points (11, 12,
// 53), too few area corners (59), a missing axis-error set (17) or local system (197); and
// observed set-up unknowns, which name their set-up by its point (230, 231 without one).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "input/settings.h"
#include "model/conditions.h"
#include "model/equation_row.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "model/units.h"
#include "store/network_tables.h"
#include "model/hand_records.h"
#include "support/captured_messages.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

// A hand-made network: points with chosen coordinates, unknowns numbered in creation order.
class HandNetwork : public testing::CapturedMessagesTest {
 protected:
  void SetUp() override {
    CapturedMessagesTest::SetUp();
    reset_settings(0.05, 0.05);
    open_network_tables();
  }
  void TearDown() override {
    close_network_tables();
    CapturedMessagesTest::TearDown();
  }
  // A 2D point with unknowns north, east (-1 when `unknowns` is false).
  void point(int id, double north, double east, bool unknowns = true) { insert_point(id, north, east, next_, unknowns); }
  void height(int id, double h) { insert_height(id, h, next_); }
  void station(int id, int point, double orientation = 0.0, int system = -1, int axis_errors = -1) {
    StationRecord& s = network_tables().STDPKTE.record;
    s = StationRecord{};
    s.point = point, s.orientation = orientation;
    s.unknown[0] = next_++;
    s.unknown[1] = next_++;
    s.system = system, s.axis_errors = axis_errors;
    table_insert_id(network_tables().STDPKTE, id);
  }
  void parameter(int id, double value) {
    ParameterRecord& p = network_tables().PARAM.record;
    p = ParameterRecord{};
    p.name = id, p.count = 1, p.value[0] = value;
    for (int& u : p.unknown) u = -1;
    p.unknown[0] = next_++;
    table_insert_id(network_tables().PARAM, id);
  }
  void group(int id, double a, double b, double c, int model, int type = type_H) {
    GroupRecord& g = network_tables().KLASS.record;
    g = GroupRecord{};
    g.name = id, g.type = type;
    g.sigma[0] = a, g.sigma[1] = b, g.sigma[2] = c;
    g.sigma_model = model;
    table_insert_id(network_tables().KLASS, id);
  }
  static ObservationRecord observation(int group, std::initializer_list<int> names, double value) {
    ObservationRecord o = bare_observation(group, names);
    o.value = value;
    return o;
  }
  // The entries of the row the last equation or condition filled.
  double a(int unknown) { return row_.value(unknown); }
  double a2(int unknown) { return row_.value(unknown); }
  void run(int type, const ObservationRecord& o, double& misclosure, double& sigma) {
    row_.clear();
    observation_type(type).equation(context(), o, row_);
    misclosure = row_.misclosure;
    sigma = row_.sigma;
  }

  EquationContext context(bool* coordinate_flag = nullptr) {
    return EquationContext{network_tables(), settings().earth_radius, coordinate_flag};
  }

  int next_ = 0;
  EquationRow row_;
};

// --- standard-deviation models ------------------------------------------------------------------

class SigmaModels : public HandNetwork {};

TEST_F(SigmaModels, HandDerivedValues) {
  // Groups: 1 constant/distance/direction parts, 2..7 height-difference models by kind.
  group(1, 0.0003, 0.002, 0.004, 0);
  const int kinds[] = {0, 1, 2, 3, 4, 7};
  for (int k = 0; k < 6; ++k) group(2 + k, 0.0005, 0.001, 0.0, kinds[k]);
  struct Case {
    const char* name;
    double (*model)(const EquationContext&, int, double, double);
    int group;
    double sigma_i, length, expected;
  } cases[] = {
      {"constant, group",
       [](const EquationContext& x, int g, double s, double) { return sigma_constant(x, g, s); }, 1, 0.0, 0.0,
       0.0003},
      {"constant, individual",
       [](const EquationContext& x, int g, double s, double) { return sigma_constant(x, g, s); }, 1, 0.005,
       0.0, 0.005},
      // a + b·L = 0.0003 + 0.002·500
      {"distance", sigma_distance, 1, 0.0, 500.0, 1.0003},
      {"distance, individual", sigma_distance, 1, 0.007, 500.0, 0.007},
      // q = (0.002 m / 100 m)/ρ = 0.00127324 gon; √(0.0003² + q²)
      {"direction", sigma_direction, 1, 0.0, 100.0, 0.001308105094507855},
      {"direction at s = 0", sigma_direction, 1, 0.0, 0.0, 0.0003},
      // a + b·|L| + c·√|L| = 0.0003 + 0.002·400 + 0.004·20
      {"linear plus root", sigma_linear_root, 1, 0.0, -400.0, 0.8803},
      {"h Standardabweichung", sigma_group_model, 2, 0.0, 640.0, 0.0005},
      {"h Standardabweichung, individual", sigma_group_model, 2, 0.003, 640.0, 0.003},
      // a + b·√0.64
      {"h km, distance", sigma_group_model, 3, 0.0, 0.64, 0.0013},
      {"h km, individual length", sigma_group_model, 3, 0.25, 0.64, 0.001},
      // a + b·√(0.001·640)
      {"h m", sigma_group_model, 4, 0.0, 640.0, 0.0013},
      // a + b/4, a + b/√4
      {"h Gewicht", sigma_group_model, 5, 4.0, 640.0, 0.00075},
      {"h Gewicht without weight", sigma_group_model, 5, 0.0, 640.0, 0.0005},
      {"h GewichtQuadrat", sigma_group_model, 6, 4.0, 640.0, 0.001},
      {"h other kind", sigma_group_model, 7, 0.0042, 640.0, 0.0042},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.model(context(), c.group, c.sigma_i, c.length), c.expected, 1e-12) << c.name;
}

TEST_F(SigmaModels, LengthModelsRaiseTheCoordinateFlag) {
  group(1, 0.001, 0.002, 0.0, 1);
  bool raised = false;
  sigma_constant(context(&raised), 1, 0.0);
  sigma_direction(context(&raised), 1, 0.0, 100.0);
  EXPECT_FALSE(raised);
  for (auto model : {sigma_distance, sigma_linear_root, sigma_group_model}) {
    raised = false;
    model(context(&raised), 1, 0.0, 100.0);
    EXPECT_TRUE(raised);
  }
}

// Kind 2 "m": without 2D coordinates the sight length is 1000 m, σ = a + b·√1.0.
TEST_F(SigmaModels, HeightDifferenceWithoutPlanCoordinates) {
  group(1, 0.0005, 0.001, 0.0, 2, type_h);
  height(1, 100.0);
  height(2, 101.25);
  station(1, 1);
  double misclosure = 0.0, sigma = 0.0;
  run(type_h, observation(1, {1, 2}, 1.25), misclosure, sigma);
  EXPECT_NEAR(sigma, 0.0015, 1e-12);
  EXPECT_NEAR(misclosure, 0.0, 1e-12);
  // With 2D coordinates 300 m apart: a + b·√0.3.
  point(1, 0.0, 0.0);
  point(2, 300.0, 0.0);
  run(type_h, observation(1, {1, 2}, 1.25), misclosure, sigma);
  EXPECT_NEAR(sigma, 0.0005 + 0.001 * std::sqrt(0.3), 1e-12);
}

// --- edge cases of single equations ---------------------------------------------------------------

class EquationEdges : public HandNetwork {};

// Bearing 1→2 is 50 gon, orientation 350.1: computed −300.1 and observed 99.8 differ by
// 399.9, reduced to −0.1; the same the other way round gives +0.1.
TEST_F(EquationEdges, DirectionMisclosureIsReducedIntoHalfCircle) {
  group(1, 0.0003, 0.0, 0.0, 0);
  point(1, 0.0, 0.0);
  point(2, 100.0, 100.0);
  station(1, 1, 350.1);
  double misclosure = 0.0, sigma = 0.0;
  run(type_H, observation(1, {1, 2}, 99.8), misclosure, sigma);
  EXPECT_NEAR(misclosure, -0.1, 1e-9);
  // Orientation 349.9: computed −299.9, observed 100.2: 400.1 is reduced to +0.1.
  table_find(network_tables().STDPKTE, 1);
  network_tables().STDPKTE.record.orientation = 349.9;
  table_put(network_tables().STDPKTE);
  run(type_H, observation(1, {1, 2}, 100.2), misclosure, sigma);
  EXPECT_NEAR(misclosure, 0.1, 1e-9);
}

// k = 0.13 over 10000 m on the default earth radius: k²·d³/(24·R²) = 0.0172833 mm.
TEST_F(EquationEdges, SlopeDistanceRefraction) {
  group(1, 0.001, 0.0, 0.0, 0);
  point(1, 0.0, 0.0);
  point(2, 10000.0, 0.0);
  height(1, 50.0);
  height(2, 50.0);
  station(1, 1);
  DistanceMeterRecord& dm = network_tables().PAPPROX.record;
  dm = DistanceMeterRecord{};
  dm.name = 9, dm.value[0] = 1.0, dm.value[2] = 0.13, dm.cyclic = -1;
  for (int& u : dm.unknown) u = -1;
  table_insert_id(network_tables().PAPPROX, 9);
  ObservationRecord o = observation(1, {1, 2}, 10000.0);
  o.parameter_set = 9;
  double misclosure = 0.0, sigma = 0.0;
  run(type_D, o, misclosure, sigma);
  EXPECT_NEAR(-misclosure, 1.7283264407674876e-05, 1e-12);
}

// A set with km 1 and k0 0 changes nothing but adds the entries of its km and k0.
TEST_F(EquationEdges, HeightDifferenceWithNeutralDistanceMeter) {
  group(1, 0.001, 0.0, 0.0, 0);
  height(1, 10.0);
  height(2, 12.5);
  station(1, 1);
  DistanceMeterRecord& dm = network_tables().PAPPROX.record;
  dm = DistanceMeterRecord{};
  dm.name = 9, dm.value[0] = 1.0, dm.cyclic = -1;
  dm.unknown[0] = next_++, dm.unknown[1] = next_++, dm.unknown[2] = -1, dm.unknown[3] = dm.unknown[4] = -1;
  table_insert_id(network_tables().PAPPROX, 9);
  ObservationRecord o = observation(1, {1, 2}, 2.4);
  double plain = 0.0, with_set = 0.0, sigma = 0.0;
  run(type_h, o, plain, sigma);
  o.parameter_set = 9;
  run(type_h, o, with_set, sigma);
  EXPECT_EQ(plain, with_set);
  EXPECT_NEAR(plain, -0.1, 1e-12);
  EXPECT_NEAR(a(dm.unknown[1]), -1.0, 1e-12);  // −1/km
  EXPECT_NEAR(a(dm.unknown[0]), -2.5, 1e-12);  // −(Δh − k0)/km²
}

// The partials are those of |A|: listing the corners the other way round gives the same row.
TEST_F(EquationEdges, AreaEitherWayRound) {
  group(1, 0.01, 0.0, 0.0, 0);
  // Square 10 × 10: (0,0), (10,0), (10,10), (0,10) as (north, east) runs counter-clockwise.
  const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (int i = 0; i < 4; ++i) point(i + 1, corners[i][0], corners[i][1]);
  int forward = -1, backward = -1;
  for (int id : {1, 2, 3, 4}) list_append(network_tables().IDX, id, forward);
  for (int id : {4, 3, 2, 1}) list_append(network_tables().IDX, id, backward);
  double row_forward[8], row_backward[8], misclosure = 0.0, sigma = 0.0;
  run(type_F, observation(1, {forward}, 100.5), misclosure, sigma);
  EXPECT_NEAR(misclosure, 0.5, 1e-12);
  for (int u = 0; u < 8; ++u) row_forward[u] = a(u);
  run(type_F, observation(1, {backward}, 100.5), misclosure, sigma);
  EXPECT_NEAR(misclosure, 0.5, 1e-12);
  for (int u = 0; u < 8; ++u) row_backward[u] = a(u);
  for (int u = 0; u < 8; ++u) EXPECT_NEAR(row_forward[u], row_backward[u], 1e-12) << u;
  // Moving corner 3 (10, 10) outward in north by 1 grows the square by 5: ∂|A|/∂x3 = +5.
  EXPECT_NEAR(row_forward[4], 5.0, 1e-12);
}

// --- observed set-up unknowns ----------------------------------------------------------------------

// "b:S:ori P" and "b:S:i P" name the set-up by the point it stands on. The set-ups here are
// numbered so that the number of B's set-up is A's name id: a number read as a point would
// give B's orientation for A. With ori(A) = 10 gon and ori(B) = 20 gon, b:S:ori A = 10.05 gon
// (held in radians) has misclosure 0.05·ρ and the entry ρ for A's orientation only;
// b:S:i B = 1.62 with i(B) = 1.50 has misclosure 0.12 and the entry 1 for B's height.
class ObservedSetups : public HandNetwork {
 protected:
  void SetUp() override {
    HandNetwork::SetUp();
    NetworkTables& t = network_tables();
    A = intern_point_name(t, "A"), B = intern_point_name(t, "B"), C = intern_point_name(t, "C");
    group(1, 1e-5, 0.0, 0.0, 0, type_b);
    station(A + 1, A, 10.0);
    station(A, B, 20.0);
    table_find(t.STDPKTE, A);
    t.STDPKTE.record.instrument_height = 1.5;
    table_put(t.STDPKTE);
  }
  int unknown_of(int setup, int component) {
    table_find(network_tables().STDPKTE, setup);
    return network_tables().STDPKTE.record.unknown[component];
  }
  const int S = find_unknown_kind("S");
  int A = -1, B = -1, C = -1;
};

TEST_F(ObservedSetups, ObserveTheSetupOnTheirPoint) {
  double m = 0.0, s = 0.0;
  run(type_b, observation(1, {S, 0, A}, 10.05 * kRho), m, s);
  EXPECT_NEAR(m, 0.05 * kRho, 1e-15);
  EXPECT_NEAR(a(unknown_of(A + 1, 0)), kRho, 1e-18);
  EXPECT_EQ(a(unknown_of(A, 0)), 0.0);
  run(type_b, observation(1, {S, 1, B}, 1.62), m, s);
  EXPECT_NEAR(m, 0.12, 1e-14);
  EXPECT_EQ(a(unknown_of(A, 1)), 1.0);
  EXPECT_EQ(a(unknown_of(A + 1, 1)), 0.0);
}

// A point without a set-up (C) and a point with two (B, after a second set-up on it) name no
// set-up: 230 and 231, with the point's name.
TEST_F(ObservedSetups, RefuseAPointWithoutOneSetup) {
  double m = 0.0, s = 0.0;
  EXPECT_EQ(exit_code_of([&] { run(type_b, observation(1, {S, 0, C}, 0.0), m, s); }), 230);
  EXPECT_NE(error_text().find("b:S:ori: auf Punkt 'C' steht kein Standpunkt"), std::string::npos)
      << error_text();
  station(A + 2, B, 30.0);
  EXPECT_EQ(exit_code_of([&] { run(type_b, observation(1, {S, 1, B}, 0.0), m, s); }), 231);
  EXPECT_NE(error_text().find("b:S:i: auf Punkt 'B' stehen 2 Standpunkte"), std::string::npos)
      << error_text();
}

// --- runs that end ----------------------------------------------------------------------------------

class EquationFailures : public HandNetwork {};

TEST_F(EquationFailures, MissingRecordsEndTheRun) {
  group(1, 0.001, 0.0, 0.0, 0);
  point(1, 0.0, 0.0);
  height(1, 10.0);
  station(1, 1);
  double m = 0.0, s = 0.0;
  EXPECT_EQ(exit_code_of([&] { run(type_H, observation(1, {1, 2}, 0.0), m, s); }), 11);
  EXPECT_EQ(exit_code_of([&] { run(type_Re, observation(1, {5}, 0.0), m, s); }), 11);
  EXPECT_EQ(exit_code_of([&] { run(type_h, observation(1, {1, 2}, 0.0), m, s); }), 12);
  EXPECT_EQ(exit_code_of([&] { run(type_dhoe, observation(1, {1, 3}, 0.0), m, s); }), 12);
  EXPECT_EQ(exit_code_of([&] { run(type_dX, observation(1, {1, 2}, 0.0), m, s); }), 53);
  EXPECT_EQ(exit_code_of([&] { run(type_trp, observation(1, {1, 2, 3, 4, 5, 6}, 0.0), m, s); }), 53);
  EXPECT_NE(error_text().find("E0011"), std::string::npos);
  EXPECT_NE(error_text().find("E0053"), std::string::npos);
}

TEST_F(EquationFailures, AreaNeedsThreeCorners) {
  group(1, 0.001, 0.0, 0.0, 0);
  point(1, 0.0, 0.0);
  point(2, 1.0, 0.0);
  int head = -1;
  for (int id : {1, 2}) list_append(network_tables().IDX, id, head);
  double m = 0.0, s = 0.0;
  EXPECT_EQ(exit_code_of([&] { run(type_F, observation(1, {head}, 0.0), m, s); }), 59);
}

// A set-up that names an axis-error set which is not there ends the run (17) instead of
// computing without its errors. An observation in a local system without a transformation of
// the system's name has nothing to map its points with (197).
TEST_F(EquationFailures, MissingSetsAndSystemsEndTheRun) {
  group(1, 0.001, 0.0, 0.0, 0, type_H);
  group(2, 0.001, 0.0, 0.0, 0, type_V);
  point(1, 0.0, 0.0);
  point(2, 100.0, 0.0);
  height(1, 0.0);
  height(2, 0.0);
  station(1, 1);
  station(2, 1, 0.0, -1, 4);
  double m = 0.0, s = 0.0;
  ObservationRecord local = observation(1, {1, 2}, 0.0);
  local.system = 3;
  EXPECT_EQ(exit_code_of([&] { run(type_H, local, m, s); }), 197);
  EXPECT_EQ(exit_code_of([&] { run(type_V, observation(2, {2, 2}, 100.0), m, s); }), 17);
  EXPECT_EQ(exit_code_of([&] { run(type_H, observation(1, {2, 2}, 0.0), m, s); }), 17);
  EXPECT_NE(error_text().find("E0017"), std::string::npos);
  // With a set, a direction needs the zenith angle of its sight: a target without a height
  // ends the run (12), while the same direction from a set-up without a set does not.
  AxisErrorRecord& a = network_tables().ACHSFEHLER.record;
  a = AxisErrorRecord{};
  a.name = 5, a.count = 2;
  for (int& u : a.unknown) u = -1;
  table_insert_id(network_tables().ACHSFEHLER, 5);
  station(3, 1, 0.0, -1, 5);
  point(3, 50.0, 50.0);
  run(type_H, observation(1, {1, 3}, 50.0), m, s);
  EXPECT_NEAR(m, 0.0, 1e-12);
  EXPECT_EQ(exit_code_of([&] { run(type_H, observation(1, {3, 3}, 50.0), m, s); }), 12);
  EXPECT_NE(error_text().find("E0012"), std::string::npos);
}

// --- condition functions ------------------------------------------------------------------------

class Conditions : public HandNetwork {
 protected:
  double call(int type, std::initializer_list<int> names) {
    ConditionEquation c{type, names, 7};
    row_.clear();
    condition_type(type).function(context(), c, row_);
    return row_.misclosure;
  }
};

// P1 (100, 200), P2 (130, 240): Δx = 30, Δy = 40, s = 50; heights 10 and 130: d = 130.
TEST_F(Conditions, HandDerivedRows) {
  point(1, 100.0, 200.0);  // unknowns 0, 1
  point(2, 130.0, 240.0);  // 2, 3
  height(1, 10.0);         // 4
  height(2, 130.0);        // 5
  parameter(1, 50.2);      // 6
  parameter(2, -30.5);     // 7
  parameter(3, 130.0);     // 8
  parameter(4, 100.01);    // 9

  EXPECT_NEAR(call(4, {1, 1, 2}), 0.2, 1e-12);  // E: w = 50.2 − 50
  const double e_row[7] = {0.6, 0.8, -0.6, -0.8, 0, 0, 1};
  for (int u = 0; u < 7; ++u) EXPECT_NEAR(a2(u), e_row[u], 1e-12) << "E " << u;

  EXPECT_NEAR(call(1, {2, 1, 2}), -0.5, 1e-12);  // X: w = −30.5 − (100 − 130)
  EXPECT_EQ(a2(0), -1.0);
  EXPECT_EQ(a2(2), 1.0);
  EXPECT_EQ(a2(7), 1.0);
  EXPECT_NEAR(call(1, {4, 1}), 0.01, 1e-12);  // X with one point: w = 100.01 − 100
  EXPECT_EQ(a2(0), -1.0);
  EXPECT_NEAR(call(2, {2, 2, 1}), -30.5 - 40.0, 1e-12);  // Y: w = p − (240 − 200)
  EXPECT_NEAR(call(3, {3, 2, 1}), 10.0, 1e-12);          // Z: w = 130 − (130 − 10)
  EXPECT_EQ(a2(5), -1.0);
  EXPECT_EQ(a2(4), 1.0);

  EXPECT_NEAR(call(9, {3, 1, 2}), 0.0, 1e-12);  // Raumstrecke 30, 40, 120 → 130
  const double d_row[6] = {30.0 / 130, 40.0 / 130, -30.0 / 130, -40.0 / 130, 120.0 / 130, -120.0 / 130};
  for (int u = 0; u < 6; ++u) EXPECT_NEAR(a2(u), d_row[u], 1e-12) << "Raumstrecke " << u;
}

// P0 (0, 0), P1 (100, 0) a line to the north; P2 (50, 7) lies 7 m to its right (east).
TEST_F(Conditions, OffsetRow) {
  point(1, 0.0, 0.0);
  point(2, 100.0, 0.0);
  point(3, 50.0, 7.0);
  parameter(1, 7.5);  // unknown 6
  EXPECT_NEAR(call(5, {1, 1, 2, 3}), 0.5, 1e-12);
  // −∂e/∂(x0, y0, x1, y1, x2, y2): e = (y2 − y0)·a/L − (x2 − x0)·b/L with b = 0.
  const double row[7] = {0.0, 0.5, 0.0, 0.5, 0.0, -1.0, 1.0};
  for (int u = 0; u < 7; ++u) EXPECT_NEAR(a2(u), row[u], 1e-12) << u;
}

// Lines P0→P1 (north) and P0→P3 (east): the angle is 100 gon. The shared P0 collects both lines.
TEST_F(Conditions, AngleRowAndWrap) {
  point(1, 0.0, 0.0);
  point(2, 100.0, 0.0);
  point(3, 0.0, 100.0);
  parameter(1, 100.1);  // unknown 6
  EXPECT_NEAR(call(6, {1, 1, 2, 1, 3}), 0.1 * kRho, 1e-12);
  const double row[7] = {-0.01, -0.01, 0.0, 0.01, 0.01, 0.0, kRho};
  for (int u = 0; u < 7; ++u) EXPECT_NEAR(a2(u), row[u], 1e-12) << u;
  // Bearings 390 and 10 gon, p = 20 gon: f = −380 gon, w = 400 gon ≡ 0.
  point(4, 100.0 * std::cos(10 * kRho), -100.0 * std::sin(10 * kRho));
  point(5, 100.0 * std::cos(10 * kRho), 100.0 * std::sin(10 * kRho));
  parameter(2, 20.0);
  EXPECT_NEAR(call(6, {2, 1, 4, 1, 5}), 0.0, 1e-12);
}

TEST_F(Conditions, MissingPointsEndTheRun) {
  point(1, 0.0, 0.0);
  point(2, 10.0, 0.0);
  parameter(1, 10.0);
  EXPECT_EQ(exit_code_of([&] { call(4, {1, 1, 3}); }), 11);
  EXPECT_EQ(exit_code_of([&] { call(9, {1, 1, 2}); }), 12);
}

}  // namespace
}  // namespace quavi
