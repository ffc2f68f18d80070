// The L1 and L-infinity simplex solvers against brute force over all vertices.
//
// An optimal L1 solution of an n × u system with a regular design lies at a vertex: u
// observations fitted exactly. Trying every u-subset gives the optimum independently. The
// Chebyshev optimum is the largest of the minimax values of all (u + 1)-subsets (de la
// Vallée Poussin; Cheney, Introduction to Approximation Theory, ch. 2), and the minimax value of
// one subset is the smallest |h| over the sign patterns s of the square system
// a_k·x + s_k·h = b_k, because its optimum levels all u + 1 residuals.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include "base/messages.h"
#include "engine/robust.h"

namespace quavi {
namespace {

using Rows = std::vector<std::vector<double>>;

struct Problem {
  Rows a;
  std::vector<double> b;
};

struct Solution {
  std::vector<double> x;
  double value = 0.0;
};

// Gauss elimination with partial pivoting; false when singular.
bool solve_square(Rows m, std::vector<double> r, std::vector<double>& x) {
  const int n = static_cast<int>(r.size());
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
    if (std::fabs(m[p][c]) < 1e-12) return false;
    std::swap(m[c], m[p]);
    std::swap(r[c], r[p]);
    for (int i = c + 1; i < n; ++i) {
      const double f = m[i][c] / m[c][c];
      for (int k = c; k < n; ++k) m[i][k] -= f * m[c][k];
      r[i] -= f * r[c];
    }
  }
  x.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = n - 1; i >= 0; --i) {
    double s = r[i];
    for (int k = i + 1; k < n; ++k) s -= m[i][k] * x[k];
    x[i] = s / m[i][i];
  }
  return true;
}

void for_each_subset(int n, int k, const std::function<void(const std::vector<int>&)>& visit) {
  std::vector<int> idx(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) idx[i] = i;
  while (true) {
    visit(idx);
    int i = k - 1;
    while (i >= 0 && idx[i] == n - k + i) --i;
    if (i < 0) return;
    ++idx[i];
    for (int j = i + 1; j < k; ++j) idx[j] = idx[j - 1] + 1;
  }
}

double residual(const Problem& p, const std::vector<double>& x, int i) {
  double s = 0.0;
  for (std::size_t j = 0; j < x.size(); ++j) s += p.a[i][j] * x[j];
  return p.b[i] - s;
}

Solution brute_l1(const Problem& p) {
  const int n = static_cast<int>(p.b.size()), u = static_cast<int>(p.a[0].size());
  Solution best{{}, INFINITY};
  for_each_subset(n, u, [&](const std::vector<int>& s) {
    Rows m;
    std::vector<double> r, x;
    for (int i : s) m.push_back(p.a[i]), r.push_back(p.b[i]);
    if (!solve_square(m, r, x)) return;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::fabs(residual(p, x, i));
    if (sum < best.value) best = {x, sum};
  });
  return best;
}

Solution brute_linf(const Problem& p) {
  const int n = static_cast<int>(p.b.size()), u = static_cast<int>(p.a[0].size());
  if (n == u) return brute_l1(p);  // no redundancy: the exact fit, maximum 0
  Solution best{{}, -1.0};
  for_each_subset(n, u + 1, [&](const std::vector<int>& s) {
    Solution ref{{}, INFINITY};
    for (int pattern = 0; pattern < (1 << (u + 1)); ++pattern) {
      Rows m;
      std::vector<double> r, xh;
      for (int k = 0; k <= u; ++k) {
        std::vector<double> row = p.a[s[k]];
        row.push_back(pattern & (1 << k) ? 1.0 : -1.0);
        m.push_back(row);
        r.push_back(p.b[s[k]]);
      }
      if (!solve_square(m, r, xh)) continue;
      if (std::fabs(xh[u]) < ref.value) ref = {std::vector<double>(xh.begin(), xh.begin() + u), std::fabs(xh[u])};
    }
    if (ref.value != INFINITY && ref.value > best.value) best = ref;
  });
  return best;
}

struct L1Result {
  int rank = 0, status = 0, iterations = 0;
  std::vector<double> x, e;
  std::vector<unsigned char> basis;
  double objective = 0.0;
};

L1Result run_l1(const Problem& p) {
  const int n = static_cast<int>(p.b.size()), u = static_cast<int>(p.a[0].size());
  SPARSE t("a.mat"), b("b.mat");
  s_define(t, S_GENERAL, n + 3, u + 3, 1.0);
  s_define(b, S_FULL, 1, n + 3, 1.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < u; ++j)
      if (p.a[i][j] != 0.0) t.s_set(t, i + 1, j + 1, p.a[i][j]);
    b.s_set(b, 0, i + 1, p.b[i]);
  }
  L1Result r;
  l1_simplex(t, n, u, b, 2.2e-16, r.rank, r.status, r.iterations, r.x, r.e, r.basis);
  r.objective = t.s_get(t, n + 2, u + 2) * t.scale;
  return r;
}

struct LinfResult {
  int rank = 0, status = 0, iterations = 0;
  std::vector<double> x, r;
  double z = 0.0;
};

LinfResult run_linf(const Problem& p) {
  const int n = static_cast<int>(p.b.size()), u = static_cast<int>(p.a[0].size());
  SPARSE t("a.mat"), b("b.mat");
  s_define(t, S_GENERAL, u + 3, n + 1, 1.0);
  s_define(b, S_FULL, n + 1, 1, 1.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < u; ++j)
      if (p.a[i][j] != 0.0) t.s_set(t, j, i, p.a[i][j]);
    b.s_set(b, i, 0, p.b[i]);
  }
  LinfResult r;
  linf_simplex(t, n, u, b, 2.2e-16, r.rank, r.status, r.iterations, r.x, r.z);
  for (int i = 0; i < n; ++i) r.r.push_back(b.s_get(b, i, 0) * b.scale);
  return r;
}

struct LpCase {
  const char* name;
  int u, n;
  unsigned seed;
  std::vector<std::pair<int, double>> outliers;  // row, error added to b
};

void PrintTo(const LpCase& c, std::ostream* os) { *os << c.name; }

// Line fits use the design [1, x] with x = 0, 1, 2, …; larger u a random design.
Problem make_problem(const LpCase& c) {
  std::mt19937 random(c.seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Problem p;
  std::vector<double> truth;
  for (int j = 0; j < c.u; ++j) truth.push_back(2.0 * unit(random));
  for (int i = 0; i < c.n; ++i) {
    std::vector<double> row;
    for (int j = 0; j < c.u; ++j) row.push_back(c.u == 2 ? (j == 0 ? 1.0 : i) : unit(random));
    double value = 0.0;
    for (int j = 0; j < c.u; ++j) value += row[j] * truth[j];
    p.a.push_back(row);
    p.b.push_back(value + 0.05 * unit(random));
  }
  for (const auto& [row, error] : c.outliers) p.b[row] += error;
  return p;
}

// Keeps the solvers' console lines out of the test output.
template <class Case>
class QuietConsoleTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    console_ = std::tmpfile();
    set_console_stream(console_);
  }
  void TearDown() override {
    set_console_stream(nullptr);
    std::fclose(console_);
  }
  std::FILE* console_ = nullptr;
};

class RobustSimplex : public QuietConsoleTest<LpCase> {};

TEST_P(RobustSimplex, L1AgreesWithTheBestVertex) {
  const Problem p = make_problem(GetParam());
  const Solution expected = brute_l1(p);
  const L1Result got = run_l1(p);
  const int u = GetParam().u;
  ASSERT_EQ(got.rank, u);
  ASSERT_TRUE(got.status == 0 || got.status == 1) << got.status;
  EXPECT_NEAR(got.objective, expected.value, 1e-9);
  double sum = 0.0;
  for (std::size_t i = 0; i < p.b.size(); ++i) {
    EXPECT_NEAR(got.e[i], residual(p, got.x, static_cast<int>(i)), 1e-9);
    sum += std::fabs(got.e[i]);
  }
  EXPECT_NEAR(sum, expected.value, 1e-9);
  if (got.status == 0) {
    for (int j = 0; j < u; ++j) EXPECT_NEAR(got.x[j], expected.x[j], 1e-9) << j;
  }
  // The solution fits its u basis observations exactly.
  int fitted = 0;
  for (std::size_t i = 0; i < p.b.size(); ++i)
    if (got.basis[i]) {
      ++fitted;
      EXPECT_NEAR(residual(p, got.x, static_cast<int>(i)), 0.0, 1e-9);
    }
  EXPECT_EQ(fitted, u);
  // An outlier is never fitted: it keeps (most of) its error as residual.
  for (const auto& [row, error] : GetParam().outliers) {
    EXPECT_FALSE(got.basis[row]);
    EXPECT_NEAR(got.e[row], error, 0.3 * std::fabs(error));
  }
}

TEST_P(RobustSimplex, LinfAgreesWithTheBestReference) {
  const Problem p = make_problem(GetParam());
  const Solution expected = brute_linf(p);
  const LinfResult got = run_linf(p);
  const int u = GetParam().u;
  ASSERT_EQ(got.rank, u);
  ASSERT_TRUE(got.status == 0 || got.status == 1) << got.status;
  EXPECT_NEAR(got.z, expected.value, 1e-9);
  for (int j = 0; j < u; ++j) EXPECT_NEAR(got.x[j], expected.x[j], 1e-8) << j;
  // The returned residuals are Ã·x − b̃, and u + 1 of them reach the maximum.
  int extreme = 0;
  for (std::size_t i = 0; i < p.b.size(); ++i) {
    EXPECT_NEAR(got.r[i], -residual(p, got.x, static_cast<int>(i)), 1e-9);
    extreme += std::fabs(std::fabs(got.r[i]) - got.z) < 1e-9 ? 1 : 0;
  }
  EXPECT_GE(extreme, std::min<int>(u + 1, static_cast<int>(p.b.size())));
}

const LpCase kCases[] = {
    {"line_outlier", 2, 8, 1, {{5, 10.0}}},
    {"line_clean", 2, 7, 2, {}},
    {"line_outlier_at_end", 2, 9, 3, {{8, -4.0}}},
    {"plane_two_outliers", 3, 12, 4, {{2, 3.0}, {9, -5.0}}},
    {"four_unknowns", 4, 11, 5, {{6, 2.5}}},
    {"square_system", 3, 3, 6, {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, RobustSimplex, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LpCase>& info) { return std::string(info.param.name); });

// The textbook line through (0,0) (1,1) (2,2) (3,3) (4,10). L1: y = x through the four
// collinear points, Σ|r| = 6, the outlier ignored. Chebyshev, by the alternation theorem (three
// points with equal residuals of alternating sign): at x = 0, 3, 4 with r = y − a − b·x equal to
// +h, −h, +h: −a = h, 3 − a − 3b = −h, 10 − a − 4b = h → b = 2.5, h = 2.25, a = −2.25; the
// other residuals (0.75, −0.75) stay below h.
TEST_F(RobustSimplex, TextbookLine) {
  Problem p{{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}, {0, 1, 2, 3, 10}};
  const L1Result l1 = run_l1(p);
  EXPECT_NEAR(l1.x[0], 0.0, 1e-12);
  EXPECT_NEAR(l1.x[1], 1.0, 1e-12);
  EXPECT_NEAR(l1.objective, 6.0, 1e-12);
  EXPECT_FALSE(l1.basis[4]);
  const LinfResult linf = run_linf(p);
  EXPECT_NEAR(linf.z, 2.25, 1e-12);
  EXPECT_NEAR(linf.x[0], -2.25, 1e-12);
  EXPECT_NEAR(linf.x[1], 2.5, 1e-12);
}

TEST_F(RobustSimplex, RankDefectIsReported) {
  // The second and third columns are equal: rank 2 of 3.
  Problem p{{{1, 2, 2}, {1, 3, 3}, {1, -1, -1}, {1, 0.5, 0.5}, {1, 4, 4}}, {1, 2, 3, 4, 5}};
  EXPECT_EQ(run_l1(p).rank, 2);
  EXPECT_EQ(run_linf(p).rank, 2);
}

// A plain dense LP as the reference for larger cases, where trying every vertex is out of
// reach: min Σ(r⁺ + r⁻) subject to A·(x⁺ − x⁻) + r⁺ − r⁻ = b, all variables ≥ 0. Rows with
// b < 0 are negated so that the r⁺ columns form a feasible starting basis; then the textbook
// tableau simplex with the most negative reduced cost entering (lowest index on ties) and the
// ratio test on the full dense tableau.
Solution dense_lp_l1(const Problem& p) {
  const int n = static_cast<int>(p.b.size()), u = static_cast<int>(p.a[0].size());
  const int columns = 2 * u + 2 * n;
  Rows t(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(columns + 1), 0.0));
  std::vector<int> basic(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double s = p.b[i] < 0.0 ? -1.0 : 1.0;
    for (int j = 0; j < u; ++j) t[i][j] = s * p.a[i][j], t[i][u + j] = -s * p.a[i][j];
    t[i][2 * u + i] = s;
    t[i][2 * u + n + i] = -s;
    t[i][columns] = s * p.b[i];
    basic[i] = s > 0.0 ? 2 * u + i : 2 * u + n + i;
  }
  std::vector<double> cost(static_cast<std::size_t>(columns), 0.0);
  for (int c = 2 * u; c < columns; ++c) cost[c] = 1.0;
  for (int iteration = 0; iteration < 100000; ++iteration) {
    int enter = -1;
    double most = -1e-11;
    for (int c = 0; c < columns; ++c) {
      double reduced = cost[c];
      for (int i = 0; i < n; ++i) reduced -= cost[basic[i]] * t[i][c];
      if (reduced < most) most = reduced, enter = c;
    }
    if (enter < 0) break;
    int leave = -1;
    for (int i = 0; i < n; ++i)
      if (t[i][enter] > 1e-12 &&
          (leave < 0 || t[i][columns] / t[i][enter] < t[leave][columns] / t[leave][enter]))
        leave = i;
    if (leave < 0) return {{}, -1.0};  // unbounded: impossible for an L1 problem
    const double pivot = t[leave][enter];
    for (double& v : t[leave]) v /= pivot;
    for (int i = 0; i < n; ++i) {
      const double f = t[i][enter];
      if (i == leave || f == 0.0) continue;
      for (int c = 0; c <= columns; ++c) t[i][c] -= f * t[leave][c];
    }
    basic[leave] = enter;
  }
  Solution s{std::vector<double>(static_cast<std::size_t>(u), 0.0), 0.0};
  for (int i = 0; i < n; ++i) {
    if (basic[i] < u) s.x[basic[i]] += t[i][columns];
    else if (basic[i] < 2 * u) s.x[basic[i] - u] -= t[i][columns];
  }
  for (int i = 0; i < n; ++i) s.value += std::fabs(residual(p, s.x, i));
  return s;
}

struct MediumCase {
  const char* name;
  int u, n;
  int per_row;  // nonzeros per design row; u for a dense design
  unsigned seed;
};

void PrintTo(const MediumCase& c, std::ostream* os) { *os << c.name; }

// A design with `per_row` random entries per row (like a network's 3 to 6), every unknown
// observed, normal noise and every 7th observation off by a gross error.
Problem make_medium(const MediumCase& c) {
  std::mt19937 random(c.seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, c.u - 1);
  Problem p;
  std::vector<double> truth;
  for (int j = 0; j < c.u; ++j) truth.push_back(10.0 * unit(random));
  for (int i = 0; i < c.n; ++i) {
    std::vector<double> row(static_cast<std::size_t>(c.u), 0.0);
    row[i % c.u] = 1.0 + unit(random);
    for (int k = 1; k < c.per_row; ++k) row[pick(random)] = unit(random);
    double value = 0.0;
    for (int j = 0; j < c.u; ++j) value += row[j] * truth[j];
    if (i % 7 == 3) value += 5.0 * (unit(random) > 0.0 ? 1.0 : -1.0);
    p.a.push_back(row);
    p.b.push_back(value + 0.01 * unit(random));
  }
  return p;
}

class RobustMediumCases : public QuietConsoleTest<MediumCase> {};

// Random data has a unique optimum, so the simplex must find the reference's x and fit
// exactly the observations whose reference residual is zero. The 200 × 40 cases take more
// pivots than the basis inverse keeps pending, so they also cover its block updates.
TEST_P(RobustMediumCases, L1AgreesWithADenseLp) {
  const Problem p = make_medium(GetParam());
  const Solution expected = dense_lp_l1(p);
  ASSERT_GE(expected.value, 0.0);
  const L1Result got = run_l1(p);
  const int u = GetParam().u;
  ASSERT_EQ(got.rank, u);
  ASSERT_EQ(got.status, 0);
  EXPECT_NEAR(got.objective, expected.value, 1e-9 * std::max(1.0, expected.value));
  for (int j = 0; j < u; ++j) EXPECT_NEAR(got.x[j], expected.x[j], 1e-9) << j;
  for (std::size_t i = 0; i < p.b.size(); ++i) {
    const double r = residual(p, expected.x, static_cast<int>(i));
    EXPECT_EQ(static_cast<bool>(got.basis[i]), std::fabs(r) < 1e-9) << i << " residual " << r;
    EXPECT_NEAR(got.e[i], r, 1e-9) << i;
  }
}

const MediumCase kMedium[] = {
    {"dense_60x10", 10, 60, 10, 11},
    {"sparse_60x10", 10, 60, 3, 12},
    {"sparse_200x40", 40, 200, 4, 13},
    {"dense_200x40", 40, 200, 40, 14},
};
INSTANTIATE_TEST_SUITE_P(Medium, RobustMediumCases, ::testing::ValuesIn(kMedium),
                         [](const ::testing::TestParamInfo<MediumCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavi
