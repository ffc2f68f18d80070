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

// What a run leaves: the 2D points and parameters by name, s0 and the residuals by row.
struct Survey {
  int exit_code = -1;
  std::string errors;
  std::map<std::string, Point2> points;
  std::map<std::string, double> parameters;
  double s0 = 0.0;
  std::vector<double> residuals;
};

Survey adjust(const std::string& input, const std::vector<std::string>& extra = {}) {
  Survey a;
  std::vector<std::string> options{"-v", "-a", "-i10", "-I,1e-20"};
  options.insert(options.end(), extra.begin(), extra.end());
  testing::StageRun run = testing::run_stages(input, options, [&](Run& current) {
    NetworkTables& t = current.tables;
    table_for_each(t.PUNKT, [&] {
      const PointRecord p = t.PUNKT.record;
      a.points[point_name(t, p.id)] = {p.north, p.east};
    });
    table_for_each(t.PARAM, [&] {
      const ParameterRecord p = t.PARAM.record;
      a.parameters[parameter_name(t, p.name)] = p.value[0];
    });
    table_for_each(t.MWERT, [&] {
      const ObservationRecord& o = t.MWERT.record;
      if (!o.inactive && o.eliminated == 0) a.residuals.push_back(o.residual);
    });
    a.s0 = current.engine.sigma0_hat;
  });
  a.exit_code = run.exit_code;
  a.errors = run.error_file;
  return a;
}

TEST(MeasurementLineSurvey, GivesTheHandDerivedCoordinates) {
  Survey a = adjust(std::string(QUAVI_EXAMPLES) + "/messlinie.mka");
  ASSERT_EQ(a.exit_code, 0) << a.errors;
  std::map<std::string, Point2>& p = a.points;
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

// With errors of a few millimetres, an abscissa offset of 0.5 m and the line's scale m1 an
// unknown (the tapes, which do not belong to the line, fix it): coordinates, scale, s0 and
// residuals against the independent adjustment, whose output and command are in
// data/messlinie_rauschen.expected.
// The tables in memory, and on disk (-C1), where every look-up goes through the record files.
class IndependentSurvey : public ::testing::TestWithParam<const char*> {};

TEST_P(IndependentSurvey, AgreesWithTheIndependentAdjustment) {
  std::vector<std::string> extra;
  if (*GetParam() != '\0') extra.push_back(GetParam());
  Survey a = adjust(std::string(QUAVI_EXPECTED) + "/messlinie_rauschen.mka", extra);
  ASSERT_EQ(a.exit_code, 0) << a.errors;
  std::ifstream in(std::string(QUAVI_EXPECTED) + "/messlinie_rauschen.expected");
  ASSERT_TRUE(in) << "messlinie_rauschen.expected";
  int points = 0, residuals = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string what, name;
    words >> what;
    if (what == "point") {
      Point2 w{};
      words >> name >> w.north >> w.east;
      ASSERT_TRUE(a.points.count(name)) << name;
      // 0.01 mm, far below the survey's millimetres and far above either solution's rounding.
      EXPECT_NEAR(a.points[name].north, w.north, 1e-5) << name;
      EXPECT_NEAR(a.points[name].east, w.east, 1e-5) << name;
      ++points;
    } else if (what == "parameter") {
      double w = 0.0;
      words >> name >> w;
      // 0.01 ppm: a scale error of 1e-8 moves a point 100 m out by 0.001 mm.
      EXPECT_NEAR(a.parameters[name], w, 1e-8) << name;
    } else if (what == "s0") {
      double w = 0.0;
      words >> w;
      EXPECT_NEAR(a.s0, w, 1e-6 * w);
    } else if (what == "residual") {
      int row = 0;
      double w = 0.0;
      words >> row >> w;
      ASSERT_LT(row, static_cast<int>(a.residuals.size()));
      EXPECT_NEAR(a.residuals[row], w, 1e-6) << "residual of row " << row;  // 0.001 mm
      ++residuals;
    }
  }
  EXPECT_EQ(points, 4);
  EXPECT_EQ(residuals, 13);
  EXPECT_EQ(static_cast<int>(a.residuals.size()), 13);
}

INSTANTIATE_TEST_SUITE_P(Storage, IndependentSurvey, ::testing::Values("", "-C1"),
                         [](const auto& info) { return std::string(*info.param == '\0' ? "memory" : "disk"); });

// A line whose end point lies on its start point (two names, one position) gives the alignment
// no direction: the adjustment ends with 227 at the alignment's line instead of dividing by 0.
TEST(MeasurementLineSurvey, LineWithoutDirectionEndsTheRun) {
  const std::string input = testing::scratch_dir("mlines_degenerate") + "/linie.mka";
  testing::write_file(input,
                      ".Unbekannte\nP A 00 100.0 100.0\nP E 00 100.0 100.0\nP F 11 100.0 120.0\n"
                      "p m 0 1.0\n.End\ns Abszisse 0.005\ns Fluchtung 0.005\n"
                      "L L1 A E m\nFusspunkt = F\nAbszisse 20.0\nFluchtung 0.0\n");
  Survey a = adjust(input);
  EXPECT_EQ(a.exit_code, 227) << a.errors;
  EXPECT_NE(a.errors.find("E0227 : Fluchtung: Punkte 'A' und 'E' fallen zusammen, die Richtung ist unbestimmt in Zeile   12"),
            std::string::npos)
      << a.errors;
}

}  // namespace
}  // namespace quavi
