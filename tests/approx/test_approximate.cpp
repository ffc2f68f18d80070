// Approximate values of small networks, one per construction, through the program's own run:
// the input holds only the given points; the coordinates found are compared with the ones the
// observations were derived from by hand (bearings of axis directions and diagonals), and the
// log must name the construction.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

struct Found {
  int exit_code = -1;
  std::string log;
  std::string errors;
  std::map<std::string, std::array<double, 2>> points;
  std::map<std::string, double> heights;
};

// Runs the loading and the approximate values (and with `adjust` the adjustment) on `input`.
Found run_network(const std::string& input, std::vector<std::string> options, bool adjust = false) {
  const std::string dir = testing::scratch_dir("approx");
  testing::write_file(dir + "/net.mka", input);
  options.push_back("-o" + dir + "/out.erg,," + dir + "/run.log");
  Found found;
  testing::StageRun run = testing::run_stages(
      dir + "/net.mka", options,
      [&](Run& current) {
        NetworkTables& t = current.tables;
        table_for_each(t.PUNKT, [&] { found.points[point_name(t, t.PUNKT.record.id)] = {t.PUNKT.record.north, t.PUNKT.record.east}; });
        table_for_each(t.HOEHEN, [&] { found.heights[point_name(t, t.HOEHEN.record.id)] = t.HOEHEN.record.height; });
      },
      [adjust](Run& current) {
        if (adjust) adjustment_stage(current);
      });
  found.exit_code = run.exit_code;
  found.errors = run.error_file;
  found.log = testing::read_file(dir + "/run.log");
  return found;
}

struct NetworkCase {
  const char* name;
  const char* input;
  std::vector<std::string> options;
  std::map<std::string, std::array<double, 2>> expected;  // 0.01 mm
  std::vector<std::string> log_lines;  // each must be in the log
};

std::ostream& operator<<(std::ostream& out, const NetworkCase& c) { return out << c.name; }

// Forward intersection: 1 = (1000, 1000), 2 = (1000, 2000); 3 = (1500, 1500) lies at 50 gon
// from 1 and 350 gon from 2. Set-up 2 has the orientation 10 gon, so its directions are the
// bearings minus 10; both set-ups are oriented by their direction to the other fixed point.
constexpr const char* kIntersection =
    "P 1 00 1000 1000\nP 2 00 1000 2000\nP 3 11 0 0\n"
    ".Beobachtungen\ns H 0.0005\n"
    "S 1 1 0.0\nM 2 H 100.0\nM 3 H 50.0\n"
    "S 2 1 0.0\nM 1 H 290.0\nM 3 H 340.0\n.End\n";

// Resection: the new point 4 = (5000, 2000) sees 1 = (5100, 2000) at the bearing 0, 2 =
// (5000, 2100) at 100 and 3 = (4900, 2100) at 150 gon; orientation 30 gon.
constexpr const char* kResection =
    "P 1 00 5100 2000\nP 2 00 5000 2100\nP 3 00 4900 2100\nP 4 11 0 0\n"
    ".Beobachtungen\ns H 0.0005\n"
    "S 4 1 0.0\nM 1 H 370.0\nM 2 H 70.0\nM 3 H 120.0\n.End\n";

// Traverse from 1 = (5000, 2000) over 2 = (5000, 2100) and 3 = (5100, 2100) to 4 = (5100, 2200):
// bearings 100, 0, 100 gon, legs of 100 m. At 2 (orientation 5 gon) the bearings to 1 and 3 are
// 300 and 0, so the directions are 295 and 395; at 3 (orientation 0) 200 and 100. No set-up
// sees a fixed point with an orientation, so only the traverse can place 2 and 3.
constexpr const char* kTraverse =
    "P 1 00 5000 2000\nP 2 11 0 0\nP 3 11 0 0\nP 4 00 5100 2200\n"
    ".Beobachtungen\ns H 0.0005\ns S 0.002\n"
    "S 2 1 0.0\nM 1 H 295.0\nM 1 S 100.0\nM 3 H 395.0\nM 3 S 100.0\n"
    "S 3 1 0.0\nM 2 H 200.0\nM 4 H 100.0\nM 4 S 100.0\n.End\n";

// Arc intersection: 3 is 707.1067811865 m (500·√2) from both 1 = (1000, 1000) and
// 2 = (1000, 2000), so it is (1500, 1500) or (500, 1500). Walking from 1 to 2 is walking east,
// and the right-hand side is the south: (500, 1500). With 2 named first, walking west, the
// right-hand side is the north: (1500, 1500).
constexpr const char* kArcFromOne =
    "P 1 00 1000 1000\nP 2 00 1000 2000\nP 3 11 0 0\n"
    ".Beobachtungen\ns S 0.002\nS 3 0 0.0\nM 1 S 707.10678118654755\nM 2 S 707.10678118654755\n.End\n";
constexpr const char* kArcFromTwo =
    "P 1 00 1000 1000\nP 2 00 1000 2000\nP 3 11 0 0\n"
    ".Beobachtungen\ns S 0.002\nS 3 0 0.0\nM 2 S 707.10678118654755\nM 1 S 707.10678118654755\n.End\n";

// Polar points with heights: from 1 = (1000, 1000), H 100, instrument 1.5, to 2 at the
// bearing 100 gon (orientation by the direction to the fixed 3 = (2000, 1000) at 0 gon), the
// zenith angle 50 gon and the slope distance 200·√2 = 282.8427124746 m, target height 1.6:
// horizontal 200 m, so 2 = (1000, 1200), and H = 100 + 1.5 + 200 − 1.6 = 299.9.
constexpr const char* kPolar =
    "t = 1.6\nP 1 00 1000 1000\nP 2 11 0 0\nP 3 00 2000 1000\nH 1 0 100.0\nH 2 1 0.0\nH 3 0 50.0\n"
    ".Beobachtungen\ns H 0.0005\ns V 0.001\ns D 0.002\n"
    "S 1 10 0.0 1.5\nM 3 H 0.0\nM 2 H 100.0\nM 2 V 50.0\nM 2 D 282.84271247461902\n.End\n";

// Reciprocal directions: set-up 0 on 1 = (1000, 1000) has the given orientation 0; 2 =
// (1000, 1200) is seen at 100 gon. Set-up 1 on 2 has the orientation 20 gon, so its direction
// back to 1 (bearing 300) reads 280: o = 0 + 100 + 200 − 280 = 20, found before any
// coordinate of 2 is known; the distance then places 2.
constexpr const char* kReciprocal =
    "P 1 00 1000 1000\nP 2 11 0 0\n"
    ".Beobachtungen\ns H 0.0005\ns S 0.002\n"
    "S 1 0 0.0\nM 2 H 100.0\nM 2 S 200.0\nS 2 1 0.0\nM 1 H 280.0\n.End\n";

const NetworkCase kNetworks[] = {
    {"reciprocal_orientation", kReciprocal, {"-n"}, {{"2", {1000, 1200}}},
     {";0119:    3 2(1)=Orientierung(1).\n;0050: \t\t-> do = -20.0000.", "2=Polar(1)", "ok=0"}},
    {"forward_intersection", kIntersection, {"-n"}, {{"3", {1500, 1500}}}, {"3=Vorwaertsschnitt(1, 2)"}},
    {"resection", kResection, {"-n"}, {{"4", {5000, 2000}}}, {"4=Rueckwaerts(1 2 3 )", "4(0)=OrientierungPerAnschlussrichtung(1)"}},
    {"traverse_in_the_rounds", kTraverse, {"-n"}, {{"2", {5000, 2100}}, {"3", {5100, 2100}}},
     {"Polygonzug(", "\n;0042: 1 .", "\n;0042: 4 ."}},
    {"traverse_first", kTraverse, {"-ny"}, {{"2", {5000, 2100}}, {"3", {5100, 2100}}}, {"Polygonzug("}},
    {"traverse_refused", kTraverse, {"-nY"}, {{"2", {0, 0}}, {"3", {0, 0}}},
     {"Koordinaten von 2 koennen nicht bestimmt werden", "Standpunkt 3 kann nicht orientiert werden"}},
    {"arc_right_of_one_to_two", kArcFromOne, {"-n"}, {{"3", {500, 1500}}}, {"3=Bogenschnitt(1, 2)", "ok=0"}},
    {"arc_right_of_two_to_one", kArcFromTwo, {"-n"}, {{"3", {1500, 1500}}}, {"3=Bogenschnitt(2, 1)", "ok=0"}},
    {"polar_with_height", kPolar, {"-n"}, {{"2", {1000, 1200}}}, {"2=Polar(1)", "ok=0"}},
};

class NetworkTest : public ::testing::TestWithParam<NetworkCase> {};

TEST_P(NetworkTest, FindsTheHandDerivedPoints) {
  const NetworkCase& c = GetParam();
  Found f = run_network(c.input, c.options);
  ASSERT_EQ(f.exit_code, 0) << f.errors;
  for (const auto& [name, xy] : c.expected) {
    ASSERT_TRUE(f.points.count(name)) << name;
    EXPECT_NEAR(f.points[name][0], xy[0], 1e-5) << name << "\n" << f.log;
    EXPECT_NEAR(f.points[name][1], xy[1], 1e-5) << name << "\n" << f.log;
  }
  for (const std::string& line : c.log_lines) EXPECT_NE(f.log.find(line), std::string::npos) << line << "\n" << f.log;
}

INSTANTIATE_TEST_SUITE_P(Constructions, NetworkTest, ::testing::ValuesIn(kNetworks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Approximation, PolarPointGetsTheHeightOfTheZenithAngleEquation) {
  Found f = run_network(kPolar, {"-n"});
  ASSERT_EQ(f.exit_code, 0) << f.errors;
  EXPECT_NEAR(f.heights["2"], 299.9, 1e-5) << f.log;
}

// Two parallel rays (both 100 gon) meet nowhere: the point stays open with "GEO Error", is
// listed, and the adjustment that follows refuses the network instead of reporting a point at 0.
constexpr const char* kParallel =
    "P 1 00 1000 1000\nP 2 00 2000 1000\nP 3 11 0 0\n"
    ".Beobachtungen\ns H 0.0005\n"
    "S 1 0 0.0\nM 3 H 100.0\nS 2 0 0.0\nM 3 H 100.0\n.End\n";

TEST(Approximation, ParallelRaysLeaveThePointOpen) {
  Found f = run_network(kParallel, {"-n"});
  ASSERT_EQ(f.exit_code, 0) << f.errors;
  EXPECT_NE(f.log.find("3=Vorwaertsschnitt(1, 2)"), std::string::npos) << f.log;
  EXPECT_NE(f.log.find(";0024: GEO Error."), std::string::npos) << f.log;
  EXPECT_NE(f.log.find("ok=2"), std::string::npos) << f.log;
  EXPECT_NE(f.log.find(";0039: Koordinaten von 3 koennen nicht bestimmt werden."), std::string::npos) << f.log;
}

// A point seen by one direction only cannot be placed: it is listed, and the adjustment that
// follows stops at the rank defect that names its coordinates' unknowns.
constexpr const char* kOneRay =
    "P 1 00 1000 1000\nP 2 00 2000 1000\nP 3 11 0 0\n"
    ".Beobachtungen\ns H 0.0005\ns S 0.002\n"
    "S 1 1 0.0\nM 2 H 0.0\nM 2 S 1000.0\nM 3 H 100.0\n.End\n";

TEST(Approximation, OpenPointStopsTheAdjustment) {
  Found f = run_network(kOneRay, {"-n", "-a"}, true);
  EXPECT_NE(f.log.find(";0039: Koordinaten von 3 koennen nicht bestimmt werden."), std::string::npos) << f.log;
  // Point 3's coordinates are the unknowns 0 and 1, each with half of the defect.
  EXPECT_EQ(f.exit_code, 125) << f.errors;
  EXPECT_NE(f.errors.find("Rangdefekt 1.0"), std::string::npos) << f.errors;
  EXPECT_NE(f.errors.find("            0 0.5"), std::string::npos) << f.errors;
  EXPECT_NE(f.errors.find("            1 0.5"), std::string::npos) << f.errors;
}

}  // namespace
}  // namespace quavi
