// Variance components: the F test's inversion for small estimates, the -V loop on a
// generated network whose a priori sigmas are wrong by the factors 2 (directions) and 0.5
// (distances), where the noise is simulated with the true sigmas, so the loop must end with
// estimates near the truth; and groups whose accuracy model has a length-dependent part, whose
// update must scale the whole model by the group's variance factor.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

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

// A group that fails has its a priori variances scaled by its variance factor
// f = Σ(v²/σ²)/Σr: every component of its model is multiplied by √f, so that the model keeps
// its form (a + b·√km for levelling, a + b·L for distances) and the input form can state it.
// Expected values: /usr/bin/python3 tools/independent_variance_components.py <file>, which
// adjusts with tools/independent_adjustment.py and iterates the estimate, test and update.
struct ScaledGroup {
  const char* group;
  double a, b;
  double last_factor;  // the group's variance factor in the last pass
};
struct Coordinate {
  const char* key;
  double value;
};
struct ScaledModelCase {
  const char* name;
  const char* example;
  const char* replace_line;  // an accuracy line of the example, and what replaces it
  const char* with_line;
  int passes;
  std::vector<ScaledGroup> groups;
  std::vector<Coordinate> coordinates;
};

const ScaledModelCase kScaledModelCases[] = {
    // ZielweitenTyp = km, "s h 0.0002 0.0010": pass 1 gives f = 2.90869392152 (= s0², the only
    // group), F(9, inf; 5 %) = 1.880 fails; (a, b)·√f; pass 2 f = 1. Scaling the one group's
    // weights alike leaves the heights those of the plain adjustment. Before, the group became
    // (s1, 0) = (1.8298 mm, 0): every line of equal weight, heights 0.1 mm off, and b = 0 is
    // what the km model refuses to read (121).
    {"levelling_km",
     "nivellement.mka",
     nullptr,
     nullptr,
     2,
     {{"h", 0.00034109786991565921, 0.0017054893495782959, 1.0}},
     {{"H 3", 262.34879553079281},
      {"H 4", 240.10061342177914},
      {"H 5", 258.79998072453276},
      {"H 6", 244.45047091444104}}},
    // netz2d's distances stated as 1 mm + 1 ppm, half its 2 mm + 2 ppm (the script run on the
    // example with that line replaced): pass 1 f_S = 3.01367588567 against
    // F(11, inf) = 1.789 fails, f_H = 1.17205648510 passes; S becomes √f_S·(1 mm, 1 ppm); pass 2
    // f_S = 0.97150777873, f_H = 1.15291642343, both pass. Before, S became (s1, 0): the ppm
    // part was dropped.
    {"distances_ppm",
     "netz2d.mka",
     "s S 0.002 0.000002",
     "s S 0.001 0.000001",
     2,
     {{"S", 0.0017359942066915246, 1.7359942066915246e-06, 0.97150777873}, {"H", 0.0005, 0.0, 1.15291642343}},
     {{"P 3 0", 5600.0004451579443},
      {"P 3 1", 2450.0051097500914},
      {"P 4 0", 4420.0015602368012},
      {"P 4 1", 2379.9960647699486},
      {"P 5 0", 5449.9984076458804},
      {"P 5 1", 1700.001796121838},
      {"P 6 0", 4599.9997087021611},
      {"P 6 1", 3099.9997239357454}}},
};

std::ostream& operator<<(std::ostream& out, const ScaledModelCase& c) { return out << c.name; }

class ScaledModel : public ::testing::TestWithParam<ScaledModelCase> {};

TEST_P(ScaledModel, FailedGroupKeepsTheFormOfItsModel) {
  const ScaledModelCase& c = GetParam();
  std::string dir = scratch_dir("variance");
  std::string text = read_file(std::string(QUAVI_EXAMPLES) + "/" + c.example);
  if (c.replace_line != nullptr) {
    const std::size_t at = text.find(c.replace_line);
    ASSERT_NE(at, std::string::npos) << c.replace_line;
    text.replace(at, std::string(c.replace_line).size(), c.with_line);
  }
  write_file(dir + "/net.mka", text);
  RunResult r = run_adjustment(dir + "/net.mka", {"-a", "-i10", "-I1e-20,1e-20", "-V"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.variance_passes, c.passes);
  for (const ScaledGroup& expected : c.groups) {
    auto found = r.group_by_name.find(expected.group);
    ASSERT_NE(found, r.group_by_name.end()) << expected.group;
    const GroupRecord& g = found->second;
    EXPECT_NEAR(g.sigma[0], expected.a, 1e-9 * expected.a) << expected.group;
    EXPECT_NEAR(g.sigma[1], expected.b, 1e-9 * expected.a) << expected.group;
    EXPECT_NEAR(g.variance_factor, expected.last_factor, 1e-7) << expected.group;
    EXPECT_TRUE(g.test_ok) << expected.group;
  }
  for (const Coordinate& expected : c.coordinates) {
    auto found = r.adjusted.find(expected.key);
    ASSERT_NE(found, r.adjusted.end()) << expected.key;
    EXPECT_NEAR(found->second, expected.value, 1e-7) << expected.key;
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Groups, ScaledModel, ::testing::ValuesIn(kScaledModelCases),
                         [](const ::testing::TestParamInfo<ScaledModelCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quavi::testing
