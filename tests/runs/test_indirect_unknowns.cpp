// Unknowns that the observations reach only through one term of their computed value, through
// the whole program against tools/independent_eccentric_range.py, which builds the same
// networks' equations from their geometry and adjusts them with numpy (its output and command
// are in data/<network>.expected):
//   exzentrisch     the orientation of a set-up whose targets are partly sighted through an
//                   eccentricity ("Hexz"): every direction of the set-up carries it;
//   exzentrisch_winkel  the same with the two angles that turn the eccentricity estimated;
//   pseudostrecken  a receiver's clock B, which only the ranges "pr" observe;
//   indexfehler_k0  the index error of the set-up's axis-error set, which only its zenith angles
//                   observe, and the additive constant k0 of a set that only height
//                   differences "h" use.
// An unknown left out of the rows it moves is either not estimated (the orientation from the
// plain directions alone) or a rank defect (the others).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "store/network_tables.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

// What a run leaves: its values by the names the independent adjustment prints them under.
struct Adjusted {
  int exit_code = -1;
  std::string errors;
  std::map<std::string, std::vector<double>> values;  // "point N", "height N", "parameter B 0", ...
  int redundancy = 0;
  double s0 = 0.0;
  std::vector<double> residuals;
};

Adjusted adjust(const std::string& input) {
  Adjusted a;
  testing::StageRun run = testing::run_stages(input, {"-v", "-a", "-i10", "-I,1e-20"}, [&](Run& current) {
    NetworkTables& t = current.tables;
    table_for_each(t.PUNKT, [&] {
      const PointRecord p = t.PUNKT.record;
      a.values["point " + std::string(point_name(t, p.id))] = {p.north, p.east};
    });
    table_for_each(t.HOEHEN, [&] {
      const HeightRecord h = t.HOEHEN.record;
      a.values["height " + std::string(point_name(t, h.id))] = {h.height};
    });
    table_for_each(t.PKTXY, [&] {
      const Point3dRecord p = t.PKTXY.record;
      a.values["point3d " + std::string(point_name(t, p.id))] = {p.x, p.y, p.z};
    });
    table_for_each(t.PARAM, [&] {
      const ParameterRecord p = t.PARAM.record;
      for (int k = 0; k < p.count; ++k)
        a.values["parameter " + std::string(parameter_name(t, p.name)) + " " + std::to_string(k)] = {p.value[k]};
    });
    int setup = 0;  // the set-ups are keyed by their number, so they walk in input order
    table_for_each(t.STDPKTE, [&] { a.values["orientation " + std::to_string(setup++)] = {t.STDPKTE.record.orientation}; });
    table_for_each(t.ACHSFEHLER, [&] {
      const AxisErrorRecord r = t.ACHSFEHLER.record;
      for (int k = 0; k < 5; ++k)
        a.values["axis " + std::string(parameter_name(t, r.name)) + " " + std::to_string(k)] = {r.value[k]};
    });
    table_for_each(t.PAPPROX, [&] {
      const DistanceMeterRecord r = t.PAPPROX.record;
      for (int k = 0; k < 3; ++k)
        a.values["edm " + std::string(parameter_name(t, r.name)) + " " + std::to_string(k)] = {r.value[k]};
    });
    table_for_each(t.MWERT, [&] {
      const ObservationRecord& o = t.MWERT.record;
      if (!o.inactive && o.eliminated == 0) a.residuals.push_back(o.residual);
    });
    a.redundancy = current.engine.redundancy;
    a.s0 = current.engine.sigma0_hat;
  });
  a.exit_code = run.exit_code;
  a.errors = run.error_file;
  return a;
}

struct Network {
  const char* name;
  int unknown_lines;  // lines of adjusted unknowns in the expected file
  int residuals;
};

void PrintTo(const Network& network, std::ostream* out) { *out << network.name; }

class IndirectUnknowns : public ::testing::TestWithParam<Network> {};

TEST_P(IndirectUnknowns, AgreeWithTheIndependentAdjustment) {
  const Network& network = GetParam();
  const std::string base = std::string(QUAVI_EXPECTED) + "/" + network.name;
  Adjusted a = adjust(base + ".mka");
  ASSERT_EQ(a.exit_code, 0) << a.errors;
  std::ifstream in(base + ".expected");
  ASSERT_TRUE(in) << base << ".expected";
  int unknown_lines = 0, residuals = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string what, name, component;
    words >> what;
    // The standard deviations are read by the report's test.
    if (what == "sigma") continue;
    if (what == "s0") {
      double w = 0.0;
      words >> w;
      EXPECT_NEAR(a.s0, w, 1e-6 * w);
    } else if (what == "redundancy") {
      int w = 0;
      words >> w;
      EXPECT_EQ(a.redundancy, w);
    } else if (what == "residual") {
      int row = 0;
      double w = 0.0;
      words >> row >> w;
      ASSERT_LT(row, static_cast<int>(a.residuals.size()));
      // 0.001 mm, 0.001 mgon: far below the networks' errors, far above either solution's
      // rounding.
      EXPECT_NEAR(a.residuals[row], w, 1e-6) << network.name << " residual of row " << row;
      ++residuals;
    } else {
      words >> name;
      std::string key = what + " " + name;
      if (what == "parameter" || what == "axis" || what == "edm") {
        words >> component;
        key += " " + component;
      }
      ASSERT_TRUE(a.values.count(key)) << network.name << ": " << key;
      const std::vector<double>& got = a.values[key];
      double w = 0.0;
      for (std::size_t k = 0; words >> w; ++k) {
        ASSERT_LT(k, got.size()) << key;
        // 0.01 mm for coordinates, heights, the clock and k0; 0.001 mgon for orientations and
        // the index error.
        const double tolerance = what == "orientation" || what == "axis" ? 1e-6 : 1e-5;
        EXPECT_NEAR(got[k], w, tolerance) << network.name << ": " << key << " component " << k;
      }
      ++unknown_lines;
    }
  }
  EXPECT_EQ(unknown_lines, network.unknown_lines) << network.name;
  EXPECT_EQ(residuals, network.residuals) << network.name;
  EXPECT_EQ(static_cast<int>(a.residuals.size()), network.residuals) << network.name;
}

INSTANTIATE_TEST_SUITE_P(Networks, IndirectUnknowns,
                         ::testing::Values(Network{"exzentrisch", 3, 9}, Network{"exzentrisch_winkel", 5, 10},
                                           Network{"pseudostrecken", 2, 6}, Network{"indexfehler_k0", 3, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavi
