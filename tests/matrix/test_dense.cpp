// The dense routines: SVD reconstruction and sorting, the symmetric inversion, the error stop.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "matrix/dense.h"
#include "tests/matrix/matrix_fixture.h"

namespace quavi {
namespace {

// When rank < n, the matrix is built as an m×rank by rank×n product, so its last n−rank singular
// values must come out zero.
struct SvdCase {
  const char* name;
  int m, n;
  int rank;  // < n: built as a product of rank-r factors
};

const SvdCase kSvdCases[] = {
    {"1x1", 1, 1, 1}, {"4x4", 4, 4, 4}, {"4x4_quaternion_like", 4, 4, 3},
    {"10x3", 10, 3, 3}, {"30x12_rank5", 30, 12, 5}, {"60x60", 60, 60, 60},
};

class SvdTest : public ::testing::TestWithParam<SvdCase> {};

TEST_P(SvdTest, ReconstructsAndSortsDescending) {
  const SvdCase& c = GetParam();
  // The seed comes from the shape (30x12 gives 3012), so each case is repeatable and differs from
  // the others.
  std::mt19937_64 rng(c.m * 100 + c.n);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  DenseMatrix left(c.m, c.rank), right(c.rank, c.n), a;
  for (int i = 0; i < c.m; ++i)
    for (int k = 0; k < c.rank; ++k) left[i][k] = value(rng);
  for (int k = 0; k < c.rank; ++k)
    for (int j = 0; j < c.n; ++j) right[k][j] = value(rng);
  mat_product(left, right, a, c.m, c.rank, c.n);
  DenseMatrix u = a, v;
  DenseVector w;
  // svd overwrites u, a copy of a, and returns w and v. svd_sort then orders w descending and
  // moves V's columns with it.
  svd(u, c.m, c.n, w, v);
  svd_sort(w, v, c.n);
  // The tolerances scale with the largest |a_ij| and with n, so large entries and large sizes do
  // not fail on rounding.
  double scale = 0.0;
  for (int i = 0; i < c.m; ++i)
    for (int j = 0; j < c.n; ++j) scale = std::max(scale, std::fabs(a[i][j]));
  // U·W·V' reconstructs A only if the sort swapped the columns of U alike; compare A·V = U·W
  // instead, which holds column by column for the sorted V and w whatever U's order.
  DenseMatrix av;
  mat_product(a, v, av, c.m, c.n, c.n);
  for (int j = 0; j < c.n; ++j) {
    double length = 0.0;
    for (int i = 0; i < c.m; ++i) length += av[i][j] * av[i][j];
    // A·v_j = w_j·u_j with u_j of unit length, so the norm of column j of A·V equals w[j].
    EXPECT_NEAR(std::sqrt(length), w[j], 1e-12 * scale * c.n) << "column " << j;
    if (j > 0) {
      EXPECT_GE(w[j - 1], w[j]);
    }
  }
  for (int j = c.rank; j < c.n; ++j) EXPECT_NEAR(w[j], 0.0, 1e-12 * scale * c.n);
  // V is orthogonal.
  DenseMatrix vtv;
  // mat_product_at_b forms V'·V, which must be the identity.
  mat_product_at_b(v, v, vtv, c.n, c.n, c.n);
  for (int i = 0; i < c.n; ++i)
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(vtv[i][j], i == j ? 1.0 : 0.0, 1e-12);
}

TEST_P(SvdTest, UnsortedFactorsReconstructTheMatrix) {
  const SvdCase& c = GetParam();
  std::mt19937_64 rng(c.m * 7 + c.n);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  DenseMatrix a(c.m, c.n);
  for (int i = 0; i < c.m; ++i)
    for (int j = 0; j < c.n; ++j) a[i][j] = value(rng);
  DenseMatrix u = a, v;
  DenseVector w;
  svd(u, c.m, c.n, w, v);
  for (int i = 0; i < c.m; ++i)
    for (int j = 0; j < c.n; ++j) {
      double sum = 0.0;
      // Entry (i,j) of U·diag(w)·V' without sorting. The tolerance uses 3.0, the largest possible
      // |a_ij| of the uniform filling.
      for (int k = 0; k < c.n; ++k) sum += u[i][k] * w[k] * v[j][k];
      EXPECT_NEAR(sum, a[i][j], 1e-12 * 3.0 * c.n) << i << "," << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SvdTest, ::testing::ValuesIn(kSvdCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The row v tags each column with its first index. w = {1, 3, 3, 2} sorts to {3, 3, 2, 1} with
// tags 2, 1, 3, 0, so of equal values the later one comes first.
TEST(SvdSort, LaterIndexWinsOnEqualValues) {
  DenseVector w = {1.0, 3.0, 3.0, 2.0};
  DenseMatrix v(1, 4);
  for (int j = 0; j < 4; ++j) v[0][j] = j;
  svd_sort(w, v, 4);
  EXPECT_EQ(w, (DenseVector{3.0, 3.0, 2.0, 1.0}));
  EXPECT_EQ(v[0][0], 2.0);  // the later of the two 3s came first
  EXPECT_EQ(v[0][1], 1.0);
  EXPECT_EQ(v[0][3], 0.0);
}

TEST(MatInvSym, InverseTimesMatrixIsIdentity) {
  std::mt19937_64 rng(4);
  for (int n : {1, 3, 8, 30}) {
    quavi::SPARSE spd("n.mat");
    testing::random_spd(spd, n, S_SYMMETRIC, rng);
    DenseMatrix a(n, n), inverse, product;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i][j] = spd.s_get(spd, i, j);
    // mat_inv_sym returns 0 on success; a is filled from both triangles of the symmetric matrix.
    ASSERT_EQ(mat_inv_sym(a, n, inverse), 0);
    mat_product(a, inverse, product, n, n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
        // Exact equality: the inverse must be symmetric bit for bit, not just within rounding.
        EXPECT_EQ(inverse[i][j], inverse[j][i]) << "both triangles";
      }
  }
}

TEST(MatInvSym, SingularFails) {
  DenseMatrix a(2, 2);
  // The all-ones 2×2 matrix has rank 1, for which mat_inv_sym returns 1.
  a[0][0] = a[0][1] = a[1][0] = a[1][1] = 1.0;
  DenseMatrix inverse;
  EXPECT_EQ(mat_inv_sym(a, 2, inverse), 1);
}

class NrErrorTest : public testing::MessageCapture {};

// With fewer rows than columns, svd ends the run with exit code 1 and writes this three-line
// message, which MessageCapture catches in its temporary file.
TEST_F(NrErrorTest, SvdOfAWideMatrixStops) {
  DenseMatrix a(2, 3), v;
  DenseVector w;
  try {
    svd(a, 2, 3, w, v);
    ADD_FAILURE() << "no stop";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_code, 1);
  }
  EXPECT_EQ(errors(),
            "Numerical Recipes run-time error...\n"
            "SVDCMP: You must augment A with extra zero rows\n"
            "...now exiting to system...\n");
}

}  // namespace
}  // namespace quavi
