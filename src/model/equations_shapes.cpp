// Points on circles and spheres with their exact partials, the sphere section coordinates, and
// the local-system forms of the plane and the sphere.
#include "model/equations_shapes.h"

#include <cmath>

#include "base/messages.h"
#include "model/equations_terrestrial.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "model/transformation.h"
#include "store/network_tables.h"

namespace quavi {

ShapePoint shape_point(const EquationContext& context, int id) {
  const PointRecord p = find_point(context, id);
  const HeightRecord h = find_height(context, id);
  return {{p.east, p.north, h.height}, {p.unknown[1], p.unknown[0], h.unknown[0]}};
}

void add_partials(EquationRow& row, int n, const int* unknown, const double* J) {
  for (int j = 0; j < n; ++j) row.add(unknown[j], J[j]);
}

// --- circle and sphere --------------------------------------------------------------------------

// computed = |P − C| − r; ∂/∂P = (P − C)/|P − C| = −∂/∂C, ∂/∂r = −1.
void circle_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord r = find_parameter(context, o.names[0]);
  const PointRecord C = find_point(context, o.names[1]);
  const PointRecord P = find_point(context, o.names[2]);
  const double dn = P.north - C.north, de = P.east - C.east;
  const double distance = std::hypot(dn, de);
  row.add(r.unknown[0], -1.0);
  row.add(C.unknown[0], -dn / distance);
  row.add(C.unknown[1], -de / distance);
  row.add(P.unknown[0], dn / distance);
  row.add(P.unknown[1], de / distance);
  row.misclosure = o.value - (distance - r.value[0]);
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// computed = |Δ| − r with Δ = P − C in (east, north, height); ∂/∂P = Δ/|Δ| = −∂/∂C.
void sphere_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  if (o.system != -1) {
    sphere_local_equation(context, o, row);
    return;
  }
  const ParameterRecord r = find_parameter(context, o.names[0]);
  const ShapePoint C = shape_point(context, o.names[1]);
  const ShapePoint P = shape_point(context, o.names[2]);
  const double delta[3] = {P.v[0] - C.v[0], P.v[1] - C.v[1], P.v[2] - C.v[2]};
  const double distance = norm3(delta);
  row.add(r.unknown[0], -1.0);
  for (int k = 0; k < 3; ++k) {
    row.add(C.unknown[k], -delta[k] / distance);
    row.add(P.unknown[k], delta[k] / distance);
  }
  row.misclosure = o.value - (distance - r.value[0]);
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

namespace {

// The coordinate of the point on the sphere of radius r around the 3D point at the angles
// (u, v) of the "uv" parameter, in gon: X = r·cos u·cos v, Y = r·cos u·sin v, Z = r·sin u
// plus the centre's coordinate. The centre is not adjusted through these observations: its
// entry is stored as 0 so that the row still names it.
enum class SectionAxis { x, y, z };

void sphere_section(const EquationContext& context, SectionAxis axis, const ObservationRecord& o,
                    EquationRow& row) {
  const ParameterRecord radius = find_parameter(context, o.names[0]);
  const Point3dRecord centre = find_point3d(context, o.names[1]);
  const ParameterRecord angles = find_parameter(context, o.names[2]);
  const double r = radius.value[0];
  const double u = angles.value[0] * kRho, v = angles.value[1] * kRho;
  const double su = std::sin(u), cu = std::cos(u), sv = std::sin(v), cv = std::cos(v);
  double computed = 0.0, d_r = 0.0, d_u = 0.0, d_v = 0.0;
  int k = 0;
  switch (axis) {
    case SectionAxis::x:
      computed = r * cu * cv + centre.x;
      d_r = cu * cv, d_u = -r * su * cv * kRho, d_v = -r * cu * sv * kRho;
      k = 0;
      break;
    case SectionAxis::y:
      computed = r * cu * sv + centre.y;
      d_r = cu * sv, d_u = -r * su * sv * kRho, d_v = r * cu * cv * kRho;
      k = 1;
      break;
    case SectionAxis::z:
      computed = r * su + centre.z;
      d_r = su, d_u = r * cu * kRho, d_v = 0.0;
      k = 2;
      break;
  }
  row.add(radius.unknown[0], d_r);
  row.add(angles.unknown[0], d_u);
  row.add(angles.unknown[1], d_v);
  row.set(centre.unknown[k], 0.0);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace

void sphere_x_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  sphere_section(context, SectionAxis::x, o, row);
}
void sphere_y_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  sphere_section(context, SectionAxis::y, o, row);
}
void sphere_z_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  sphere_section(context, SectionAxis::z, o, row);
}

// --- shapes in a local system ---------------------------------------------------------------------

namespace {

// The observed point of a local-system observation, from the system's own point table.
Point3dRecord local_point(const EquationContext& context, int system, int id) {
  NetworkTables& t = context.tables;
  table_find_or_fail(t.SYSTEM, system);
  Table& points = system_point_table(t, t.SYSTEM.record.point_table);
  if (id < 0 || !table_find(points, id)) fatal(53);
  return t.PKTXY.record;  // the system tables share PKTXY's record buffer
}

// The similarity transformation of the system (same name); only its seven values are read.
TransformationRecord local_transformation(const EquationContext& context, int system) {
  NetworkTables& t = context.tables;
  if (!table_find(t.TRANS, system) || t.TRANS.record.kind != 0) fatal(200, point_name(t, system));
  return t.TRANS.record;
}

}  // namespace

// computed = m·(n·(R·x + t)) − 1: the plane's implicit value at the transformed point, the
// scale multiplying the translated point. Working vector x (3, step 0.01), t (3, 0.01),
// rx, ry, rz (0.00001), m (0.000001), n (3, 0.001).
void plane_local_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord n = find_parameter(context, o.names[0]);
  const Point3dRecord x = local_point(context, o.system, o.names[1]);
  const TransformationRecord T = local_transformation(context, o.system);
  constexpr int kN = 13;
  double w[kN] = {x.x, x.y, x.z};
  for (int i = 0; i < 7; ++i) w[3 + i] = T.value[i];
  for (int i = 0; i < 3; ++i) w[10 + i] = n.value[i];
  const double h[kN] = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 1e-5, 1e-5, 1e-5, 1e-6, 0.001, 0.001, 0.001};
  const int unknown[kN] = {x.unknown[0], x.unknown[1], x.unknown[2], T.unknown[0], T.unknown[1],
                           T.unknown[2], T.unknown[3], T.unknown[4], T.unknown[5], T.unknown[6],
                           n.unknown[0], n.unknown[1], n.unknown[2]};
  const VectorFunction f = [](const double* v, double* out) {
    double unscaled[7] = {v[3], v[4], v[5], v[6], v[7], v[8], 1.0};
    double X[3];
    similarity_to_network(unscaled, v, X);  // R·x + t
    out[0] = v[9] * dot3(v + 10, X) - 1.0;
  };
  double J[kN], computed;
  cached_jacobian(f, kN, 1, *shape_jacobian_cache(type_Ebene, true), w, h, J);
  f(w, &computed);
  add_partials(row, kN, unknown, J);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// computed = |t + m·R·x − C| − r with the centre C a network point as (Rechtswert, Hochwert,
// height). Working vector r, C (3), x (3), t (3), each with step 0.001; rx, ry, rz (0.00001);
// m (0.000001).
void sphere_local_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord r = find_parameter(context, o.names[0]);
  const ShapePoint C = shape_point(context, o.names[1]);
  const Point3dRecord x = local_point(context, o.system, o.names[2]);
  const TransformationRecord T = local_transformation(context, o.system);
  constexpr int kN = 14;
  double w[kN] = {r.value[0], C.v[0], C.v[1], C.v[2], x.x, x.y, x.z};
  for (int i = 0; i < 7; ++i) w[7 + i] = T.value[i];
  const double h[kN] = {0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001,
                        0.001, 0.001, 0.001, 1e-5,  1e-5,  1e-5,  1e-6};
  const int unknown[kN] = {r.unknown[0], C.unknown[0], C.unknown[1], C.unknown[2], x.unknown[0],
                           x.unknown[1], x.unknown[2], T.unknown[0], T.unknown[1], T.unknown[2],
                           T.unknown[3], T.unknown[4], T.unknown[5], T.unknown[6]};
  const VectorFunction f = [](const double* v, double* out) {
    double X[3];
    similarity_to_network(v + 7, v + 4, X);
    const double delta[3] = {X[0] - v[1], X[1] - v[2], X[2] - v[3]};
    out[0] = norm3(delta) - v[0];
  };
  double J[kN], computed;
  cached_jacobian(f, kN, 1, *shape_jacobian_cache(type_Kugel, true), w, h, J);
  f(w, &computed);
  add_partials(row, kN, unknown, J);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace quavi
