// The shapes differentiated numerically: plane, distance and angle between planes, circle in
// space, line, cylinder, superellipsoid and ellipse; and the signed distance from an ellipse.
#include <cmath>
#include <complex>
#include <limits>

#include "base/messages.h"
#include "model/equations_shapes.h"
#include "model/equations_terrestrial.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// One cache per type, and one each for the local forms of "Ebene" and "Kugel".
JacobianCache plane_cache, plane_distance_cache, normal_angle_cache, circle3d_cache, line_cache,
    cylinder_cache, superellipsoid_cache, ellipse_cache, plane_local_cache, sphere_local_cache;

// Differentiates f over the working vector w (n values, steps h), enters the partials for
// `unknown` and returns the computed value.
template <int n>
double differentiate(const VectorFunction& f, int type, double (&w)[n], const double (&h)[n],
                     const int (&unknown)[n], EquationRow& row) {
  double J[n], computed;
  cached_jacobian(f, n, 1, *shape_jacobian_cache(type), w, h, J);
  f(w, &computed);
  add_partials(row, n, unknown, J);
  return computed;
}

void finish(const EquationContext& context, const ObservationRecord& o, double computed, EquationRow& row) {
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// Line, cylinder and superellipsoid are defined in network coordinates only; an observation
// of theirs read inside a local system would otherwise give an empty row.
void refuse_local(const EquationContext& context, const ObservationRecord& o) {
  if (o.system == -1) return;
  KeyedTable<GroupRecord>& klass = context.tables.KLASS;
  const char* code = table_find(klass, o.group) ? observation_type(klass.record.type).code : "?";
  fatal(201, code, o.line);
}

}  // namespace

JacobianCache* shape_jacobian_cache(int type, bool local) {
  if (local) {
    if (type == type_Ebene) return &plane_local_cache;
    if (type == type_Kugel) return &sphere_local_cache;
    return nullptr;
  }
  switch (type) {
    case type_Ebene: return &plane_cache;
    case type_dEbene: return &plane_distance_cache;
    case type_dNormale: return &normal_angle_cache;
    case type_Kreis3D: return &circle3d_cache;
    case type_Gerade: return &line_cache;
    case type_Zylinder: return &cylinder_cache;
    case type_Superellipsoid: return &superellipsoid_cache;
    case type_Ellipse: return &ellipse_cache;
    default: return nullptr;
  }
}

// --- planes -------------------------------------------------------------------------------------

// The plane {x : n·x = 1}; computed = (n/|n|)·P − 1/|n|, the signed distance of P.
// Working vector n (3), P (3), step 0.001 each.
void plane_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  if (o.system != -1) {
    plane_local_equation(context, o, row);
    return;
  }
  const ParameterRecord n = find_parameter(context, o.names[0]);
  const ShapePoint P = shape_point(context, o.names[1]);
  double w[6] = {n.value[0], n.value[1], n.value[2], P.v[0], P.v[1], P.v[2]};
  const double h[6] = {0.001, 0.001, 0.001, 0.001, 0.001, 0.001};
  const int unknown[6] = {n.unknown[0], n.unknown[1], n.unknown[2], P.unknown[0], P.unknown[1], P.unknown[2]};
  const VectorFunction f = [](const double* v, double* out) {
    double normal[3], d;
    plane_from_vector(v, normal, d);
    out[0] = plane_distance(normal, d, v + 3);
  };
  finish(context, o, differentiate(f, type_Ebene, w, h, unknown, row), row);
}

// computed = 1/|n_A| − 1/|n_B|, the difference of the planes' distances from the origin.
void plane_distance_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord A = find_parameter(context, o.names[0]);
  const ParameterRecord B = find_parameter(context, o.names[1]);
  double w[6] = {A.value[0], A.value[1], A.value[2], B.value[0], B.value[1], B.value[2]};
  const double h[6] = {0.001, 0.001, 0.001, 0.001, 0.001, 0.001};
  const int unknown[6] = {A.unknown[0], A.unknown[1], A.unknown[2], B.unknown[0], B.unknown[1], B.unknown[2]};
  const VectorFunction f = [](const double* v, double* out) { out[0] = 1.0 / norm3(v) - 1.0 / norm3(v + 3); };
  finish(context, o, differentiate(f, type_dEbene, w, h, unknown, row), row);
}

// computed = the angle between the normals in gon (0 for a normal shorter than the zero
// threshold). Step 0.0001 per value.
void normal_angle_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord A = find_parameter(context, o.names[0]);
  const ParameterRecord B = find_parameter(context, o.names[1]);
  double w[6] = {A.value[0], A.value[1], A.value[2], B.value[0], B.value[1], B.value[2]};
  const double h[6] = {1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4};
  const int unknown[6] = {A.unknown[0], A.unknown[1], A.unknown[2], B.unknown[0], B.unknown[1], B.unknown[2]};
  const VectorFunction f = [](const double* v, double* out) { out[0] = angle_between_gon(v, v + 3); };
  finish(context, o, differentiate(f, type_dNormale, w, h, unknown, row), row);
}

// --- circle in space, line, cylinder, superellipsoid ------------------------------------------------

// The in-plane distance of P from the centre C minus r, both projected into the frame of the
// plane q·x = 1. Working vector q (3), C (3), P (3), r; step 0.001 each.
void circle3d_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord r = find_parameter(context, o.names[0]);
  const ParameterRecord q = find_parameter(context, o.names[1]);
  const ShapePoint C = shape_point(context, o.names[2]);
  const ShapePoint P = shape_point(context, o.names[3]);
  double w[10] = {q.value[0], q.value[1], q.value[2], C.v[0], C.v[1], C.v[2], P.v[0], P.v[1], P.v[2], r.value[0]};
  double h[10];
  for (double& step : h) step = 0.001;
  const int unknown[10] = {q.unknown[0], q.unknown[1], q.unknown[2], C.unknown[0], C.unknown[1],
                           C.unknown[2], P.unknown[0], P.unknown[1], P.unknown[2], r.unknown[0]};
  const VectorFunction f = [](const double* v, double* out) {
    double normal[3], d, R[9];
    plane_from_vector(v, normal, d);
    plane_frame(normal, R);
    const double origin[3] = {d * normal[0], d * normal[1], d * normal[2]};
    double c[3], p[3];
    to_frame(R, origin, v + 3, c);
    to_frame(R, origin, v + 6, p);
    out[0] = std::hypot(p[0] - c[0], p[1] - c[1]) - v[9];
  };
  finish(context, o, differentiate(f, type_Kreis3D, w, h, unknown, row), row);
}

// computed = |(P − P0) × u| with u = (sin α·cos β, cos α·cos β, sin β): α an azimuth from
// north towards east, β an elevation, both held in radians. Working vector α, β (step 0.0001),
// P0 (3), P (3) (0.001).
void line_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  refuse_local(context, o);
  const ParameterRecord L = find_parameter(context, o.names[0]);
  const ShapePoint P0 = shape_point(context, o.names[1]);
  const ShapePoint P = shape_point(context, o.names[2]);
  double w[8] = {L.value[0], L.value[1], P0.v[0], P0.v[1], P0.v[2], P.v[0], P.v[1], P.v[2]};
  const double h[8] = {1e-4, 1e-4, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001};
  const int unknown[8] = {L.unknown[0],  L.unknown[1], P0.unknown[0], P0.unknown[1],
                          P0.unknown[2], P.unknown[0], P.unknown[1],  P.unknown[2]};
  const VectorFunction f = [](const double* v, double* out) {
    const double u[3] = {std::sin(v[0]) * std::cos(v[1]), std::cos(v[0]) * std::cos(v[1]), std::sin(v[1])};
    const double d[3] = {v[5] - v[2], v[6] - v[3], v[7] - v[4]};
    double c[3];
    cross3(d, u, c);
    out[0] = norm3(c);
  };
  finish(context, o, differentiate(f, type_Gerade, w, h, unknown, row), row);
}

// The point's distance from the axis minus the radius. With a, b in gon the rows
// (cos a, −sin a·sin b, sin a·cos b) and (0, cos b, sin b) are orthonormal, so u and w below
// are the point's coordinates across the axis, shifted by (p2, p3). Step 0.001 each.
void cylinder_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  refuse_local(context, o);
  const ParameterRecord Z = find_parameter(context, o.names[0]);
  const ShapePoint P = shape_point(context, o.names[1]);
  double w[8] = {Z.value[0], Z.value[1], Z.value[2], Z.value[3], Z.value[4], P.v[0], P.v[1], P.v[2]};
  double h[8];
  for (double& step : h) step = 0.001;
  const int unknown[8] = {Z.unknown[0], Z.unknown[1], Z.unknown[2], Z.unknown[3],
                          Z.unknown[4], P.unknown[0], P.unknown[1], P.unknown[2]};
  const VectorFunction f = [](const double* v, double* out) {
    const double sa = std::sin(v[3] * kRho), ca = std::cos(v[3] * kRho);
    const double sb = std::sin(v[4] * kRho), cb = std::cos(v[4] * kRho);
    const double e = v[5], n = v[6], height = v[7];
    const double u = sa * cb * height + ca * e - sa * sb * n - v[1];
    const double across = sb * height + cb * n - v[2];
    out[0] = std::hypot(u, across) - v[0];
  };
  finish(context, o, differentiate(f, type_Zylinder, w, h, unknown, row), row);
}

// The superquadric's implicit function: 0 on the surface, negative inside. Step 0.001 each.
void superellipsoid_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  refuse_local(context, o);
  const ParameterRecord S = find_parameter(context, o.names[0]);
  const ShapePoint P = shape_point(context, o.names[1]);
  double w[8] = {S.value[0], S.value[1], S.value[2], S.value[3], S.value[4], P.v[0], P.v[1], P.v[2]};
  double h[8];
  for (double& step : h) step = 0.001;
  const int unknown[8] = {S.unknown[0], S.unknown[1], S.unknown[2], S.unknown[3],
                          S.unknown[4], P.unknown[0], P.unknown[1], P.unknown[2]};
  const VectorFunction f = [](const double* v, double* out) {
    const double a1 = v[0], a2 = v[1], a3 = v[2], e1 = v[3], e2 = v[4];
    const double ex = v[5] / a1, nx = v[6] / a2, hx = v[7] / a3;
    const double horizontal = std::pow(ex * ex, 1.0 / e2) + std::pow(nx * nx, 1.0 / e2);
    out[0] = std::pow(horizontal, e2 / e1) + std::pow(hx * hx, 1.0 / e1) - 1.0;
  };
  finish(context, o, differentiate(f, type_Superellipsoid, w, h, unknown, row), row);
}

// --- ellipse --------------------------------------------------------------------------------------

namespace {

double squared_distance_at(double a, double b, double u, double v, double t) {
  const double du = a * std::cos(t) - u, dv = b * std::sin(t) - v;
  return du * du + dv * dv;
}

bool inside_ellipse(double a, double b, double u, double v) {
  return std::sqrt(u * u / (a * a) + v * v / (b * b)) < 1.0;
}

}  // namespace

// The squared distance to (a·cos t, b·sin t) has at most four stationary points in t; 720
// samples separate them for any ratio of axes a survey meets, and the golden section then
// narrows the best bracket to rounding.
double ellipse_signed_distance_search(double a, double b, double u, double v) {
  constexpr int kSamples = 720;
  const double step = kTwoPi / kSamples;
  int best = 0;
  double best_value = squared_distance_at(a, b, u, v, 0.0);
  for (int i = 1; i < kSamples; ++i) {
    const double value = squared_distance_at(a, b, u, v, i * step);
    if (value < best_value) best_value = value, best = i;
  }
  const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
  double lo = (best - 1) * step, hi = (best + 1) * step;
  double t1 = hi - golden * (hi - lo), t2 = lo + golden * (hi - lo);
  double f1 = squared_distance_at(a, b, u, v, t1), f2 = squared_distance_at(a, b, u, v, t2);
  for (int i = 0; i < 100; ++i) {
    if (f1 < f2) {
      hi = t2, t2 = t1, f2 = f1;
      t1 = hi - golden * (hi - lo);
      f1 = squared_distance_at(a, b, u, v, t1);
    } else {
      lo = t1, t1 = t2, f1 = f2;
      t2 = lo + golden * (hi - lo);
      f2 = squared_distance_at(a, b, u, v, t2);
    }
  }
  const double distance = std::sqrt(std::fmin(std::fmin(f1, f2), best_value));
  return inside_ellipse(a, b, u, v) ? -distance : distance;
}

// Foot points (x, y) of the normals through (u, v): x solves the quartic of the normal
// condition (u − x)·y/B = (v − y)·x/A on x²/A + y²/B = 1, and y = −v·B·x/((x − u)·A − B·x).
// Where that quotient is 0/0 (the point on an axis, where a root lies at x = 0 or at
// x = A·u/D) the foot lies on the ellipse above or below x, on the side of v.
double ellipse_signed_distance(double a, double b, double u, double v) {
  if (std::fabs(a - b) < 1e-6) return std::hypot(u, v) - a;
  const double A = a * a, B = b * b, D = A - B;
  const double c3 = -2.0 * A * u / D;
  const double c2 = A * (B * v * v + A * u * u - D * D) / (D * D);
  const double c1 = 2.0 * A * A * u / D;
  const double c0 = -A * A * A * u * u / (D * D);
  std::complex<double> roots[4];
  const int real = solve_quartic(c3, c2, c1, c0, roots);
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < real; ++i) {
    const double x = roots[i].real();
    double y = -v * B * x / ((x - u) * A - B * x);
    if (!std::isfinite(y)) y = std::copysign(b * std::sqrt(std::fmax(0.0, 1.0 - x * x / A)), v);
    const double distance = std::hypot(x - u, y - v);
    if (distance < best) best = distance;
  }
  if (!std::isfinite(best)) return ellipse_signed_distance_search(a, b, u, v);
  return inside_ellipse(a, b, u, v) ? -best : best;
}

// The ellipse parameter holds the semi-axes a, b and the rotation θ (radians since reading);
// the centre and the point are (Rechtswert, Hochwert). The point is turned into the ellipse's
// frame by u = Δe·cos θ − Δn·sin θ, v = Δe·sin θ + Δn·cos θ. Working vector centre (2), a, b,
// θ, point (2), step 0.001 each.
void ellipse_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord E = find_parameter(context, o.names[0]);
  const PointRecord C = find_point(context, o.names[1]);
  const PointRecord P = find_point(context, o.names[2]);
  double w[7] = {C.east, C.north, E.value[0], E.value[1], E.value[2], P.east, P.north};
  double h[7];
  for (double& step : h) step = 0.001;
  const int unknown[7] = {C.unknown[1], C.unknown[0], E.unknown[0], E.unknown[1],
                          E.unknown[2], P.unknown[1], P.unknown[0]};
  const VectorFunction f = [](const double* v, double* out) {
    const double de = v[5] - v[0], dn = v[6] - v[1];
    const double c = std::cos(v[4]), s = std::sin(v[4]);
    out[0] = ellipse_signed_distance(v[2], v[3], de * c - dn * s, de * s + dn * c);
  };
  finish(context, o, differentiate(f, type_Ellipse, w, h, unknown, row), row);
}

}  // namespace quavi
