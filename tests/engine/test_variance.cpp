// Variance components: the F test's inversion for small estimates, and the -V loop on a
// generated network whose a priori sigmas are wrong by the factors 2 (directions) and 0.5
// (distances); the noise is simulated with the true sigmas, so the loop must end with
// estimates near the truth.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/variance_components.h"
#include "model/observation_types.h"
#include "store/settings.h"
#include "support/files.h"
#include "test_snooping_network.h"

namespace quavi::testing {
namespace {

TEST(FTest, SmallEstimatesAreTestedWithTheInvertedRatio) {
  const double alpha = 0.05;  // "FTestAlpha" as the settings start
  double T = 0.0, quantile = 0.0;
  // 0.5² against 1: T = 4 with degrees of freedom swapped to (10000, 20): F = 1.843.
  EXPECT_FALSE(f_test(0.25, 1.0, 20, 10000, T, quantile, alpha));
  EXPECT_DOUBLE_EQ(T, 4.0);
  EXPECT_NEAR(quantile, 1.843, 0.01);
  // 1.2² = 1.44 against F(20, 10000; 5 %) = 1.571: passes.
  EXPECT_TRUE(f_test(1.44, 1.0, 20, 10000, T, quantile, alpha));
  EXPECT_NEAR(quantile, 1.571, 0.01);
  // Without degrees of freedom the quantile is 10000.
  EXPECT_TRUE(f_test(9.0, 1.0, 0.5, 10000, T, quantile, alpha));
  EXPECT_EQ(quantile, 10000.0);
}

TEST(VarianceComponents, WrongPriorsConvergeToTheTrueRatio) {
  std::string dir = scratch_dir("variance");
  GeneratedNetwork g;
  g.side = 6;
  g.prior_direction = 2.0 * g.sigma_direction;
  g.prior_distance = 0.5 * g.sigma_distance;
  write_network(g, dir + "/net.mka");
  RunResult r = run_adjustment(dir + "/net.mka", {"-a", "-i10", "-V"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.errors.find("VKS"), std::string::npos) << r.errors;
  double direction = 0.0, distance = 0.0;
  for (const GroupRecord& k : r.groups) {
    if (k.count == 0) continue;
    if (k.type == type_H) direction = k.sigma[0];
    if (k.type == type_S) distance = k.sigma[0];
    if (k.type == type_H || k.type == type_S) {
      EXPECT_TRUE(k.test_ok) << k.type;
    }
  }
  ASSERT_GT(direction, 0.0);
  ASSERT_GT(distance, 0.0);
  const double true_ratio = g.sigma_direction / g.sigma_distance;
  EXPECT_NEAR(direction / distance / true_ratio, 1.0, 0.10);
  EXPECT_NEAR(direction / g.sigma_direction, 1.0, 0.10);
  EXPECT_NEAR(distance / g.sigma_distance, 1.0, 0.10);
  EXPECT_GE(r.variance_passes, 2);
  EXPECT_LE(r.variance_passes, kMaxVariancePasses);
  std::filesystem::remove_all(dir);
}

TEST(VarianceComponents, RightPriorsPassAtOnce) {
  std::string dir = scratch_dir("variance");
  GeneratedNetwork g;
  g.side = 6;
  write_network(g, dir + "/net.mka");
  RunResult r = run_adjustment(dir + "/net.mka", {"-a", "-i10", "-V"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.variance_passes, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quavi::testing
