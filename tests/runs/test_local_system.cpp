// A network surveyed partly in a local system, through the whole program: the adjusted map
// coordinates, s0 and the points' standard deviations do not depend on the frame the local
// observations are given in, and agree with the independent adjustment
// (tools/independent_local_system.py); and bad local-system input ends the run with its
// message and no report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/unknown_accuracy.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

struct MapPoint {
  int name;
  double north, east, height;     // m
  double s_north, s_east, s_height;  // mm
};

struct Adjusted {
  std::vector<MapPoint> points;
  double s0 = 0.0;
  int redundancy = 0;
};

Adjusted adjust(const std::string& file) {
  Adjusted a;
  testing::StageRun run =
      testing::run_stages(file, {"-v", "-a", "-i10", "-I,1e-20"}, [&](quavi::Run& current) {
        NetworkTables& t = current.tables;
        const UnknownAccuracy accuracy = current.accuracy();
        for (int name : {10, 11, 12, 13}) {
          const int id = intern_point_name(t, std::to_string(name).c_str());
          ASSERT_TRUE(table_find(t.PUNKT, id));
          const PointRecord p = t.PUNKT.record;
          ASSERT_TRUE(table_find(t.HOEHEN, id));
          const HeightRecord h = t.HOEHEN.record;
          a.points.push_back({name, p.north, p.east, h.height, 1000.0 * unknown_sigma(accuracy, p.unknown[0]),
                              1000.0 * unknown_sigma(accuracy, p.unknown[1]),
                              1000.0 * unknown_sigma(accuracy, h.unknown[0])});
        }
        a.s0 = current.engine.sigma0_hat;
        a.redundancy = current.engine.redundancy;
      });
  EXPECT_EQ(run.exit_code, 0) << run.error_file;
  return a;
}

// tools/independent_local_system.py, adjusting lokal_bau.mka by its own Gauss-Newton on the
// same formulas: s0 1.100239400481, r 21, and the corners (m; standard deviations in mm).
const MapPoint kIndependent[] = {
    {10, 5040.1193524, 2050.3112934, 252.1002614, 1.56095, 1.41414, 0.82087},
    {11, 5072.4799573, 2058.8726991, 252.2994986, 2.14339, 2.21053, 1.24396},
    {12, 5065.0480526, 2087.1434208, 258.9499910, 2.58557, 2.25933, 1.31561},
    {13, 5032.6877658, 2078.5824076, 258.7012051, 2.36341, 1.80904, 1.24511},
};

// The building's local frame is the map shifted and turned by 37.5 gon; the second file gives
// the same local coordinates already turned into the map, with the transformation starting at
// the identity. The directions' orientation takes up the turn; everything else reads the same,
// so both must end in the same network. The turned coordinates carry nine decimals, which
// moves s0 by about 1e-8 of itself.
TEST(LocalSystem, ResultDoesNotDependOnTheLocalFrame) {
  const Adjusted local = adjust(std::string(QUAVI_EXAMPLES) + "/lokal_bau.mka");
  const Adjusted map = adjust(std::string(QUAVI_EXPECTED) + "/lokal_bau_karte.mka");
  ASSERT_EQ(local.points.size(), 4u);
  ASSERT_EQ(map.points.size(), 4u);
  EXPECT_EQ(local.redundancy, 21);
  EXPECT_EQ(map.redundancy, 21);
  EXPECT_NEAR(local.s0, 1.100239400481, 1e-9);
  EXPECT_NEAR(map.s0, local.s0, 1e-7 * local.s0);
  for (std::size_t i = 0; i < 4; ++i) {
    const MapPoint& e = kIndependent[i];
    for (const Adjusted* a : {&local, &map}) {
      const MapPoint& p = a->points[i];
      EXPECT_NEAR(p.north, e.north, 2e-7) << e.name;
      EXPECT_NEAR(p.east, e.east, 2e-7) << e.name;
      EXPECT_NEAR(p.height, e.height, 2e-7) << e.name;
      EXPECT_NEAR(p.s_north, e.s_north, 2e-5) << e.name;
      EXPECT_NEAR(p.s_east, e.s_east, 2e-5) << e.name;
      EXPECT_NEAR(p.s_height, e.s_height, 2e-5) << e.name;
    }
    const MapPoint &p = local.points[i], &q = map.points[i];
    EXPECT_NEAR(q.north, p.north, 1e-7) << e.name;
    EXPECT_NEAR(q.east, p.east, 1e-7) << e.name;
    EXPECT_NEAR(q.height, p.height, 1e-7) << e.name;
    EXPECT_NEAR(q.s_north, p.s_north, 1e-6 * p.s_north) << e.name;
    EXPECT_NEAR(q.s_east, p.s_east, 1e-6 * p.s_east) << e.name;
    EXPECT_NEAR(q.s_height, p.s_height, 1e-6 * p.s_height) << e.name;
  }
}

// --- bad input ------------------------------------------------------------------------------

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct BadInput {
  const char* what;
  std::string (*edit)(const std::string& network);
  int exit_code;
  const char* message;  // part of the error file
};

const char* const kTransformation =
    "T Bau 1111111 2040.500 5029.500 240.200 0.000000 0.000000 37.000000 1.000000";

const BadInput kBadInputs[] = {
    // A misspelt system opens a new one, which has no transformation.
    {"system name", [](const std::string& n) { return replaced(n, "y Bau", "y Bua"); }, 197,
     "E0197 : Lokales System 'Bua' hat keine Transformation"},
    {"no transformation", [](const std::string& n) { return replaced(n, kTransformation, ""); }, 197,
     "E0197 : Lokales System 'Bau'"},
    {"system without a name", [](const std::string& n) { return replaced(n, "y Bau", "y"); }, 51, "E0051"},
    // The reading of numbers stops at the rotation: too few values; a decimal comma is named.
    {"rotation not a number",
     [](const std::string& n) { return replaced(n, "0.000000 37.000000 1.000000", "0.000000 kappa 1.000000"); }, 51,
     "E0051"},
    {"rotation with a decimal comma",
     [](const std::string& n) { return replaced(n, "0.000000 37.000000 1.000000", "0.000000 37,0 1.000000"); }, 161,
     "E0161 : Dezimalkomma in '37,0'"},
    {"affine transformation",
     [](const std::string& n) {
       return replaced(n, kTransformation, "TA Bau 000000000000 2040.5 5029.5 240.2 0 0 0 0 0 0 1 1 1");
     },
     198, "E0198 : Messwerttyp H im lokalen System 'Bau' verlangt"},
    // Point 5 has no height; its local height needs one since tz, rx and ry are unknowns.
    {"missing height",
     [](const std::string& n) {
       return replaced(replaced(n, "y global", "hoe 5 1.0\ny global"), ".End", "P 5 00 5000.0 2050.0\n.End");
     },
     12, "E0012"},
};

TEST(LocalSystem, BadInputEndsTheRunWithoutAReport) {
  const std::string network = testing::read_file(std::string(QUAVI_EXAMPLES) + "/lokal_bau.mka");
  ASSERT_NE(network.find(kTransformation), std::string::npos);
  for (const BadInput& c : kBadInputs) {
    const std::string dir = testing::scratch_dir("local_bad");
    const std::string input = dir + "/netz.mka";
    testing::write_file(input, c.edit(network));
    const testing::ReportRun run = testing::run_with_report(input, {"-a"});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.what << "\n" << run.errors;
    EXPECT_TRUE(run.report.empty()) << c.what;
  }
}

// The same point without a height, where the transformation's tz, rx and ry are given: its
// local height is taken at height 0 and the run goes on.
TEST(LocalSystem, MissingHeightIsAcceptedWhenItMovesNoUnknown) {
  std::string network = testing::read_file(std::string(QUAVI_EXAMPLES) + "/lokal_bau.mka");
  network = replaced(network, "T Bau 1111111", "T Bau 1100011");
  network = replaced(network, "y global", "Re 5 1.0\ny global");
  network = replaced(network, ".End", "P 5 00 5000.0 2050.0\n.End");
  const std::string dir = testing::scratch_dir("local_height");
  testing::write_file(dir + "/netz.mka", network);
  const testing::ReportRun run = testing::run_with_report(dir + "/netz.mka", {"-a"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.report.find("Re "), std::string::npos);
}

}  // namespace
}  // namespace quavi
