// Ellipsoid parameters and the geographic <-> Cartesian conversions.
//
// Series coefficients in the third flattening n after Krueger (1912), in the form given by
// Karney, "Transverse Mercator with an accuracy of a few nanometers", J. Geodesy 85 (2011),
// eqs. (11), (35), (36): truncated after n^4. The fourth harmonic's coefficients are pure n^4
// terms; they are kept because without delta4 (6.8 n^4, 5e-11 rad on the Bessel ellipsoid)
// latitudes err by up to 0.35 mm, which a map -> geographic -> map round trip shows.
#include "refsys/ellipsoid.h"

#include <cmath>

#include "base/eps.h"

namespace quavi {

void compute_ellipsoid_parameters(double a, double b, EllipsoidParameters& block) {
  block.a = a;
  block.b = b;
  block.e2 = 1.0 - (b * b) / (a * a);
  block.ep2 = (a * a) / (b * b) - 1.0;
  block.c = (a * a) / b;
  double root = std::sqrt(1.0 - block.e2);  // b/a
  double n = (1.0 - root) / (1.0 + root);
  double n2 = n * n;
  double n3 = n2 * n;
  double n4 = n3 * n;
  block.n = n;
  block.A = a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0);

  block.beta[0] = n / 2.0 - 2.0 / 3.0 * n2 + 37.0 / 96.0 * n3 - 1.0 / 360.0 * n4;
  block.beta[1] = 1.0 / 48.0 * n2 + 1.0 / 15.0 * n3 - 437.0 / 1440.0 * n4;
  block.beta[2] = 17.0 / 480.0 * n3 - 37.0 / 840.0 * n4;
  block.beta[3] = 4397.0 / 161280.0 * n4;

  block.alpha[0] = n / 2.0 - 2.0 / 3.0 * n2 + 5.0 / 16.0 * n3 + 41.0 / 180.0 * n4;
  block.alpha[1] = 13.0 / 48.0 * n2 - 3.0 / 5.0 * n3 + 557.0 / 1440.0 * n4;
  block.alpha[2] = 61.0 / 240.0 * n3 - 103.0 / 140.0 * n4;
  block.alpha[3] = 49561.0 / 161280.0 * n4;

  block.delta[0] = 2.0 * n - 2.0 / 3.0 * n2 - 2.0 * n3 + 116.0 / 45.0 * n4;
  block.delta[1] = 7.0 / 3.0 * n2 - 8.0 / 5.0 * n3 - 227.0 / 45.0 * n4;
  block.delta[2] = 56.0 / 15.0 * n3 - 136.0 / 35.0 * n4;
  block.delta[3] = 4279.0 / 630.0 * n4;
}

Cartesian geographic_to_cartesian(double phi, double lambda, double h, const EllipsoidParameters& ellipsoid) {
  double cos_phi = std::cos(phi);
  // N = c / V with V^2 = 1 + e'^2 cos^2(phi): radius of curvature in the prime vertical
  double N = ellipsoid.c / std::sqrt(1.0 + ellipsoid.ep2 * cos_phi * cos_phi);
  return Cartesian{(N + h) * cos_phi * std::cos(lambda), (N + h) * cos_phi * std::sin(lambda),
                   (N / (1.0 + ellipsoid.ep2) + h) * std::sin(phi)};
}

// Bowring (1976), "Transformation from spatial to geographical coordinates", Survey Review
// 23(181): one step from the parametric latitude theta of the point's projection.
std::optional<Geographic> cartesian_to_geographic(double X, double Y, double Z,
                                                const EllipsoidParameters& ellipsoid) {
  double p = std::sqrt(X * X + Y * Y);
  // A distance equal to the threshold fails too, so that a point exactly on the axis fails
  // even with a threshold of 0; a NaN from garbled input fails as well.
  if (!(p > eps())) return std::nullopt;
  const double a = ellipsoid.a;
  const double b = ellipsoid.b;
  double theta = std::atan((Z / p) * (a / b));
  double sin_theta = std::sin(theta);
  double cos_theta = std::cos(theta);
  double phi = std::atan((Z + ellipsoid.ep2 * b * sin_theta * sin_theta * sin_theta) /
                         (p - ellipsoid.e2 * a * cos_theta * cos_theta * cos_theta));
  // atan2 rather than atan(Y/X): atan(Y/X) folds longitudes beyond +-90 degrees onto the
  // opposite meridian.
  double lambda = std::atan2(Y, X);
  double cos_phi = std::cos(phi);
  double h = p / cos_phi - ellipsoid.c / std::sqrt(1.0 + ellipsoid.ep2 * cos_phi * cos_phi);
  return Geographic{phi, lambda, h};
}

}  // namespace quavi
