// Angle conversion and normalisation on input.
#include "model/units.h"

#include <cmath>

#include "base/messages.h"

namespace quavi {

double angle_in_gon(double entered, int unit) {
  constexpr double kGonPerDegree = 10.0 / 9.0;
  switch (unit) {
    case angle_deg: return entered * kGonPerDegree;
    case angle_altgrad: {
      // Truncation keeps the sign, so a negative entry splits into parts that are all negative.
      // For example, 12.3045 gives d = 12, minutes 30 and seconds 45, which is 12.5125 degrees.
      double d = std::trunc(entered);
      double m_packed = (entered - d) * 100.0;
      double m = std::trunc(m_packed);
      double s = (m_packed - m) * 100.0;
      double degrees = d + (m + s / 60.0) / 60.0;
      return degrees * kGonPerDegree;
    }
    default: return entered;
  }
}

double normalise_direction(double gon, bool angle_difference) {
  // Each bound turns the value by 400 only once, so an entry below -400 is still negative
  // afterwards.
  if (gon < 0.0) {
    double turned = gon + 400.0;
    warning(angle_difference ? 78 : 76, gon, turned);
    gon = turned;
  }
  if (gon > 400.0) {
    double turned = gon - 400.0;
    warning(angle_difference ? 79 : 77, gon, turned);
    gon = turned;
  }
  return gon;
}

double second_face_direction(double gon) {
  gon += 200.0;
  // 200 becomes 400 and stays 400 because the test is strict.
  if (gon > 400.0) gon -= 400.0;
  return gon;
}

double normalise_zenith_angle(double gon) {
  if (gon < 0.0) {
    double turned = gon + 400.0;
    warning(74, gon, turned);
    gon = turned;
  }
  // Above 200 the value is mirrored about 200, so 230 becomes 170.
  if (gon > 200.0) {
    double mirrored = 400.0 - gon;
    warning(75, gon, mirrored);
    gon = mirrored;
  }
  return gon;
}

}  // namespace quavi
