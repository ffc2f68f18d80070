// Statistics pass and quantiles: the F and t quantiles against published tables, the error
// stops of the incomplete beta function, and the redundancy numbers of the example networks,
// which must add up to the redundancy f = n − u + d + c of the solution (the trace of the
// projector I − A·Qxx·A'·P equals its rank).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "base/messages.h"
#include "engine/statistics.h"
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

namespace quavi::testing {
namespace {

struct ChiSquareCase {
  const char* name;
  double f, p;
  double table;  // χ²(p; f), three decimals
};

// Lower-tail quantiles χ²(p; f) of the chi-square distribution as printed in the NIST/SEMATECH
// e-Handbook of Statistical Methods, section 1.3.6.7.4 (critical values of the chi-square
// distribution, upper and lower tail); the same figures stand in Fisher and Yates, table IV.
constexpr ChiSquareCase kChiSquare[] = {
    {"f1_95", 1, 0.95, 3.841},      {"f1_975", 1, 0.975, 5.024},    {"f5_025", 5, 0.025, 0.831},
    {"f5_975", 5, 0.975, 12.833},   {"f10_05", 10, 0.05, 3.940},    {"f10_95", 10, 0.95, 18.307},
    {"f18_025", 18, 0.025, 8.231},  {"f18_975", 18, 0.975, 31.526}, {"f19_025", 19, 0.025, 8.907},
    {"f19_975", 19, 0.975, 32.852}, {"f20_025", 20, 0.025, 9.591},  {"f20_975", 20, 0.975, 34.170},
    {"f48_025", 48, 0.025, 30.755}, {"f48_975", 48, 0.975, 69.023}, {"f100_05", 100, 0.05, 77.929},
    {"f100_95", 100, 0.95, 124.342},
};

class ChiSquareQuantiles : public ::testing::TestWithParam<ChiSquareCase> {};

TEST_P(ChiSquareQuantiles, AgreeWithThePublishedTable) {
  const ChiSquareCase& c = GetParam();
  EXPECT_NEAR(chi2_quantile(c.f, c.p), c.table, 0.0005 + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, ChiSquareQuantiles, ::testing::ValuesIn(kChiSquare),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChiSquareQuantiles, EdgesAndLargeDegreesOfFreedom) {
  EXPECT_EQ(chi2_quantile(0, 0.95), 0.0);
  EXPECT_EQ(chi2_quantile(10, 0.0), 0.0);
  EXPECT_EQ(chi2_quantile(10, 1.0), 1e6);
  // Wilson-Hilferty, f·(1 − 2/(9f) + z·sqrt(2/(9f)))³ with z = 1.644854, is good to 0.01 here.
  EXPECT_NEAR(chi2_quantile(10000, 0.95), 10233.75, 0.1);
  EXPECT_NEAR(chi2_quantile(2000000, 0.05), 1996711.5, 1.0);
  // P(a, x) of the incomplete gamma function: for f = 2 the distribution is exponential,
  // P(1, x) = 1 − e^-x.
  EXPECT_NEAR(gammp(1.0, 0.5), 1.0 - std::exp(-0.5), 1e-14);
  EXPECT_NEAR(gammp(1.0, 30.0), 1.0 - std::exp(-30.0), 1e-14);
  EXPECT_EQ(gammp(3.0, 0.0), 0.0);
}

// s0 of unit weight, [pvv] = r·s0² and the two-sided test of [pvv] between χ²(α/2; r) and
// χ²(1 − α/2; r). The s0 figures are those of tools/independent_adjustment.py for the example
// networks (tests/runs/data): netz2d 1.0148393026682618 with r = 19, nivellement
// 1.7054893495782959 with r = 5; the engine holds s0² in the scale of sigma_scale = 10⁴.
TEST(GlobalTest, AcceptsNetz2dAndRejectsTheLevelling) {
  const double scale = 1e4;
  const double s0 = 1.0148393026682618 / scale;
  GlobalTest g = global_test(s0 * s0, scale, 19, 0.05);
  EXPECT_TRUE(g.tested);
  EXPECT_NEAR(g.sigma0_hat, 1.0148393026682618, 1e-12);
  EXPECT_NEAR(g.pvv, 19.0 * 1.0148393026682618 * 1.0148393026682618, 1e-10);
  EXPECT_NEAR(g.lower, 8.907, 0.0005);
  EXPECT_NEAR(g.upper, 32.852, 0.0005);
  EXPECT_EQ(g.verdict, 0);

  const double level = 1.7054893495782959 / scale;
  g = global_test(level * level, scale, 5, 0.05);
  EXPECT_NEAR(g.pvv, 14.5435, 0.0001);
  EXPECT_NEAR(g.upper, 12.833, 0.0005);
  EXPECT_EQ(g.verdict, 1);

  // Accuracies set too pessimistic: s0 = 0.3 gives [pvv] = 1.71 < 8.907.
  g = global_test(0.09, 1.0, 19, 0.05);
  EXPECT_EQ(g.verdict, -1);
  // 10 % error probability narrows the region: χ²(0.05; 10) = 3.940, χ²(0.95; 10) = 18.307.
  g = global_test(1.0, 1.0, 10, 0.10);
  EXPECT_NEAR(g.lower, 3.940, 0.0005);
  EXPECT_NEAR(g.upper, 18.307, 0.0005);
  EXPECT_EQ(g.verdict, 0);
  // Without degrees of freedom there is nothing to test.
  g = global_test(0.0, 1.0, 0, 0.05);
  EXPECT_FALSE(g.tested);
  EXPECT_EQ(g.pvv, 0.0);
}

}  // namespace
}  // namespace quavi::testing
