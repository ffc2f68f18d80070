// The plane, distance and angle between planes and circle in space with their exact partials;
// the shapes differentiated numerically: line, cylinder, superellipsoid and ellipse; and the
// signed distance from an ellipse.
#include <cmath>
#include <complex>
#include <limits>

#include "base/eps.h"
#include "base/messages.h"
#include "model/equations_shapes.h"
#include "model/equations_terrestrial.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// One cache per numerically differentiated type.
JacobianCache line_cache, cylinder_cache, superellipsoid_cache, ellipse_cache;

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
  if (local) return nullptr;
  switch (type) {
    case type_Gerade: return &line_cache;
    case type_Zylinder: return &cylinder_cache;
    case type_Superellipsoid: return &superellipsoid_cache;
    case type_Ellipse: return &ellipse_cache;
    default: return nullptr;
  }
}

// --- planes -------------------------------------------------------------------------------------

// A plane's values are 1/(its distance from the origin): about 1e-4 for a plane at map
// coordinates, where no fixed difference step fits. The planes, their distance and angle and
// the circle in space therefore carry exact partials.

// The plane {x : n·x = 1}; computed = (n/|n|)·P − 1/|n| = (n·P − 1)/|n|, the signed distance
// of P. ∂/∂P = n/|n|, ∂/∂n = P/|n| − (n·P − 1)·n/|n|³.
void plane_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  if (o.system != -1) {
    plane_local_equation(context, o, row);
    return;
  }
  const ParameterRecord n = find_parameter(context, o.names[0]);
  const ShapePoint P = shape_point(context, o.names[1]);
  double normal[3], d;
  plane_from_vector(n.value, normal, d);
  const double length = norm3(n.value);
  const double implicit = dot3(n.value, P.v) - 1.0;
  for (int k = 0; k < 3; ++k) {
    row.add(n.unknown[k], P.v[k] / length - implicit * n.value[k] / (length * length * length));
    row.add(P.unknown[k], n.value[k] / length);
  }
  finish(context, o, plane_distance(normal, d, P.v), row);
}

// computed = 1/|n_A| − 1/|n_B|, the difference of the planes' distances from the origin;
// ∂(1/|n|)/∂n = −n/|n|³.
void plane_distance_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord A = find_parameter(context, o.names[0]);
  const ParameterRecord B = find_parameter(context, o.names[1]);
  const double a = norm3(A.value), b = norm3(B.value);
  for (int k = 0; k < 3; ++k) {
    row.add(A.unknown[k], -A.value[k] / (a * a * a));
    row.add(B.unknown[k], B.value[k] / (b * b * b));
  }
  finish(context, o, 1.0 / a - 1.0 / b, row);
}

// computed = the angle θ between the normals a and b in gon, atan2(|a × b|, a·b) (0 for a
// normal shorter than the zero threshold). θ turns a towards b: moving a by δ changes θ by
// −δ·e/|a|, e the unit vector across a towards b in their plane, which is
// ((a × b) × a)/(|a × b|·|a|); the same for b with the roles exchanged. Written with the cross
// product the partials keep their accuracy for nearly parallel normals, where they tend to
// 1/|a| and 1/|b| in size. At exactly parallel or opposite normals (a × b = 0) θ has no
// derivative (any move increases it, or decreases it, whatever the direction): the partials
// are 0 and the row says nothing about the normals' directions.
void normal_angle_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord A = find_parameter(context, o.names[0]);
  const ParameterRecord B = find_parameter(context, o.names[1]);
  const double computed = angle_between_gon(A.value, B.value);
  const double la = norm3(A.value), lb = norm3(B.value);
  double ab[3];
  cross3(A.value, B.value, ab);
  const double sine_length = norm3(ab);  // |a × b|
  const bool turns = !(la < eps() || lb < eps()) && sine_length > 0.0;
  double across_a[3] = {0.0, 0.0, 0.0}, across_b[3] = {0.0, 0.0, 0.0};
  if (turns) {
    cross3(ab, A.value, across_a);  // along e_a·|a × b|·|a|
    cross3(ab, B.value, across_b);  // along −e_b·|a × b|·|b|
  }
  for (int k = 0; k < 3; ++k) {
    const double d_a = turns ? -across_a[k] / (sine_length * la * la) : 0.0;
    const double d_b = turns ? across_b[k] / (sine_length * lb * lb) : 0.0;
    row.add(A.unknown[k], d_a / kRho);  // in gon
    row.add(B.unknown[k], d_b / kRho);
  }
  finish(context, o, computed, row);
}

// --- circle in space, line, cylinder, superellipsoid ------------------------------------------------

// The in-plane distance of P from the centre C minus r, both projected into the frame of the
// plane q·x = 1. With D = P − C, n̂ = q/|q|, u = n̂·D and the in-plane part D⊥ = D − u·n̂ of
// length ρ: computed = ρ − r, ∂/∂P = D⊥/ρ = −∂/∂C, ∂/∂r = −1, and since only the direction of
// q enters (∂n̂/∂q = (I − n̂n̂ᵀ)/|q|), ∂/∂q = −u·D⊥/(ρ·|q|). A point projected onto the centre
// (ρ = 0) has no direction of steepest change: its row holds only the radius.
void circle3d_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const ParameterRecord r = find_parameter(context, o.names[0]);
  const ParameterRecord q = find_parameter(context, o.names[1]);
  const ShapePoint C = shape_point(context, o.names[2]);
  const ShapePoint P = shape_point(context, o.names[3]);
  double normal[3], d, R[9];
  plane_from_vector(q.value, normal, d);
  plane_frame(normal, R);
  const double origin[3] = {d * normal[0], d * normal[1], d * normal[2]};
  double c[3], p[3];
  to_frame(R, origin, C.v, c);
  to_frame(R, origin, P.v, p);
  const double computed = std::hypot(p[0] - c[0], p[1] - c[1]) - r.value[0];

  const double D[3] = {P.v[0] - C.v[0], P.v[1] - C.v[1], P.v[2] - C.v[2]};
  const double u = dot3(normal, D);
  const double in_plane[3] = {D[0] - u * normal[0], D[1] - u * normal[1], D[2] - u * normal[2]};
  const double rho = norm3(in_plane), length = norm3(q.value);
  row.add(r.unknown[0], -1.0);
  for (int k = 0; k < 3; ++k) {
    const double along = rho > 0.0 ? in_plane[k] / rho : 0.0;
    row.add(P.unknown[k], along);
    row.add(C.unknown[k], -along);
    row.add(q.unknown[k], -u * along / length);
  }
  finish(context, o, computed, row);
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

namespace {

// The working vector of a shape with five values and one point (names: parameter, point): the
// parameter's five values, then the point as (Rechtswert, Hochwert, height), with their unknowns.
struct FiveValuesAndPoint {
  double w[8];
  int unknown[8];
};
FiveValuesAndPoint five_values_and_point(const EquationContext& context, const ObservationRecord& o) {
  const ParameterRecord S = find_parameter(context, o.names[0]);
  const ShapePoint P = shape_point(context, o.names[1]);
  FiveValuesAndPoint v;
  for (int k = 0; k < 5; ++k) v.w[k] = S.value[k], v.unknown[k] = S.unknown[k];
  for (int k = 0; k < 3; ++k) v.w[5 + k] = P.v[k], v.unknown[5 + k] = P.unknown[k];
  return v;
}

}  // namespace

// The point's distance from the axis minus the radius. With a, b in gon the rows
// (cos a, −sin a·sin b, sin a·cos b) and (0, cos b, sin b) are orthonormal, so u and w below
// are the point's coordinates across the axis, shifted by (p2, p3). Step 0.001 each.
void cylinder_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  refuse_local(context, o);
  FiveValuesAndPoint v = five_values_and_point(context, o);
  double h[8];
  for (double& step : h) step = 0.001;
  const VectorFunction f = [](const double* v, double* out) {
    const double sa = std::sin(v[3] * kRho), ca = std::cos(v[3] * kRho);
    const double sb = std::sin(v[4] * kRho), cb = std::cos(v[4] * kRho);
    const double e = v[5], n = v[6], height = v[7];
    const double u = sa * cb * height + ca * e - sa * sb * n - v[1];
    const double across = sb * height + cb * n - v[2];
    out[0] = std::hypot(u, across) - v[0];
  };
  finish(context, o, differentiate(f, type_Zylinder, v.w, h, v.unknown, row), row);
}

// The superquadric's implicit function: 0 on the surface, negative inside. Step 0.001 each.
void superellipsoid_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  refuse_local(context, o);
  FiveValuesAndPoint v = five_values_and_point(context, o);
  double h[8];
  for (double& step : h) step = 0.001;
  const VectorFunction f = [](const double* v, double* out) {
    const double a1 = v[0], a2 = v[1], a3 = v[2], e1 = v[3], e2 = v[4];
    const double ex = v[5] / a1, nx = v[6] / a2, hx = v[7] / a3;
    const double horizontal = std::pow(ex * ex, 1.0 / e2) + std::pow(nx * nx, 1.0 / e2);
    out[0] = std::pow(horizontal, e2 / e1) + std::pow(hx * hx, 1.0 / e1) - 1.0;
  };
  finish(context, o, differentiate(f, type_Superellipsoid, v.w, h, v.unknown, row), row);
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

// The squared distance to (a·cos t, b·sin t) has at most four stationary points in t; 720
// samples separate them for any ratio of axes a survey meets, and the golden section then
// narrows the best bracket to rounding.
double search_with_angle(double a, double b, double u, double v, double& t_foot) {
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
  t_foot = f1 < f2 ? t1 : t2;
  if (!(std::fmin(f1, f2) < best_value)) t_foot = best * step;
  return inside_ellipse(a, b, u, v) ? -distance : distance;
}

}  // namespace

double ellipse_signed_distance_search(double a, double b, double u, double v) {
  double t = 0.0;
  return search_with_angle(a, b, u, v, t);
}

// Foot points (x, y) of the normals through (u, v): x solves the quartic of the normal
// condition (u − x)·y/B = (v − y)·x/A on x²/A + y²/B = 1, and y = −v·B·x/((x − u)·A − B·x).
// Where that quotient is 0/0 (the point on an axis, where a root lies at x = 0 or at
// x = A·u/D) the foot lies on the ellipse above or below x, on the side of v.
EllipseFoot ellipse_foot_point(double a, double b, double u, double v) {
  EllipseFoot foot;
  if (std::fabs(a - b) < 1e-6) {
    // The circle's foot lies on the ray from the centre (any, for the centre itself).
    const double t = (u == 0.0 && v == 0.0) ? 0.0 : std::atan2(v, u);
    foot.u = a * std::cos(t), foot.v = b * std::sin(t);
    foot.distance = std::hypot(u, v) - a;
    return foot;
  }
  const double A = a * a, B = b * b, D = A - B;
  const double c3 = -2.0 * A * u / D;
  const double c2 = A * (B * v * v + A * u * u - D * D) / (D * D);
  const double c1 = 2.0 * A * A * u / D;
  const double c0 = -A * A * A * u * u / (D * D);
  std::complex<double> roots[4];
  const int real = solve_quartic(c3, c2, c1, c0, roots);
  double best = std::numeric_limits<double>::infinity(), best_t = 0.0;
  // Newton steps on ½·d/dt of the squared distance from the parameter angle t; every point of
  // the ellipse is at least the distance away, so the smallest seen is kept.
  const auto refine = [&](double t) {
    for (int k = 0; k < 3; ++k) {
      const double c = std::cos(t), s = std::sin(t);
      const double distance = std::hypot(a * c - u, b * s - v);
      if (distance < best) best = distance, best_t = t;
      const double g = (B - A) * s * c + a * u * s - b * v * c;
      const double dg = (B - A) * (c * c - s * s) + a * u * c + b * v * s;
      if (!(dg != 0.0)) break;
      t -= g / dg;
    }
    const double distance = std::hypot(a * std::cos(t) - u, b * std::sin(t) - v);
    if (distance < best) best = distance, best_t = t;
  };
  for (int i = 0; i < real; ++i) {
    const double x = roots[i].real();
    double y = -v * B * x / ((x - u) * A - B * x);
    if (!std::isfinite(y)) y = std::copysign(b * std::sqrt(std::fmax(0.0, 1.0 - x * x / A)), v);
    if (!std::isfinite(y)) continue;
    // The quartic's roots come with errors of about 1e-9 m at hundreds of metres, and (x, y)
    // off the ellipse by that much puts it straight into the distance, and divided by the
    // difference step into the partials. Put the foot on the ellipse (its parameter angle t)
    // and refine t.
    refine(std::atan2(y / b, x / a));
  }
  // Within rounding of the minor axis (|u| far below the roots' errors) the quotient above
  // turns the roots near x = 0 to the far side of the ellipse, and the near foot is missed;
  // the point's own angle on the ellipse starts next to that foot.
  if (std::isfinite(best)) refine(std::atan2(v / b, u / a));
  if (std::isfinite(best)) {
    foot.distance = inside_ellipse(a, b, u, v) ? -best : best;
  } else {
    foot.distance = search_with_angle(a, b, u, v, best_t);
  }
  foot.u = a * std::cos(best_t), foot.v = b * std::sin(best_t);
  return foot;
}

double ellipse_signed_distance(double a, double b, double u, double v) {
  return ellipse_foot_point(a, b, u, v).distance;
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
