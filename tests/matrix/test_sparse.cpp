// The SPARSE object: element slots of each kind, row iteration, fill, copies, the sparse
// element write, fatal 70 for unsupported kinds.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "base/eps.h"
#include "matrix/sparse.h"
#include "tests/matrix/matrix_fixture.h"

namespace quavi {
namespace {

using testing::MessageCapture;

// Stored columns of one row as seen by the iteration.
std::vector<int32_t> iterate_row(const SPARSE& m, int32_t row, int32_t start) {
  // Walks the row with s_first and s_next until a negative column comes back, and at each step
  // checks that the iterator's value pointer reads the same number as s_get, so a test sees both
  // the stored columns and that the addresses match.
  std::vector<int32_t> columns;
  SparseIterator it;
  for (int32_t j = s_first(m, row, it, start); j >= 0; j = s_next(it)) {
    columns.push_back(j);
    EXPECT_EQ(*it.value, m.s_get(m, row, j)) << "value address of column " << j;
  }
  return columns;
}

// One matrix kind, the columns expected when row 1 is iterated from column 1 after the four
// writes, and the fill percentage expected after them.
struct KindCase {
  const char* name;
  int32_t kind;
  std::vector<int32_t> row1_from_1;  // iteration of row 1 from column 1 after the writes below
  double fill;
};

// Each kind, 3 × 3, after writing (0,0)=1, (1,2)=5, (2,1)=7, (1,1)=3.
// Full: row 1 = columns 1, 2 (all from startcol). Symmetric: (2,1) lands on (1,2) -> 7.
// Diagonal: the writes go to the diagonal element j: d = (1, 7, 5) then (1,1)=3 -> (1, 3, 5).
// General: row 1 holds 1 and 2. Symsparse: row 1 holds 1 and 2 (value 7), fill 4 stored of
// the 6 of a 3 × 3 triangle.
const KindCase kKindCases[] = {
    {"full", S_FULL, {1, 2}, 100.0},
    {"symmetric", S_SYMMETRIC, {1, 2}, 100.0},
    {"diagonal", S_DIAGONAL, {1}, 100.0},
    {"general", S_GENERAL, {1, 2}, 100.0 * 4 / 9},
    {"symsparse", S_SYMSPARSE, {1, 2}, 100.0 * 3 / 6},
};

class KindTest : public ::testing::TestWithParam<KindCase> {};

// Every kind gets the same four writes on a 3 × 3 matrix, so the differences in iteration, fill
// and read values come from the kind alone.
TEST_P(KindTest, SlotsIterationAndFill) {
  const KindCase& c = GetParam();
  SPARSE m("m.mat");
  s_define(m, c.kind, 3, 3, 1.0);
  m.s_set(m, 0, 0, 1.0);
  m.s_set(m, 1, 2, 5.0);
  m.s_set(m, 2, 1, 7.0);
  m.s_set(m, 1, 1, 3.0);
  EXPECT_EQ(iterate_row(m, 1, 1), c.row1_from_1);
  // s_fill gives a percentage: for the general kind, 4 stored elements of 9 give 100·4/9 ≈ 44.44;
  // the next check expects the same number in m.fill.
  EXPECT_NEAR(s_fill(m), c.fill, 1e-12);
  EXPECT_EQ(m.fill, s_fill(m));
  // Full and general keep (1,2) and (2,1) apart; the symmetric kinds fold (2,1) onto (1,2), so the
  // later 7 replaces the 5.
  switch (c.kind) {
    case S_FULL:
    case S_GENERAL:
      EXPECT_EQ(m.s_get(m, 1, 2), 5.0);
      EXPECT_EQ(m.s_get(m, 2, 1), 7.0);
      EXPECT_EQ(m.s_get(m, 2, 2), 0.0);
      break;
    case S_SYMMETRIC:
    case S_SYMSPARSE:
      EXPECT_EQ(m.s_get(m, 1, 2), 7.0);  // (2,1) is stored at (1,2)
      EXPECT_EQ(m.s_get(m, 2, 1), 7.0);
      EXPECT_EQ(*m.s_ptr(m, 1, 2), 7.0);
      break;
    case S_DIAGONAL:
      EXPECT_EQ(m.s_get(m, 2, 2), 5.0);  // s_set(1,2,5) overwrote the diagonal element 2
      EXPECT_EQ(m.s_get(m, 1, 1), 3.0);
      EXPECT_EQ(m.s_get(m, 1, 2), 0.0);
      // Row 2 of a diagonal matrix yields only column 2, and row 1 started at column 2 yields
      // nothing, since its one element sits at column 1.
      EXPECT_EQ(iterate_row(m, 2, 0), std::vector<int32_t>{2});
      EXPECT_TRUE(iterate_row(m, 1, 2).empty());
      break;
  }
  // The sparse kinds give no address for an absent element, and no swap for code 12.
  if (c.kind == S_GENERAL) {
    EXPECT_EQ(m.s_ptr(m, 2, 2), nullptr);
  }
  if (c.kind == S_SYMSPARSE) {
    EXPECT_EQ(m.s_ptr(m, 2, 1), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindTest, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SparseWrite, ZeroNeverCreatesAndRemovesPresentEntries) {
  SPARSE m("g.mat");
  s_define(m, S_GENERAL, 2, 10, 1.0);
  // Neither 0 nor eps()/2 is stored, so row 0 keeps a count of 0.
  m.s_set(m, 0, 5, 0.0);
  m.s_set(m, 0, 6, eps() / 2);
  EXPECT_EQ(m.row_table[0].count, 0);
  // Columns written out of order come back sorted from the iteration.
  for (int32_t j : {7, 2, 9, 4}) m.s_set(m, 0, j, j * 1.5);
  EXPECT_EQ(iterate_row(m, 0, 0), (std::vector<int32_t>{2, 4, 7, 9}));
  m.s_set(m, 0, 4, eps() / 2);  // removes
  m.s_set(m, 0, 7, 99.0);       // overwrites
  EXPECT_EQ(iterate_row(m, 0, 0), (std::vector<int32_t>{2, 7, 9}));
  EXPECT_EQ(m.s_get(m, 0, 7), 99.0);
  // Column 3 is not stored and column 4 was removed, so the iteration starting at 3 begins at 7.
  EXPECT_EQ(iterate_row(m, 0, 3), (std::vector<int32_t>{7, 9}));
  SparseIterator it;
  // Row 1 was never written, so s_first returns -1 at once.
  EXPECT_EQ(s_first(m, 1, it, 0), -1);  // no array yet
}

// Random writes into a symmetric sparse matrix, checked against a dense upper triangle; every
// fifth write is 0, which must remove an entry that is present.
TEST(SparseWrite, ManyRandomWritesMatchAReference) {
  std::mt19937_64 rng(7);
  SPARSE m("g.mat");
  s_define(m, S_SYMSPARSE, 40, 40, 1.0);
  std::vector<std::vector<double>> ref(40, std::vector<double>(40, 0.0));
  std::uniform_int_distribution<int32_t> index(0, 39);
  for (int n = 0; n < 4000; ++n) {
    int32_t i = index(rng), j = index(rng);
    double v = (n % 5 == 0) ? 0.0 : static_cast<double>(n);
    m.s_set(m, i, j, v);
    // The reference keys each write by (min, max), matching the folding of (i, j) and (j, i) onto
    // one element.
    ref[std::min(i, j)][std::max(i, j)] = v;
  }
  int64_t stored = 0;
  for (int32_t i = 0; i < 40; ++i)
    for (int32_t j = i; j < 40; ++j) {
      // Reads with the indices swapped, so every check also goes through the fold.
      EXPECT_EQ(m.s_get(m, j, i), ref[i][j]);
      stored += ref[i][j] != 0.0;
    }
  // The stored count must equal the number of nonzero reference entries, so zero writes leave
  // nothing behind.
  EXPECT_EQ(s_stored(m), stored);
}

TEST(SparseFill, SymsparseDiagonalIsFifty) {
  SPARSE m("s.mat");
  s_define(m, S_SYMSPARSE, 3, 3, 1.0);
  for (int32_t i = 0; i < 3; ++i) m.s_set(m, i, i, 1.0);
  // 3 diagonal entries out of the 6 elements of a 3 × 3 triangle give 50.
  EXPECT_EQ(s_fill(m), 50.0);
}

TEST(SparseCopy, CopyRowsTransposeKeepValuesAndScale) {
  std::mt19937_64 rng(3);
  for (int32_t kind : {S_FULL, S_SYMMETRIC, S_DIAGONAL, S_GENERAL, S_SYMSPARSE}) {
    SPARSE a("a.mat"), b("b.mat"), c("c.mat"), t("t.mat");
    // Full and general are 5 × 7; the other kinds are square, 5 × 5.
    int32_t cols = (kind == S_FULL || kind == S_GENERAL) ? 7 : 5;
    s_define(a, kind, 5, cols, 2.5);
    testing::fill_random(a, 0.4, rng);
    s_copy(a, b);
    EXPECT_EQ(testing::to_dense(b), testing::to_dense(a)) << kind;
    EXPECT_EQ(b.kind, kind);
    s_copy_rows(a, c);
    EXPECT_EQ(testing::to_dense(c), testing::to_dense(a)) << kind;
    s_transpose(a, t);
    EXPECT_EQ(testing::to_dense(t), testing::dense_transpose(testing::to_dense(a))) << kind;
  }
}

TEST(SparseDefine, RedefineReusesTheObject) {
  SPARSE m("x.mat");
  s_define(m, S_GENERAL, 4, 4, 1.0);
  m.s_set(m, 3, 3, 2.0);
  // A second s_define replaces the shape and contents, so (3,3) reads 0, but keeps the name.
  s_define(m, S_SYMMETRIC, 6, 6, 3.0);
  EXPECT_EQ(m.rows, 6);
  EXPECT_EQ(m.s_get(m, 3, 3), 0.0);
  EXPECT_EQ(m.name, "x.mat");
  // s_free resets the kind to S_UNDEFINED and the scale to 1.0.
  s_free(m);
  EXPECT_EQ(m.kind, S_UNDEFINED);
  EXPECT_EQ(m.scale, 1.0);
}

class SparseFatal : public MessageCapture {};

TEST_F(SparseFatal, UnsupportedKindsEndTheRunWithMessage70) {
  SPARSE odd("odd.mat"), full("f.mat"), general("g.mat"), symsparse("s.mat"), c("c.mat");
  s_define(odd, 3, 2, 2, 1.0);  // unknown code: slots of code 12, no iteration
  s_define(full, S_FULL, 2, 2, 1.0);
  s_define(general, S_GENERAL, 2, 2, 1.0);
  s_define(symsparse, S_SYMSPARSE, 2, 2, 1.0);
  SparseIterator it;
  struct Call {
    std::function<void()> call;
    const char* expected;
  };
  const Call calls[] = {
      {[&] { s_first(odd, 0, it, 0); }, "E0070 : Matrix-Operation s_first (3) nicht definiert in '..\\MAT\\sparse'["},
      {[&] { s_a_mal_b(full, general, c, S_FULL); }, "E0070 : Matrix-Operation s_a_mal_b (8) nicht definiert"},
      {[&] { s_a_mal_b(symsparse, full, c, S_FULL); }, "E0070 : Matrix-Operation s_a_mal_b (121) nicht definiert"},
      {[&] {
         s_define(c, S_GENERAL, 1, 1, 1.0);
         s_a_mal_bt(full, full, c, S_FULL);
       },
       "E0070 : Matrix-Operation s_a_mal_bt (8) nicht definiert"},
  };
  // Each call must end the run by throwing RunEnd with exit code 70; a call that returns counts as
  // a failure.
  for (const Call& call : calls) {
    try {
      call.call();
      ADD_FAILURE() << "no fatal for " << call.expected;
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.exit_code, 70);
    }
  }
  std::string text = errors();
  // Every expected message must appear somewhere in the captured error text, whatever the order.
  for (const Call& call : calls) EXPECT_NE(text.find(call.expected), std::string::npos) << call.expected << "\n" << text;
}

}  // namespace
}  // namespace quavi
