// The measurement-line equations on a hand-made line: A (north 1000, east 2000) to
// E (1080, 2060), length L = 100, direction u = (0.8, 0.6) in (north, east); the right-hand
// normal (north up, east right) is n = (−0.6, 0.8). All points are placed by u and n:
//   F  = A + 30·u        = (1024, 2018)     abscissa 30
//   S1 = F + 5·n         = (1021, 2022)     ordinate +5 (right)
//   S2 = F − 4·n         = (1026.4, 2014.8) ordinate −4 (left)
//   P  = S1 + 2·u        = (1022.6, 2023.2) 2 m off the right angle at F
//   Q  = S1 + 50·u + n   = (1060.4, 2052.8) so that S1→Q is 1 m right of parallel to A→E
// Expected values and partials are derived from these positions in the comments; the runs
// that end (227, 228) use coinciding points and a missing line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "input/settings.h"
#include "model/equation_row.h"
#include "model/hand_records.h"
#include "model/observation_types.h"
#include "store/network_tables.h"
#include "support/captured_messages.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

constexpr int kGroup = 1;
// Lines: 0 plain, 1 with offset o = 100 m and scale m_L = 1.0001 (an unknown), 2 from A to a
// point on A.
constexpr int kPlain = 0, kOffset = 1, kDegenerate = 2;
constexpr double kLineScale = 1.0001, kNetworkScale = 1.00002;

class MeasurementLines : public CapturedMessagesTest {
 protected:
  void SetUp() override {
    CapturedMessagesTest::SetUp();
    reset_settings(0.05, 0.05);
    open_network_tables();
    GroupRecord& g = network_tables().KLASS.record;
    g = GroupRecord{};
    g.name = kGroup;
    g.sigma[0] = 0.001, g.sigma[1] = 0.0001, g.sigma[2] = 0.002;
    table_insert_id(network_tables().KLASS, kGroup);
    point("A", 1000.0, 2000.0);
    point("E", 1080.0, 2060.0);
    point("F", 1024.0, 2018.0);
    point("S1", 1021.0, 2022.0);
    point("S2", 1026.4, 2014.8);
    point("P", 1022.6, 2023.2);
    point("Q", 1060.4, 2052.8);
    point("A2", 1000.0, 2000.0);
    line_scale_ = parameter("mL", kLineScale);
    network_scale_ = parameter("m", kNetworkScale);
    line(kPlain, "A", "E", -1, 0.0);
    line(kOffset, "A", "E", intern_parameter_name("mL"), 100.0);
    line(kDegenerate, "A", "A2", -1, 0.0);
  }
  void TearDown() override {
    close_network_tables();
    CapturedMessagesTest::TearDown();
  }
  void point(const char* name, double north, double east) {
    const int id = intern_point_name(name);
    insert_point(id, north, east, next_);
  }
  // The unknown of a point's north (0) or east (1) coordinate.
  int unknown(const char* name, int axis) {
    table_find(network_tables().PUNKT, intern_point_name(name));
    return network_tables().PUNKT.record.unknown[axis];
  }
  int parameter(const char* name, double value) {
    ParameterRecord& p = network_tables().PARAM.record;
    p = ParameterRecord{};
    p.name = intern_parameter_name(name);
    p.count = 1;
    p.value[0] = value;
    for (int& u : p.unknown) u = -1;
    p.unknown[0] = next_++;
    table_insert_id(network_tables().PARAM, p.name);
    return p.unknown[0];
  }
  void line(int number, const char* start, const char* end, int scale, double offset) {
    MeasurementLineRecord& r = network_tables().MESSLINIE.record;
    r = MeasurementLineRecord{intern_parameter_name("ML"), intern_point_name(start), intern_point_name(end), scale,
                              offset};
    table_insert_id(network_tables().MESSLINIE, number);
  }
  // An observation whose names are the line number (when `line` >= 0) and then the points.
  static ObservationRecord observation(int line, std::initializer_list<const char*> points, double value) {
    ObservationRecord o = bare_observation(kGroup, {});
    int i = 0;
    if (line >= 0) o.names[i++] = line;
    for (const char* p : points) o.names[i++] = intern_point_name(p);
    o.value = value;
    return o;
  }
  ObservationRecord with_network_scale(ObservationRecord o) {
    o.scale = intern_parameter_name("m");
    return o;
  }
  // computed = observed − misclosure.
  double computed(int type, const ObservationRecord& o) {
    row_.clear();
    observation_type(type).equation(EquationContext{network_tables(), settings().earth_radius}, o, row_);
    return o.value - row_.misclosure;
  }
  int exit_code(int type, const ObservationRecord& o) {
    return exit_code_of([&] { computed(type, o); });
  }
  double a(int u) const { return row_.value(u); }

  int next_ = 0;
  int line_scale_ = -1, network_scale_ = -1;
  EquationRow row_;
};

// |F − A| = 30 along u: computed 30, ∂/∂F = u = (0.8, 0.6), ∂/∂A = −u. Observed negative,
// the computed value is −30 and the partials turn with it.
TEST_F(MeasurementLines, AbscissaTakesTheSignOfTheObservation) {
  EXPECT_NEAR(computed(type_Abszisse, observation(kPlain, {"F"}, 30.01)), 30.0, 1e-12);
  EXPECT_NEAR(a(unknown("F", 0)), 0.8, 1e-12);
  EXPECT_NEAR(a(unknown("F", 1)), 0.6, 1e-12);
  EXPECT_NEAR(a(unknown("A", 0)), -0.8, 1e-12);
  EXPECT_NEAR(a(unknown("A", 1)), -0.6, 1e-12);
  EXPECT_NEAR(computed(type_Abszisse, observation(kPlain, {"F"}, -12.5)), -30.0, 1e-12);
  EXPECT_NEAR(a(unknown("F", 0)), -0.8, 1e-12);
  EXPECT_NEAR(a(unknown("F", 1)), -0.6, 1e-12);
}

// With o = 100 and m_L = 1.0001, m_N = 1.00002: s = 130, computed = 130/(m_L·m_N);
// ∂/∂m_L = −130/(m_N·m_L²), ∂/∂m_N = −130/(m_L·m_N²); the point partials stay those of
// |F − A| (the offset does not turn with the point): u/(m_L·m_N). σ = a + b·L + c·√L with
// L = s/m_L: 0.001 + 0.0001·129.987 + 0.002·√129.987.
TEST_F(MeasurementLines, AbscissaWithOffsetAndScales) {
  const double mm = kLineScale * kNetworkScale;
  EXPECT_NEAR(computed(type_Abszisse, with_network_scale(observation(kOffset, {"F"}, 130.0))), 130.0 / mm, 1e-11);
  EXPECT_NEAR(a(line_scale_), -130.0 / (kNetworkScale * kLineScale * kLineScale), 1e-11);
  EXPECT_NEAR(a(network_scale_), -130.0 / (kLineScale * kNetworkScale * kNetworkScale), 1e-11);
  EXPECT_NEAR(a(unknown("F", 0)), 0.8 / mm, 1e-12);
  EXPECT_NEAR(a(unknown("F", 1)), 0.6 / mm, 1e-12);
  const double L = 130.0 / kLineScale;
  EXPECT_NEAR(row_.sigma, 0.001 + 0.0001 * L + 0.002 * std::sqrt(L), 1e-12);
}

// The abscissa of the start point itself is the offset; |F − A| has no direction there, so
// the points get no partials (and no division by zero).
TEST_F(MeasurementLines, AbscissaAtTheStartPointIsTheOffset) {
  EXPECT_NEAR(computed(type_Abszisse, observation(kOffset, {"A"}, 100.0)), 100.0 / kLineScale, 1e-11);
  EXPECT_TRUE(std::isfinite(row_.misclosure));
  EXPECT_EQ(a(unknown("A", 0)), 0.0);
  EXPECT_EQ(a(unknown("A", 1)), 0.0);
  EXPECT_NEAR(a(line_scale_), -100.0 / (kLineScale * kLineScale), 1e-11);
}

// S1 − F = 5·n: +5; S2 − F = −4·n, observed −4: computed −4 and ∂/∂S2 = −(S2 − F)/4 = (−0.6, 0.8).
TEST_F(MeasurementLines, OrdinateRightAndLeft) {
  EXPECT_NEAR(computed(type_Ordinate, observation(kPlain, {"F", "S1"}, 5.0)), 5.0, 1e-12);
  EXPECT_NEAR(a(unknown("S1", 0)), -0.6, 1e-12);
  EXPECT_NEAR(a(unknown("S1", 1)), 0.8, 1e-12);
  EXPECT_NEAR(computed(type_Ordinate, observation(kPlain, {"F", "S2"}, -4.0)), -4.0, 1e-12);
  EXPECT_NEAR(a(unknown("S2", 0)), -0.6, 1e-12);
  EXPECT_NEAR(a(unknown("S2", 1)), 0.8, 1e-12);
  EXPECT_NEAR(a(unknown("F", 0)), 0.6, 1e-12);
}

// |S2 − S1| = 9: the strut on the scaled line reads 9/m_L, the tape 9 whatever the line's
// scale, and 9/m_N with the network scale; the strut "Pythagoras" F→S1 reads 5/m_L.
TEST_F(MeasurementLines, StrutUsesTheLineScaleTapeDoesNot) {
  EXPECT_NEAR(computed(type_Strebe, observation(kOffset, {"S1", "S2"}, 9.0)), 9.0 / kLineScale, 1e-12);
  EXPECT_NEAR(a(line_scale_), -9.0 / (kLineScale * kLineScale), 1e-12);
  EXPECT_NEAR(computed(type_StrebePythagoras, observation(kOffset, {"F", "S1"}, 5.0)), 5.0 / kLineScale, 1e-12);
  EXPECT_NEAR(computed(type_Messband, observation(-1, {"S1", "S2"}, 9.0)), 9.0, 1e-12);
  EXPECT_EQ(a(line_scale_), 0.0);
  EXPECT_NEAR(computed(type_Messband, with_network_scale(observation(-1, {"S1", "S2"}, 9.0))), 9.0 / kNetworkScale,
              1e-12);
  EXPECT_NEAR(a(network_scale_), -9.0 / (kNetworkScale * kNetworkScale), 1e-12);
}

// F lies on the line: 0. S1 is 5 m right of it: +5, with ∂/∂S1 = n = (−0.6, 0.8). By the
// lever rule, moving A by δ along n moves the line at S1 (30 m from A, 70 from E) by 0.7·δ,
// so ∂/∂A = −0.7·n = (0.42, −0.56); moving E by δ·n moves it by 0.3·δ, ∂/∂E = −0.3·n =
// (0.18, −0.24). A shift of the whole figure leaves the offset alone: the partials add to 0.
TEST_F(MeasurementLines, AlignmentIsTheOffsetFromTheLine) {
  EXPECT_NEAR(computed(type_Fluchtung, observation(kPlain, {"F"}, 0.0)), 0.0, 1e-12);
  EXPECT_NEAR(computed(type_Fluchtung, observation(kPlain, {"S1"}, 5.0)), 5.0, 1e-12);
  EXPECT_NEAR(a(unknown("S1", 0)), -0.6, 1e-12);
  EXPECT_NEAR(a(unknown("S1", 1)), 0.8, 1e-12);
  EXPECT_NEAR(a(unknown("A", 0)), 0.42, 1e-12);
  EXPECT_NEAR(a(unknown("A", 1)), -0.56, 1e-12);
  EXPECT_NEAR(a(unknown("E", 0)), 0.18, 1e-12);
  EXPECT_NEAR(a(unknown("E", 1)), -0.24, 1e-12);
}

// F→S1 is at right angles to A→F: 0. F→P has 2 m along u: 2, ∂/∂P = u.
TEST_F(MeasurementLines, RightAngleCheck) {
  EXPECT_NEAR(computed(type_Aufwinkeln, observation(kPlain, {"F", "S1"}, 0.0)), 0.0, 1e-12);
  EXPECT_NEAR(computed(type_Aufwinkeln, observation(kPlain, {"F", "P"}, 2.0)), 2.0, 1e-12);
  EXPECT_NEAR(a(unknown("P", 0)), 0.8, 1e-12);
  EXPECT_NEAR(a(unknown("P", 1)), 0.6, 1e-12);
}

// S1→(S1 + 50·u) is parallel to A→E: 0. S1→Q is 1 m right of it: 1; ∂/∂Q = n.
TEST_F(MeasurementLines, Parallel) {
  EXPECT_NEAR(computed(type_Parallele, observation(-1, {"A", "E", "F", "F"}, 0.0)), 0.0, 1e-12);
  EXPECT_NEAR(computed(type_Parallele, observation(-1, {"A", "E", "Q", "S1"}, 1.0)), 1.0, 1e-12);
  EXPECT_NEAR(a(unknown("Q", 0)), -0.6, 1e-12);
  EXPECT_NEAR(a(unknown("Q", 1)), 0.8, 1e-12);
  EXPECT_NEAR(a(unknown("S1", 0)), 0.6, 1e-12);
}

// Components whose direction comes from two coinciding points end the run with 227, naming
// both; a line number without a line ends it with 228.
TEST_F(MeasurementLines, CoincidingDirectionPointsEndTheRun) {
  EXPECT_EQ(exit_code(type_Fluchtung, observation(kDegenerate, {"F"}, 0.0)), 227);
  EXPECT_NE(error_text().find("E0227 : Fluchtung: Punkte 'A' und 'A2' fallen zusammen, die Richtung ist unbestimmt"),
            std::string::npos)
      << error_text();
  EXPECT_EQ(exit_code(type_Aufwinkeln, observation(kPlain, {"A2", "P"}, 0.0)), 227);
  EXPECT_EQ(exit_code(type_Parallele, observation(-1, {"A", "A2", "F", "S1"}, 0.0)), 227);
  EXPECT_EQ(exit_code(type_Abszisse, observation(7, {"F"}, 30.0)), 228);
  ObservationRecord without_line = observation(kPlain, {"F"}, 0.0);
  without_line.names[0] = -1;
  EXPECT_EQ(exit_code(type_Fluchtung, without_line), 228);
}

}  // namespace
}  // namespace quavi
