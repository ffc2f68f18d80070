// Free networks of every observation mix, generated small, must take exactly the datum their
// observations leave free, and the datum must be the minimum-trace one over the datum points:
// for each network, with total (-f) and partial (-ft) trace and 2 to all of its points as datum
// points, on the dense sweep and on the sparse factor,
// - d equals the dimension of the null space of the weighted design matrix, which numpy finds
//   from its singular values, and r = n - u + d;
// - Qxx is positive semi-definite and no correlation of two unknowns lies outside +-100 %;
// - coordinates, orientations, their standard deviations and s0 equal those of
//   tools/independent_adjustment.py, which solves the same network with its own Jacobian and
//   minimum-trace conditions over the same datum points (bordered normal equations).
// The numpy results of all networks come from one call of the tool (--batch).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "engine/run.h"
#include "engine/unknown_accuracy.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"
#include "support/independent_results.h"
#include "support/python_tool.h"

namespace quavi {
namespace {

// What a network observes. Plane networks hold points "P", levelling heights "H", spatial
// networks both.
struct Mix {
  const char* name;
  bool plane, heights;
  bool directions, distances, slope_distances, zenith_angles, levelling;
  int free_motions;  // derived by hand, below
};

// The free motions each mix leaves (the numbers the null space must show): directions alone
// leave the shifts, the rotation and the scale (4); distances the shifts and the rotation (3),
// as do directions with distances; levelling the height shift (1); directions with slope
// distances, with or without zenith angles, the three shifts and the rotation (4): the slope
// distances fix the scale, the directions the tilts (the heights differ), the zenith angles
// the tilts once more. Directions with zenith angles alone add the common scale of plane and
// heights (5).
const Mix kMixes[] = {
    {"directions", true, false, true, false, false, false, false, 4},
    {"distances", true, false, false, true, false, false, false, 3},
    {"directions_distances", true, false, true, true, false, false, false, 3},
    {"levelling", false, true, false, false, false, false, true, 1},
    {"space", true, true, true, false, true, true, false, 4},
    {"space_without_zenith", true, true, true, false, true, false, false, 4},
    {"directions_zenith", true, true, true, false, false, true, false, 5},
};

constexpr int kPoints = 5;
constexpr double kRhoGon = 200.0 / 3.14159265358979323846;

struct FreeCase {
  const Mix* mix;
  bool partial;  // -ft, else -f
  int datum;     // number of datum points, 2 .. kPoints
  unsigned seed;
  std::string name;
};

std::ostream& operator<<(std::ostream& out, const FreeCase& c) { return out << c.name; }

// Uniform in [-half, half] from the generator, the same on every platform.
double uniform(std::mt19937& random, double half) { return half * (2.0 * (random() / 4294967295.0) - 1.0); }

// The network of a case as input text. Points lie at random in a square of 1 km, at least
// 150 m apart, with heights of 240 to 262 m; every point is a set-up that observes every other
// one (noise of 0.3 mgon, 0.6 mgon, 1 mm and 0.5 mm). The coordinates as read are the true
// ones off by up to 5 cm, so that the adjustment has to iterate. With -f the datum points are
// those of ".Datumspunkte" and the others new points of ".Unbekannte"; with -ft every point
// lies in ".Datumspunkte" and the datum points are those given with flags 0.
// `fixed_by_datum` receives the keys ("P <name> <component>") of the coordinates the datum
// leaves without variance.
std::string network_text(const FreeCase& c, std::vector<std::string>& fixed_by_datum) {
  std::mt19937 random(c.seed * 7919u + static_cast<unsigned>(c.datum) * 31u + (c.partial ? 17u : 0u));
  // The datum points are the first c.datum of a random order. Two datum points lie on one line
  // of the grid, north (-f) or east (-ft), as read: the datum then leaves both without variance
  // across that line, and their correlation is undefined.
  std::vector<int> order(kPoints);
  for (int k = 0; k < kPoints; ++k) order[static_cast<std::size_t>(k)] = k;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<bool> is_datum(kPoints, false);
  for (int k = 0; k < c.datum; ++k) is_datum[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = true;
  const int axis = c.partial ? 1 : 0;
  std::vector<std::array<double, 3>> truth(kPoints);
  for (int placed = 0; placed < kPoints;) {
    std::array<double, 3> p = {5000.0 + uniform(random, 500.0), 2000.0 + uniform(random, 500.0),
                               251.0 + uniform(random, 11.0)};
    if (placed == 1 && c.datum == 2) p[axis] = truth[static_cast<std::size_t>(order[0])][axis];
    bool apart = true;
    for (int q = 0; q < placed; ++q) {
      const auto& other = truth[static_cast<std::size_t>(order[static_cast<std::size_t>(q)])];
      apart = apart && std::hypot(p[0] - other[0], p[1] - other[1]) > 150.0;
    }
    if (apart) truth[static_cast<std::size_t>(order[static_cast<std::size_t>(placed++)])] = p;
  }
  // The coordinates as read.
  std::vector<std::array<double, 3>> read(truth);
  for (auto& p : read)
    for (double& value : p) value += uniform(random, 0.05);
  if (c.datum == 2) {
    read[static_cast<std::size_t>(order[1])][axis] = read[static_cast<std::size_t>(order[0])][axis];
    if (c.mix->plane)
      for (int k = 0; k < 2; ++k)
        fixed_by_datum.push_back("P " + std::to_string(order[static_cast<std::size_t>(k)] + 1) + " " +
                                 std::to_string(axis));
  }

  const Mix& m = *c.mix;
  char line[160];
  std::string datum_block, new_block;
  for (int k = 0; k < kPoints; ++k) {
    const auto& p = read[static_cast<std::size_t>(k)];
    const bool d = is_datum[static_cast<std::size_t>(k)];
    std::string& block = c.partial || d ? datum_block : new_block;
    const char* flags2 = c.partial && d ? "00" : "11";
    const char* flags1 = c.partial && d ? "0" : "1";
    if (m.plane) {
      std::snprintf(line, sizeof line, "P %d %s %.4f %.4f\n", k + 1, flags2, p[0], p[1]);
      block += line;
    }
    if (m.heights) {
      std::snprintf(line, sizeof line, "H %d %s %.4f\n", k + 1, flags1, p[2]);
      block += line;
    }
  }
  std::string text = "ZielweitenTyp = km\nt = 0.0\n.Datumspunkte\n" + datum_block + ".End\n";
  if (!new_block.empty()) text += ".Unbekannte\n" + new_block + ".End\n";
  text += ".Beobachtungen\n";
  if (m.directions) text += "s H 0.0005\n";
  if (m.distances) text += "s S 0.002 0.000002\n";
  if (m.slope_distances) text += "s D 0.002 0.000002\n";
  if (m.zenith_angles) text += "s V 0.0010\n";
  if (m.levelling) text += "s h 0.0002 0.0010\n";
  for (int s = 0; s < kPoints; ++s) {
    // Directions need an orientation unknown; a levelling set-up has none, a spatial one an
    // instrument height of 0 held fixed.
    if (m.plane && m.heights)
      std::snprintf(line, sizeof line, "S %d %s 0.0 0.000\n", s + 1, m.directions ? "10" : "00");
    else
      std::snprintf(line, sizeof line, "S %d %s 0.0\n", s + 1, m.directions ? "1" : "0");
    text += line;
    const auto& a = truth[static_cast<std::size_t>(s)];
    for (int t = 0; t < kPoints; ++t) {
      if (t == s) continue;
      const auto& b = truth[static_cast<std::size_t>(t)];
      const double dn = b[0] - a[0], de = b[1] - a[1], dh = b[2] - a[2];
      const double flat = std::hypot(dn, de);
      if (m.directions) {
        double bearing = std::atan2(de, dn) * kRhoGon + uniform(random, 0.0003);
        if (bearing < 0.0) bearing += 400.0;
        std::snprintf(line, sizeof line, "M %d H %.6f\n", t + 1, bearing);
        text += line;
      }
      if (m.distances) {
        std::snprintf(line, sizeof line, "M %d S %.5f\n", t + 1, flat + uniform(random, 0.001));
        text += line;
      }
      if (m.zenith_angles) {
        std::snprintf(line, sizeof line, "M %d V %.6f\n", t + 1, std::atan2(flat, dh) * kRhoGon + uniform(random, 0.0006));
        text += line;
      }
      if (m.slope_distances) {
        std::snprintf(line, sizeof line, "M %d D %.5f\n", t + 1, std::hypot(flat, dh) + uniform(random, 0.001));
        text += line;
      }
      if (m.levelling) {
        std::snprintf(line, sizeof line, "M %d h %.5f %.3f\n", t + 1, dh + uniform(random, 0.0005), flat / 1000.0);
        text += line;
      }
    }
  }
  return text + ".End\n";
}

// Every mix with both traces, and 2, 3 and all points as datum points, each on its own seed.
std::vector<FreeCase> free_cases() {
  std::vector<FreeCase> cases;
  unsigned seed = 1;
  for (const Mix& mix : kMixes)
    for (bool partial : {false, true})
      for (int datum : {2, 3, kPoints}) {
        FreeCase c{&mix, partial, datum, seed++, ""};
        c.name = std::string(mix.name) + (partial ? "_partial_" : "_total_") + std::to_string(datum) + "_of_" +
                 std::to_string(kPoints);
        cases.push_back(c);
      }
  return cases;
}

struct Prepared {
  std::string dir;                                      // the networks, <name>.mka
  std::map<std::string, testing::IndependentResults> expected;  // by case name
  std::map<std::string, std::vector<std::string>> fixed_by_datum;  // by case name
  std::string failure;                                  // why the tool gave nothing
};

// Writes every network and runs the tool once over all of them.
const Prepared& prepared() {
  static const Prepared p = [] {
    Prepared r;
    r.dir = testing::scratch_dir("free_property");
    std::string list;
    for (const FreeCase& c : free_cases()) {
      testing::write_file(r.dir + "/" + c.name + ".mka", network_text(c, r.fixed_by_datum[c.name]));
      list += r.dir + "/" + c.name + ".mka " + (c.partial ? "-ft" : "-f") + " --nullity\n";
    }
    testing::write_file(r.dir + "/list", list);
    int status = 0;
    const std::string output = testing::run_command(
        "/usr/bin/python3 '" QUAVI_SOURCE "/tools/independent_adjustment.py' --batch < '" + r.dir + "/list' 2>&1",
        status);
    if (status != 0) {
      r.failure = output;
      return r;
    }
    // Each network's output begins with its "#" line naming the file.
    std::istringstream lines(output);
    std::string line, name, chunk;
    auto flush = [&] {
      if (name.empty()) return;
      testing::write_file(r.dir + "/" + name + ".expected", chunk);
      r.expected[name] = testing::read_independent_results(r.dir, name);
    };
    while (std::getline(lines, line)) {
      if (line.rfind("# ", 0) == 0) {
        flush();
        const std::size_t end = line.find(".mka ");
        const std::size_t start = line.rfind('/', end) + 1;
        name = line.substr(start, end - start);
        chunk.clear();
      }
      chunk += line + "\n";
    }
    flush();
    return r;
  }();
  return p;
}

// What the program holds after its final adjustment.
struct Adjusted {
  int exit_code = -1;
  std::string errors;
  bool sparse_used = false;
  int d = -1, redundancy = -1;
  double sigma0_hat = 0.0;
  std::vector<double> unknowns, sigmas;
  std::vector<std::vector<double>> qxx;  // with the scaled weights
  std::vector<std::vector<int>> correlation_percent;
};

Adjusted adjust(const std::string& input, bool partial, CofactorPath path) {
  Adjusted a;
  testing::StageRun run = testing::run_stages(
      input, {"-v", "-a", "-i10", "-I,1e-20", partial ? "-ft" : "-f"},
      [&](Run& current) {
        NetworkTables& t = current.tables;
        const int u = t.counters.unknowns;
        a.sparse_used = current.cofactors.sparse();
        a.d = current.engine.datum_conditions;
        a.redundancy = current.engine.redundancy;
        a.sigma0_hat = current.engine.sigma0_hat;
        a.unknowns = testing::point_unknown_values(current, std::nan(""));
        const UnknownAccuracy accuracy = current.accuracy();
        a.qxx.assign(static_cast<std::size_t>(u), std::vector<double>(static_cast<std::size_t>(u)));
        a.correlation_percent.assign(static_cast<std::size_t>(u), std::vector<int>(static_cast<std::size_t>(u)));
        for (int i = 0; i < u; ++i) {
          a.sigmas.push_back(unknown_sigma(accuracy, i));
          for (int j = 0; j < u; ++j) {
            a.qxx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = unknown_cofactor(accuracy, i, j);
            a.correlation_percent[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                unknown_correlation_percent(accuracy, i, j);
          }
        }
      },
      [&](Run& current) {
        current.cofactor_path = path;
        adjustment_stage(current);
      });
  a.exit_code = run.exit_code;
  a.errors = run.error_file;
  return a;
}

// The smallest eigenvalue of the symmetric matrix m over its largest, by Jacobi rotations.
double smallest_relative_eigenvalue(std::vector<std::vector<double>> m) {
  const std::size_t n = m.size();
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) off += m[p][q] * m[p][q];
    if (off < 1e-300) break;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        if (m[p][q] == 0.0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double cs = 1.0 / std::sqrt(t * t + 1.0), sn = t * cs;
        for (std::size_t r = 0; r < n; ++r) {
          const double rp = m[r][p], rq = m[r][q];
          m[r][p] = cs * rp - sn * rq;
          m[r][q] = sn * rp + cs * rq;
        }
        for (std::size_t r = 0; r < n; ++r) {
          const double pr = m[p][r], qr = m[q][r];
          m[p][r] = cs * pr - sn * qr;
          m[q][r] = sn * pr + cs * qr;
        }
      }
  }
  double smallest = m[0][0], largest = m[0][0];
  for (std::size_t i = 0; i < n; ++i) smallest = std::min(smallest, m[i][i]), largest = std::max(largest, m[i][i]);
  return smallest / largest;
}

class FreeNetworkProperty : public ::testing::TestWithParam<FreeCase> {};

TEST_P(FreeNetworkProperty, DatumIsTheNullSpaceAndTheMinimumTraceSolution) {
  if (const std::string missing = testing::numpy_missing(); !missing.empty()) GTEST_SKIP() << missing;
  const FreeCase& c = GetParam();
  const Prepared& p = prepared();
  ASSERT_TRUE(p.failure.empty()) << p.failure;
  const auto found = p.expected.find(c.name);
  ASSERT_NE(found, p.expected.end()) << c.name;
  const testing::IndependentResults& e = found->second;
  const std::string input = p.dir + "/" + c.name + ".mka";
  const std::size_t u = e.unknowns.size();
  EXPECT_EQ(e.nullity, c.mix->free_motions);

  for (CofactorPath path : {CofactorPath::dense, CofactorPath::sparse}) {
    const bool sparse = path == CofactorPath::sparse;
    SCOPED_TRACE(sparse ? "sparse factor" : "dense sweep");
    const Adjusted a = adjust(input, c.partial, path);
    ASSERT_EQ(a.exit_code, 0) << a.errors;
    EXPECT_EQ(a.sparse_used, sparse);
    EXPECT_EQ(a.d, e.nullity) << a.errors;
    EXPECT_EQ(a.redundancy, e.redundancy);
    ASSERT_EQ(a.unknowns.size(), u);

    double largest_q = 0.0;
    for (std::size_t i = 0; i < u; ++i) largest_q = std::max(largest_q, a.qxx[i][i]);
    ASSERT_GT(largest_q, 0.0);
    // Rounding of a cofactor matrix whose entries cancel to 1e-9 of the largest.
    EXPECT_GT(smallest_relative_eigenvalue(a.qxx), -1e-12);
    for (std::size_t i = 0; i < u; ++i)
      for (std::size_t j = 0; j < u; ++j)
        EXPECT_LE(std::abs(a.correlation_percent[i][j]), 100) << "unknowns " << i << ", " << j;
    // What the datum holds fixed has no standard deviation and so no correlation: a "k" there
    // would be rounding.
    for (const std::string& key : p.fixed_by_datum.at(c.name)) {
      const int i = e.index.at(key);
      EXPECT_EQ(a.sigmas[static_cast<std::size_t>(i)], 0.0) << key;
      for (std::size_t j = 0; j < u; ++j)
        EXPECT_EQ(a.correlation_percent[static_cast<std::size_t>(i)][j], 0) << key << " with unknown " << j;
    }

    // Converged to 1e-20: coordinates to 0.01 mm, orientations to 0.001 mgon; s0 to 1e-6 of
    // itself; each standard deviation (m or gon) to 1e-6 of the largest of its kind, so that
    // the near-zero ones of two datum points across their line compare as well.
    EXPECT_NEAR(a.sigma0_hat, e.s0, 1e-6 * e.s0);
    std::map<std::string, double> largest_sigma;
    std::vector<double> sigma(u);
    for (std::size_t k = 0; k < u; ++k) {
      sigma[k] = e.s0 * std::sqrt(std::max(e.q(static_cast<int>(k), static_cast<int>(k)), 0.0));
      largest_sigma[e.tables[k]] = std::max(largest_sigma[e.tables[k]], sigma[k]);
    }
    for (std::size_t k = 0; k < u; ++k) {
      EXPECT_NEAR(a.unknowns[k], e.unknowns[k], e.tables[k] == "S" ? 1e-6 : 1e-5) << "unknown " << k << " " << e.tables[k];
      EXPECT_NEAR(a.sigmas[k], sigma[k], 1e-6 * largest_sigma[e.tables[k]]) << "sigma of unknown " << k << " "
                                                                           << e.tables[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, FreeNetworkProperty, ::testing::ValuesIn(free_cases()),
                         [](const ::testing::TestParamInfo<FreeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quavi
