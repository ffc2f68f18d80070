// The sparse Cholesky factor and the selected inverse against an independent dense reference
// (a long double Cholesky written here): solves with one and several right-hand sides, the
// cofactors on the pattern of the factor, whole columns by solve, singular matrices reported
// with the unknown where the elimination stopped, and refactoring with new values.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "matrix/normal_factor.h"
#include "matrix/sparse.h"
#include "tests/matrix/network_design.h"

namespace quavi {
namespace {

using Dense = std::vector<std::vector<long double>>;

// Solves: normwise relative error of x. Cofactors: error relative to sqrt(Qxx(i,i)·Qxx(j,j)),
// the size a cofactor of the pair can reach. The random matrices have 1-norm condition numbers
// near 10, the networks about 3e5; the errors seen are 1e-15 and 1e-13, far below the bound.
constexpr double kRelative = 1e-10;

// N's value (stored times scale), both triangles.
Dense dense_of(const SPARSE& N) {
  Dense d(static_cast<std::size_t>(N.rows), std::vector<long double>(static_cast<std::size_t>(N.rows), 0.0L));
  for (int32_t i = 0; i < N.rows; ++i)
    for (int32_t j = 0; j < N.rows; ++j) d[i][j] = static_cast<long double>(N.s_get(N, i, j)) * N.scale;
  return d;
}

// The reference inverse: dense Cholesky N = C·C' in long double, C^-1 by forward
// substitution, N^-1 = C^-T·C^-1.
Dense dense_inverse(const Dense& n) {
  const std::size_t u = n.size();
  Dense c(u, std::vector<long double>(u, 0.0L));
  for (std::size_t j = 0; j < u; ++j) {
    long double d = n[j][j];
    for (std::size_t k = 0; k < j; ++k) d -= c[j][k] * c[j][k];
    EXPECT_GT(d, 0.0L) << "reference matrix not positive definite at " << j;
    c[j][j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < u; ++i) {
      long double s = n[i][j];
      for (std::size_t k = 0; k < j; ++k) s -= c[i][k] * c[j][k];
      c[i][j] = s / c[j][j];
    }
  }
  Dense ci(u, std::vector<long double>(u, 0.0L));  // lower triangular C^-1
  for (std::size_t j = 0; j < u; ++j) {
    ci[j][j] = 1.0L / c[j][j];
    for (std::size_t i = j + 1; i < u; ++i) {
      long double s = 0.0L;
      for (std::size_t k = j; k < i; ++k) s += c[i][k] * ci[k][j];
      ci[i][j] = -s / c[i][i];
    }
  }
  Dense q(u, std::vector<long double>(u, 0.0L));
  for (std::size_t i = 0; i < u; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      long double s = 0.0L;
      for (std::size_t k = i; k < u; ++k) s += ci[k][i] * ci[k][j];
      q[i][j] = q[j][i] = s;
    }
  return q;
}

// Diagonally dominant random sparse symmetric matrix: about `per_row` off-diagonal elements in
// each row, values in [-1, 1], diagonal = 1 + sum of the row's |off-diagonals| (so it is
// positive definite).
void random_spd(SPARSE& N, int32_t kind, int32_t u, int32_t per_row, double scale, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int32_t> column(0, u - 1);
  s_define(N, kind, u, u, scale);
  std::vector<double> diagonal(static_cast<std::size_t>(u), 1.0);
  for (int32_t i = 0; i < u; ++i)
    for (int32_t q = 0; q < per_row / 2 + 1 && u > 1; ++q) {
      int32_t j = column(rng);
      if (j == i || N.s_get(N, i, j) != 0.0) continue;
      double v = value(rng);
      N.s_set(N, i, j, v);
      diagonal[static_cast<std::size_t>(i)] += std::fabs(v);
      diagonal[static_cast<std::size_t>(j)] += std::fabs(v);
    }
  for (int32_t i = 0; i < u; ++i) N.s_set(N, i, i, diagonal[static_cast<std::size_t>(i)]);
}

void network_normal(SPARSE& N, int32_t kind, int32_t points, bool free_network, uint64_t seed) {
  testing::NetworkDesign net;
  testing::make_network_design(points, free_network, seed, net);
  s_h_p_ht(net.A, &net.P, nullptr, N, nullptr, kind, false);
}

enum class Source { random, network };

struct FactorCase {
  const char* name;
  Source source;
  int32_t kind;
  int32_t size;  // unknowns (random) or points (network)
  double scale;
  FactorOrdering ordering;
};

void PrintTo(const FactorCase& c, std::ostream* out) {
  *out << c.name << " (kind " << c.kind << ", size " << c.size << ", scale " << c.scale << ", "
       << (c.ordering == FactorOrdering::metis ? "metis" : "amd") << ")";
}

class FactorTest : public ::testing::TestWithParam<FactorCase> {};

void make_case(const FactorCase& c, SPARSE& N) {
  if (c.source == Source::random)
    random_spd(N, c.kind, c.size, 6, c.scale, 17 + static_cast<uint64_t>(c.size));
  else
    network_normal(N, c.kind, c.size, false, 29 + static_cast<uint64_t>(c.size));
}

// Error of a cofactor measured against the size of the pair's variances.
double cofactor_error(double value, const Dense& q, std::size_t i, std::size_t j) {
  return static_cast<double>(std::fabs(static_cast<long double>(value) - q[i][j]) /
                             std::sqrt(q[i][i] * q[j][j]));
}

TEST_P(FactorTest, SolvesAndSelectsTheInverseOnThePattern) {
  const FactorCase& c = GetParam();
  SPARSE N("n.mat");
  make_case(c, N);
  const std::size_t u = static_cast<std::size_t>(N.rows);
  const Dense n = dense_of(N);
  const Dense q = dense_inverse(n);

  NormalFactor factor(c.ordering);
  ASSERT_EQ(factor.factor(N), FactorStatus::ok);
  EXPECT_EQ(factor.failed_column(), -1);
  EXPECT_EQ(factor.size(), N.rows);

  // Three right-hand sides b = N·x_true, solved together and the first alone.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  const int32_t count = 3;
  std::vector<double> x_true(u * count), b(u * count), x(u * count), x1(u);
  for (double& v : x_true) v = value(rng);
  for (int32_t r = 0; r < count; ++r)
    for (std::size_t i = 0; i < u; ++i) {
      long double s = 0.0L;
      for (std::size_t j = 0; j < u; ++j) s += n[i][j] * x_true[r * u + j];
      b[r * u + i] = static_cast<double>(s);
    }
  ASSERT_TRUE(factor.solve(b.data(), x.data(), count));
  ASSERT_TRUE(factor.solve(b.data(), x1.data()));
  for (int32_t r = 0; r < count; ++r) {
    double difference = 0.0, length = 0.0;
    for (std::size_t i = 0; i < u; ++i) {
      difference += (x[r * u + i] - x_true[r * u + i]) * (x[r * u + i] - x_true[r * u + i]);
      length += x_true[r * u + i] * x_true[r * u + i];
    }
    EXPECT_LT(std::sqrt(difference / length), kRelative) << "right-hand side " << r;
  }
  // One right-hand side alone takes other BLAS kernels: the same up to rounding.
  for (std::size_t i = 0; i < u; ++i) EXPECT_NEAR(x1[i], x[i], kRelative * (1.0 + std::fabs(x[i])));

  ASSERT_TRUE(factor.select_inverse());
  int64_t on_pattern = 0;
  double worst = 0.0;
  for (std::size_t i = 0; i < u; ++i)
    for (std::size_t j = 0; j < u; ++j) {
      auto z = factor.cofactor(static_cast<int32_t>(i), static_cast<int32_t>(j));
      if (n[i][j] != 0.0L || i == j) {
        ASSERT_TRUE(z.has_value()) << "N's own element (" << i << "," << j << ")";
      }
      if (!z) continue;
      ++on_pattern;
      EXPECT_EQ(*z, *factor.cofactor(static_cast<int32_t>(j), static_cast<int32_t>(i)));
      worst = std::max(worst, cofactor_error(*z, q, i, j));
    }
  EXPECT_LT(worst, kRelative);
  EXPECT_EQ(on_pattern, 2 * factor.selected_nonzeros() - static_cast<int64_t>(u));
  EXPECT_LE(factor.selected_nonzeros(), factor.factor_nonzeros());

  // Whole columns by one solve each, on and off the pattern.
  for (std::size_t j : {std::size_t{0}, u / 2, u - 1}) {
    std::vector<double> column;
    ASSERT_TRUE(factor.column(static_cast<int32_t>(j), column));
    ASSERT_EQ(column.size(), u);
    for (std::size_t i = 0; i < u; ++i)
      EXPECT_LT(cofactor_error(column[i], q, i, j), kRelative) << i << "," << j;
  }
  EXPECT_FALSE(factor.cofactor(-1, 0).has_value());
  EXPECT_FALSE(factor.cofactor(0, N.rows).has_value());
  std::vector<double> column;
  EXPECT_FALSE(factor.column(N.rows, column));
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, FactorTest,
    ::testing::Values(
        FactorCase{"single", Source::random, S_SYMSPARSE, 1, 1.0, FactorOrdering::amd},
        FactorCase{"pair_packed", Source::random, S_SYMMETRIC, 2, 1.0, FactorOrdering::amd},
        FactorCase{"random_60", Source::random, S_SYMSPARSE, 60, 1.0, FactorOrdering::amd},
        FactorCase{"random_300_scaled", Source::random, S_SYMSPARSE, 300, 2.5e-3, FactorOrdering::amd},
        FactorCase{"random_250_packed_metis", Source::random, S_SYMMETRIC, 250, 4.0, FactorOrdering::metis},
        FactorCase{"network_100", Source::network, S_SYMSPARSE, 100, 1.0, FactorOrdering::amd},
        FactorCase{"network_80_packed_metis", Source::network, S_SYMMETRIC, 80, 1.0, FactorOrdering::metis}),
    [](const ::testing::TestParamInfo<FactorCase>& info) { return info.param.name; });

// Singular matrices: the unknown where the elimination stops, whatever the ordering put first.
struct SingularCase {
  const char* name;
  int32_t defect;         // how the matrix of 40 unknowns is spoiled
  int32_t first, second;  // the unknowns that may be reported (second = first when only one)
};

constexpr int32_t kZeroUnknown = 0, kNegativePivot = 1, kTwinUnknowns = 2, kNearTwins = 3;

void PrintTo(const SingularCase& c, std::ostream* out) {
  *out << c.name << " (unknowns " << c.first << ", " << c.second << ")";
}

class FactorDefectTest : public ::testing::TestWithParam<SingularCase> {};

TEST_P(FactorDefectTest, ReportsTheUnknownAndRefusesToSolve) {
  const SingularCase& c = GetParam();
  for (FactorOrdering ordering : {FactorOrdering::amd, FactorOrdering::metis}) {
    SPARSE N("n.mat");
    random_spd(N, S_SYMSPARSE, 40, 4, 1.0, 3);
    const int32_t a = c.first, b = c.second;
    if (c.defect == kZeroUnknown || c.defect == kNegativePivot) {
      for (int32_t j = 0; j < N.rows; ++j) N.s_set(N, a, j, 0.0);
      if (c.defect == kNegativePivot) N.s_set(N, a, a, -2.0);
    } else {
      // Unknown b repeats unknown a: equal rows and columns, so N is singular. Near twins
      // differ by 1e-13 of the diagonal: positive definite in exact arithmetic, but the pivot
      // left is far below what working precision can tell from zero.
      for (int32_t j = 0; j < N.rows; ++j) N.s_set(N, b, j, 0.0);
      for (int32_t j = 0; j < N.rows; ++j)
        if (j != a && j != b) N.s_set(N, b, j, N.s_get(N, a, j));
      N.s_set(N, b, b, N.s_get(N, a, a) * (c.defect == kNearTwins ? 1.0 + 1e-13 : 1.0));
      N.s_set(N, a, b, N.s_get(N, a, a));
    }
    NormalFactor factor(ordering);
    EXPECT_EQ(factor.factor(N), FactorStatus::not_positive_definite);
    EXPECT_FALSE(factor.factored());
    EXPECT_TRUE(factor.failed_column() == a || factor.failed_column() == b) << factor.failed_column();
    std::vector<double> rhs(40, 1.0), x(40);
    EXPECT_FALSE(factor.solve(rhs.data(), x.data()));
    EXPECT_FALSE(factor.select_inverse());
    EXPECT_FALSE(factor.cofactor(0, 0).has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Defects, FactorDefectTest,
                         ::testing::Values(SingularCase{"zero_unknown", kZeroUnknown, 17, 17},
                                           SingularCase{"negative_pivot", kNegativePivot, 5, 5},
                                           SingularCase{"twin_unknowns", kTwinUnknowns, 8, 31},
                                           SingularCase{"near_twins", kNearTwins, 12, 3}),
                         [](const ::testing::TestParamInfo<SingularCase>& info) { return info.param.name; });

// A free network has a rank defect of 3 that rounding turns into tiny or negative pivots.
TEST(NormalFactorTest, FreeNetworkIsReportedSingular) {
  SPARSE N("n.mat");
  network_normal(N, S_SYMSPARSE, 60, true, 11);
  NormalFactor factor;
  EXPECT_EQ(factor.factor(N), FactorStatus::not_positive_definite);
  EXPECT_GE(factor.failed_column(), 0);
  EXPECT_LT(factor.failed_column(), N.rows);
}

TEST(NormalFactorTest, RefactorsNewValuesOnThePattern) {
  SPARSE N("n.mat");
  random_spd(N, S_SYMSPARSE, 120, 5, 1.0, 41);
  NormalFactor factor;
  EXPECT_EQ(factor.refactor(N), FactorStatus::not_analysed);
  ASSERT_EQ(factor.factor(N), FactorStatus::ok);
  const std::vector<int64_t> ordering = factor.permutation();
  ASSERT_TRUE(factor.select_inverse());

  // New values, same pattern: every stored off-diagonal halved and a new scale.
  for (int32_t i = 0; i < N.rows; ++i) {
    SparseEntry* e = sparse_entries(N, i);
    for (int32_t q = 0; q < N.row_table[i].count; ++q)
      if (e[q].column != i) e[q].value *= 0.5;
  }
  N.scale = 3.0;
  ASSERT_EQ(factor.refactor(N), FactorStatus::ok);
  EXPECT_FALSE(factor.has_selected_inverse());  // the old cofactors belong to the old values
  EXPECT_EQ(factor.permutation(), ordering);
  ASSERT_TRUE(factor.select_inverse());
  const Dense q = dense_inverse(dense_of(N));
  for (int32_t i = 0; i < N.rows; ++i)
    for (int32_t j = 0; j < N.rows; ++j)
      if (auto z = factor.cofactor(i, j)) {
        EXPECT_LT(cofactor_error(*z, q, i, j), kRelative) << i << "," << j;
      }

  // Values that make N indefinite on the same pattern, then good ones again.
  const double kept = N.s_get(N, 7, 7);
  N.s_set(N, 7, 7, -kept);
  EXPECT_EQ(factor.refactor(N), FactorStatus::not_positive_definite);
  EXPECT_EQ(factor.failed_column(), 7);
  N.s_set(N, 7, 7, kept);
  EXPECT_EQ(factor.refactor(N), FactorStatus::ok);
  EXPECT_EQ(factor.failed_column(), -1);

  // Another pattern is refused by refactor and taken by factor.
  N.s_set(N, 0, N.rows - 1, 1e-3);
  EXPECT_EQ(factor.refactor(N), FactorStatus::pattern_changed);
  EXPECT_FALSE(factor.factored());
  EXPECT_EQ(factor.factor(N), FactorStatus::ok);
  ASSERT_TRUE(factor.select_inverse());
  const Dense q2 = dense_inverse(dense_of(N));
  ASSERT_TRUE(factor.cofactor(0, N.rows - 1).has_value());
  EXPECT_LT(cofactor_error(*factor.cofactor(0, N.rows - 1), q2, 0, static_cast<std::size_t>(N.rows - 1)),
            kRelative);
}

TEST(NormalFactorTest, RefusesOtherKinds) {
  SPARSE N("n.mat");
  s_define(N, S_FULL, 3, 3, 1.0);
  for (int32_t i = 0; i < 3; ++i) N.s_set(N, i, i, 1.0);
  NormalFactor factor;
  EXPECT_EQ(factor.factor(N), FactorStatus::wrong_kind);
  EXPECT_FALSE(factor.factored());
  s_define(N, S_SYMSPARSE, 3, 4, 1.0);
  EXPECT_EQ(factor.factor(N), FactorStatus::wrong_kind);
}

TEST(NormalFactorTest, EmptyMatrix) {
  SPARSE N("n.mat");
  s_define(N, S_SYMSPARSE, 0, 0, 1.0);
  NormalFactor factor;
  EXPECT_EQ(factor.factor(N), FactorStatus::ok);
  EXPECT_TRUE(factor.select_inverse());
  EXPECT_FALSE(factor.cofactor(0, 0).has_value());
}

}  // namespace
}  // namespace quavi
