// Shapes fitted through the whole program: a circle, a sphere, a plane and a cylinder through
// points with 1 mm of noise, a plane and a circle in space far from the origin, against the orthogonal-distance fits of
// tools/independent_shape_fit.py (tests/runs/data/shape_*.expected), and a sphere whose
// points' coordinates are observed, against that tool's adjustment of them; points exactly on a
// shape, which must leave no residual; and the input errors a shape can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "engine/unknown_accuracy.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

// Where the program keeps a fitted value: a parameter's value or a point's coordinate.
enum class Holder { parameter, north, east, height, x, y, z };

struct Target {
  const char* name;  // as the tool prints it
  Holder holder;
  const char* object;  // parameter or point name
  int component;       // for parameters
};

struct FitCase {
  const char* net;
  std::vector<Target> targets;
};

// Both fits minimise the same orthogonal distances; they meet to rounding once the program
// iterates to a tight increment (-I), apart from its five-point partials of the cylinder, which
// move the standard deviations by about 1e-8, and the normal equations of the planes far from
// the origin, whose poor condition moves them by about 1e-7.
const FitCase kFitCases[] = {
    {"shape_kreis", {{"r", Holder::parameter, "r", 0}, {"north_c", Holder::north, "M", 0}, {"east_c", Holder::east, "M", 0}}},
    {"shape_kugel",
     {{"r", Holder::parameter, "r", 0},
      {"north_c", Holder::north, "M", 0},
      {"east_c", Holder::east, "M", 0},
      {"h_c", Holder::height, "M", 0}}},
    {"shape_ebene", {{"p1", Holder::parameter, "E", 0}, {"p2", Holder::parameter, "E", 1}, {"p3", Holder::parameter, "E", 2}}},
    {"shape_zylinder",
     {{"r", Holder::parameter, "Z", 0},
      {"p2", Holder::parameter, "Z", 1},
      {"p3", Holder::parameter, "Z", 2},
      {"a", Holder::parameter, "Z", 3},
      {"b", Holder::parameter, "Z", 4}}},
    // Far from the origin (points at Rechtswert 2.0e5, Hochwert 5.0e5): a plane 128 km from the
    // origin, whose values are about 5e-6, and a circle in space (its plane 146 km from the
    // origin) with its centre held in that plane by an "Ebene" observation.
    {"shape_ebene_fern",
     {{"p1", Holder::parameter, "E", 0}, {"p2", Holder::parameter, "E", 1}, {"p3", Holder::parameter, "E", 2}}},
    {"shape_kreis3d_fern",
     {{"p1", Holder::parameter, "E", 0},
      {"p2", Holder::parameter, "E", 1},
      {"p3", Holder::parameter, "E", 2},
      {"r", Holder::parameter, "r", 0},
      {"north_c", Holder::north, "M", 0},
      {"east_c", Holder::east, "M", 0},
      {"h_c", Holder::height, "M", 0}}},
    // A sphere through its points' observed coordinates ("XKugel", "YKugel", "ZKugel"): the
    // radius, the centre (a 3D point) and each point's angles u and v estimated together.
    {"shape_kugelkoordinaten",
     {{"r", Holder::parameter, "r", 0},     {"x_c", Holder::x, "M", 0},          {"y_c", Holder::y, "M", 0},
      {"z_c", Holder::z, "M", 0},           {"u_w1", Holder::parameter, "w1", 0}, {"v_w1", Holder::parameter, "w1", 1},
      {"u_w2", Holder::parameter, "w2", 0}, {"v_w2", Holder::parameter, "w2", 1}, {"u_w3", Holder::parameter, "w3", 0},
      {"v_w3", Holder::parameter, "w3", 1}, {"u_w4", Holder::parameter, "w4", 0}, {"v_w4", Holder::parameter, "w4", 1},
      {"u_w5", Holder::parameter, "w5", 0}, {"v_w5", Holder::parameter, "w5", 1}, {"u_w6", Holder::parameter, "w6", 0},
      {"v_w6", Holder::parameter, "w6", 1}, {"u_w7", Holder::parameter, "w7", 0}, {"v_w7", Holder::parameter, "w7", 1},
      {"u_w8", Holder::parameter, "w8", 0}, {"v_w8", Holder::parameter, "w8", 1}}},
};

struct Expected {
  std::map<std::string, std::pair<double, double>> value;  // name -> (value, sd)
  double s0 = 0.0, max_v = 0.0;
};

Expected read_expected(const std::string& net) {
  Expected e;
  std::ifstream in(std::string(QUAVI_EXPECTED) + "/" + net + ".expected");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name;
    double value = 0.0, sd = 0.0;
    words >> name >> value >> sd;
    if (name == "s0") e.s0 = value;
    else if (name == "max_v") e.max_v = value;
    else e.value[name] = {value, sd};
  }
  return e;
}

struct Fitted {
  std::map<std::string, std::pair<double, double>> value;
  double s0 = 0.0;
  double max_v = 0.0;
  int exit_code = -1;
  std::string errors;
};

// The value and standard deviation of a target in the run's tables.
std::pair<double, double> fitted(Run& run, const Target& target) {
  NetworkTables& t = run.tables;
  const UnknownAccuracy accuracy = run.accuracy();
  std::pair<double, double> out{NAN, NAN};
  auto take = [&](double value, int unknown) { out = {value, unknown_sigma(accuracy, unknown)}; };
  switch (target.holder) {
    case Holder::parameter:
      table_for_each(t.PARAM, [&] {
        const ParameterRecord& p = t.PARAM.record;
        if (std::string(parameter_name(t, p.name)) == target.object)
          take(p.value[target.component], p.unknown[target.component]);
      });
      break;
    case Holder::north:
    case Holder::east:
      table_for_each(t.PUNKT, [&] {
        const PointRecord& p = t.PUNKT.record;
        if (std::string(point_name(t, p.id)) != target.object) return;
        if (target.holder == Holder::north) take(p.north, p.unknown[0]);
        else take(p.east, p.unknown[1]);
      });
      break;
    case Holder::height:
      table_for_each(t.HOEHEN, [&] {
        const HeightRecord& h = t.HOEHEN.record;
        if (std::string(point_name(t, h.id)) == target.object) take(h.height, h.unknown[0]);
      });
      break;
    case Holder::x:
    case Holder::y:
    case Holder::z:
      table_for_each(t.PKTXY, [&] {
        const Point3dRecord& p = t.PKTXY.record;
        if (std::string(point_name(t, p.id)) != target.object) return;
        const int k = static_cast<int>(target.holder) - static_cast<int>(Holder::x);
        take(k == 0 ? p.x : k == 1 ? p.y : p.z, p.unknown[k]);
      });
      break;
  }
  return out;
}

Fitted adjust(const std::string& input, const std::vector<Target>& targets, std::vector<std::string> options) {
  Fitted f;
  testing::StageRun run = testing::run_stages(input, options, [&](Run& current) {
    for (const Target& target : targets) f.value[target.name] = fitted(current, target);
    f.s0 = current.engine.sigma0_hat;
    NetworkTables& t = current.tables;
    table_for_each(t.MWERT, [&] { f.max_v = std::fmax(f.max_v, std::fabs(t.MWERT.record.residual)); });
  });
  f.exit_code = run.exit_code;
  f.errors = run.error_file;
  return f;
}

const std::vector<std::string> kTight = {"-a", "-i10,20", "-I1e-20,1e-20"};

TEST(ShapeFits, AgreeWithIndependentOrthogonalFits) {
  for (const FitCase& c : kFitCases) {
    const Expected expected = read_expected(c.net);
    ASSERT_EQ(expected.value.size(), c.targets.size()) << c.net;
    const Fitted f = adjust(std::string(QUAVI_EXPECTED) + "/" + c.net + ".mka", c.targets, kTight);
    ASSERT_EQ(f.exit_code, 0) << c.net << "\n" << f.errors;
    for (const Target& target : c.targets) {
      const auto [value, sd] = expected.value.at(target.name);
      const auto [got_value, got_sd] = f.value.at(target.name);
      EXPECT_NEAR(got_value, value, 1e-6 * std::fabs(value)) << c.net << " " << target.name;
      EXPECT_NEAR(got_sd, sd, 1e-6 * sd) << c.net << " sd " << target.name;
    }
    EXPECT_NEAR(f.s0, expected.s0, 1e-6 * expected.s0) << c.net;
    EXPECT_NEAR(f.max_v, expected.max_v, 1e-6 * expected.max_v) << c.net;
  }
}

std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& lines) {
  for (const auto& [from, to] : lines) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << from;
    else text.replace(at, from.size(), to);
  }
  return text;
}

// The same circle, sphere and plane with 0 as the start value of every unknown: option -n fits
// them (log lines 133, 71 and 68 with their changes) and the adjustment reaches the fits above.
TEST(ShapeFits, ApproximateValuesFromTheKnownPoints) {
  struct Start {
    const char* net;
    std::vector<std::pair<std::string, std::string>> zeroed;
    const char* log_line;
  };
  const Start starts[] = {
      {"shape_kreis", {{"P M 11 5012.30 2987.70", "P M 11 0 0"}, {"p r 1 12.4", "p r 1 0"}},
       ";0133:    3 r=Kreis-Approximation(12 Punkte) ."},
      {"shape_kugel", {{"P M 11 200.25 100.25", "P M 11 0 0"}, {"H M 1 50.35", "H M 1 0"}, {"p r 1 3.15", "p r 1 0"}},
       ";0071:    4 r,M=Kugel-Approximation(14 Punkte) ."},
      {"shape_ebene", {{"p E 111 0.017362 0.026043 0.078130", "p E 111 0 0 0"}},
       ";0068:    3 E=Ebenen-Approximation(10 Punkte) ."},
  };
  for (const Start& start : starts) {
    const FitCase& c = *std::find_if(std::begin(kFitCases), std::end(kFitCases),
                                     [&](const FitCase& f) { return std::string(f.net) == start.net; });
    const std::string dir = testing::scratch_dir("shape_start");
    testing::write_file(dir + "/net.mka",
                        replaced(testing::read_file(std::string(QUAVI_EXPECTED) + "/" + c.net + ".mka"), start.zeroed));
    std::vector<std::string> options = kTight;
    options.push_back("-n");
    options.push_back("-o" + dir + "/out.erg,," + dir + "/run.log");
    const Fitted f = adjust(dir + "/net.mka", c.targets, options);
    ASSERT_EQ(f.exit_code, 0) << c.net << "\n" << f.errors;
    const std::string log = testing::read_file(dir + "/run.log");
    EXPECT_NE(log.find(start.log_line), std::string::npos) << log;
    EXPECT_NE(log.find(" ok=0 ."), std::string::npos) << log;
    const Expected expected = read_expected(c.net);
    for (const Target& target : c.targets) {
      const double value = expected.value.at(target.name).first;
      EXPECT_NEAR(f.value.at(target.name).first, value, 1e-6 * std::fabs(value)) << c.net << " " << target.name;
    }
  }
}

// The example of the shapes reaches the same network from the file's start values and from
// those -n finds for the ring and the wall.
TEST(ShapeFits, ExampleFromFileAndFromApproximateValues) {
  const std::vector<Target> targets = {{"rK", Holder::parameter, "rK", 0}, {"rR", Holder::parameter, "rR", 0},
                                       {"n2", Holder::parameter, "Wand", 1}, {"KM", Holder::north, "KM", 0},
                                       {"RM", Holder::east, "RM", 0}};
  const std::string input = std::string(QUAVI_EXAMPLES) + "/formen.mka";
  const Fitted file = adjust(input, targets, kTight);
  std::vector<std::string> options = kTight;
  options.push_back("-n");
  const std::string dir = testing::scratch_dir("shape_example");
  options.push_back("-o" + dir + "/out.erg,," + dir + "/run.log");
  const Fitted approximated = adjust(input, targets, options);
  ASSERT_EQ(file.exit_code, 0) << file.errors;
  ASSERT_EQ(approximated.exit_code, 0) << approximated.errors;
  for (const Target& target : targets) {
    EXPECT_NEAR(approximated.value.at(target.name).first, file.value.at(target.name).first, 1e-9) << target.name;
    EXPECT_NEAR(approximated.value.at(target.name).second, file.value.at(target.name).second, 1e-9) << target.name;
  }
  EXPECT_NEAR(approximated.s0, file.s0, 1e-9);
}

// Points with exact decimal coordinates on a circle (r = 5 around north 3, east 4), a sphere
// (r = 3 around 1, 2, 3: the six axis points and (3, 4, 4)), the plane h = 0.5·north + 0.25·east
// + 2 (parameter (−0.125, −0.25, 0.5) in Rechtswert, Hochwert, height), and a vertical cylinder
// (a = b = 0: r = 5 around Rechtswert 10, Hochwert 20), started off by a few centimetres.
struct ExactCase {
  const char* name;
  const char* text;
  std::vector<Target> targets;
  std::vector<double> truth;
};

const ExactCase kExactCases[] = {
    {"circle",
     ".Unbekannte\nP M 11 3.04 3.97\nP 1 00 6 8\nP 2 00 7 7\nP 3 00 8 4\nP 4 00 3 9\nP 5 00 0 0\nP 6 00 -2 4\n"
     "p r 1 4.95\n.End\n.Beobachtungen\ns Kreis 0.001\nKreis r M 1 0\nKreis r M 2 0\nKreis r M 3 0\n"
     "Kreis r M 4 0\nKreis r M 5 0\nKreis r M 6 0\n.End\n",
     {{"r", Holder::parameter, "r", 0}, {"n", Holder::north, "M", 0}, {"e", Holder::east, "M", 0}},
     {5.0, 3.0, 4.0}},
    {"sphere",
     ".Unbekannte\nP M 11 1.02 1.97\nH M 1 3.03\nP 1 00 4 2\nH 1 0 3\nP 2 00 -2 2\nH 2 0 3\nP 3 00 1 5\nH 3 0 3\n"
     "P 4 00 1 -1\nH 4 0 3\nP 5 00 1 2\nH 5 0 6\nP 6 00 1 2\nH 6 0 0\nP 7 00 3 4\nH 7 0 4\np r 1 2.96\n.End\n"
     ".Beobachtungen\ns Kugel 0.001\nKugel r M 1 0\nKugel r M 2 0\nKugel r M 3 0\nKugel r M 4 0\nKugel r M 5 0\n"
     "Kugel r M 6 0\nKugel r M 7 0\n.End\n",
     {{"r", Holder::parameter, "r", 0}, {"n", Holder::north, "M", 0}, {"e", Holder::east, "M", 0},
      {"h", Holder::height, "M", 0}},
     {3.0, 1.0, 2.0, 3.0}},
    {"plane",
     ".Unbekannte\nP 1 00 0 0\nH 1 0 2\nP 2 00 4 0\nH 2 0 4\nP 3 00 0 4\nH 3 0 3\nP 4 00 -2 8\nH 4 0 3\n"
     "P 5 00 6 -4\nH 5 0 4\np E 111 -0.12 -0.26 0.49\n.End\n.Beobachtungen\ns Ebene 0.001\nEbene E 1 0\n"
     "Ebene E 2 0\nEbene E 3 0\nEbene E 4 0\nEbene E 5 0\n.End\n",
     {{"p1", Holder::parameter, "E", 0}, {"p2", Holder::parameter, "E", 1}, {"p3", Holder::parameter, "E", 2}},
     {-0.125, -0.25, 0.5}},
    {"cylinder",
     ".Unbekannte\nP 1 00 23 14\nH 1 0 0\nP 2 00 24 13\nH 2 0 5\nP 3 00 20 15\nH 3 0 -3\nP 4 00 15 10\nH 4 0 1\n"
     "P 5 00 16 7\nH 5 0 2\nP 6 00 17 6\nH 6 0 7\nP 7 00 20 5\nH 7 0 4\np Z 11111 4.97 10.02 19.98 0.01 -0.01\n.End\n"
     ".Beobachtungen\ns Zylinder 0.001\nZylinder Z 1 0\nZylinder Z 2 0\nZylinder Z 3 0\nZylinder Z 4 0\n"
     "Zylinder Z 5 0\nZylinder Z 6 0\nZylinder Z 7 0\n.End\n",
     {{"r", Holder::parameter, "Z", 0}, {"p2", Holder::parameter, "Z", 1}, {"p3", Holder::parameter, "Z", 2},
      {"a", Holder::parameter, "Z", 3}, {"b", Holder::parameter, "Z", 4}},
     {5.0, 10.0, 20.0, 0.0, 0.0}},
};

TEST(ShapeFits, PointsOnTheShapeLeaveNoResiduals) {
  for (const ExactCase& c : kExactCases) {
    const std::string dir = testing::scratch_dir("exact_shape");
    testing::write_file(dir + "/net.mka", c.text);
    const Fitted f = adjust(dir + "/net.mka", c.targets, kTight);
    ASSERT_EQ(f.exit_code, 0) << c.name << "\n" << f.errors;
    EXPECT_LT(f.max_v, 1e-9) << c.name;
    for (std::size_t i = 0; i < c.targets.size(); ++i)
      EXPECT_NEAR(f.value.at(c.targets[i].name).first, c.truth[i], 1e-9) << c.name << " " << c.targets[i].name;
  }
}

// A sphere and a plane observed through points of a local system whose similarity
// transformation (t = (100, 200, 10) in Rechtswert, Hochwert, height, rz = 50 gon, m = 1.0001)
// is given. Sphere: the six local points (1, 2, 3) ± 2 along the axes; its centre and radius in
// the network are those of the mapped sphere, X = t + m·R3(rz)·x, r = 2·m. Plane: local points
// with z = 0.5; the local plane holds m·(n·(R·x + t)) = 1, so n = (0, 0, 1/(m·10.5)).
TEST(ShapeFits, SphereAndPlaneThroughALocalSystem) {
  const std::string dir = testing::scratch_dir("local_shapes");
  testing::write_file(dir + "/net.mka",
                      ".Unbekannte\nP M 11 202.1 99.3\nH M 1 13.0\np r 1 1.9\np E 111 0.001 -0.001 0.094\n"
                      "T S1 0000000 100 200 10 0 0 50 1.0001\ny S1\n"
                      "K L1 000 3 2 3\nK L2 000 -1 2 3\nK L3 000 1 4 3\nK L4 000 1 0 3\nK L5 000 1 2 5\n"
                      "K L6 000 1 2 1\nK F1 000 0 0 0.5\nK F2 000 4 0 0.5\nK F3 000 0 4 0.5\nK F4 000 -3 -2 0.5\n"
                      "K F5 000 2 -5 0.5\ny global\n.End\n.Beobachtungen\ns Kugel 0.001\ns Ebene 0.001\ny S1\n"
                      "Kugel r M L1 0\nKugel r M L2 0\nKugel r M L3 0\nKugel r M L4 0\nKugel r M L5 0\n"
                      "Kugel r M L6 0\nEbene E F1 0\nEbene E F2 0\nEbene E F3 0\nEbene E F4 0\nEbene E F5 0\n"
                      "y global\n.End\n");
  const std::vector<Target> targets = {{"r", Holder::parameter, "r", 0}, {"n", Holder::north, "M", 0},
                                       {"e", Holder::east, "M", 0},      {"h", Holder::height, "M", 0},
                                       {"n1", Holder::parameter, "E", 0}, {"n2", Holder::parameter, "E", 1},
                                       {"n3", Holder::parameter, "E", 2}};
  const Fitted f = adjust(dir + "/net.mka", targets, kTight);
  ASSERT_EQ(f.exit_code, 0) << f.errors;
  const double m = 1.0001, rz = 50.0 * M_PI / 200.0;
  const double east = 100.0 + m * (std::cos(rz) * 1.0 - std::sin(rz) * 2.0);
  const double north = 200.0 + m * (std::sin(rz) * 1.0 + std::cos(rz) * 2.0);
  EXPECT_NEAR(f.value.at("r").first, 2.0 * m, 1e-9);
  EXPECT_NEAR(f.value.at("n").first, north, 1e-9);
  EXPECT_NEAR(f.value.at("e").first, east, 1e-9);
  EXPECT_NEAR(f.value.at("h").first, 10.0 + 3.0 * m, 1e-9);
  EXPECT_NEAR(f.value.at("n1").first, 0.0, 1e-12);
  EXPECT_NEAR(f.value.at("n2").first, 0.0, 1e-12);
  EXPECT_NEAR(f.value.at("n3").first, 1.0 / (m * 10.5), 1e-12);
  EXPECT_LT(f.max_v, 1e-9);
}

// Two points for a circle's three unknowns beside a second, well-determined circle: the
// adjustment stops with the rank defect and names the circle's unknowns (0, 1: the centre M;
// 4: its radius r), and writes no report.
TEST(ShapeFits, TooFewPointsStopWithTheRankDefect) {
  const std::string dir = testing::scratch_dir("few_points");
  testing::write_file(dir + "/net.mka",
                      ".Unbekannte\nP M 11 0.1 0.1\nP N 11 20.1 0.1\nP 1 00 5 0\nP 2 00 0 5\nP 3 00 25 0\n"
                      "P 4 00 20 5\nP 5 00 15 0\nP 6 00 20 -5\nP 7 00 23 4\np r 1 4.9\np s 1 4.9\n.End\n"
                      ".Beobachtungen\ns Kreis 0.001\nKreis r M 1 0\nKreis r M 2 0\nKreis s N 3 0\n"
                      "Kreis s N 4 0\nKreis s N 5 0\nKreis s N 6 0\nKreis s N 7 0\n.End\n");
  const testing::ReportRun run = testing::run_with_report(dir + "/net.mka", {"-a"});
  EXPECT_EQ(run.exit_code, 125);
  EXPECT_NE(run.errors.find("E0125 : Ausgleichsaufgabe hat den Rangdefekt 1.000000."), std::string::npos)
      << run.errors;
  for (const char* row : {"\n            0 ", "\n            1 ", "\n            4 "})
    EXPECT_NE(run.errors.find(row), std::string::npos) << row << run.errors;
  EXPECT_TRUE(run.report.empty());
}

// A shape observation naming a parameter that was never defined: message 9 with the line,
// before anything is written.
TEST(ShapeFits, UndefinedShapeParameterIsRefused) {
  const std::string dir = testing::scratch_dir("no_parameter");
  testing::write_file(dir + "/net.mka",
                      ".Unbekannte\nP M 11 0.1 0.1\nP 1 00 5 0\nP 2 00 0 5\nP 3 00 -5 0\np r 1 4.9\n.End\n"
                      ".Beobachtungen\ns Kreis 0.001\nKreis r M 1 0\nKreis rx M 2 0\nKreis r M 3 0\n.End\n");
  const testing::ReportRun run = testing::run_with_report(dir + "/net.mka", {"-a"});
  EXPECT_EQ(run.exit_code, 9);
  EXPECT_NE(run.errors.find("E0009 : Parameter rx unbekannt in Zeile   11"), std::string::npos) << run.errors;
  EXPECT_TRUE(run.report.empty());
}

}  // namespace
}  // namespace quavi
