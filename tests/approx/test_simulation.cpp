// The network simulation: its own random sequence, identical values on every run, and
// simulated observations that an adjustment finds consistent with their a priori accuracies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/driver.h"
#include "approx/simulation.h"
#include "engine/assembly.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

// The generator is the ANSI C example, x' = 1103515245·x + 12345 mod 2^32, returning
// (x' / 65536) mod 32768; from x = 1 its first numbers are 16838, 5758, 10113, 17515.
TEST(NormalDeviates, UniformSequenceIsTheFixedOne) {
  NormalDeviates d;
  EXPECT_EQ(d.next_uniform15(), 16838);
  EXPECT_EQ(d.next_uniform15(), 5758);
  EXPECT_EQ(d.next_uniform15(), 10113);
  EXPECT_EQ(d.next_uniform15(), 17515);
}

// 200,000 draws: the mean within 4 standard errors (4/√n = 0.009) of 0, the variance within 4
// standard errors (4·√(2/n) = 0.013) of 1, and the share beyond ±1.96 within 0.3 % of 5 %.
TEST(NormalDeviates, AreStandardNormal) {
  NormalDeviates d;
  const int n = 200000;
  double sum = 0.0, squares = 0.0;
  int tails = 0;
  for (int i = 0; i < n; ++i) {
    const double x = d.next();
    sum += x;
    squares += x * x;
    tails += std::fabs(x) > 1.959964;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.009);
  EXPECT_NEAR(squares / n - mean * mean, 1.0, 0.013);
  EXPECT_NEAR(static_cast<double>(tails) / n, 0.05, 0.003);
}

// A grid of 8 × 8 points 200 m apart, 1 and 8 fixed, a set-up on every point with directions
// and distances to its (up to eight) neighbours: 2 × 420 observations, 126 coordinates and 64
// orientations.
std::string grid_network() {
  const int n = 8;
  std::string text = ".Unbekannte\n";
  auto name = [&](int i, int j) { return std::to_string(i * n + j + 1); };
  char line[128];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const bool fixed = i == 0 && (j == 0 || j == n - 1);
      std::snprintf(line, sizeof line, "P %s %s %.4f %.4f\n", name(i, j).c_str(), fixed ? "00" : "11",
                    5000.0 + 200.0 * i, 2000.0 + 200.0 * j);
      text += line;
    }
  text += ".End\n.Beobachtungen\ns H 0.0005\ns S 0.002\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      text += "S " + name(i, j) + " 1 0.0\n";
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          const int k = i + di, l = j + dj;
          if ((di == 0 && dj == 0) || k < 0 || l < 0 || k >= n || l >= n) continue;
          text += "M " + name(k, l) + " H 0.0\nM " + name(k, l) + " S 1.0\n";
        }
    }
  return text + ".End\n";
}

struct Simulated {
  int exit_code = -1;
  std::vector<double> values;
  std::map<int, std::vector<double>> residuals, redundancies;  // by group
  std::map<int, double> sigma;                                 // a priori, by group
  int redundancy = 0;
  std::string errors;
  std::string log;
};

Simulated simulate_grid(const std::vector<std::string>& options, bool adjust) {
  const std::string dir = testing::scratch_dir("simulation");
  testing::write_file(dir + "/grid.mka", grid_network());
  Simulated s;
  std::vector<std::string> words = options;
  words.push_back("-o" + dir + "/out.erg,," + dir + "/run.log");
  testing::StageRun run = testing::run_stages(
      dir + "/grid.mka", words,
      [&](Run& current) {
        NetworkTables& t = current.tables;
        table_for_each(t.KLASS, [&] { s.sigma[static_cast<int>(table_get(t.KLASS))] = t.KLASS.record.sigma[0]; });
        table_for_each(t.MWERT, [&] {
          const ObservationRecord& o = t.MWERT.record;
          s.values.push_back(o.value);
          s.residuals[o.group].push_back(o.residual);
          s.redundancies[o.group].push_back(o.redundancy);
        });
        s.redundancy = current.engine.redundancy;
      },
      [adjust](Run& current) {
        if (adjust) adjustment_stage(current);
      });
  s.exit_code = run.exit_code;
  s.errors = run.error_file;
  s.log = testing::read_file(dir + "/run.log");
  return s;
}

TEST(Simulation, TwoRunsGiveIdenticalValues) {
  Simulated first = simulate_grid({"-s"}, false), second = simulate_grid({"-s"}, false);
  ASSERT_EQ(first.exit_code, 0) << first.errors;
  ASSERT_EQ(second.exit_code, 0) << second.errors;
  ASSERT_EQ(first.values.size(), 840u);
  ASSERT_EQ(first.values.size(), second.values.size());
  for (std::size_t i = 0; i < first.values.size(); ++i)
    EXPECT_EQ(std::memcmp(&first.values[i], &second.values[i], sizeof(double)), 0) << "observation " << i;
}

// A simulation computes its values from the coordinates as given, so -n is not used with it:
// the log has the simulation's lines (46 for directions, 47 for distances) and no
// approximation (38).
TEST(Simulation, SwitchesOffTheApproximateValues) {
  Simulated s = simulate_grid({"-s", "-n"}, false);
  ASSERT_EQ(s.exit_code, 0) << s.errors;
  EXPECT_NE(s.log.find(";0046: \t\t-> dRichtung="), std::string::npos);
  EXPECT_NE(s.log.find(";0047: \t\t-> dStrecke ="), std::string::npos);
  EXPECT_EQ(s.log.find(";0038:"), std::string::npos);
}

// Noise-free values are what the coordinates give: a horizontal neighbour is 200 m away, a
// diagonal one 282.84 m; the noise on 840 values stays within a few standard deviations.
TEST(Simulation, ValuesAreTheGeometryPlusSmallNoise) {
  Simulated s = simulate_grid({"-s"}, false);
  ASSERT_EQ(s.exit_code, 0) << s.errors;
  for (std::size_t i = 1; i < s.values.size(); i += 2) {
    const double d = s.values[i];
    const double nearest = std::fabs(d - 200.0) < std::fabs(d - 282.842712474619) ? 200.0 : 282.842712474619;
    EXPECT_LT(std::fabs(d - nearest), 5 * 0.002) << "distance " << i;
  }
}

// Wilson–Hilferty: the p-quantile of χ²_f is about f·(1 − 2/(9f) + z_p·√(2/(9f)))³.
double chi_square_quantile(double f, double z) {
  const double c = 2.0 / (9.0 * f);
  return f * std::pow(1.0 - c + z * std::sqrt(c), 3.0);
}

// Adjusted from the true coordinates, the simulated network's s0² = Σ(v/σ)²/f lies in the 99 %
// interval of χ²_f / f, and per group √(Σv²/Σr) (the group's estimated standard deviation)
// is within 15 % of its a priori σ.
TEST(Simulation, AdjustmentAgreesWithTheAprioriAccuracies) {
  Simulated s = simulate_grid({"-s", "-a", "-i5"}, true);
  ASSERT_EQ(s.exit_code, 0) << s.errors;
  ASSERT_GT(s.redundancy, 600);
  double weighted = 0.0;
  for (const auto& [group, v] : s.residuals) {
    double squares = 0.0, r = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      squares += v[i] * v[i];
      r += s.redundancies[group][i];
    }
    weighted += squares / (s.sigma[group] * s.sigma[group]);
    const double estimate = std::sqrt(squares / r);
    EXPECT_NEAR(estimate / s.sigma[group], 1.0, 0.15) << "group " << group;
  }
  const double f = s.redundancy;
  const double s0_squared = weighted / f;
  EXPECT_GT(s0_squared, chi_square_quantile(f, -2.5758) / f);
  EXPECT_LT(s0_squared, chi_square_quantile(f, 2.5758) / f);
}

}  // namespace
}  // namespace quavi
