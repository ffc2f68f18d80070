#include "engine/fitted_circles.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "model/equations_shapes.h"
#include "model/observation_types.h"

namespace quavi {

namespace {

// The active observations of one type, in table order.
std::vector<ObservationRecord> active_observations(NetworkTables& t, int type) {
  std::unordered_map<int, int> group_types;
  table_for_each(t.KLASS, [&] { group_types[t.KLASS.record.name] = t.KLASS.record.type; });
  std::vector<ObservationRecord> observations;
  table_for_each(t.MWERT, [&] {
    const ObservationRecord& o = t.MWERT.record;
    auto group = group_types.find(o.group);
    if (!o.inactive && group != group_types.end() && group->second == type) observations.push_back(o);
  });
  return observations;
}

double gon_in_circle(double radians) {
  const double gon = radians * 200.0 / M_PI;
  return gon < 0.0 ? gon + 400.0 : gon;
}

// The shapes of one type, one per (parameter, centre) in the order of their first active
// observation, each with the points its observations name: `start` fills a new shape from its
// parameter record, `add_point` adds one observed point (the PUNKT record at hand). Shapes and
// points without their records are left out.
template <typename Shape, typename Start, typename AddPoint>
std::vector<Shape> shapes_by_parameter_and_centre(NetworkTables& t, int type, Start start, AddPoint add_point) {
  std::vector<Shape> shapes;
  std::map<std::pair<int, int>, std::size_t> index;  // (parameter, centre) -> shape
  for (const ObservationRecord& o : active_observations(t, type)) {
    // Names: shape parameter, centre, point.
    const int parameter = o.names[0], centre = o.names[1], point = o.names[2];
    auto found = index.find({parameter, centre});
    if (found == index.end()) {
      if (!table_find(t.PARAM, parameter)) continue;
      table_get(t.PARAM);
      Shape shape;
      start(shape, parameter, centre, t.PARAM.record);
      if (!table_find(t.PUNKT, centre)) continue;
      table_get(t.PUNKT);
      shape.north = t.PUNKT.record.north;
      shape.east = t.PUNKT.record.east;
      found = index.emplace(std::make_pair(parameter, centre), shapes.size()).first;
      shapes.push_back(shape);
    }
    if (!table_find(t.PUNKT, point)) continue;
    table_get(t.PUNKT);
    add_point(shapes[found->second], o, point, t.PUNKT.record);
  }
  return shapes;
}

}  // namespace

std::vector<FittedCircle> fitted_circles(NetworkTables& t) {
  return shapes_by_parameter_and_centre<FittedCircle>(
      t, type_Kreis,
      [](FittedCircle& circle, int parameter, int centre, const ParameterRecord& r) {
        circle.radius_parameter = parameter;
        circle.centre = centre;
        circle.radius = r.value[0];
      },
      [](FittedCircle& circle, const ObservationRecord& o, int point, const PointRecord& at) {
        const double d_north = at.north - circle.north;
        const double d_east = at.east - circle.east;
        CirclePoint p;
        p.point = point;
        p.direction = std::atan2(d_east, d_north) * 200.0 / M_PI;
        if (p.direction < 0.0) p.direction += 400.0;
        p.residual = std::hypot(d_north, d_east) - circle.radius;
        p.outlier = o.eliminated != 0;
        circle.points.push_back(p);
      });
}

std::vector<FittedEllipse> fitted_ellipses(NetworkTables& t) {
  return shapes_by_parameter_and_centre<FittedEllipse>(
      t, type_Ellipse,
      [](FittedEllipse& ellipse, int parameter, int centre, const ParameterRecord& r) {
        ellipse.parameter = parameter;
        ellipse.centre = centre;
        ellipse.a = r.value[0];
        ellipse.b = r.value[1];
        ellipse.theta = r.value[2];
        ellipse.azimuth = 0.5 * M_PI + ellipse.theta;
      },
      [](FittedEllipse& e, const ObservationRecord& o, int point, const PointRecord& at) {
        // Into the ellipse's frame as the equation turns it (u along a), and the foot back out.
        const double d_east = at.east - e.east, d_north = at.north - e.north;
        const double c = std::cos(e.theta), s = std::sin(e.theta);
        const EllipseFoot foot = ellipse_foot_point(e.a, e.b, d_east * c - d_north * s, d_east * s + d_north * c);
        EllipsePoint p;
        p.point = point;
        p.foot_east = e.east + foot.u * c + foot.v * s;
        p.foot_north = e.north - foot.u * s + foot.v * c;
        p.direction = gon_in_circle(std::atan2(p.foot_east - e.east, p.foot_north - e.north));
        // The outward normal (u/a², v/b²) turned back the same way; an ellipse without area (a
        // semi-axis 0) has none, and the residual then points from the foot to the point.
        double nu = foot.u / (e.a * e.a), nv = foot.v / (e.b * e.b);
        if (!std::isfinite(nu) || !std::isfinite(nv)) {
          const double u = d_east * c - d_north * s, v = d_east * s + d_north * c;
          nu = foot.distance != 0.0 ? (u - foot.u) / foot.distance : foot.u;
          nv = foot.distance != 0.0 ? (v - foot.v) / foot.distance : foot.v;
        }
        p.normal = gon_in_circle(std::atan2(nu * c + nv * s, -nu * s + nv * c));
        p.residual = foot.distance;
        p.outlier = o.eliminated != 0;
        e.points.push_back(p);
      });
}

}  // namespace quavi
