// Reduction of angles by whole turns (model/angle_wrap.h).
//
// Two kinds of evidence. Values far beyond the reach of turn-by-turn subtraction (1e20, 1e300,
// the largest double) are compared with the exact residue computed in rational arithmetic:
//   /usr/bin/python3 -c "from fractions import Fraction as F; x=F(1e300); print(float(x - 400*round(x/400)))"
// and likewise for 2π = 6.283185307179586 (the values are in the table's comments). Ordinary
// values are compared bit for bit with the loops the reports were made with (written out below
// as the reference), which are exact for them, so the example reports cannot change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "model/angle_wrap.h"

namespace quavi {
namespace {

// The turn-by-turn reductions the wrap functions replace.
double loop_symmetric(double x, double period) {
  while (x < -0.5 * period) x += period;
  while (x > 0.5 * period) x -= period;
  return x;
}
double loop_closed(double x, double period) {
  while (x < 0.0) x += period;
  while (x > period) x -= period;
  return x;
}
double loop_half_open(double x, double period) {
  while (x >= period) x -= period;
  while (x < 0.0) x += period;
  return x;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

enum class Range { symmetric, closed, half_open };
double wrap(Range range, double x, double period) {
  switch (range) {
    case Range::symmetric: return wrap_symmetric(x, period);
    case Range::closed: return wrap_closed(x, period);
    default: return wrap_half_open(x, period);
  }
}
double loop(Range range, double x, double period) {
  switch (range) {
    case Range::symmetric: return loop_symmetric(x, period);
    case Range::closed: return loop_closed(x, period);
    default: return loop_half_open(x, period);
  }
}

constexpr double kReportTurn = 399.9999999999918;  // the full circle of the H2 report column
constexpr double kDenormalMin = 4.9406564584124654e-324;

struct WrapCase {
  const char* name;
  Range range;
  double period;
  double x;
  double expected;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class WrapTable : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTable, GivesTheExactResidueInItsRange) {
  const WrapCase& c = GetParam();
  const double got = wrap(c.range, c.x, c.period);
  EXPECT_TRUE(same_bits(got, c.expected)) << c.name << ": got " << got << ", expected " << c.expected;
}

INSTANTIATE_TEST_SUITE_P(
    Angles, WrapTable,
    ::testing::Values(
        // Ordinary values and the ends of the ranges: the side a value comes from decides.
        WrapCase{"gon 250", Range::symmetric, kTurnGon, 250.0, -150.0},
        WrapCase{"gon -399.9", Range::symmetric, kTurnGon, -399.9, 0.10000000000002274},  // -399.9 + 400 exactly
        WrapCase{"gon 200 stays", Range::symmetric, kTurnGon, 200.0, 200.0},
        WrapCase{"gon -200 stays", Range::symmetric, kTurnGon, -200.0, -200.0},
        WrapCase{"gon 600 from above", Range::symmetric, kTurnGon, 600.0, 200.0},
        WrapCase{"gon -600 from below", Range::symmetric, kTurnGon, -600.0, -200.0},
        WrapCase{"gon 400 is +0", Range::symmetric, kTurnGon, 400.0, 0.0},
        WrapCase{"gon -400 is +0", Range::symmetric, kTurnGon, -400.0, 0.0},
        WrapCase{"gon -0 stays -0", Range::symmetric, kTurnGon, -0.0, -0.0},
        WrapCase{"gon smallest denormal", Range::symmetric, kTurnGon, kDenormalMin, kDenormalMin},
        WrapCase{"gon denormal 1e-310", Range::symmetric, kTurnGon, 1e-310, 1e-310},
        // Far beyond turn-by-turn subtraction (exact residues, see the head comment).
        WrapCase{"gon 1e20", Range::symmetric, kTurnGon, 1e20, 0.0},
        WrapCase{"gon -1e20", Range::symmetric, kTurnGon, -1e20, 0.0},
        WrapCase{"gon 1e300", Range::symmetric, kTurnGon, 1e300, 160.0},
        WrapCase{"gon -1e300", Range::symmetric, kTurnGon, -1e300, -160.0},
        WrapCase{"gon 2^63", Range::symmetric, kTurnGon, 9223372036854775808.0, -192.0},
        WrapCase{"gon largest double", Range::symmetric, kTurnGon, std::numeric_limits<double>::max(), -32.0},
        WrapCase{"radians 1e20", Range::symmetric, kTurnRadians, 1e20, 1.8955899103166374},
        WrapCase{"radians 1e300", Range::symmetric, kTurnRadians, 1e300, -0.7234267005270212},
        WrapCase{"radians 1e300 into [0, 2pi]", Range::closed, kTurnRadians, 1e300, 5.559758606652565},
        WrapCase{"radians -1e300 into [0, 2pi]", Range::closed, kTurnRadians, -1e300, 0.7234267005270212},
        // [0, 2π]: one turn stays, whole turns above it come to one turn, below it to +0.
        WrapCase{"radians 2pi stays", Range::closed, kTurnRadians, kTurnRadians, kTurnRadians},
        WrapCase{"radians 4pi is 2pi", Range::closed, kTurnRadians, 2.0 * kTurnRadians, kTurnRadians},
        WrapCase{"radians -2pi is +0", Range::closed, kTurnRadians, -kTurnRadians, 0.0},
        WrapCase{"radians -0.1", Range::closed, kTurnRadians, -0.1, kTurnRadians - 0.1},
        WrapCase{"radians -1e-20 rounds to 2pi", Range::closed, kTurnRadians, -1e-20, kTurnRadians},
        // [0, F) with the report's turn: one turn comes to 0.
        WrapCase{"report turn comes to 0", Range::half_open, kReportTurn, kReportTurn, 0.0},
        WrapCase{"report 1e20", Range::half_open, kReportTurn, 1e20, 363.0789891304039}));

// Non-finite input never loops: it comes back as NaN.
TEST(AngleWrap, NonFiniteGivesNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  for (Range range : {Range::symmetric, Range::closed, Range::half_open}) {
    EXPECT_TRUE(std::isnan(wrap(range, inf, kTurnGon)));
    EXPECT_TRUE(std::isnan(wrap(range, -inf, kTurnGon)));
    EXPECT_TRUE(std::isnan(wrap(range, std::nan(""), kTurnRadians)));
  }
}

// Wherever turn-by-turn subtraction is exact the wrap gives its very bits: random values over
// ±4 turns (where the radian loop is exact), whole and half turns, and their neighbours.
TEST(AngleWrap, BitIdenticalToTheLoopsWhereTheyAreExact) {
  std::mt19937_64 random(20240611);
  for (double period : {kTurnGon, kTurnRadians, kReportTurn}) {
    std::vector<double> values;
    std::uniform_real_distribution<double> spread(-4.0 * period, 4.0 * period);
    for (int i = 0; i < 20000; ++i) values.push_back(spread(random));
    for (int k = -8; k <= 8; ++k) {
      const double at = 0.5 * k * period;
      values.push_back(at);
      values.push_back(std::nextafter(at, -1e300));
      values.push_back(std::nextafter(at, 1e300));
    }
    for (double tiny : {1e-20, 1e-300, 1e-310, kDenormalMin}) {
      values.push_back(tiny);
      values.push_back(-tiny);
    }
    for (Range range : {Range::symmetric, Range::closed, Range::half_open})
      for (double x : values)
        ASSERT_TRUE(same_bits(wrap(range, x, period), loop(range, x, period)))
            << "range " << static_cast<int>(range) << " period " << period << " x " << x;
  }
}

// For 400 gon the loop is exact as far as 2^53 (each step subtracts an integer); far values
// still agree with it bit for bit.
TEST(AngleWrap, GonAgreesWithTheLoopUpToAMillionTurns) {
  for (double x : {123456789.123, -98765432.1, 4e8 + 200.0, -4e8 - 200.0, 4e8 + 0.0001})
    EXPECT_TRUE(same_bits(wrap_gon_symmetric(x), loop_symmetric(x, kTurnGon))) << x;
}

}  // namespace
}  // namespace quavi
