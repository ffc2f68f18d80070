// The circles and ellipses fitted in the plane ("Kreis" and "Ellipse" observations) as the plot
// draws them: centre, radius or semi-axes and orientation, and per observed point its foot on
// the shape and its residual along the shape's normal.
#pragma once

#include <vector>

#include "store/network_tables.h"

namespace quavi {

struct CirclePoint {
  int point = -1;          // PUNKT id
  double direction = 0.0;  // gon in [0, 400), atan2(east difference, north difference)
  double residual = 0.0;   // distance from the centre minus the radius [m]
  bool outlier = false;    // the observation was eliminated
};

struct FittedCircle {
  int radius_parameter = -1;  // PARAM id
  int centre = -1;            // PUNKT id
  double north = 0.0, east = 0.0;  // of the centre [m]
  double radius = 0.0;             // [m]
  std::vector<CirclePoint> points;  // in observation order
};

// One circle per (radius parameter, centre) in the order of their first active observation;
// observations whose centre, point or parameter has no record are left out (the loader has
// refused such names already).
std::vector<FittedCircle> fitted_circles(NetworkTables& tables);

struct EllipsePoint {
  int point = -1;                            // PUNKT id
  double foot_north = 0.0, foot_east = 0.0;  // nearest point of the ellipse [m]
  double direction = 0.0;                    // gon in [0, 400), of the foot point from the centre
  double normal = 0.0;    // gon in [0, 400), azimuth of the ellipse's outward normal at the foot
  double residual = 0.0;  // signed distance from the ellipse, negative inside [m]
  bool outlier = false;   // the observation was eliminated
};

struct FittedEllipse {
  int parameter = -1;                // PARAM id holding a, b, θ
  int centre = -1;                   // PUNKT id
  double north = 0.0, east = 0.0;    // of the centre [m]
  double a = 0.0, b = 0.0;           // semi-axes [m]
  double theta = 0.0;                // rotation as stored [rad]
  double azimuth = 0.0;              // of the a axis, from north towards east [rad]: π/2 + θ
  std::vector<EllipsePoint> points;  // in observation order
};

// One ellipse per (parameter, centre) in the order of their first active observation, the
// distances being those the "Ellipse" equation computes; records without a table entry are
// left out as for the circles.
std::vector<FittedEllipse> fitted_ellipses(NetworkTables& tables);

}  // namespace quavi
