// Reduction of an angle by whole turns, for gon (400 to the circle) and radians (2π).
//
// Each function gives, for every finite x, x − k·period for the integer k that brings it into
// the stated range, computed with std::remainder, which is exact: the result is the exact
// difference rounded once at most, so a value of 1e20 or 1e300 is reduced as correctly as 250
// and in constant time. Repeated subtraction of a turn would not end for such values (x − 400
// rounds back to x from 2^53 on) and loses accuracy long before that.
//
// Where a range is closed on both ends, the end a value comes to rests on the side it came
// from: 600 gon reduced into [−200, 200] gives +200, −600 gives −200, and a value in the range
// is returned unchanged, bit for bit (−0.0 stays −0.0). A value that must be moved by whole
// turns and lands on zero gives +0.0. For every x whose repeated subtraction is exact (for
// 400 gon all |x| < 2^53, for radians |x| up to two turns) the results are bit-identical to
// it. Infinity and NaN give NaN.
//
// Header only, so that every layer from the observation model upwards can use it without
// linking anything.
#pragma once

#include <cmath>

namespace quavi {

inline constexpr double kTurnGon = 400.0;
inline constexpr double kTurnRadians = 6.283185307179586;  // 2π as a double

// Into [−period/2, period/2].
inline double wrap_symmetric(double x, double period) {
  const double half = 0.5 * period;
  if (x >= -half && x <= half) return x;
  const double r = std::remainder(x, period);  // exact, within [−half, half]
  if (r == 0.0) return 0.0;
  if (x > half) return r == -half ? half : r;
  return r == half ? -half : r;
}

// Into [0, period] (a value of exactly one turn stays; whole turns above it come to one turn).
inline double wrap_closed(double x, double period) {
  if (x >= 0.0 && x <= period) return x;
  const double r = std::remainder(x, period);
  if (x > period) return r > 0.0 ? r : r + period;
  if (r < 0.0) return r + period;
  return r == 0.0 ? 0.0 : r;
}

// Into [0, period) (one turn comes to 0); the last addition to a tiny negative value may round
// up to `period` itself, as adding the turn to it does.
inline double wrap_half_open(double x, double period) {
  if (x >= 0.0 && x < period) return x;
  const double r = std::remainder(x, period);
  if (r < 0.0) return r + period;
  return r == 0.0 ? 0.0 : r;
}

// Direction-like misclosures in gon: into [−200, 200].
inline double wrap_gon_symmetric(double gon) { return wrap_symmetric(gon, kTurnGon); }
// Angles in radians: into [−π, π] and into [0, 2π].
inline double wrap_radians_symmetric(double radians) { return wrap_symmetric(radians, kTurnRadians); }
inline double wrap_radians(double radians) { return wrap_closed(radians, kTurnRadians); }

}  // namespace quavi
