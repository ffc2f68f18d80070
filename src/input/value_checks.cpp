// Limits on input numbers, and why they are where they are.
//
// Lengths and coordinates, |x| <= 1e9 m: the largest plane coordinates in use (zone-prefixed
// UTM eastings, 3.3e7 m; geocentric X, Y, Z, 6.4e6 m) stay far below, and at 1e9 m a double
// still resolves 1.2e-7 m, well under the 0.1 mm the reports print. Squares and sums of such
// values (distances, normal equations) stay far from overflow. The same bound serves observed
// values that are not angles and the values of parameters and other records, whose figures
// the reports print in the same columns.
//
// Angles, |a| <= 1e6 in the entered unit (gon, degrees or packed degrees): angles are reduced
// by whole turns exactly, so a larger value would still compute, but 2500 turns are no
// measurement, only a slip of the keyboard; 1e6 still prints in the 13 places of an angle
// column and is resolved to 1e-10 gon.
//
// Standard deviations: 0 means "none given, the group's model applies"; any other value must
// lie in [1e-12, 1e9]. A negative one is no standard deviation. Below 1e-12 (a picometre, a
// nano-mgon) no instrument measures, and a tiny value breaks the weights: the cofactors are
// scaled so that the smallest standard deviation becomes 1 to 10, and the scale factor of a
// denormal (4.9e-324) overflows to infinity, while the square of an unscaled 1e-200 underflows
// to zero and its weight becomes infinite. Within [1e-12, 1e9] every square, scaled square
// and weight is a normal double even for two observations at the opposite ends.
//
// Non-finite numbers are refused in every class; the field scanner already refuses "inf",
// "nan" and overflowing digits, this check keeps that true whatever reads the numbers.
#include "input/value_checks.h"

#include <cmath>
#include <cstdio>

#include "base/messages.h"
#include "model/observation_types.h"

namespace quavi {

namespace {

// The second argument of message 159: what the value is and its limit.
const char* described(ValueClass kind) {
  switch (kind) {
    case ValueClass::coordinate: return "Koordinate (|x| <= 1e9 m)";
    case ValueClass::length: return "L\xE4nge (|x| <= 1e9 m)";
    case ValueClass::measured: return "Messwert (|x| <= 1e9)";
    case ValueClass::angle: return "Winkel (|x| <= 1e6)";
    case ValueClass::parameter: return "Parameterwert (|x| <= 1e9)";
    case ValueClass::sigma: return "Standardabweichung (0 oder 1e-12 bis 1e9)";
  }
  return "";
}

}  // namespace

bool value_acceptable(double value, ValueClass kind) {
  if (!std::isfinite(value)) return false;
  switch (kind) {
    case ValueClass::angle: return std::fabs(value) <= kMaxAngle;
    case ValueClass::sigma: return value == 0.0 || (value >= kMinSigma && value <= kMaxMagnitude);
    default: return std::fabs(value) <= kMaxMagnitude;
  }
}

void check_value(double value, ValueClass kind) {
  if (value_acceptable(value, kind)) return;
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  fatal(159, text, described(kind));
}

void check_values(const double* values, int count, ValueClass kind) {
  for (int i = 0; i < count; ++i) check_value(values[i], kind);
}

void check_observation_values(int type, const ObservedUnknown& observed, double value, double sigma) {
  const bool angle =
      is_angle_type(type) ||
      (observed.kind >= 0 && unknown_kind(observed.kind).components[observed.component].unit == UnitClass::angle);
  check_value(value, angle ? ValueClass::angle : ValueClass::measured);
  check_value(sigma, ValueClass::sigma);
}

}  // namespace quavi
