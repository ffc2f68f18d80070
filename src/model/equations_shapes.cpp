// Points on circles and spheres with their exact partials, the sphere section coordinates, and
// the local-system forms of the plane and the sphere.
#include "model/equations_shapes.h"

#include <cmath>

#include "base/messages.h"
#include "model/equations_terrestrial.h"
#include "model/observation_types.h"
#include "model/rotation.h"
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
// plus the centre's coordinate, whose partial is therefore 1.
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
  row.add(centre.unknown[k], 1.0);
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

namespace {

double apply_row(const double* M, int row, const double* v) {
  return M[3 * row] * v[0] + M[3 * row + 1] * v[1] + M[3 * row + 2] * v[2];
}
void apply(const double* M, const double* v, double* out) {
  const double r[3] = {apply_row(M, 0, v), apply_row(M, 1, v), apply_row(M, 2, v)};
  for (int k = 0; k < 3; ++k) out[k] = r[k];
}
void apply_transposed(const double* M, const double* v, double* out) {
  double r[3];
  for (int k = 0; k < 3; ++k) r[k] = M[k] * v[0] + M[3 + k] * v[1] + M[6 + k] * v[2];
  for (int k = 0; k < 3; ++k) out[k] = r[k];
}

// ∂(w·(R·x))/∂(ω, φ, κ) for R = R1(ω)·R2(φ)·R3(κ) of rotation_omega_phi_kappa, differentiated
// factor by factor. The product w·(R·x) holds no translation, so these partials carry no
// rounding of the coordinates' size.
void rotation_partials(const double* angles, const double* w, const double* x, double* out) {
  const double s1 = std::sin(angles[0]), c1 = std::cos(angles[0]);
  const double s2 = std::sin(angles[1]), c2 = std::cos(angles[1]);
  const double s3 = std::sin(angles[2]), c3 = std::cos(angles[2]);
  const double R1[9] = {1, 0, 0, 0, c1, -s1, 0, s1, c1}, dR1[9] = {0, 0, 0, 0, -s1, -c1, 0, c1, -s1};
  const double R2[9] = {c2, 0, s2, 0, 1, 0, -s2, 0, c2}, dR2[9] = {-s2, 0, c2, 0, 0, 0, -c2, 0, -s2};
  const double R3[9] = {c3, -s3, 0, s3, c3, 0, 0, 0, 1}, dR3[9] = {-s3, -c3, 0, c3, -s3, 0, 0, 0, 0};
  double R3x[3], dR3x[3], R2R3x[3], dR2R3x[3], R2dR3x[3], R1w[3], dR1w[3];
  apply(R3, x, R3x);
  apply(dR3, x, dR3x);
  apply(R2, R3x, R2R3x);
  apply(dR2, R3x, dR2R3x);
  apply(R2, dR3x, R2dR3x);
  apply_transposed(R1, w, R1w);
  apply_transposed(dR1, w, dR1w);
  out[0] = dot3(dR1w, R2R3x);
  out[1] = dot3(R1w, dR2R3x);
  out[2] = dot3(R1w, R2dR3x);
}

}  // namespace

// computed = m·(n·(R·x + t)) − 1: the plane's implicit value at the transformed point, the
// scale multiplying the translated point. n·t is about |t|/(the plane's distance from the
// origin), so this value is a difference of large terms and difference quotients of it lose
// their digits; the partials are exact: ∂/∂x = m·Rᵀn, ∂/∂t = m·n, ∂/∂m = n·(R·x + t),
// ∂/∂n = m·(R·x + t), ∂/∂(rx, ry, rz) = m·∂(n·(R·x))/∂(rx, ry, rz).
void plane_local_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord n = find_parameter(context, o.names[0]);
  const Point3dRecord x = local_point(context, o.system, o.names[1]);
  const TransformationRecord T = local_transformation(context, o.system);
  const double local[3] = {x.x, x.y, x.z};
  const double unscaled[7] = {T.value[0], T.value[1], T.value[2], T.value[3], T.value[4], T.value[5], 1.0};
  double X[3];
  similarity_to_network(unscaled, local, X);  // R·x + t
  const double m = T.value[6];
  const double computed = m * dot3(n.value, X) - 1.0;

  double R[9], Rt_n[3], rotation[3];
  rotation_omega_phi_kappa(T.value[3], T.value[4], T.value[5], R);
  apply_transposed(R, n.value, Rt_n);
  rotation_partials(T.value + 3, n.value, local, rotation);
  for (int k = 0; k < 3; ++k) {
    row.add(x.unknown[k], m * Rt_n[k]);
    row.add(T.unknown[k], m * n.value[k]);
    row.add(T.unknown[3 + k], m * rotation[k]);
    row.add(n.unknown[k], m * X[k]);
  }
  row.add(T.unknown[6], dot3(n.value, X));
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// computed = |t + m·R·x − C| − r with the centre C a network point as (Rechtswert, Hochwert,
// height). With Δ = t + m·R·x − C and u = Δ/|Δ| the partials are exact: ∂/∂r = −1,
// ∂/∂C = −u, ∂/∂t = u, ∂/∂x = m·Rᵀu, ∂/∂m = u·(R·x), ∂/∂(rx, ry, rz) = m·∂(u·(R·x))/∂(rx, ry,
// rz); t + m·R·x and C are of the size of the coordinates, which difference quotients over
// the small rotation and scale steps would carry as rounding. A point at the centre (Δ = 0)
// has no direction: its row holds only the radius.
void sphere_local_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord r = find_parameter(context, o.names[0]);
  const ShapePoint C = shape_point(context, o.names[1]);
  const Point3dRecord x = local_point(context, o.system, o.names[2]);
  const TransformationRecord T = local_transformation(context, o.system);
  const double local[3] = {x.x, x.y, x.z};
  double X[3];
  similarity_to_network(T.value, local, X);
  const double delta[3] = {X[0] - C.v[0], X[1] - C.v[1], X[2] - C.v[2]};
  const double distance = norm3(delta);
  const double computed = distance - r.value[0];

  const double m = T.value[6];
  double u[3];
  for (int k = 0; k < 3; ++k) u[k] = distance > 0.0 ? delta[k] / distance : 0.0;
  double R[9], Rx[3], Rt_u[3], rotation[3];
  rotation_omega_phi_kappa(T.value[3], T.value[4], T.value[5], R);
  apply(R, local, Rx);
  apply_transposed(R, u, Rt_u);
  rotation_partials(T.value + 3, u, local, rotation);
  row.add(r.unknown[0], -1.0);
  for (int k = 0; k < 3; ++k) {
    row.add(C.unknown[k], -u[k]);
    row.add(x.unknown[k], m * Rt_u[k]);
    row.add(T.unknown[k], u[k]);
    row.add(T.unknown[3 + k], m * rotation[k]);
  }
  row.add(T.unknown[6], dot3(u, Rx));
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace quavi
