// Products and elementwise operations of SPARSE matrices against plain dense arithmetic on
// the same values (the second algorithm), for every pair of kinds the engine uses.
#include <gtest/gtest.h>

#include <random>

#include "matrix/sparse.h"
#include "tests/matrix/matrix_fixture.h"

namespace quavi {
namespace {

using testing::Dense;
using testing::dense_product;
using testing::dense_transpose;
using testing::fill_random;
using testing::to_dense;

constexpr double kTolerance = 1e-11;  // sums of at most a few dozen products of values <= 4

// These kinds hold only square matrices, so make forces cols = rows for them.
bool square_kind(int32_t kind) { return kind == S_SYMMETRIC || kind == S_DIAGONAL || kind == S_SYMSPARSE; }

void make(SPARSE& m, int32_t kind, int32_t rows, int32_t cols, double scale, std::mt19937_64& rng) {
  if (square_kind(kind)) cols = rows;
  s_define(m, kind, rows, cols, scale);
  fill_random(m, kind == S_GENERAL || kind == S_SYMSPARSE ? 0.35 : 1.0, rng);
}

// Compares the result pattern of the kind: all, upper triangle, or the diagonal.
void expect_pattern_equal(const SPARSE& c, const Dense& expected, const char* what) {
  // Every element of both triangles is read back through to_dense, but only the ones the result
  // kind stores are compared below.
  Dense got = to_dense(c);
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    for (std::size_t j = 0; j < got[i].size(); ++j) {
      // Symmetric kinds are checked on the upper triangle only (j >= i), the diagonal kind on i ==
      // j, the others everywhere; for a 6 × 6 symmetric result that is 21 of the 36 elements.
      bool in_pattern = c.kind == S_DIAGONAL ? i == j : (c.kind == S_SYMMETRIC || c.kind == S_SYMSPARSE) ? j >= i : true;
      if (!in_pattern) continue;
      EXPECT_NEAR(got[i][j], expected[i][j], kTolerance) << what << " (" << i << "," << j << ")";
    }
}

struct ProductCase {
  int32_t a_kind, b_kind, c_kind;
};

class ProductTest : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ProductTest, AMalBMatchesDense) {
  const ProductCase& p = GetParam();
  // The seed depends on both operand kinds, so each case gets its own values, and the same values
  // on every run.
  std::mt19937_64 rng(11 + p.a_kind * 100 + p.b_kind);
  SPARSE a("a.mat"), b("b.mat"), c("c.mat");
  make(a, p.a_kind, 6, 6, 1.5, rng);
  // b has 6 columns when the result kind must be square and 4 otherwise, which gives a 6 × 4
  // product for the S_FULL results.
  make(b, p.b_kind, 6, square_kind(p.c_kind) ? 6 : 4, 0.5, rng);
  s_a_mal_b(a, b, c, p.c_kind);
  // The product's scale is the product of the scales, 1.5 · 0.5 = 0.75, exact in binary, so it is
  // compared with EXPECT_EQ.
  EXPECT_EQ(c.scale, 0.75);
  expect_pattern_equal(c, dense_product(to_dense(a), to_dense(b)), "a*b");
}

TEST_P(ProductTest, AMalBtAndAtMalBMatchDense) {
  const ProductCase& p = GetParam();
  std::mt19937_64 rng(5 + p.a_kind * 100 + p.b_kind);
  SPARSE a("a.mat"), b("b.mat"), c("c.mat"), d("d.mat");
  make(a, p.a_kind, 6, 6, 2.0, rng);
  make(b, p.b_kind, 6, 6, 1.0, rng);
  // Both products write the same result kind; with 6 × 6 operands a·b' and a'·b are both 6 × 6.
  s_a_mal_bt(a, b, c, p.c_kind);
  expect_pattern_equal(c, dense_product(to_dense(a), dense_transpose(to_dense(b))), "a*b'");
  s_at_mal_b(a, b, d, p.c_kind);
  expect_pattern_equal(d, dense_product(dense_transpose(to_dense(a)), to_dense(b)), "a'*b");
}

// For {S_FULL, S_FULL, S_DIAGONAL} only the diagonal of the product is compared, since that is all
// the result stores.
const ProductCase kProductCases[] = {
    {S_GENERAL, S_FULL, S_FULL},      {S_GENERAL, S_SYMMETRIC, S_FULL}, {S_GENERAL, S_DIAGONAL, S_FULL},
    {S_DIAGONAL, S_FULL, S_FULL},     {S_FULL, S_FULL, S_FULL},         {S_SYMMETRIC, S_FULL, S_FULL},
    {S_SYMMETRIC, S_DIAGONAL, S_FULL}, {S_FULL, S_SYMSPARSE, S_FULL},   {S_SYMMETRIC, S_SYMMETRIC, S_SYMMETRIC},
    {S_FULL, S_FULL, S_DIAGONAL},
};
INSTANTIATE_TEST_SUITE_P(Kinds, ProductTest, ::testing::ValuesIn(kProductCases));

TEST(AtMalB, SymmetricSparseRightFactorUsesBothTriangles) {
  // v'·P with a correlated P: (v'P)(0,j) = Σ_k v(k)·P(k,j), P(k,j) for k > j is stored at (j,k).
  std::mt19937_64 rng(2);
  SPARSE v("v.mat"), P("p.mat"), vtp("vtp.mat");
  // v is 8 × 1, so v'·P is a 1 × 8 row; P's elements below the diagonal are read from their mirror
  // in the upper triangle.
  make(v, S_FULL, 8, 1, 1.0, rng);
  make(P, S_SYMSPARSE, 8, 8, 1.0, rng);
  s_at_mal_b(v, P, vtp, S_FULL);
  expect_pattern_equal(vtp, dense_product(dense_transpose(to_dense(v)), to_dense(P)), "v'P");
}

struct NormalCase {
  const char* name;
  int32_t h_kind;
  // A kind of 0 passes nullptr to s_h_p_ht, and the dense reference uses the identity in its
  // place.
  int32_t p_kind;  // 0 = no p
  int32_t result_kind;
};

class NormalProductTest : public ::testing::TestWithParam<NormalCase> {};

// N = h·p·h' and n = h·p·l on all three paths.
TEST_P(NormalProductTest, MatchesDense) {
  const NormalCase& c = GetParam();
  std::mt19937_64 rng(42);
  const int32_t u = 9, n_obs = 14;
  SPARSE h("h.mat"), p("p.mat"), l("l.mat"), N("n.mat"), n("kn.mat");
  make(h, c.h_kind, u, n_obs, 1.0, rng);
  make(l, S_FULL, n_obs, 1, 2.0, rng);
  Dense pd;
  if (c.p_kind) {
    make(p, c.p_kind, n_obs, n_obs, 3.0, rng);
    // make fills the two triangles independently; copying each upper element to its mirror below
    // makes the full p symmetric.
    if (c.p_kind == S_FULL)  // a full p that is symmetric, as every weight matrix is
      for (int32_t i = 0; i < n_obs; ++i)
        for (int32_t j = 0; j < i; ++j) p.s_set(p, i, j, p.s_get(p, j, i));
    pd = to_dense(p);
  } else {
    pd.assign(n_obs, std::vector<double>(n_obs, 0.0));
    for (int32_t i = 0; i < n_obs; ++i) pd[i][i] = 1.0;
  }
  const Dense hd = to_dense(h);
  s_h_p_ht(h, c.p_kind ? &p : nullptr, &l, N, &n, c.result_kind, false);
  EXPECT_EQ(N.kind, c.result_kind);
  // h has scale 1, so N takes p's scale 3, or 1 when there is no p; l's scale 2 shows only in n.
  EXPECT_EQ(N.scale, c.p_kind ? 3.0 : 1.0);
  expect_pattern_equal(N, dense_product(dense_product(hd, pd), dense_transpose(hd)), "h*p*h'");
  expect_pattern_equal(n, dense_product(dense_product(hd, pd), to_dense(l)), "h*p*l");
}

const NormalCase kNormalCases[] = {
    {"A_sym_diagonal", S_GENERAL, S_DIAGONAL, S_SYMMETRIC},
    {"A_sym_none", S_GENERAL, 0, S_SYMMETRIC},
    {"A_full_symsparse", S_GENERAL, S_SYMSPARSE, S_FULL},
    {"A_symsparse_diagonal", S_GENERAL, S_DIAGONAL, S_SYMSPARSE},
    {"A_symsparse_correlated", S_GENERAL, S_SYMSPARSE, S_SYMSPARSE},
    {"A_sym_dense", S_GENERAL, S_SYMMETRIC, S_SYMMETRIC},
    {"A_sym_full", S_GENERAL, S_FULL, S_SYMMETRIC},
    {"B_diagonal_of_sym", S_GENERAL, S_SYMMETRIC, S_DIAGONAL},
    {"B_diagonal_none", S_GENERAL, 0, S_DIAGONAL},
    {"C_full_h", S_FULL, S_DIAGONAL, S_SYMMETRIC},
    {"C_full_h_full_result", S_FULL, S_SYMMETRIC, S_FULL},
    {"C_full_h_none", S_FULL, 0, S_SYMMETRIC},
};
INSTANTIATE_TEST_SUITE_P(Paths, NormalProductTest, ::testing::ValuesIn(kNormalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NormalProduct, TransposedFormGivesScalarForms) {
  // l'·P·l as the engine forms it in the iterations.
  std::mt19937_64 rng(8);
  SPARSE l("l.mat"), P("p.mat"), ltPl("ltPl.mat");
  make(l, S_FULL, 10, 1, 1.0, rng);
  make(P, S_DIAGONAL, 10, 10, 1.0, rng);
  // l is 10 × 1, so l'·P·l is a 1 × 1 matrix, the weighted sum of squares.
  s_ht_p_h(l, &P, ltPl, S_FULL);
  Dense ld = to_dense(l);
  expect_pattern_equal(ltPl, dense_product(dense_product(dense_transpose(ld), to_dense(P)), ld), "l'Pl");
}

TEST(Elementwise, AddSubAndSubInto) {
  std::mt19937_64 rng(9);
  for (int32_t kind : {S_FULL, S_SYMMETRIC, S_DIAGONAL}) {
    SPARSE a("a.mat"), b("b.mat"), c("c.mat"), d("d.mat");
    make(a, kind, 5, 5, 2.0, rng);
    make(b, S_SYMMETRIC, 5, 5, 0.5, rng);
    // For the diagonal kind b is made again as diagonal, so that a + b and a - b stay within the
    // diagonal pattern.
    if (kind == S_DIAGONAL) make(b, S_DIAGONAL, 5, 5, 0.5, rng);
    Dense ad = to_dense(a), bd = to_dense(b), sum = ad, difference = ad;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) sum[i][j] += bd[i][j], difference[i][j] -= bd[i][j];
    s_add(a, b, c, kind);
    expect_pattern_equal(c, sum, "a+b");
    s_sub(a, b, d, kind);
    expect_pattern_equal(d, difference, "a-b");
    // s_sub leaves its operand b unchanged, scale included.
    EXPECT_EQ(b.scale, 0.5);
    // a itself is overwritten, so the expected values are the difference computed before from a's
    // old dense copy.
    s_sub_into(a, b);  // a's own scale 2 is folded in
    expect_pattern_equal(a, difference, "a-=b");
  }
}

TEST(Elementwise, AddBBtAddsOnlyToCoupledPairs) {
  // B: 4 unknowns × 2 datum columns, rows (1,0), (0,2), (2,3), (0,1). Hand: B·B' =
  // [[1,0,2,0],[0,4,6,2],[2,6,13,3],[0,2,3,1]]; rows 0 and 1 share no column.
  SPARSE n("n.mat"), b("B.mat");
  s_define(n, S_SYMMETRIC, 4, 4, 1.0);
  for (int32_t i = 0; i < 4; ++i) n.s_set(n, i, i, 10.0);
  s_define(b, S_GENERAL, 4, 2, 1.0);
  b.s_set(b, 0, 0, 1.0);
  b.s_set(b, 1, 1, 2.0);
  b.s_set(b, 2, 0, 2.0);
  b.s_set(b, 2, 1, 3.0);
  b.s_set(b, 3, 1, 1.0);
  // Starting from 10·I, true adds B·B', so row 0 gains 1 on the diagonal and 2 at column 2, while
  // (0,1) stays 0.
  s_add_bbt(n, b, true);
  const Dense expected = {{11, 0, 2, 0}, {0, 14, 6, 2}, {2, 6, 23, 3}, {0, 2, 3, 11}};
  // All values are small integers, exact in double, so the whole matrix is compared with
  // EXPECT_EQ.
  EXPECT_EQ(to_dense(n), expected);
  s_add_bbt(n, b, false);
  EXPECT_EQ(to_dense(n), (Dense{{10, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 10, 0}, {0, 0, 0, 10}}));
}

}  // namespace
}  // namespace quavi
