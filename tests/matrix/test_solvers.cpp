// The solvers of the normal equations on random symmetric positive definite systems of sizes
// 1 to 500: the sweep inversion (packed and sparse), AMD+LDL and CG all recover a known
// solution, the inverse times N is the identity, and singular systems give their warnings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <random>

#include "base/eps.h"
#include "matrix/convert2sparse.h"
#include "matrix/normal_solver.h"
#include "matrix/sparse.h"
#include "tests/matrix/matrix_fixture.h"
#include "tests/matrix/network_design.h"

namespace quavi {
namespace {

using testing::MessageCapture;

// Bound for the normwise relative error of a solution and for each element of N·N^-1 - I.
constexpr double kRelative = 1e-9;

enum class Method { sweep, ldl, cg };

struct SolveCase {
  const char* name;
  Method method;
  int32_t kind;
  int32_t size;
};

// n := N·x_true; returns x_true.
std::vector<double> right_hand_side(const SPARSE& N, SPARSE& n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  std::vector<double> x(static_cast<std::size_t>(N.rows));
  for (double& v : x) v = value(rng);
  s_define(n, S_FULL, N.rows, 1, 1.0);
  for (int32_t i = 0; i < N.rows; ++i) {
    long double sum = 0.0L;
    for (int32_t j = 0; j < N.rows; ++j) sum += static_cast<long double>(N.s_get(N, i, j)) * x[j];
    n.s_set(n, i, 0, static_cast<double>(sum));
  }
  return x;
}

double relative_error(const SPARSE& x, const std::vector<double>& expected) {
  double difference = 0.0, length = 0.0;
  for (int32_t i = 0; i < x.rows; ++i) {
    // A solution's stored value times its scale is its actual value; the error is the Euclidean
    // norm of the difference over the norm of x_true.
    double d = x.s_get(x, i, 0) * x.scale - expected[i];
    difference += d * d;
    length += expected[i] * expected[i];
  }
  return std::sqrt(difference / length);
}

class SolveTest : public MessageCapture, public ::testing::WithParamInterface<SolveCase> {};

TEST_P(SolveTest, RecoversTheSolution) {
  const SolveCase& c = GetParam();
  std::mt19937_64 rng(1000 + c.size);
  SPARSE N("qxx.mat"), n("kn.mat"), x("xdach.mat"), original("nn.mat");
  testing::random_spd(N, c.size, c.kind, rng);
  std::vector<double> expected = right_hand_side(N, n, rng);
  switch (c.method) {
    case Method::sweep: {
      // The inverse solver overwrites N with N^-1, so a copy of N is kept for the identity check
      // below.
      s_copy(N, original);
      ASSERT_TRUE(solve_normal_equations(NormalSolver::inverse, N, n, x, false));
      // N·N^-1 = I
      double worst = 0.0;
      for (int32_t i = 0; i < c.size; ++i)
        for (int32_t j = 0; j < c.size; ++j) {
          double sum = 0.0;
          for (int32_t k = 0; k < c.size; ++k) sum += original.s_get(original, i, k) * N.s_get(N, k, j);
          // Worst deviation of any element of N·N^-1 from the identity, with N^-1's scale applied
          // to the product.
          worst = std::max(worst, std::fabs(sum * N.scale - (i == j ? 1.0 : 0.0)));
        }
      EXPECT_LT(worst, kRelative);
      break;
    }
    case Method::ldl: {
      LdlStatistics figures;
      ASSERT_TRUE(ldl_solve(N, n, x, false, &figures));
      // L includes its diagonal, so a factor of size unknowns has at least size nonzeros.
      EXPECT_GE(figures.nonzeros_l, c.size);
      break;
    }
    case Method::cg:
      ASSERT_TRUE(cg_solve(N, n, x));
      break;
  }
  EXPECT_EQ(x.kind, S_FULL);
  EXPECT_EQ(x.rows, c.size);
  EXPECT_LT(relative_error(x, expected), kRelative);
}

std::vector<SolveCase> solve_cases() {
  static const char* const names[] = {"sweep", "ldl", "cg"};
  std::vector<SolveCase> cases;
  for (Method method : {Method::sweep, Method::ldl, Method::cg})
    for (int32_t kind : {S_SYMMETRIC, S_SYMSPARSE})
      for (int32_t size : {1, 2, 3, 10, 57, 200, 500}) {
        // 3 methods × 2 kinds × 7 sizes give 42 cases, and skipping the sparse sweep of 500 leaves
        // 41.
        if (kind == S_SYMSPARSE && method == Method::sweep && size > 200) continue;  // element-wise, slow
        // names is indexed by the enum's order: sweep 0, ldl 1, cg 2.
        cases.push_back({names[static_cast<int>(method)], method, kind, size});
      }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Random, SolveTest, ::testing::ValuesIn(solve_cases()), [](const auto& info) {
  // The test name joins method, storage and size, for example "ldl_sparse_57".
  return std::string(info.param.name) + "_" + (info.param.kind == S_SYMMETRIC ? "packed" : "sparse") + "_" +
         std::to_string(info.param.size);
});

class NetworkSolveTest : public MessageCapture {};

// Every solver on the same generated network (a sparse N of about 150 unknowns); the dense
// inverse is the reference.
TEST_F(NetworkSolveTest, AllSolversAgree) {
  testing::NetworkDesign net;
  testing::make_network_design(50, false, 17, net);
  SPARSE packed("qxx.mat"), sparse("n.mat"), n("kn.mat"), n2("kn2.mat"), x_inv("x1"), x_ldl("x2"), x_cg("x3");
  s_h_p_ht(net.A, &net.P, &net.l, packed, &n, S_SYMMETRIC, false);
  s_h_p_ht(net.A, &net.P, &net.l, sparse, &n2, S_SYMSPARSE, false);
  // The packed and the sparse build must give identical values, bit for bit, and so must their
  // right-hand sides.
  EXPECT_EQ(testing::to_dense(sparse), testing::to_dense(packed));
  EXPECT_EQ(testing::to_dense(n2), testing::to_dense(n));
  EXPECT_LT(s_fill(sparse), 20.0);
  ASSERT_TRUE(ldl_solve(sparse, n, x_ldl, false));
  ASSERT_TRUE(cg_solve(sparse, n, x_cg));
  // Run last because it overwrites packed with its inverse; x_inv then gives the reference
  // solution.
  ASSERT_TRUE(solve_normal_equations(NormalSolver::inverse, packed, n, x_inv, false));
  std::vector<double> reference(static_cast<std::size_t>(net.unknowns));
  for (int32_t i = 0; i < net.unknowns; ++i) reference[i] = x_inv.s_get(x_inv, i, 0);
  EXPECT_LT(relative_error(x_ldl, reference), kRelative);
  EXPECT_LT(relative_error(x_cg, reference), 1e-6);  // CG on N'N: condition squared
}

class SingularTest : public MessageCapture {};

TEST_F(SingularTest, SweepReportsTheZeroBasedStep) {
  // N = [[4,2,0],[2,1,0],[0,0,9]]: step 0 takes index 2 (9), step 1 index 0 (4); index 1 is
  // then 1 - 2·2/4 = 0 at step 2. Its threshold is 1e-10 of its diagonal element 1.
  SPARSE N("qxx.mat");
  s_define(N, S_SYMMETRIC, 3, 3, 1.0);
  N.s_set(N, 0, 0, 4.0);
  N.s_set(N, 0, 1, 2.0);
  N.s_set(N, 1, 1, 1.0);
  N.s_set(N, 2, 2, 9.0);
  // s_inv returns false and writes W0123 with the zero-based index of the failing diagonal
  // element, followed by W0124.
  EXPECT_FALSE(s_inv(N));
  std::string text = errors();
  // The whole text is compared, so the printf formats of the pivot and of eps are part of the
  // test.
  EXPECT_NE(text.find("W0123 : Pivot (0.000000e+00) < eps (1.000000e-10)!!! [i=2] use -e<eps> option to define eps.\n"
                      "W0124 : Inverse gescheitert.\n"),
            std::string::npos)
      << text;
}

TEST_F(SingularTest, SweepFindsADefectHiddenByRounding) {
  // N = A'A·1e8 with A z = 0 for z = (1, 1, 1, 1)/2 up to rounding: exactly singular, but the
  // last pivot is rounding noise around 1e-8, far above the absolute eps.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const int32_t u = 4, n = 9;
  std::vector<std::vector<double>> a(n, std::vector<double>(u));
  for (auto& row : a) {
    double mean = 0.0;
    for (double& value : row) mean += (value = uniform(rng)) / u;
    for (double& value : row) value -= mean;  // every row orthogonal to z
  }
  SPARSE N("qxx.mat");
  s_define(N, S_SYMMETRIC, u, u, 1.0);
  for (int32_t i = 0; i < u; ++i)
    for (int32_t j = i; j < u; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < n; ++k) sum += a[k][i] * a[k][j];
      // The factor 1e8 lifts every element, and with it the rounding noise of the last pivot, far
      // above the absolute eps; the failure reported at i=3 comes from the test relative to the
      // diagonal element.
      N.s_set(N, i, j, 1e8 * sum);
    }
  EXPECT_FALSE(s_inv(N));
  EXPECT_NE(errors().find("[i=3] use -e<eps>"), std::string::npos) << errors();
}

TEST_F(SingularTest, WellConditionedLargeMatrixStillInverts) {
  SPARSE N("qxx.mat");
  s_define(N, S_SYMMETRIC, 2, 2, 1.0);
  N.s_set(N, 0, 0, 4e8);
  N.s_set(N, 0, 1, 1e8);
  N.s_set(N, 1, 1, 3e8);
  ASSERT_TRUE(s_inv(N));
  // The inverse's (0,0) is 3e8 over the determinant 4e8·3e8 - 1e8·1e8 = 11e16, about 2.7e-9; large
  // elements alone do not make the sweep fail.
  EXPECT_NEAR(N.s_get(N, 0, 0), 3e8 / 11e16, 1e-22);
}

TEST_F(SingularTest, DiagonalReportsTheIndex) {
  SPARSE P("p.mat");
  s_define(P, S_DIAGONAL, 3, 3, 1.0);
  P.s_set(P, 0, 0, 2.0);
  P.s_set(P, 2, 2, 4.0);
  // Element 1 is left zero, so the call fails with index 1, yet element 0 has been inverted to 0.5
  // already, as the check below shows.
  EXPECT_FALSE(s_inv(P));
  EXPECT_NE(errors().find("[i=1]"), std::string::npos);
  EXPECT_EQ(P.s_get(P, 0, 0), 0.5);
}

TEST_F(SingularTest, SymmetricSparseSweepIsFatal) {
  SPARSE N("qxx.mat");
  s_define(N, S_SYMSPARSE, 2, 2, 1.0);
  N.s_set(N, 0, 0, 1.0);
  N.s_set(N, 0, 1, 1.0);
  N.s_set(N, 1, 1, 1.0);
  try {
    // Unlike the packed sweep, the sparse sweep ends the run: RunEnd carries exit code 123 and the
    // message is E0123 in place of W0123.
    s_inv(N);
    ADD_FAILURE() << "no fatal";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_code, 123);
  }
  EXPECT_NE(errors().find("E0123 : Pivot"), std::string::npos);
}

TEST_F(SingularTest, LdlGivesWarning130Then129) {
  // [[1,1],[1,1]]: the second pivot is exactly zero.
  SPARSE N("qxx.mat"), n("kn.mat"), x("xdach.mat");
  s_define(N, S_SYMSPARSE, 2, 2, 1.0);
  N.s_set(N, 0, 0, 1.0);
  N.s_set(N, 0, 1, 1.0);
  N.s_set(N, 1, 1, 1.0);
  s_define(n, S_FULL, 2, 1, 1.0);
  EXPECT_FALSE(ldl_solve(N, n, x, false));
  std::string text = errors();
  std::size_t w130 = text.find("W0130 : LDL: ldl_numeric failed, D (1,1) is zero.");
  // The factor of a 2 × 2 matrix has at most 3 entries in its lower triangle with the diagonal; 3
  // of 3 prints as 100.00%.
  std::size_t w129 = text.find("W0129 : AMD: Nonzeros in L: 3 (100.00%)");
  EXPECT_NE(w130, std::string::npos) << text;
  EXPECT_NE(w129, std::string::npos) << text;
  // The warning about the failed numeric step comes before the nonzero count of L.
  EXPECT_LT(w130, w129);
}

TEST_F(SingularTest, LdlFindsTheDefectOfAFreeNetwork) {
  // Rounding leaves the pivots of the three defect directions tiny but not exactly zero.
  testing::NetworkDesign net;
  testing::make_network_design(30, true, 5, net);
  SPARSE N("qxx.mat"), n("kn.mat"), x("xdach.mat");
  s_h_p_ht(net.A, &net.P, &net.l, N, &n, S_SYMSPARSE, false);
  LdlStatistics figures;
  // zero_pivot at 0 or above means the failing pivot's index was recorded.
  EXPECT_FALSE(ldl_solve(N, n, x, false, &figures));
  EXPECT_GE(figures.zero_pivot, 0);
  std::string text = errors();
  EXPECT_LT(text.find("W0130"), text.find("W0129")) << text;
}

TEST_F(SingularTest, DebugModeWritesThePatternPlots) {
  // [[4,1,0],[1,5,0],[0,0,6]]: the plots mark the diagonal '#' and the coupling 'X'.
  char here[4096];
  std::string old = getcwd(here, sizeof here) ? here : "/tmp";
  // Same scratch-folder switch as the dump fixture, since debug mode writes its plots into the
  // working directory.
  ASSERT_EQ(chdir(testing::scratch_dir("ldl").c_str()), 0);
  SPARSE N("qxx.mat"), n("kn.mat"), x("xdach.mat");
  s_define(N, S_SYMSPARSE, 3, 3, 1.0);
  N.s_set(N, 0, 0, 4.0);
  N.s_set(N, 0, 1, 1.0);
  N.s_set(N, 1, 1, 5.0);
  N.s_set(N, 2, 2, 6.0);
  s_define(n, S_FULL, 3, 1, 1.0);
  n.s_set(n, 0, 0, 5.0);
  n.s_set(n, 1, 0, 6.0);
  n.s_set(n, 2, 0, 12.0);
  EXPECT_TRUE(ldl_solve(N, n, x, true));
  // Unknowns 0 and 1 solve 4x + y = 5 and x + 5y = 6, giving 1 and 1, and unknown 2 is 12 / 6 = 2.
  EXPECT_NEAR(x.s_get(x, 2, 0), 2.0, 1e-12);
  EXPECT_EQ(testing::read_file("a_symbolic.txt"), "\n'a_symbolic.txt'\n             0\n    012\n 0: #X.\n 1: X#.\n 2: ..#\n");
  EXPECT_EQ(testing::read_file("a_permuted_symbolic").rfind("Plot of (symmetrized) permuted matrix pattern "
                                                          "'a_permuted_symbolic':\n",
                                                          0),
            0u);
  std::string factor = testing::read_file("L_symbolic");
  // The only coupling, between unknowns 0 and 1, is the single entry of L below the diagonal, and
  // it causes no fill.
  EXPECT_EQ(std::count(factor.begin(), factor.end(), 'X'), 1);
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_F(SingularTest, ConversionRefusesOtherKinds) {
  SPARSE N("qxx.mat");
  s_define(N, S_FULL, 2, 2, 1.0);
  std::vector<int64_t> Ap, Ai;
  std::vector<double> Ax;
  try {
    // S_FULL is refused: the run ends with exit code 70 and a message that names the kind.
    MATRIX_S_to_sparse(N, 2, Ap, Ai, Ax, eps());
    ADD_FAILURE() << "no fatal";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_code, 70);
  }
  EXPECT_NE(errors().find("MATRIX_S_to_sparse (1) nicht definiert in '..\\AMD\\convert2sparse'"), std::string::npos);
}

TEST(Conversion, BothTrianglesSortedAboveThreshold) {
  // [[4, 0, 1], [0, 5, 1e-20], [1, 1e-20, 6]]: 1e-20 is below eps and dropped.
  SPARSE N("n.mat");
  s_define(N, S_SYMMETRIC, 3, 3, 1.0);
  N.s_set(N, 0, 0, 4.0);
  N.s_set(N, 0, 2, 1.0);
  N.s_set(N, 1, 1, 5.0);
  N.s_set(N, 1, 2, 1e-20);
  N.s_set(N, 2, 2, 6.0);
  std::vector<int64_t> Ap, Ai;
  std::vector<double> Ax;
  MATRIX_S_to_sparse(N, 3, Ap, Ai, Ax, eps());
  // The result is compressed columns holding both triangles: column 0 has rows 0 and 2, column 1
  // has row 1, column 2 has rows 0 and 2; 1e-20 is dropped from (1,2) and from (2,1).
  EXPECT_EQ(Ap, (std::vector<int64_t>{0, 2, 3, 5}));
  EXPECT_EQ(Ai, (std::vector<int64_t>{0, 2, 1, 0, 2}));
  EXPECT_EQ(Ax, (std::vector<double>{4, 1, 5, 1, 6}));
}

TEST(SolverChoice, LdlWinsAndSparseKindOnlyWithoutCovariance) {
  EXPECT_EQ(choose_normal_solver(true, true), NormalSolver::ldl);
  EXPECT_EQ(choose_normal_solver(false, true), NormalSolver::cg);
  EXPECT_EQ(choose_normal_solver(false, false), NormalSolver::inverse);
  // With ldl the normal matrix is S_SYMSPARSE when the second argument is false and S_SYMMETRIC
  // when it is true; the inverse solver gets S_SYMMETRIC.
  EXPECT_EQ(normal_matrix_kind(NormalSolver::ldl, false), S_SYMSPARSE);
  EXPECT_EQ(normal_matrix_kind(NormalSolver::ldl, true), S_SYMMETRIC);
  EXPECT_EQ(normal_matrix_kind(NormalSolver::inverse, false), S_SYMMETRIC);
}

}  // namespace
}  // namespace quavi
