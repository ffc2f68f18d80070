// Packed-degree conversions. The packed value is read by its decimal digits, so the
// conversion first scales it to whole arc seconds (ddd mm ss) and splits off the fraction.
#include "refsys/angles.h"

#include <cmath>

namespace quavi {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A packed value typed with up to four decimals is not exact in binary: 0.57 * 10000 comes out
// as 5699.999999999999, which read digit by digit would be 56' 99.99" instead of 57'. Such a
// product lies within a few units in the last place of the integer it stands for (below
// 1e-9 for any angle up to 360 degrees), so it is snapped to that integer. 1e-8" is 5e-14 rad,
// a fraction of a nanometre on the earth, so no value typed with more decimals is disturbed.
constexpr double kSnapSeconds = 1e-8;

constexpr double kLargestSplit = 1e15;

}  // namespace

double radians_to_degrees(double radians) { return radians * 180.0 / kPi; }

double packed_to_radians(double packed) {
  double v = packed * 10000.0;
  double nearest = std::nearbyint(v);
  if (std::fabs(v - nearest) < kSnapSeconds) v = nearest;
  // A value from a garbled input line may be infinite or far beyond any angle; splitting it
  // into integers would overflow, so it passes through as plain degrees (or stays NaN).
  if (!(std::fabs(v) < kLargestSplit)) return packed * kPi / 180.0;
  double integral;
  double fraction = std::modf(v, &integral);  // both carry the sign of v
  long long i = static_cast<long long>(integral);
  long long d = i / 10000;
  long long m = (i - 10000 * d) / 100;
  long long s = i - 10000 * d - 100 * m;
  double degrees = static_cast<double>(d) + static_cast<double>(m) / 60.0 +
                   (static_cast<double>(s) + fraction) / 3600.0;
  return degrees * kPi / 180.0;
}

double radians_to_packed(double radians) {
  double g = radians * 180.0 / kPi;
  double d = std::trunc(g);
  double minutes = (g - d) * 60.0;
  double m = std::trunc(minutes);
  double s = (minutes - m) * 60.0;
  return d + (m + s * 0.01) * 0.01;
}

}  // namespace quavi
