// The debug dumps, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/options.h"
#include "matrix/dense.h"
#include "matrix/sparse.h"
#include "support/files.h"
#include "support/test_options.h"

namespace quavi {
namespace {

// Runs each test in a scratch folder, since the dumps write into the working directory.
class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    // getcwd returns null when the path does not fit in the 4096 bytes or cannot be read; then
    // /tmp is the folder TearDown returns to.
    old_ = getcwd(here, sizeof here) ? here : "/tmp";
    ASSERT_EQ(chdir(testing::scratch_dir("dump").c_str()), 0);
  }
  void TearDown() override {
    // matrix_storage is global and DiagonalWithScale leaves it at 2, so it is reset to 1 here
    // before any later test runs.
    options().matrix_storage = 1;
    ASSERT_EQ(chdir(old_.c_str()), 0);
  }
  std::string old_;
};

TEST_F(DumpTest, DiagonalWithScale) {
  // 2 × 2 diagonal, scale 2, diagonal 1 and 3: elements print value·scale with "%16.12lg ",
  // the off-diagonal ones as "0 ".
  for (int storage : {1, 2}) {
    options().matrix_storage = storage;
    SPARSE p("p.mat");
    s_define(p, S_DIAGONAL, 2, 2, 2.0);
    p.s_set(p, 0, 0, 1.0);
    p.s_set(p, 1, 1, 3.0);
    // Diagonal 1 and 3 times scale 2 give 2 and 6, each padded to 16 characters plus a space;
    // ".mat" in the name becomes ".m" and the variable gets an X in front.
    s_dump(p, false);
    EXPECT_EQ(testing::read_file("p.m"),
              "Xp=[\n"
              "               2 0 \n"
              "0                6 \n"
              "]\n");
  }
}

TEST_F(DumpTest, TransposedGeneralAndRename) {
  SPARSE a("a.mat");
  s_define(a, S_GENERAL, 2, 3, 1.0);
  a.s_set(a, 0, 2, 0.5);
  a.s_set(a, 1, 0, -1.25);
  // true dumps the transpose: the 2 × 3 matrix comes out as three rows, with (1,0) = -1.25 at row
  // 0, column 1.
  s_dump(a, true);
  EXPECT_EQ(testing::read_file("a.m"),
            "Xa=[\n"
            "               0            -1.25 \n"
            "               0                0 \n"
            "             0.5                0 \n"
            "]\n");
  s_dump_as(a, "n_plus.mat");
  EXPECT_EQ(a.name, "a.mat");
  EXPECT_EQ(testing::read_file("n_plus.m").substr(0, 8), "Xn_plus=");
}

TEST_F(DumpTest, XergAppendsThreeVariables) {
  SPARSE x("x"), s("s"), k("k");
  for (SPARSE* m : {&x, &s, &k}) {
    s_define(*m, S_FULL, 1, 1, 1.0);
    m->s_set(*m, 0, 0, 1.0);
  }
  s_dump_xerg("P", x, s, k);
  s_dump_xerg("Q", x, s, k);
  std::string text = testing::read_file("xerg.m");
  // 28 characters are the whole 1 × 1 block of x (6 + 18 + 2) plus the "XP" that starts s, so the
  // second call appends to xerg.m instead of replacing it.
  EXPECT_EQ(text.substr(0, 28), "XPx=[\n               1 \n]\nXP");
  EXPECT_NE(text.find("XQk=[\n"), std::string::npos);
}

TEST_F(DumpTest, DenseMatDump) {
  DenseMatrix m(2, 2);
  m[0][0] = 1.0;
  m[1][1] = -0.5;
  mat_dump("m", m, 2, 2);
  EXPECT_EQ(testing::read_file("m.m"), "Xm = [\n1.000000 0.000000 \n0.000000 -0.500000 \n]\n");
}

}  // namespace
}  // namespace quavi
