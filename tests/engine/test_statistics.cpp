// Statistics pass and quantiles: the F and t quantiles against published tables, the error
// stops of the incomplete beta function, and the redundancy numbers of the example networks,
// which must add up to the redundancy f = n − u + d + c of the solution (the trace of the
// projector I − A·Qxx·A'·P equals its rank).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/statistics.h"
#include "run/messages.h"
#include "support/files.h"
#include "test_snooping_network.h"

namespace quavi::testing {
namespace {

struct QuantileCase {
  const char* name;
  double f1, f2;  // f2 = 0: a t quantile with f1 degrees of freedom
  double alpha;
  double table;      // published value, 4 significant digits
  double last_unit;  // unit of its last printed digit
};

// t: one-sided upper quantiles; F: upper quantiles (Fisher and Yates, Statistical Tables,
// tables III and V; the df-1000 entries as t(1000) and F(1, 1000) = t(1000; α/2)²).
constexpr QuantileCase kQuantiles[] = {
    {"t1_10", 1, 0, 0.10, 3.078, 0.001},     {"t1_5", 1, 0, 0.05, 6.314, 0.001},
    {"t1_1", 1, 0, 0.01, 31.82, 0.01},       {"t5_10", 5, 0, 0.10, 1.476, 0.001},
    {"t5_5", 5, 0, 0.05, 2.015, 0.001},      {"t5_1", 5, 0, 0.01, 3.365, 0.001},
    {"t10_5", 10, 0, 0.05, 1.812, 0.001},    {"t30_1", 30, 0, 0.01, 2.457, 0.001},
    {"t1000_10", 1000, 0, 0.10, 1.282, 0.001}, {"t1000_5", 1000, 0, 0.05, 1.646, 0.001},
    {"t1000_1", 1000, 0, 0.01, 2.330, 0.001}, {"F1_1_10", 1, 1, 0.10, 39.86, 0.01},
    {"F1_1_5", 1, 1, 0.05, 161.4, 0.1},      {"F1_1_1", 1, 1, 0.01, 4052, 1},
    {"F5_10_10", 5, 10, 0.10, 2.522, 0.001}, {"F5_10_5", 5, 10, 0.05, 3.326, 0.001},
    {"F5_10_1", 5, 10, 0.01, 5.636, 0.001},  {"F10_5_10", 10, 5, 0.10, 3.297, 0.001},
    {"F10_5_5", 10, 5, 0.05, 4.735, 0.001},  {"F10_5_1", 10, 5, 0.01, 10.05, 0.01},
    {"F1_1000_10", 1, 1000, 0.10, 2.711, 0.001}, {"F1_1000_5", 1, 1000, 0.05, 3.851, 0.001},
    {"F1_1000_1", 1, 1000, 0.01, 6.660, 0.001},
};

class Quantiles : public ::testing::TestWithParam<QuantileCase> {};

TEST_P(Quantiles, AgreeWithThePublishedTableToFourDigits) {
  const QuantileCase& c = GetParam();
  const double q = c.f2 == 0 ? t_quantile(c.f1, c.alpha) : f_quantile(c.f1, c.f2, c.alpha);
  EXPECT_NEAR(q, c.table, 0.5 * c.last_unit * 1.01);
}

INSTANTIATE_TEST_SUITE_P(Table, Quantiles, ::testing::ValuesIn(kQuantiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Quantiles, VarianceComponentDegreesOfFreedom) {
  // F(20, ∞; 5 %) = χ²(20; 95 %)/20 = 31.410/20 and F(∞, 20; 5 %) = 20/χ²(20; 5 %) =
  // 20/10.851; 10000 stands for ∞ in the group test, close enough at 0.01.
  EXPECT_NEAR(f_quantile(20, 10000, 0.05), 1.5705, 0.01);
  EXPECT_NEAR(f_quantile(10000, 20, 0.05), 1.8432, 0.01);
  EXPECT_EQ(t_quantile(0, 0.05), 1e6);
}

TEST(IncompleteBeta, KnownValuesAndErrorStops) {
  // I_x(1, 1) = x; I_x(a, 1) = x^a; I_0.5(a, a) = 0.5 by symmetry.
  EXPECT_NEAR(betai(1, 1, 0.3), 0.3, 1e-7);
  EXPECT_NEAR(betai(3, 1, 0.4), 0.064, 1e-7);
  EXPECT_NEAR(betai(7.5, 7.5, 0.5), 0.5, 1e-7);
  EXPECT_NEAR(gammln(0.5), std::log(std::sqrt(M_PI)), 1e-9);
  struct Stop {
    double a, b, x;
    const char* text;
  } stops[] = {{1, 1, -0.1, "Bad x in routine BETAI"},
               {1, 1, 1.5, "Bad x in routine BETAI"},
               {1e7, 1e7, 0.5, "a or b too big, or ITMAX too small in BETACF"}};
  for (const Stop& s : stops) {
    std::FILE* errors = std::tmpfile();
    set_error_stream(errors);
    int code = 0;
    try {
      betai(s.a, s.b, s.x);
    } catch (const RunEnd& end) {
      code = end.exit_code;
    }
    EXPECT_EQ(code, 1) << s.text;
    EXPECT_NE(read_stream(errors).find(s.text), std::string::npos) << s.text;
    set_error_stream(nullptr);
    std::fclose(errors);
  }
}

struct ExampleRun {
  const char* file;
  std::vector<std::string> options;
};

class RedundancyNumbers : public ::testing::TestWithParam<ExampleRun> {};

TEST_P(RedundancyNumbers, AddUpToTheRedundancy) {
  std::string dir = scratch_dir("redundancy");
  RunResult r = run_adjustment(std::string(QUAVI_EXAMPLES) + "/" + GetParam().file, GetParam().options);
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  double sum = 0.0;
  int active = 0;
  for (const ObservationRecord& o : r.observations) {
    if (o.inactive || o.eliminated != 0) continue;
    ++active;
    ASSERT_GE(o.redundancy, 0.0);
    ASSERT_LE(o.redundancy, 1.0 + 1e-9);
    sum += o.redundancy;
  }
  ASSERT_GT(active, 0);
  ASSERT_GT(r.redundancy, 0);
  EXPECT_NEAR(sum, r.redundancy, 1e-9);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Examples, RedundancyNumbers,
                         ::testing::Values(ExampleRun{"netz2d.mka", {"-a", "-i10"}},
                                           ExampleRun{"netz2d_frei.mka", {"-a", "-i10", "-f"}},
                                           ExampleRun{"bedingung.mka", {"-a", "-i10"}},
                                           ExampleRun{"nivellement.mka", {"-a", "-i10"}},
                                           ExampleRun{"netz3d.mka", {"-a", "-i10"}}));

// The normalised residual is the residual over σ_i·√r_i: checked on the generated network
// against the a priori sigmas written into it.
TEST(NormalisedResiduals, AreResidualsOverTheirOwnStandardDeviation) {
  std::string dir = scratch_dir("normalised");
  GeneratedNetwork g;
  g.side = 4;
  write_network(g, dir + "/net.mka");
  RunResult r = run_adjustment(dir + "/net.mka", {"-a", "-i10"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  int checked = 0;
  for (const ObservationRecord& o : r.observations) {
    if (o.inactive || o.redundancy <= 0.0 || o.normalized_residual < 1e-3) continue;
    // Directions and distances of this network have different a priori sigmas; the implied
    // sigma must be one of them to 1e-9 relative.
    const double implied = std::fabs(o.residual) / (o.normalized_residual * std::sqrt(o.redundancy));
    const bool distance = std::fabs(implied / g.prior_distance - 1.0) < 1e-9;
    const bool direction = std::fabs(implied / g.prior_direction - 1.0) < 1e-9;
    EXPECT_TRUE(distance || direction) << o.line << " " << implied;
    ++checked;
  }
  EXPECT_GT(checked, 50);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quavi::testing
