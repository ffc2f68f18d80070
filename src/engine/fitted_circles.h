// The circles fitted in the plane ("Kreis" observations) as the plot draws them: centre,
// radius, and per observed point its direction from the centre and its radial residual.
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

}  // namespace quavi
