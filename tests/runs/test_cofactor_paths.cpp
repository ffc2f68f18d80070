// The two ways of obtaining Qxx give the same adjustment: each network is run once with the
// dense sweep and once with the sparse factor and its selected inverse (the run's cofactor path
// set before the adjustment stage), and everything the run computes from Qxx must agree to
// 1e-9 relative: coordinates, the standard deviation of every unknown, redundancy numbers,
// residuals, normalised residuals, the functions' standard deviations, relative ellipses, s0,
// and the whole report byte for byte. The example networks stay those whose figures the
// independent computation checks (test_example_networks.cpp); the generated ones are large
// enough for the factor to fill in and for functions and ellipses between distant points to
// fall off its pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/driver.h"
#include "engine/run.h"
#include "engine/unknown_accuracy.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

struct Figures {
  int exit_code = -1;
  std::string errors, report;
  bool sparse_used = false;
  double s0_squared = 0.0;
  std::vector<double> unknowns, sigmas;
  // Per MWERT record (functions included): residual, redundancy, normalised residual, its s.
  std::vector<double> residuals, redundancies, normalized, residual_sigmas;
  std::vector<double> ellipse_axes;
};

// The report without the time of the run in its run line, and without the size of the last
// increments of an iteration when they are rounding noise (below 1e-20 m², where no two ways
// of solving agree in any digit).
std::string timeless(std::string report) {
  const std::size_t open = report.find("; ["), close = report.find(']', open);
  if (open != std::string::npos && close != std::string::npos) report.erase(open, close - open);
  for (std::size_t at = report.find("Iterationen fuer"); at != std::string::npos;
       at = report.find("Iterationen fuer", at + 1)) {
    const std::size_t left = report.find('(', at), mark = report.find("e-", at), less = report.find('<', at);
    if (left == std::string::npos || mark == std::string::npos || less == std::string::npos || mark > less) continue;
    if (std::atoi(report.c_str() + mark + 2) >= 20) report.replace(left + 1, less - left - 1, "noise");
  }
  return report;
}

// Runs the adjustment and report stages with the cofactors from `path`; the report goes to
// `report`, the same file name for both paths, since the report's run line names it.
Figures run_path(const std::string& input, std::vector<std::string> options, CofactorPath path,
                 const std::string& report) {
  Figures f;
  options.insert(options.begin(), {"-v", "-o" + report});
  testing::StageRun run = testing::run_stages(
      input, options,
      [&](Run& current) {
        NetworkTables& t = current.tables;
        f.sparse_used = current.cofactors.sparse();
        f.s0_squared = current.engine.s0_squared;
        const int u = t.counters.unknowns;
        f.unknowns = testing::point_unknown_values(current, 0.0);
        const UnknownAccuracy accuracy = current.accuracy();
        for (int i = 0; i < u; ++i) f.sigmas.push_back(unknown_sigma(accuracy, i));
        table_for_each(t.MWERT, [&] {
          const ObservationRecord& r = t.MWERT.record;
          f.residuals.push_back(r.residual);
          f.redundancies.push_back(r.redundancy);
          f.normalized.push_back(r.normalized_residual);
          f.residual_sigmas.push_back(r.residual_sigma);
        });
        for (const RelativeEllipse& e : current.directives.relative_ellipses)
          for (const double* axis : {e.axis_a, e.axis_b, e.axis_c}) f.ellipse_axes.push_back(axis[0]);
      },
      [&](Run& current) {
        current.cofactor_path = path;
        adjustment_stage(current);
        report_stage(current);
      });
  f.exit_code = run.exit_code;
  f.errors = run.error_file;
  f.report = timeless(testing::read_file(report));
  return f;
}

// 1e-9 relative to the value, with a floor of `floor` times the largest of the figures for
// those near 0. Residuals are differences A·x̂ − l of values thousands of times their size, so
// theirs is relative to the largest residual.
void expect_close(const std::vector<double>& dense, const std::vector<double>& sparse, const char* what,
                  double floor = 1e-3) {
  ASSERT_EQ(dense.size(), sparse.size()) << what;
  double largest = 0.0;
  for (double d : dense) largest = std::max(largest, std::fabs(d));
  for (std::size_t k = 0; k < dense.size(); ++k) {
    const double bound = 1e-9 * std::max(std::fabs(dense[k]), floor * largest);
    EXPECT_NEAR(sparse[k], dense[k], bound) << what << " " << k;
  }
}

// Standard deviations s = sqrt(q) compared by their squares q, 1e-9 relative with a floor of
// 1e-3 of the largest square: a difference of cofactors that cancels to rounding keeps its
// absolute accuracy in q, not in its root.
void expect_close_roots(const std::vector<double>& dense, const std::vector<double>& sparse, const char* what) {
  ASSERT_EQ(dense.size(), sparse.size()) << what;
  double largest = 0.0;
  for (double d : dense) largest = std::max(largest, d * d);
  for (std::size_t k = 0; k < dense.size(); ++k) {
    const double bound = 1e-9 * std::max(dense[k] * dense[k], 1e-3 * largest);
    EXPECT_NEAR(sparse[k] * sparse[k], dense[k] * dense[k], bound) << what << " " << k;
  }
}

// A levelling grid of side × side heights, lines along rows and columns with slightly noisy
// height differences; the first and last points fixed; a function over two distant heights.
std::string levelling_grid(int side) {
  std::string text = ".Unbekannte\n";
  char line[128];
  auto height = [](int k) { return 200.0 + 3.0 * std::sin(0.37 * k) + 0.01 * k; };
  const int count = side * side;
  for (int k = 0; k < count; ++k) {
    const bool fixed = k == 0 || k == count - 1;
    std::snprintf(line, sizeof line, "H %d %d %.4f\n", k + 1, fixed ? 0 : 1, height(k) + (fixed ? 0.0 : 0.02));
    text += line;
  }
  text += ".End\n.Beobachtungen\ns h 0.0002 0.0010\n";
  for (int k = 0; k < count; ++k) {
    std::snprintf(line, sizeof line, "S %d 0 0.0\n", k + 1);
    text += line;
    const int row = k / side, col = k % side;
    const int next[2] = {col + 1 < side ? k + 1 : -1, row + 1 < side ? k + side : -1};
    for (int q : next) {
      if (q < 0) continue;
      const double noise = 0.0007 * std::sin(1.3 * k + 0.7 * q);
      // Lines of different lengths, so that no two observations tie in the report's maxima.
      const double length = 0.3 + 0.05 * std::fabs(std::sin(2.9 * k + 1.7 * q)) + 0.0001 * q;
      std::snprintf(line, sizeof line, "M %d h %.5f %.4f\n", q + 1, height(q) - height(k) + noise, length);
      text += line;
    }
  }
  std::snprintf(line, sizeof line, ".Funktionen\ndhoe 2 %d 0.0\nhoe %d 0.0\n.End\n", count - 1, count / 2);
  return text + line;
}

// How a generated plane network takes its datum: two corners fixed, or every point an unknown
// (-f) with the two corners the points of the partial trace.
enum class Datum { fixed, free };

// A plane network of side × side points (jittered grid, directions and distances to the
// neighbours within 1.6 spacings), with functions and relative ellipses between near and
// distant points; with `condition` the distance between two inner points is known.
std::string plane_grid(int side, Datum datum = Datum::fixed, bool condition = false) {
  const bool free = datum == Datum::free;
  std::string text = free ? ".Datumspunkte\n" : ".Unbekannte\n";
  char line[160];
  const int count = side * side;
  auto north = [&](int k) { return 1000.0 + 200.0 * (k / side) + 17.0 * std::sin(1.7 * k); };
  auto east = [&](int k) { return 2000.0 + 200.0 * (k % side) + 13.0 * std::cos(2.3 * k); };
  for (int k = 0; k < count; ++k) {
    const bool corner = k == 0 || k == count - 1;
    const double offset = corner && !free ? 0.0 : 0.01 * std::sin(3.1 * k);
    std::snprintf(line, sizeof line, "P %d %s %.4f %.4f\n", k + 1, corner ? "00" : "11", north(k) + offset,
                  east(k) - offset);
    text += line;
  }
  // The known distance between points side+2 and 2·side+3, 4 cm off the observed one.
  const int p = side + 1, q = 2 * side + 2;
  const double known = std::hypot(north(q) - north(p), east(q) - east(p)) + 0.04;
  if (condition) {
    std::snprintf(line, sizeof line, "p S%d 0 %.4f\n", p + 1, known);
    text += line;
  }
  text += ".End\n.Beobachtungen\ns H 0.0005\ns S 0.002 0.000002\n";
  for (int s = 0; s < count; ++s) {
    std::snprintf(line, sizeof line, "S %d 1 0.0\n", s + 1);
    text += line;
    for (int t = 0; t < count; ++t) {
      const double dn = north(t) - north(s), de = east(t) - east(s);
      const double length = std::hypot(dn, de);
      if (t == s || length > 1.6 * 200.0) continue;
      double bearing = std::atan2(de, dn) * 200.0 / M_PI;
      if (bearing < 0.0) bearing += 400.0;
      const double noise = std::sin(0.9 * s + 1.1 * t);
      std::snprintf(line, sizeof line, "M %d H %.6f\nM %d S %.5f\n", t + 1, bearing + 0.0004 * noise, t + 1,
                    length + 0.002 * noise);
      text += line;
    }
  }
  std::snprintf(line, sizeof line,
                ".End\n.Funktionen\nRelativeKonfidenzellipse = 2 3\nRelativeKonfidenzellipse = 2 %d\n"
                "dRe 2 %d 0.0\ndHo 3 %d 0.0\nS 5 6 0.0\n.End\n",
                count - 1, count - 1, count - 2);
  text += line;
  if (condition) {
    std::snprintf(line, sizeof line, ".Bedingungsgleichungen\nB E S%d %d %d\n.End\n", p + 1, p + 1, q + 1);
    text += line;
  }
  return text;
}

// A free network of side × side points with heights (plane coordinates and heights as
// unknowns): directions, zenith angles and slope distances to the neighbours within 1.6
// spacings, noisy; every point a datum point, three corners those of the partial trace (two
// points alone would leave the datum points' coordinates across their line almost without
// variance, and their correlations rounding noise).
std::string space_grid(int side) {
  std::string text = ".Datumspunkte\n";
  char line[160];
  const int count = side * side;
  auto corner = [&](int k) { return k == 0 || k == side - 1 || k == count - 1; };
  auto north = [&](int k) { return 5000.0 + 250.0 * (k / side) + 19.0 * std::sin(1.3 * k); };
  auto east = [&](int k) { return 2000.0 + 250.0 * (k % side) + 11.0 * std::cos(2.1 * k); };
  auto height = [&](int k) { return 250.0 + 12.0 * std::sin(0.7 * k) + 0.05 * k; };
  for (int k = 0; k < count; ++k) {
    const double offset = 0.01 * std::sin(3.7 * k);
    std::snprintf(line, sizeof line, "P %d %s %.4f %.4f\n", k + 1, corner(k) ? "00" : "11", north(k) + offset,
                  east(k) - offset);
    text += line;
  }
  for (int k = 0; k < count; ++k) {
    std::snprintf(line, sizeof line, "H %d %s %.4f\n", k + 1, corner(k) ? "0" : "1", height(k) + 0.01 * std::cos(k));
    text += line;
  }
  text += ".End\n.Beobachtungen\ns H 0.0005\ns V 0.0010\ns D 0.002 0.000002\n";
  for (int s = 0; s < count; ++s) {
    std::snprintf(line, sizeof line, "S %d 10 0.0 0.000\n", s + 1);
    text += line;
    for (int t = 0; t < count; ++t) {
      const double dn = north(t) - north(s), de = east(t) - east(s), dh = height(t) - height(s);
      const double flat = std::hypot(dn, de);
      if (t == s || flat > 1.6 * 250.0) continue;
      double bearing = std::atan2(de, dn) * 200.0 / M_PI;
      if (bearing < 0.0) bearing += 400.0;
      const double zenith = std::atan2(flat, dh) * 200.0 / M_PI;
      const double noise = std::sin(0.9 * s + 1.1 * t);
      std::snprintf(line, sizeof line, "M %d H %.6f\nM %d V %.6f\nM %d D %.5f\n", t + 1, bearing + 0.0004 * noise,
                    t + 1, zenith + 0.0008 * noise, t + 1, std::hypot(flat, dh) + 0.002 * noise);
      text += line;
    }
  }
  std::snprintf(line, sizeof line, ".End\n.Funktionen\nRelativeKonfidenzellipse = 1 %d\n.End\n", count);
  return text + line;
}

struct PathCase {
  const char* name;
  std::string input;  // a path, or the text of a generated network when `generated`
  bool generated;
  std::vector<std::string> options;
  bool by_factor;  // whether the sparse path covers the solution
  // A condition fixes an observed quantity: the s of its residual is 0 but for rounding, and
  // as the root of a difference it shows that rounding magnified (1e-11 of the largest s).
  bool conditioned = false;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.name; }

class CofactorPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(CofactorPathTest, SparseFactorAndDenseSweepGiveTheSameAdjustment) {
  const PathCase& c = GetParam();
  std::string input = c.input;
  if (c.generated) {
    input = testing::scratch_dir("cofactor_input") + "/net.mka";
    testing::write_file(input, c.input);
  }
  const std::string report = testing::scratch_dir("cofactor_report") + "/out.erg";
  const Figures dense = run_path(input, c.options, CofactorPath::dense, report);
  const Figures sparse = run_path(input, c.options, CofactorPath::sparse, report);
  ASSERT_EQ(dense.exit_code, 0) << dense.errors;
  ASSERT_EQ(sparse.exit_code, 0) << sparse.errors;
  EXPECT_FALSE(dense.sparse_used);
  EXPECT_EQ(sparse.sparse_used, c.by_factor);
  ASSERT_FALSE(dense.report.empty());
  expect_close(dense.unknowns, sparse.unknowns, "unknown");
  expect_close(dense.sigmas, sparse.sigmas, "sigma");
  expect_close(dense.residuals, sparse.residuals, "residual", 1.0);
  expect_close(dense.redundancies, sparse.redundancies, "redundancy number");
  expect_close(dense.normalized, sparse.normalized, "normalised residual", 1.0);
  if (c.conditioned)
    expect_close_roots(dense.residual_sigmas, sparse.residual_sigmas, "s of residual or function");
  else
    expect_close(dense.residual_sigmas, sparse.residual_sigmas, "s of residual or function");
  expect_close(dense.ellipse_axes, sparse.ellipse_axes, "relative ellipse axis");
  EXPECT_NEAR(sparse.s0_squared, dense.s0_squared, 1e-9 * dense.s0_squared);
  EXPECT_EQ(sparse.report, dense.report);
}

std::string example(const char* file) { return std::string(QUAVI_EXAMPLES) + "/" + file; }
std::string data(const char* file) { return std::string(QUAVI_EXPECTED) + "/" + file; }

const PathCase kCases[] = {
    {"netz2d", example("netz2d.mka"), false, {"-a", "-i10"}, true},
    {"netz2d_ldl", example("netz2d.mka"), false, {"-a,ldl", "-i10"}, true},
    {"nivellement", example("nivellement.mka"), false, {"-a", "-i10"}, true},
    {"netz3d", example("netz3d.mka"), false, {"-a", "-i10"}, true},
    {"netz2d_frei", example("netz2d_frei.mka"), false, {"-a", "-i10", "-f"}, true},
    {"netz2d_frei_scale", example("netz2d_frei.mka"), false, {"-a", "-i10", "-fM"}, false},
    {"netz2d_frei_ldl", example("netz2d_frei.mka"), false, {"-a,ldl", "-i10", "-f"}, true},
    {"bedingung", example("bedingung.mka"), false, {"-a", "-i10"}, true},
    {"korreliert", data("korreliert.mka"), false, {"-a", "-i10"}, true},
    {"netz3d_frei", data("netz3d_frei.mka"), false, {"-a", "-i10", "-f"}, true},
    {"netz3d_frei_partial", data("netz3d_frei.mka"), false, {"-a", "-i10", "-ft"}, true},
    {"plane_grid_12", plane_grid(12), true, {"-a", "-i10"}, true},
    {"plane_grid_12_snooping", plane_grid(12), true, {"-a", "-i10", "-d"}, true},
    {"plane_grid_12_condition", plane_grid(12, Datum::fixed, true), true, {"-a", "-i10"}, true, true},
    {"plane_grid_12_free", plane_grid(12, Datum::free), true, {"-a", "-i10", "-f"}, true},
    {"plane_grid_12_free_partial", plane_grid(12, Datum::free), true, {"-a", "-i10", "-ft"}, true},
    {"plane_grid_12_free_ldl", plane_grid(12, Datum::free), true, {"-a,ldl", "-i10", "-f"}, true},
    {"plane_grid_12_free_condition", plane_grid(12, Datum::free, true), true, {"-a", "-i10", "-f"}, true, true},
    {"space_grid_9_free", space_grid(9), true, {"-a", "-i10", "-f"}, true},
    {"space_grid_9_free_partial", space_grid(9), true, {"-a", "-i10", "-ft"}, true},
    {"levelling_grid_15", levelling_grid(15), true, {"-a", "-i3"}, true},
};

INSTANTIATE_TEST_SUITE_P(Networks, CofactorPathTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// A fixed network takes the sparse path when it is asked for, and a small one the sweep when
// the run chooses.
TEST(CofactorPath, AFixedNetworkUsesTheFactorWhenAsked) {
  const std::string dir = testing::scratch_dir("cofactor_used");
  testing::write_file(dir + "/net.mka", plane_grid(6));
  EXPECT_TRUE(run_path(dir + "/net.mka", {"-a", "-i3"}, CofactorPath::sparse, dir + "/out.erg").sparse_used);
  EXPECT_FALSE(run_path(dir + "/net.mka", {"-a", "-i3"}, CofactorPath::automatic, dir + "/out.erg").sparse_used);
}

}  // namespace
}  // namespace quavi
