/*
 * Builds the 2D standard error ellipse of a point from its two coordinate unknowns' variances and
 * covariance, as the closed-form eigenvalues of the 2 × 2 covariance matrix.
 */
#include "engine/point_ellipses.h"

#include <cmath>

#include "base/eps.h"

namespace quavi {

PointEllipse point_ellipse(const UnknownAccuracy& accuracy, int north_unknown, int east_unknown) {
  PointEllipse e;
  if (north_unknown == -1 && east_unknown == -1) return e;
  if (north_unknown == -1 || east_unknown == -1) {
    const bool north = north_unknown != -1;
    e.a = unknown_sigma(accuracy, north ? north_unknown : east_unknown);
    e.theta = north ? 0.0 : M_PI / 2.0;
    return e;
  }
  const double sigma_x = unknown_sigma(accuracy, north_unknown);
  const double sigma_y = unknown_sigma(accuracy, east_unknown);
  const double sigma_xy = accuracy.s0_squared * unknown_cofactor(accuracy, north_unknown, east_unknown);
  const double sxx = sigma_x * sigma_x;
  const double syy = sigma_y * sigma_y;
  // Example: sxx = 4e-6, syy = 1e-6, sigma_xy = 0 give w = 3e-6, so A ≈ 0.002 m, B ≈ 0.001 m and
  // theta ≈ 0, along north.
  const double w = std::sqrt(4.0 * sigma_xy * sigma_xy + (sxx - syy) * (sxx - syy));
  e.theta = 0.5 * std::atan2(2.0 * sigma_xy, sxx - syy + eps());
  e.a = std::sqrt(std::fabs(sxx + syy + w) / 2.0) + eps();
  e.b = std::sqrt(std::fabs(sxx + syy - w) / 2.0) + eps();
  return e;
}

}  // namespace quavi
