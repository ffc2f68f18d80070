// A generated network of 1,000 points with only two fixed points and nothing else given: the
// approximate values must determine every unknown (open count 0), and the adjustment from them
// must reach the network that the adjustment from the true coordinates reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/driver.h"
#include "engine/assembly.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

constexpr int kSide = 40;     // 40 × 25 points
constexpr int kRows = 25;
constexpr double kRho = 3.14159265358979323846 / 200.0;

double to_circle(double gon) {
  gon = std::fmod(gon, 400.0);
  return gon < 0.0 ? gon + 400.0 : gon;
}

// A jittered grid (100 m, up to ±25 m off the node); every point is a set-up with an orientation
// of its own and directions and distances to its grid neighbours (up to eight); points 1 and
// 1000 (opposite corners) are fixed. The observations carry small noise (±0.3 mgon, ±1 mm,
// uniform), so that the adjustment has something to do. With `true_values` the new points and
// orientations hold their true values, else 0.
std::string generated_network(bool true_values) {
  std::mt19937 random(1000);
  auto uniform = [&](double half) { return half * (2.0 * (random() / 4294967295.0) - 1.0); };
  const int count = kSide * kRows;
  std::vector<std::array<double, 2>> points(count);
  for (int p = 0; p < count; ++p)
    points[p] = {10000.0 + 100.0 * (p / kSide) + uniform(25.0), 20000.0 + 100.0 * (p % kSide) + uniform(25.0)};
  std::string text = ".Unbekannte\n";
  char line[160];
  for (int p = 0; p < count; ++p) {
    const bool fixed = p == 0 || p == count - 1;
    const bool given = fixed || true_values;
    std::snprintf(line, sizeof line, "P %d %s %.4f %.4f\n", p + 1, fixed ? "00" : "11", given ? points[p][0] : 0.0,
                  given ? points[p][1] : 0.0);
    text += line;
  }
  text += ".End\n.Beobachtungen\ns H 0.0005\ns S 0.002\n";
  for (int p = 0; p < count; ++p) {
    const double orientation = to_circle(37.0 * p);
    std::snprintf(line, sizeof line, "S %d 1 %.6f\n", p + 1, true_values ? orientation : 0.0);
    text += line;
    const int row = p / kSide, col = p % kSide;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int r = row + dr, c = col + dc;
        if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r >= kRows || c >= kSide) continue;
        const int q = r * kSide + c;
        const double dn = points[q][0] - points[p][0], de = points[q][1] - points[p][1];
        const double bearing = std::atan2(de, dn) / kRho;
        std::snprintf(line, sizeof line, "M %d H %.5f\nM %d S %.4f\n", q + 1,
                      to_circle(bearing - orientation + uniform(0.0003)), q + 1, std::hypot(dn, de) + uniform(0.001));
        text += line;
      }
  }
  return text + ".End\n";
}

struct Outcome {
  int exit_code = -1;
  std::map<int, std::array<double, 2>> points;  // by name id
  double s0 = 0.0;
  std::string log, errors;
};

Outcome adjust(bool true_values, std::vector<std::string> options) {
  const std::string dir = testing::scratch_dir("generated");
  testing::write_file(dir + "/net.mka", generated_network(true_values));
  options.push_back("-o" + dir + "/out.erg,," + dir + "/run.log");
  Outcome o;
  testing::StageRun run = testing::run_stages(dir + "/net.mka", options, [&](Run& current) {
    NetworkTables& t = current.tables;
    table_for_each(t.PUNKT, [&] { o.points[t.PUNKT.record.id] = {t.PUNKT.record.north, t.PUNKT.record.east}; });
    o.s0 = current.engine.sigma0_hat;
  });
  o.exit_code = run.exit_code;
  o.errors = run.error_file;
  o.log = testing::read_file(dir + "/run.log");
  return o;
}

TEST(GeneratedNetwork, ThousandPointsFromTwoFixedPoints) {
  Outcome truth = adjust(true, {"-a,ldl", "-i10"});
  Outcome found = adjust(false, {"-n", "-a,ldl", "-i10"});
  ASSERT_EQ(truth.exit_code, 0) << truth.errors;
  ASSERT_EQ(found.exit_code, 0) << found.errors;
  EXPECT_NE(found.log.find(" ok=0 ."), std::string::npos) << found.log.substr(found.log.size() - 2000);
  EXPECT_EQ(found.log.find(";0039:"), std::string::npos);
  ASSERT_EQ(found.points.size(), 1000u);
  double worst = 0.0;
  for (const auto& [id, xy] : truth.points) {
    worst = std::max(worst, std::fabs(found.points[id][0] - xy[0]));
    worst = std::max(worst, std::fabs(found.points[id][1] - xy[1]));
  }
  EXPECT_LT(worst, 1e-5) << "0.01 mm";
  EXPECT_NEAR(found.s0, truth.s0, 1e-6 * truth.s0);
}

}  // namespace
}  // namespace quavi
