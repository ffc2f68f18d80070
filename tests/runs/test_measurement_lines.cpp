// An orthogonal survey along a measurement line through the whole program: examples/
// messlinie.mka, whose coordinates are derived by hand below, and a variant with errors of a
// few millimetres adjusted by tools/independent_lines.py.
//
// The line runs from A (north 5000, east 2000) to E (5080, 2060): length 100 m, direction
// u = (0.8, 0.6) in (north, east), right-hand normal n = (−0.6, 0.8). Then
//   F1 = A + 25·u = (5020, 2015)        P1 = F1 + 12·n = (5012.8, 2024.6)   ordinate +12
//   F2 = A + 60·u = (5048, 2036)        P2 = F2 −  8·n = (5052.8, 2029.6)   ordinate −8
// and the checks: P2 − P1 = 35·u − 20·n, |P2 − P1| = √1625 = 40.311289 m (tape);
// P2 − F1 = 35·u − 8·n, |P2 − F1| = √1289 = 35.902646 m (strut).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "store/network_tables.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

struct Point2 {
  double north, east;
};

// The adjusted 2D points of a run, by name.
std::map<std::string, Point2> adjusted_points(const std::string& input, int& exit_code, std::string& errors) {
  std::map<std::string, Point2> points;
  testing::StageRun run = testing::run_stages(input, {"-v", "-a", "-i10", "-I,1e-20"}, [&](Run& current) {
    NetworkTables& t = current.tables;
    table_for_each(t.PUNKT, [&] {
      const PointRecord p = t.PUNKT.record;
      points[point_name(t, p.id)] = {p.north, p.east};
    });
  });
  exit_code = run.exit_code;
  errors = run.error_file;
  return points;
}

TEST(MeasurementLineSurvey, GivesTheHandDerivedCoordinates) {
  int exit_code = -1;
  std::string errors;
  std::map<std::string, Point2> p =
      adjusted_points(std::string(QUAVI_EXAMPLES) + "/messlinie.mka", exit_code, errors);
  ASSERT_EQ(exit_code, 0) << errors;
  const std::map<std::string, Point2> want = {
      {"F1", {5020.0, 2015.0}}, {"P1", {5012.8, 2024.6}}, {"F2", {5048.0, 2036.0}}, {"P2", {5052.8, 2029.6}}};
  for (const auto& [name, w] : want) {
    ASSERT_TRUE(p.count(name)) << name;
    // 0.01 mm: the tape and the strut are given to 0.01 mm, their rounding moves the points
    // by less than that.
    EXPECT_NEAR(p[name].north, w.north, 1e-5) << name;
    EXPECT_NEAR(p[name].east, w.east, 1e-5) << name;
  }
}

}  // namespace
}  // namespace quavi
