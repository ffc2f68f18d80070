// The absolute standard error ellipse of a 2D point from the accuracy of its two coordinates.
#pragma once

#include "engine/unknown_accuracy.h"

namespace quavi {

// Semi-axes in metres; `theta` the direction of the A axis in radians from north towards east
// (cos theta along north, sin theta along east); B lies across it.
struct PointEllipse {
  double a = 0.0;
  double b = 0.0;
  double theta = 0.0;
};

// From sigma_x² = StdDev(north)², sigma_y² = StdDev(east)², sigma_xy = s0²·q_xy:
//   w = sqrt(4 sigma_xy² + (sigma_x² − sigma_y²)²), theta = ½ atan2(2 sigma_xy, sigma_x² − sigma_y² + eps),
//   A = sqrt(|sigma_x² + sigma_y² + w| / 2) + eps, B = sqrt(|sigma_x² + sigma_y² − w| / 2) + eps
// (the eigenvalues of the 2 × 2 covariance matrix; eps keeps atan2 defined for a circle).
// With one estimated coordinate (the other index −1) the ellipse degenerates to a line along
// that coordinate: A its standard deviation, B 0. Both −1: all 0.
PointEllipse point_ellipse(const UnknownAccuracy& accuracy, int north_unknown, int east_unknown);

}  // namespace quavi
