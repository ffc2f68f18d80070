#include "engine/fitted_circles.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "model/observation_types.h"

namespace quavi {

std::vector<FittedCircle> fitted_circles(NetworkTables& t) {
  std::unordered_map<int, int> group_types;
  table_for_each(t.KLASS, [&] { group_types[t.KLASS.record.name] = t.KLASS.record.type; });
  std::vector<ObservationRecord> observations;
  table_for_each(t.MWERT, [&] {
    const ObservationRecord& o = t.MWERT.record;
    auto group = group_types.find(o.group);
    if (!o.inactive && group != group_types.end() && group->second == type_Kreis) observations.push_back(o);
  });
  std::vector<FittedCircle> circles;
  std::map<std::pair<int, int>, std::size_t> index;  // (parameter, centre) -> circle
  for (const ObservationRecord& o : observations) {
    // Names: radius parameter, centre, point.
    const int parameter = o.names[0], centre = o.names[1], point = o.names[2];
    auto found = index.find({parameter, centre});
    if (found == index.end()) {
      if (!table_find(t.PARAM, parameter)) continue;
      table_get(t.PARAM);
      FittedCircle circle;
      circle.radius_parameter = parameter;
      circle.centre = centre;
      circle.radius = t.PARAM.record.value[0];
      if (!table_find(t.PUNKT, centre)) continue;
      table_get(t.PUNKT);
      circle.north = t.PUNKT.record.north;
      circle.east = t.PUNKT.record.east;
      found = index.emplace(std::make_pair(parameter, centre), circles.size()).first;
      circles.push_back(circle);
    }
    FittedCircle& circle = circles[found->second];
    if (!table_find(t.PUNKT, point)) continue;
    table_get(t.PUNKT);
    const double d_north = t.PUNKT.record.north - circle.north;
    const double d_east = t.PUNKT.record.east - circle.east;
    CirclePoint p;
    p.point = point;
    p.direction = std::atan2(d_east, d_north) * 200.0 / M_PI;
    if (p.direction < 0.0) p.direction += 400.0;
    p.residual = std::hypot(d_north, d_east) - circle.radius;
    p.outlier = o.eliminated != 0;
    circle.points.push_back(p);
  }
  return circles;
}

}  // namespace quavi
