// Observation equations of coordinates observed through a transformation.
#include "model/equations_transformed.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "base/messages.h"
#include "model/equations_terrestrial.h"
#include "model/geometry.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "model/transformation.h"
#include "model/working_vector.h"
#include "refsys/projection.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

constexpr double kMapStep = 0.01;        // map coordinates, heights, translations
constexpr double kLocalStep = 0.001;     // coordinates of a local 3D point
constexpr double kGlobalShiftStep = 1.0; // translations of "Xg", "Yg", "Zg"

constexpr int kSimilarity = 0, kAffine = 1, kProjective = 2;

// A type's cache: its last working vector and Jacobian, valid only for the same context (the
// transformation's kind, the ellipsoid and projection), which the working vector does not hold.
struct TypeCache {
  JacobianCache jacobian;
  std::vector<double> key;
};

TypeCache& cache_of(int type) {
  static TypeCache caches[kObservationTypeCount];
  return caches[type];
}

// Differentiates f over w (m outputs), then enters the partials of output k; point values
// that name one unknown twice add up. The deviation f(x) − f(w.x) is differentiated rather
// than f: it is exactly 0 where a value does not enter, so such a value gets exactly 0 instead
// of the rounding of coordinates of millions of metres.
void enter_partials(int type, const std::vector<double>& key, WorkingVector& w, int m, const VectorFunction& f,
                    int k, EquationRow& row) {
  TypeCache& cache = cache_of(type);
  if (cache.key != key) {
    cache.jacobian.x.clear();
    cache.key = key;
  }
  std::vector<double> base(static_cast<std::size_t>(m));
  f(w.x.data(), base.data());
  const VectorFunction deviation = [&f, &base, m](const double* x, double* out) {
    f(x, out);
    for (int i = 0; i < m; ++i) out[i] -= base[static_cast<std::size_t>(i)];
  };
  add_partials(deviation, w, m, k, cache.jacobian, row);
}

TransformationRecord find_transformation(const EquationContext& context, int id) {
  KeyedTable<TransformationRecord>& table = context.tables.TRANS;
  table_find_or_fail(table, id);
  return table.record;
}

EllipsoidRecord find_ellipsoid(const EquationContext& context, int id) {
  KeyedTable<EllipsoidRecord>& table = context.tables.ELLI;
  table_find_or_fail(table, id);
  return table.record;
}

// rx, ry, rz and m only, for the differences, where the translations cancel.
void push_rotation_scale(WorkingVector& w, const TransformationRecord& t) {
  for (int i = 3; i < 6; ++i) w.push(t.value[i], kRotationStep, t.unknown[i]);
  w.push(t.value[6], kScaleStep, t.unknown[6]);
}

void push_affine(WorkingVector& w, const TransformationRecord& t) {
  for (int i = 0; i < 3; ++i) w.push(t.value[i], kMapStep, t.unknown[i]);
  for (int i = 3; i < 9; ++i) w.push(t.value[i], kRotationStep, t.unknown[i]);
  for (int i = 9; i < 12; ++i) w.push(t.value[i], kScaleStep, t.unknown[i]);
}

void push_point3d(WorkingVector& w, const Point3dRecord& p) {
  w.push(p.x, kLocalStep, p.unknown[0]);
  w.push(p.y, kLocalStep, p.unknown[1]);
  w.push(p.z, kLocalStep, p.unknown[2]);
}

// Similarity values {0, 0, 0, rx, ry, rz, m} from the four values at r.
void rotation_scale_values(const double* r, double* values) {
  values[0] = values[1] = values[2] = 0.0;
  for (int i = 0; i < 4; ++i) values[3 + i] = r[i];
}

[[noreturn]] void conversion_failed(const ObservationRecord& o) {
  error_unnumbered("Messwert in Zeile %d: Koordinaten ausserhalb des Ellipsoids bzw. der Abbildung", o.line);
}

// The similarity types read the record as tx, ty, tz, rx, ry, rz, m; the affine and plane
// projective kinds hold other values there, which would give numbers without meaning.
void require_similarity(const ObservationRecord& o, const TransformationRecord& t, int type) {
  if (t.kind != kSimilarity)
    error_unnumbered("Messwert in Zeile %d: %s verlangt eine Aehnlichkeitstransformation ('T')", o.line,
                     observation_type(type).code);
}

void finish(const EquationContext& context, const ObservationRecord& o, double computed, EquationRow& row) {
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// Output c of the three of f at the working vector: its partials into the row, then the row
// finished. With `may_leave_map` a value outside the ellipsoid or the map (f gives NaN there)
// ends the run before anything is differentiated.
void compute_output(const EquationContext& context, const ObservationRecord& o, int type,
                    const std::vector<double>& key, WorkingVector& w, const VectorFunction& f, int c, EquationRow& row,
                    bool may_leave_map) {
  double out[3];
  f(w.x.data(), out);
  if (may_leave_map && !std::isfinite(out[c])) conversion_failed(o);
  enter_partials(type, key, w, 3, f, c, row);
  finish(context, o, out[c], row);
}

// --- X, Y, Z -------------------------------------------------------------------------------------

void coordinate3d(const EquationContext& context, const ObservationRecord& o, int c, EquationRow& row) {
  const Point3dRecord p = find_point3d(context, o.names[0]);
  const double value[3] = {p.x, p.y, p.z};
  row.set(p.unknown[c], 1.0);
  finish(context, o, value[c], row);
}

// --- X', Y', Z' ------------------------------------------------------------------------------------

int chosen_variant[3] = {-1, -1, -1};

void transformed_point(const EquationContext& context, const ObservationRecord& o, int c, int type,
                       EquationRow& row) {
  const Point3dRecord p = find_point3d(context, o.names[0]);
  const TransformationRecord t = find_transformation(context, o.names[1]);
  if (t.kind != kAffine) require_similarity(o, t, type);
  const int variant = t.kind == kAffine ? kAffine : kSimilarity;
  if (chosen_variant[c] < 0) chosen_variant[c] = variant;
  if (chosen_variant[c] != variant)
    error_unnumbered("Messwert in Zeile %d: %s auf affine und nicht affine Transformationen gemischt", o.line,
                     observation_type(type).code);
  WorkingVector w;
  push_point3d(w, p);
  VectorFunction f;
  if (variant == kAffine) {
    push_affine(w, t);
    f = [](const double* v, double* out) { affine_back(v + 3, v, out); };
  } else {
    push_similarity(w, t, kMapStep);
    f = [](const double* v, double* out) { similarity_to_network(v + 3, v, out); };
  }
  compute_output(context, o, type, {static_cast<double>(variant)}, w, f, c, row, false);
}

void transformed_difference(const EquationContext& context, const ObservationRecord& o, int c, int type,
                            EquationRow& row) {
  const Point3dRecord p1 = find_point3d(context, o.names[0]), p2 = find_point3d(context, o.names[1]);
  const TransformationRecord t = find_transformation(context, o.names[2]);
  require_similarity(o, t, type);
  WorkingVector w;
  push_point3d(w, p1);
  push_point3d(w, p2);
  push_rotation_scale(w, t);
  // m·R·(x2 − x1): the difference first, so that the coordinates' size does not round it.
  const VectorFunction f = [](const double* v, double* out) {
    double values[7];
    rotation_scale_values(v + 6, values);
    const double d[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
    similarity_to_network(values, d, out);
  };
  compute_output(context, o, type, {}, w, f, c, row, false);
}

// --- Xg ... and Reg ... ---------------------------------------------------------------------------

std::vector<double> ellipsoid_key(const EllipsoidRecord& e) {
  const ProjectionParameters& p = e.projection;
  return {e.ellipsoid.a, e.ellipsoid.b, static_cast<double>(p.kind), p.width, p.false_easting, p.scale, p.offset};
}

// Map coordinates (Rechtswert, Hochwert) and height to Cartesian; false when outside.
bool map_to_cartesian(const EllipsoidRecord& e, const double* map, double* X) {
  const std::optional<Geographic> g = map_to_geographic(map[0], map[1], e.ellipsoid, e.projection);
  if (!g) return false;
  const Cartesian c = geographic_to_cartesian(g->phi, g->lambda, map[2], e.ellipsoid);
  X[0] = c.X, X[1] = c.Y, X[2] = c.Z;
  return true;
}

// A 2D point with its height, in the order Rechtswert, Hochwert, height.
void push_map_point(const EquationContext& context, WorkingVector& w, int id) {
  const PointRecord p = find_point(context, id);
  const HeightRecord h = find_height(context, id);
  w.push(p.east, kMapStep, p.unknown[1]);
  w.push(p.north, kMapStep, p.unknown[0]);
  w.push(h.height, kMapStep, h.unknown[0]);
}

void fill_nan(double* out, int m) {
  for (int i = 0; i < m; ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
}

void global_point(const EquationContext& context, const ObservationRecord& o, int c, int type, EquationRow& row) {
  const TransformationRecord t = find_transformation(context, o.names[1]);
  require_similarity(o, t, type);
  const EllipsoidRecord e = find_ellipsoid(context, o.names[2]);
  WorkingVector w;
  push_map_point(context, w, o.names[0]);
  push_similarity(w, t, kGlobalShiftStep);
  const VectorFunction f = [&e](const double* v, double* out) {
    double X[3];
    if (!map_to_cartesian(e, v, X)) return fill_nan(out, 3);
    similarity_to_network(v + 3, X, out);
  };
  compute_output(context, o, type, ellipsoid_key(e), w, f, c, row, true);
}

void global_difference(const EquationContext& context, const ObservationRecord& o, int c, int type,
                       EquationRow& row) {
  const TransformationRecord t = find_transformation(context, o.names[2]);
  require_similarity(o, t, type);
  const EllipsoidRecord e = find_ellipsoid(context, o.names[3]);
  WorkingVector w;
  push_map_point(context, w, o.names[0]);
  push_map_point(context, w, o.names[1]);
  push_rotation_scale(w, t);
  const VectorFunction f = [&e](const double* v, double* out) {
    double X1[3], X2[3], values[7];
    if (!map_to_cartesian(e, v, X1) || !map_to_cartesian(e, v + 3, X2)) return fill_nan(out, 3);
    rotation_scale_values(v + 6, values);
    const double d[3] = {X2[0] - X1[0], X2[1] - X1[1], X2[2] - X1[2]};
    similarity_to_network(values, d, out);
  };
  compute_output(context, o, type, ellipsoid_key(e), w, f, c, row, true);
}

void map_point(const EquationContext& context, const ObservationRecord& o, int c, int type, EquationRow& row) {
  const Point3dRecord p = find_point3d(context, o.names[0]);
  const TransformationRecord t = find_transformation(context, o.names[1]);
  require_similarity(o, t, type);
  const EllipsoidRecord e = find_ellipsoid(context, o.names[2]);
  // The point's coordinates with the step of network coordinates: in metres of a geocentric
  // frame, a millimetre step would leave the map coordinates' rounding in the quotient.
  WorkingVector w;
  for (int i = 0; i < 3; ++i) w.push(i == 0 ? p.x : i == 1 ? p.y : p.z, kMapStep, p.unknown[i]);
  push_similarity(w, t, kMapStep);
  const VectorFunction f = [&e](const double* v, double* out) {
    double X[3];
    similarity_to_network(v + 3, v, X);
    const std::optional<Geographic> g = cartesian_to_geographic(X[0], X[1], X[2], e.ellipsoid);
    if (!g) return fill_nan(out, 3);
    const std::optional<MapPosition> map = geographic_to_map_auto_zone(g->phi, g->lambda, e.ellipsoid, e.projection);
    if (!map) return fill_nan(out, 3);
    out[0] = map->rechtswert, out[1] = map->hochwert, out[2] = g->h;
  };
  compute_output(context, o, type, ellipsoid_key(e), w, f, c, row, true);
}

// --- Re', Ho', hoe' and their differences ------------------------------------------------------------

// A network point as (Rechtswert, Hochwert, height) with its unknowns; a record that is not
// needed may be missing and then counts as 0 with no unknowns.
struct NetworkPoint {
  double value[3] = {0.0, 0.0, 0.0};
  int unknown[3] = {-1, -1, -1};
};

bool any_unknown(const TransformationRecord& t, std::initializer_list<int> indices) {
  for (int i : indices)
    if (t.unknown[i] >= 0) return true;
  return false;
}

NetworkPoint network_point(const EquationContext& context, const TransformationRecord& t, int id) {
  NetworkPoint p;
  const bool need_2d = t.kind != kSimilarity || any_unknown(t, {0, 1, 3, 4, 5, 6});
  const bool need_height = t.kind == kAffine || (t.kind == kSimilarity && any_unknown(t, {2, 3, 4}));
  KeyedTable<PointRecord>& points = context.tables.PUNKT;
  if (id >= 0 && table_find(points, id)) {
    p.value[0] = points.record.east, p.value[1] = points.record.north;
    p.unknown[0] = points.record.unknown[1], p.unknown[1] = points.record.unknown[0];
  } else if (need_2d) {
    fatal(11);
  }
  KeyedTable<HeightRecord>& heights = context.tables.HOEHEN;
  if (t.kind != kProjective && id >= 0 && table_find(heights, id)) {
    p.value[2] = heights.record.height;
    p.unknown[2] = heights.record.unknown[0];
  } else if (need_height) {
    fatal(12);
  }
  return p;
}

void push_network_point(WorkingVector& w, const NetworkPoint& p) {
  for (int i = 0; i < 3; ++i) w.push(p.value[i], kMapStep, p.unknown[i]);
}

// The plane projective outputs of P (first = Hochwert-like, second = Rechtswert-like) and
// their partials. The partials take the computed output where a linearisation at the
// observation would take the observed value: the two agree up to the residual, and the
// computed one gives the exact derivative, so that the iteration ends at the least-squares
// solution and the standard deviations are those of that solution.
void projective_partials(const TransformationRecord& t, const NetworkPoint& p, int output, double sign,
                         EquationRow& row, double& computed) {
  const double* c = t.value;
  const double x = p.value[1], y = p.value[0];
  double first, second;
  projective_2d(c, x, y, first, second);
  const double N = c[7] * x + c[6] * y + 1.0;
  computed = output == 0 ? first : second;
  const int base = output == 0 ? 0 : 3;  // p0, p1, p2 or p3, p4, p5
  row.add(t.unknown[base], sign * y / N);
  row.add(t.unknown[base + 1], sign * x / N);
  row.add(t.unknown[base + 2], sign / N);
  row.add(t.unknown[6], -sign * computed * y / N);
  row.add(t.unknown[7], -sign * computed * x / N);
  row.add(p.unknown[0], sign * (c[base] - c[6] * computed) / N);
  row.add(p.unknown[1], sign * (c[base + 1] - c[7] * computed) / N);
}

[[noreturn]] void projective_height(const ObservationRecord& o, int type) {
  error_unnumbered("Messwert in Zeile %d: %s mit einer projektiven Transformation (keine Hoehen)", o.line,
                   observation_type(type).code);
}

// c: 0 Rechtswert, 1 Hochwert, 2 height.
void local_point(const EquationContext& context, const ObservationRecord& o, int c, int type, EquationRow& row) {
  const TransformationRecord t = find_transformation(context, o.names[1]);
  const NetworkPoint p = network_point(context, t, o.names[0]);
  if (t.kind == kProjective) {
    if (c == 2) projective_height(o, type);
    double computed;
    projective_partials(t, p, c == 1 ? 0 : 1, 1.0, row, computed);
    return finish(context, o, computed, row);
  }
  WorkingVector w;
  push_network_point(w, p);
  VectorFunction f;
  if (t.kind == kAffine) {
    push_affine(w, t);
    f = [](const double* v, double* out) { affine_back(v + 3, v, out); };
  } else {
    push_similarity(w, t, kMapStep);
    f = [](const double* v, double* out) { network_to_local_system(v + 3, v, out); };
  }
  compute_output(context, o, type, {static_cast<double>(t.kind)}, w, f, c, row, false);
}

void local_difference(const EquationContext& context, const ObservationRecord& o, int c, int type,
                      EquationRow& row) {
  const TransformationRecord t = find_transformation(context, o.names[2]);
  const NetworkPoint p1 = network_point(context, t, o.names[0]), p2 = network_point(context, t, o.names[1]);
  if (t.kind == kProjective) {
    if (c == 2) projective_height(o, type);
    double a, b;
    projective_partials(t, p1, c == 1 ? 0 : 1, -1.0, row, a);
    projective_partials(t, p2, c == 1 ? 0 : 1, 1.0, row, b);
    return finish(context, o, b - a, row);
  }
  // Both maps are linear in X − t: the difference is the map of X2 − X1 without translation,
  // whose values cancel and get no entries.
  WorkingVector w;
  push_network_point(w, p1);
  push_network_point(w, p2);
  VectorFunction f;
  if (t.kind == kAffine) {
    for (int i = 3; i < 9; ++i) w.push(t.value[i], kRotationStep, t.unknown[i]);
    for (int i = 9; i < 12; ++i) w.push(t.value[i], kScaleStep, t.unknown[i]);
    f = [](const double* v, double* out) {
      double values[12] = {0.0, 0.0, 0.0};
      for (int i = 3; i < 12; ++i) values[i] = v[i + 3];
      const double d[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
      affine_back(values, d, out);
    };
  } else {
    push_rotation_scale(w, t);
    f = [](const double* v, double* out) {
      double values[7];
      rotation_scale_values(v + 6, values);
      const double d[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
      network_to_local_system(values, d, out);
    };
  }
  compute_output(context, o, type, {static_cast<double>(t.kind)}, w, f, c, row, false);
}

}  // namespace

void reset_transformed_variants() {
  for (int& v : chosen_variant) v = -1;
}

void x3d_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { coordinate3d(c, o, 0, r); }
void y3d_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { coordinate3d(c, o, 1, r); }
void z3d_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { coordinate3d(c, o, 2, r); }

void x_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  transformed_point(c, o, 0, type_Xt, r);
}
void y_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  transformed_point(c, o, 1, type_Yt, r);
}
void z_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  transformed_point(c, o, 2, type_Zt, r);
}

void dx_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  transformed_difference(c, o, 0, type_dXt, r);
}
void dy_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  transformed_difference(c, o, 1, type_dYt, r);
}
void dz_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  transformed_difference(c, o, 2, type_dZt, r);
}

void xg_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { global_point(c, o, 0, type_Xg, r); }
void yg_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { global_point(c, o, 1, type_Yg, r); }
void zg_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { global_point(c, o, 2, type_Zg, r); }
void dxg_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  global_difference(c, o, 0, type_dXg, r);
}
void dyg_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  global_difference(c, o, 1, type_dYg, r);
}
void dzg_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  global_difference(c, o, 2, type_dZg, r);
}

void reg_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { map_point(c, o, 0, type_Reg, r); }
void hog_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { map_point(c, o, 1, type_Hog, r); }
void hg_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) { map_point(c, o, 2, type_hog, r); }

void re_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  local_point(c, o, 0, type_Ret, r);
}
void ho_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  local_point(c, o, 1, type_Hot, r);
}
void hoe_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  local_point(c, o, 2, type_hoet, r);
}
void dre_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  local_difference(c, o, 0, type_dRet, r);
}
void dho_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  local_difference(c, o, 1, type_dHot, r);
}
void dhoe_transformed_equation(const EquationContext& c, const ObservationRecord& o, EquationRow& r) {
  local_difference(c, o, 2, type_dhoet, r);
}

}  // namespace quavi
