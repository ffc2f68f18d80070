// The limits of input numbers (input/value_checks.h), at and just beyond each documented bound:
// coordinates, lengths, values and parameters |x| <= 1e9; angles |x| <= 1e6; standard
// deviations 0 or within [1e-12, 1e9]; nothing non-finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "input/value_checks.h"

namespace quavi {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct LimitCase {
  const char* name;
  ValueClass kind;
  double value;
  bool acceptable;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ValueLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ValueLimits, AcceptsWithinAndRefusesBeyond) {
  const LimitCase& c = GetParam();
  EXPECT_EQ(value_acceptable(c.value, c.kind), c.acceptable) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ValueLimits,
    ::testing::Values(
        LimitCase{"coordinate 1e9", ValueClass::coordinate, 1e9, true},
        LimitCase{"coordinate -1e9", ValueClass::coordinate, -1e9, true},
        LimitCase{"coordinate next above 1e9", ValueClass::coordinate, std::nextafter(1e9, 2e9), false},
        LimitCase{"coordinate 1e20", ValueClass::coordinate, 1e20, false},
        LimitCase{"coordinate denormal", ValueClass::coordinate, 4.9e-324, true},
        LimitCase{"coordinate -0", ValueClass::coordinate, -0.0, true},
        LimitCase{"coordinate infinity", ValueClass::coordinate, kInf, false},
        LimitCase{"length NaN", ValueClass::length, std::nan(""), false},
        LimitCase{"measured -1e300", ValueClass::measured, -1e300, false},
        LimitCase{"parameter 6378137", ValueClass::parameter, 6378137.0, true},
        LimitCase{"angle 1e6", ValueClass::angle, 1e6, true},
        LimitCase{"angle -1000000.1", ValueClass::angle, -1000000.1, false},
        LimitCase{"angle 1e20", ValueClass::angle, 1e20, false},
        LimitCase{"angle -infinity", ValueClass::angle, -kInf, false},
        LimitCase{"sigma 0 (none given)", ValueClass::sigma, 0.0, true},
        LimitCase{"sigma 1e-12", ValueClass::sigma, 1e-12, true},
        LimitCase{"sigma next below 1e-12", ValueClass::sigma, std::nextafter(1e-12, 0.0), false},
        LimitCase{"sigma 1e-310", ValueClass::sigma, 1e-310, false},
        LimitCase{"sigma 4.9e-324", ValueClass::sigma, 4.9e-324, false},
        LimitCase{"sigma 1e9", ValueClass::sigma, 1e9, true},
        LimitCase{"sigma 1e300", ValueClass::sigma, 1e300, false},
        LimitCase{"sigma negative", ValueClass::sigma, -0.001, false},
        LimitCase{"sigma NaN", ValueClass::sigma, std::nan(""), false}));

}  // namespace
}  // namespace quavi
