// The largest point effect (EPmax) of every point: the shift that the largest undetected error
// of one of its observations would cause, taken from the residuals and redundancy numbers of
// the final adjustment.
#pragma once

#include <map>

namespace quavi {

struct NetworkTables;

struct PointEffect {
  double value = 0.0;  // metres
  int record = -1;     // the observation record that causes it; -1: none
};

// Effects in the plane (directions and distances) and in height (height differences), by point
// name id.
struct PointEffects {
  std::map<int, PointEffect> plane;
  std::map<int, PointEffect> height;

  // The point's effect; {0, -1} for a point without one.
  PointEffect of(int point_id, bool in_height) const;
};

// Walks the active, assembled station observations of the network tables.
PointEffects compute_point_effects(NetworkTables& tables);

}  // namespace quavi
