// The null-space projector: its trace is the rank defect of the design.
#include <gtest/gtest.h>

#include "matrix/sparse.h"
#include "tests/matrix/matrix_fixture.h"
#include "tests/matrix/network_design.h"

namespace quavi {
namespace {

TEST(NullSpace, OneObservationOfTwoUnknowns) {
  // a' = (1, 1): the projector onto its null space is I - a·a'/2 = [[.5,-.5],[-.5,.5]].
  SPARSE a("a.mat"), s("S.spr");
  s_define(a, S_GENERAL, 2, 1, 1.0);
  a.s_set(a, 0, 0, 1.0);
  a.s_set(a, 1, 0, 1.0);
  s_define(s, S_SYMSPARSE, 2, 2, 1.0);
  EXPECT_DOUBLE_EQ(s_nullspace(a, s), 1.0);
  EXPECT_DOUBLE_EQ(s.s_get(s, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(s.s_get(s, 1, 0), -0.5);
  EXPECT_DOUBLE_EQ(s.s_get(s, 1, 1), 0.5);
}

struct DefectCase {
  const char* name;
  int32_t points;
  bool free_network;
  double defect;
  double unit;  // factor on every design element (a change of units)
};

// A free 2D network of directions and distances lacks two translations and one rotation; two
// points with observed coordinates fix it. Redundant observations must not disturb the trace,
// whatever the units: with large design elements the rounding noise of S·a for a dependent
// observation lies above eps.
const DefectCase kDefectCases[] = {
    {"free_12", 12, true, 3.0, 1.0},
    {"free_40", 40, true, 3.0, 1.0},
    {"fixed_40", 40, false, 0.0, 1.0},
    {"free_40_large_units", 40, true, 3.0, 1000.0},
    {"free_40_small_units", 40, true, 3.0, 0.001},
};

class NullSpaceDefect : public ::testing::TestWithParam<DefectCase> {};

TEST_P(NullSpaceDefect, TraceIsTheRankDefect) {
  const DefectCase& c = GetParam();
  testing::NetworkDesign net;
  testing::make_network_design(c.points, c.free_network, 23, net);
  for (int32_t i = 0; i < net.unknowns; ++i)
    for (int32_t q = 0; q < net.A.row_table[i].count; ++q) sparse_entries(net.A, i)[q].value *= c.unit;
  SPARSE s("S.spr");
  s_define(s, S_SYMSPARSE, net.unknowns, net.unknowns, 1.0);
  double trace = s_nullspace(net.A, s);
  EXPECT_NEAR(trace, c.defect, 1e-6);
  // Every diagonal share lies in [0, 1] (a projector).
  for (int32_t i = 0; i < net.unknowns; ++i) {
    EXPECT_GT(s.s_get(s, i, i), -1e-9);
    EXPECT_LT(s.s_get(s, i, i), 1.0 + 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, NullSpaceDefect, ::testing::ValuesIn(kDefectCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavi
