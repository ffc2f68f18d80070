// A whole input file through the loader: what lands in the tables. Expected values are
// derived by hand in the comments: unknown indices in input order, datum flags by section and
// by -f / -ft, angles converted from degrees (x 400/360), group accuracies, settings.
#include <gtest/gtest.h>

#include <string>

#include "input/directives.h"
#include "input/loader.h"
#include "input/records.h"
#include "input/settings.h"
#include "loader_support.h"
#include "model/observation_types.h"
#include "support/test_network.h"
#include "support/test_options.h"

namespace quavi {
namespace {
using namespace quavi::testing;

using testing::LoadOutcome;
using testing::load_text;
using testing::reset_for_load;

const char kWhole[] =
    "Projekt = \"Ganz\"\nEinheitWinkel = deg\nFTestAlpha = 2.5\n"
    ".Datumspunkte\nP 1 00 1000.000 2000.000\nP 2 01 1100.000 2050.000\n.End\n"
    ".Unbekannte\nP 3 11 1050.000 2100.000\nH 3 1 101.000\nK 4 111 1.0 2.0 3.0\n.End\n"
    ".Beobachtungen\ns H 0.90\ns Ho 0.005\nS 1 0 0.0000\nM 2 H 90.0000\nM 3 H 450.0000\n"
    "Ho 3 1050.01\nGWDS x y\n. ignored\n.End\n"
    ".Funktionen\nHo 3 0.0\n.End\n";

const PointRecord& point(const char* name) {
  table_find_or_fail(network_tables().PUNKT, intern_point_name(name));
  return network_tables().PUNKT.record;
}

const ObservationRecord& observation(int n) {
  table_find_or_fail(network_tables().MWERT, n);
  return network_tables().MWERT.record;
}

class LoaderWhole : public ::testing::Test {
 protected:
  void TearDown() override { reset_for_load(); }
};

TEST_F(LoaderWhole, TablesHoldTheFileInInputOrder) {
  reset_for_load();
  LoadOutcome outcome = load_text(kWhole, "whole");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_text;
  const NetworkCounters& c = network_tables().counters;
  // P 3 (11): unknowns 0, 1; H 3 (1): 2; K 4 (111): 3, 4, 5; P 2 (01) in the datum section: the
  // flags decide without -f, so its east is unknown first of all: 0.
  EXPECT_EQ(point("2").unknown[0], -1);
  EXPECT_EQ(point("2").unknown[1], 0);
  EXPECT_EQ(point("3").unknown[0], 1);
  EXPECT_EQ(point("3").unknown[1], 2);
  EXPECT_EQ(c.point_unknowns, 3);
  EXPECT_EQ(c.height_unknowns, 1);
  EXPECT_EQ(c.point3d_unknowns, 3);
  EXPECT_EQ(point("1").datum, 1);
  EXPECT_EQ(point("2").datum, 1);
  EXPECT_EQ(point("3").datum, 0);
  // Four observation lines in .Beobachtungen, one function record.
  EXPECT_EQ(network_tables().MWERT.count, 4);
  EXPECT_EQ(observation(3).inactive, 1);
  // 90 deg = 100 gon; 450 deg = 500 gon, normalised to 100 gon.
  EXPECT_NEAR(observation(0).value, 100.0, 1e-9);
  EXPECT_NEAR(observation(1).value, 100.0, 1e-9);
  // Group accuracy 0.90 deg = 1.0 gon; "Ho" 0.005 goes to the datum rows.
  NetworkTables& t = network_tables();
  table_find_or_fail(t.KLASS, intern_parameter_name("H"));
  EXPECT_NEAR(t.KLASS.record.sigma[0], 1.0, 1e-12);
  EXPECT_NEAR(group_sigma_or_one("Ho"), 0.005, 1e-12);
  EXPECT_NEAR(group_sigma_or_one("Re"), 1.0, 1e-12);
  EXPECT_EQ(settings().project, "\"Ganz\"");
  EXPECT_NEAR(settings().ftest_alpha, 0.025, 1e-12);
  // The defaults created before the first line.
  table_find_or_fail(t.PARAM, settings().scale_parameter);
  EXPECT_EQ(t.PARAM.record.kind, param_scale_factor);
  EXPECT_EQ(t.PARAM.record.value[0], 1.0);
  EXPECT_STREQ(point_name(settings().foot_point), "(auto)");
  EXPECT_TRUE(table_find(t.KLASS, intern_parameter_name("b:P:ho")));
  EXPECT_TRUE(table_find(t.BKLASS, intern_parameter_name("Raumstrecke")));
}

TEST_F(LoaderWhole, FreeNetworkMakesDatumPointsUnknown) {
  // -f: both datum points get two unknowns each, in input order: P 1 0, 1; P 2 2, 3; P 3 4, 5.
  reset_for_load();
  options().free_network = true;
  ASSERT_EQ(load_text(kWhole, "whole").exit_code, 0);
  EXPECT_EQ(point("1").unknown[0], 0);
  EXPECT_EQ(point("2").unknown[1], 3);
  EXPECT_EQ(point("3").unknown[0], 4);
  EXPECT_EQ(point("1").datum, 1);
  EXPECT_EQ(point("2").datum, 1);
  // -ft: the datum flag is 1 only for the datum point whose flags were 00.
  reset_for_load();
  options().free_network = true;
  options().partial_trace = true;
  ASSERT_EQ(load_text(kWhole, "whole").exit_code, 0);
  EXPECT_EQ(point("1").datum, 1);
  EXPECT_EQ(point("2").datum, 0);
}

TEST_F(LoaderWhole, GivenCovarianceKeepsItsRowsOnly) {
  // Rows: q0 = (4, 2) on (0,0), (0,1); row 1 from 'q' = 9; row 2 has no 'q' record and holds
  // nothing: the observation keeps its own sigma (the assembly's business).
  reset_for_load();
  ASSERT_EQ(load_text("Ho 1 10.00\nHo 1 11.00\nHo 1 12.00\nq 4.0 2.0\nq 9.0\n", "cov").exit_code, 0);
  ObservationCovariance& c = observation_covariance();
  ASSERT_TRUE(c.given);
  ASSERT_EQ(c.observation_count, 3);
  EXPECT_NEAR(c.qq.s_get(c.qq, 0, 0), 4.0, 1e-12);
  EXPECT_NEAR(c.qq.s_get(c.qq, 0, 1), 2.0, 1e-12);
  EXPECT_NEAR(c.qq.s_get(c.qq, 1, 1), 9.0, 1e-12);
  EXPECT_EQ(c.qq.s_get(c.qq, 2, 2), 0.0);
  EXPECT_TRUE(c.has_own_row(0));
  EXPECT_TRUE(c.has_own_row(1));
  EXPECT_FALSE(c.has_own_row(2));
  // A 'q' record without values is row 2 all the same, but gives no variance: no row of its
  // own, and no message 174.
  reset_for_load();
  LoadOutcome empty = load_text("Ho 1 10.00\nHo 1 11.00\nHo 1 12.00\nq 4.0 2.0\nq 9.0\nq\n", "cov");
  ASSERT_EQ(empty.exit_code, 0) << empty.error_text;
  EXPECT_EQ(observation_covariance().rows_read, 3);
  EXPECT_FALSE(observation_covariance().has_own_row(2));
}

}  // namespace
}  // namespace quavi

namespace quavi {
namespace {
using namespace quavi::testing;

// A typed angle between two lines is entered in the angle unit like the angles of 'M' lines:
// 90 deg = 100 gon, 30.5 altgrad = 30 deg 50 min = 34.259259 gon; its sigma likewise. A file in
// gon reads as written.
struct TypedAngleCase {
  const char* unit;
  double value, sigma;             // as entered
  double gon_value, gon_sigma;     // by hand
};

TEST(LoaderTypedAngles, AngleBetweenLinesFollowsTheAngleUnit) {
  const TypedAngleCase cases[] = {
      {"gon", 123.4567, 0.0005, 123.4567, 0.0005},
      {"deg", 90.0, 0.0009, 100.0, 0.001},
      {"altgrad", 30.5, 0.0, (30.0 + 50.0 / 60.0) * 10.0 / 9.0, 0.0},
  };
  for (const TypedAngleCase& c : cases) {
    reset_for_load();
    char text[200];
    std::snprintf(text, sizeof text, "EinheitWinkel = %s\nHo 1 1.0\ndT 1 2 1 3 %.4f %.4f\n", c.unit, c.value, c.sigma);
    ASSERT_EQ(load_text(text, "typed-angle").exit_code, 0) << c.unit;
    EXPECT_NEAR(observation(1).value, c.gon_value, 1e-9) << c.unit;
    EXPECT_NEAR(observation(1).sigma, c.gon_sigma, 1e-12) << c.unit;
  }
  reset_for_load();
}

}  // namespace
}  // namespace quavi

namespace quavi {
namespace {
using namespace quavi::testing;

// A 'q' record may stand before the observations its row reaches: row 0 = (4, 1) pairs the
// two observations read after it; a deleted observation between them takes no row, so row 0
// still pairs the two active ones.
TEST(LoaderEarlyCovariance, RowBeforeItsObservationsIsKept) {
  for (const char* text : {"q 4.0 1.0\nHo 1 10.0\nHo 1 11.0\n", "q 4.0 1.0\nHo 1 10.0\n.del\nHo 1 9.0\n.End\nHo 1 11.0\n"}) {
    reset_for_load();
    LoadOutcome outcome = load_text(text, "early-q");
    ASSERT_EQ(outcome.exit_code, 0) << outcome.error_text;
    EXPECT_EQ(outcome.warnings, 0) << outcome.error_text;
    ObservationCovariance& c = observation_covariance();
    EXPECT_NEAR(c.qq.s_get(c.qq, 0, 0), 4.0, 1e-12) << text;
    EXPECT_NEAR(c.qq.s_get(c.qq, 0, 1), 1.0, 1e-12) << text;
    ASSERT_EQ(c.records.size(), 2u) << text;
    EXPECT_EQ(observation(c.records[1]).value, 11.0) << text;
  }
  reset_for_load();
}

}  // namespace
}  // namespace quavi
