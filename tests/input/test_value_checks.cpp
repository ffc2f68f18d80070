// The limits of input numbers (input/value_checks.h), at and just beyond each documented bound:
// coordinates, lengths, values and parameters |x| <= 1e9; angles |x| <= 1e6; standard
// deviations 0 or within [1e-12, 1e9]; nothing non-finite. And which class an observation's
// value falls in: an angle for the angle types and for observed unknowns of an angle component.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "input/value_checks.h"
#include "model/observation_types.h"
#include "support/captured_messages.h"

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

// The first observed unknown (kind, component) whose component is held in `unit`; the test
// takes it from the table so that it does not depend on which letter names which kind.
ObservedUnknown first_component_in(UnitClass unit) {
  for (int kind = 0; kind < kUnknownKindCount; ++kind)
    for (int k = 0; k < unknown_kind(kind).component_count; ++k)
      if (unknown_kind(kind).components[k].unit == unit) return {kind, k};
  ADD_FAILURE() << "no unknown component of the unit asked for";
  return {-1, -1};
}

constexpr ObservedUnknown kNotObserved{-1, -1};

// 2e6 lies between the angle limit (1e6) and that of other values (1e9), so the class the
// value was checked in shows in whether the run ends.
constexpr double kBetweenLimits = 2e6;

using ObservationValueClass = testing::CapturedMessagesTest;

TEST_F(ObservationValueClass, AngleTypesAreCheckedAsAngles) {
  for (int type : {type_H, type_H2, type_V, type_dT}) {
    EXPECT_EQ(exit_code_of([&] { check_observation_values(type, kNotObserved, kBetweenLimits, 0.0); }), 159)
        << "type " << type;
  }
  EXPECT_NE(error_text().find("'2e+06' f\xFCr Winkel (|x| <= 1e6)"), std::string::npos) << error_text();
}

TEST_F(ObservationValueClass, OtherTypesAreCheckedAsMeasuredValues) {
  for (int type : {type_S, type_D, type_h, type_dX}) {
    check_observation_values(type, kNotObserved, kBetweenLimits, 0.0);
    EXPECT_EQ(exit_code_of([&] { check_observation_values(type, kNotObserved, 2e9, 0.0); }), 159)
        << "type " << type;
  }
  EXPECT_NE(error_text().find("'2e+09' f\xFCr Messwert (|x| <= 1e9)"), std::string::npos) << error_text();
}

TEST_F(ObservationValueClass, ObservedUnknownsByTheUnitOfTheirComponent) {
  // The type of an observed unknown's record is no angle type; its component decides.
  EXPECT_EQ(exit_code_of([] {
              check_observation_values(type_S, first_component_in(UnitClass::angle), kBetweenLimits, 0.0);
            }),
            159);
  check_observation_values(type_S, first_component_in(UnitClass::length), kBetweenLimits, 0.0);
}

TEST_F(ObservationValueClass, TheSigmaIsCheckedWithTheValue) {
  EXPECT_EQ(exit_code_of([] { check_observation_values(type_S, kNotObserved, 100.0, -0.001); }), 159);
  EXPECT_NE(error_text().find("f\xFCr Standardabweichung"), std::string::npos) << error_text();
  check_observation_values(type_S, kNotObserved, 100.0, 0.0);
}

}  // namespace
}  // namespace quavi
