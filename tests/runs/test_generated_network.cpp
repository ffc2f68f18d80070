// A generated network of 1,000 points with only two fixed points and nothing else given: the
// approximate values must determine every unknown (open count 0), and the adjustment from them
// must reach the network that the adjustment from the true coordinates reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/driver.h"
#include "engine/assembly.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/grid_network.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

constexpr int kSide = 40;  // 40 × 25 points
constexpr int kRows = 25;

// The grid of tests/support/grid_network.h: points 1 and 1000 (opposite corners) fixed, with
// `true_values` the others and the orientations at their true values, else 0.
std::string generated_network(bool true_values) { return testing::grid_network(kSide, kRows, 1000, true_values); }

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
