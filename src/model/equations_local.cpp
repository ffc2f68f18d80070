// Observation equations inside a local system: the network coordinates are mapped into the
// observation's system and the observation is computed there; the partials come from
// five-point differences over one working vector per type.
#include "model/equations_local.h"

#include <array>
#include <cmath>
#include <functional>

#include "base/messages.h"
#include "model/equations_axes.h"
#include "model/geometry.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "model/transformation.h"
#include "model/units.h"
#include "model/working_vector.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// Steps of the working values, by what they are.
constexpr double kStepCoordinate = 0.01;
constexpr double kStepTranslation = 0.01;
constexpr double kStepDistanceMeter = 0.001;
constexpr double kStepAxisError = 0.001;  // gon
// The projective coefficients p6, p7 multiply coordinates of thousands of metres, so they
// take a step that moves the denominator by millimetres, not by metres.
constexpr double kStepPerspective = 1e-9;
constexpr double kStepProjectiveShift = 1.0;

constexpr int kSimilarity = 0;
constexpr int kProjective = 2;
constexpr int kProjectiveValues = 8;

const char* type_code(const EquationContext& context, const ObservationRecord& o) {
  KeyedTable<GroupRecord>& klass = context.tables.KLASS;
  if (table_find(klass, o.group)) return observation_type(klass.record.type).code;
  return "?";
}

// The transformation of the observation's system: the record of the same name. Only the
// similarity is a map into a local frame for these types; a plane projective one serves the
// 2D coordinate types when `projective_allowed`.
TransformationRecord local_transformation(const EquationContext& context, const ObservationRecord& o,
                                          bool projective_allowed) {
  KeyedTable<TransformationRecord>& table = context.tables.TRANS;
  if (!table_find(table, o.system)) fatal(197, point_name(context.tables, o.system), static_cast<long>(o.line));
  const TransformationRecord r = table.record;
  if (r.kind != kSimilarity && !(projective_allowed && r.kind == kProjective))
    fatal(198, type_code(context, o), point_name(context.tables, o.system), static_cast<long>(o.line));
  return r;
}

// A network point as (Rechtswert, Hochwert, height) with its unknowns. A missing record is
// fatal when it is needed, else it counts as 0 with no unknown.
struct NetworkPoint {
  double X[3] = {0.0, 0.0, 0.0};
  int unknown[3] = {-1, -1, -1};
};

NetworkPoint network_point(const EquationContext& context, int id, bool need_2d, bool need_height) {
  NetworkPoint p;
  const bool has_2d = id >= 0 && table_find(context.tables.PUNKT, id);
  if (has_2d || need_2d) {
    const PointRecord r = find_point(context, id);
    p.X[0] = r.east;
    p.X[1] = r.north;
    p.unknown[0] = r.unknown[1];
    p.unknown[1] = r.unknown[0];
  }
  const bool has_height = id >= 0 && table_find(context.tables.HOEHEN, id);
  if (has_height || need_height) {
    const HeightRecord h = find_height(context, id);
    p.X[2] = h.height;
    p.unknown[2] = h.unknown[0];
  }
  return p;
}

void push_point(WorkingVector& w, const NetworkPoint& p) {
  for (int i = 0; i < 3; ++i) w.push(p.X[i], kStepCoordinate, p.unknown[i]);
}

void push_transformation(WorkingVector& w, const TransformationRecord& r) {
  if (r.kind == kProjective) {
    // p0 … p7: p0, p1, p3, p4 scale, p2, p5 translate, p6, p7 put the perspective in. The
    // translations enter linearly, where any step is exact; a step of a metre keeps the
    // rounding of coordinates of thousands of metres out of their quotients.
    const double steps[kProjectiveValues] = {kScaleStep, kScaleStep,          kStepProjectiveShift, kScaleStep,
                                             kScaleStep, kStepProjectiveShift, kStepPerspective,    kStepPerspective};
    for (int i = 0; i < kProjectiveValues; ++i) w.push(r.value[i], steps[i], r.unknown[i]);
    return;
  }
  push_similarity(w, r, kStepTranslation);
}

// Differentiates through the type's cache the deviation of the computed value from its value
// at the working vector, and enters every partial whose value has an unknown. The deviation,
// not the value itself, is differentiated: it is 0 wherever a value does not enter, so such a
// value gets exactly 0, and the differences do not lose the digits of a large value (a
// coordinate of thousands of metres) to rounding. A point named twice (station and target the
// same, a difference of a point with itself) collects both contributions.
void differentiate(const VectorFunction& deviation, WorkingVector& w, JacobianCache& cache, EquationRow& row) {
  add_partials(deviation, w, 1, 0, cache, row);
}

// The value of `value_of` at the working vector; its partials by differentiate.
using ValueFunction = std::function<double(const double* x)>;
double evaluate(ValueFunction value_of, WorkingVector& w, JacobianCache& cache, EquationRow& row) {
  const double value = value_of(w.x.data());
  differentiate([value_of, value](const double* x, double* out) { out[0] = value_of(x) - value; }, w, cache, row);
  return value;
}

// --- set-up observations -----------------------------------------------------------------------

// Slots of the working vector shared by the set-up types: station (3), target (3), the
// similarity's seven values; each type appends its own.
constexpr int kStation = 0, kTarget = 3, kTransformation = 6, kExtra = 13;

struct SetupVector {
  StationRecord station;
  WorkingVector w;
};

SetupVector setup_vector(const EquationContext& context, const ObservationRecord& o, bool need_height) {
  SetupVector s;
  const TransformationRecord r = local_transformation(context, o, false);
  s.station = find_station(context, o.names[0]);
  push_point(s.w, network_point(context, s.station.point, true, need_height));
  push_point(s.w, network_point(context, o.names[1], true, need_height));
  push_transformation(s.w, r);
  return s;
}

// The mapped station a and target b of a working vector.
void mapped_line(const double* x, double* a, double* b) {
  network_to_local_system(x + kTransformation, x + kStation, a);
  network_to_local_system(x + kTransformation, x + kTarget, b);
}

double mapped_horizontal_distance(const double* x) {
  double a[3], b[3];
  mapped_line(x, a, b);
  return std::hypot(b[0] - a[0], b[1] - a[1]);
}

// The mapped height difference with target height t and instrument height i.
double mapped_height_difference(const double* x, double i, double t) {
  double a[3], b[3];
  mapped_line(x, a, b);
  return b[2] - a[2] + t - i;
}

JacobianCache direction_cache, distance_cache, zenith_cache, height_difference_cache;
JacobianCache direction_axes_cache, zenith_axes_cache;
std::array<JacobianCache, 3> coordinate_cache, difference_cache;

}  // namespace

// computed = bearing of the mapped points + c − o (gon), c the axis-error correction of the
// set-up's set (none without one).
void local_direction_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  SetupVector s = setup_vector(context, o, true);
  // The correction's zenith angle mixes mapped coordinates with the target and instrument
  // heights, which the scale does not shrink; its vector keeps the scale.
  WorkingVector axes = s.w;
  // A bearing does not change with the scale; its difference quotient would be rounding only.
  s.w.unknown[kTransformation + 6] = -1;
  s.w.push(s.station.orientation, kStepCoordinate, s.station.unknown[0]);
  const auto bearing = [](const double* x) {
    double a[3], b[3];
    mapped_line(x, a, b);
    return bearing_radians(b[1] - a[1], b[0] - a[0]) / kRho - x[kExtra];
  };
  // The bearing jumps by 400 gon at north; the deviations are taken on the branch of the
  // value at the working vector, so a line pointing north differentiates like any other.
  double computed = bearing(s.w.x.data());
  differentiate([&](const double* x, double* out) { out[0] = reduce_gon(bearing(x) - computed); }, s.w,
                direction_cache, row);
  if (s.station.axis_errors != -1) {
    // The correction is differentiated on its own: it is a few mgon, so its quotients keep
    // their digits where those of the bearing would be rounding.
    const AxisErrors a = find_axis_errors(context, s.station.axis_errors);
    axes.push(s.station.instrument_height, kStepCoordinate, s.station.unknown[1]);
    axes.push(o.attribute, kStepCoordinate, -1);
    const double values[5] = {a.zf, a.kf, a.hidx, a.tk_max, a.tk_dir};
    for (int i = 0; i < 5; ++i) axes.push(values[i], kStepAxisError, i == axis_hidx ? -1 : a.unknown[i]);
    axes.push(o.value, 1.0, -1);  // the graduation term reads the observed direction
    const ValueFunction correction = [](const double* x) {
      const double sh = mapped_horizontal_distance(x);
      const double dh = mapped_height_difference(x, x[kExtra], x[kExtra + 1]);
      AxisErrors v;
      v.zf = x[kExtra + 2], v.kf = x[kExtra + 3], v.hidx = x[kExtra + 4];
      v.tk_max = x[kExtra + 5], v.tk_dir = x[kExtra + 6];
      return direction_correction(v, x[kExtra + 7], std::atan2(sh, dh)).c;
    };
    computed += evaluate(correction, axes, direction_axes_cache, row);
  }
  row.misclosure = reduce_gon(o.value - computed);
  row.sigma = sigma_direction(context, o.group, o.sigma, mapped_horizontal_distance(s.w.x.data()));
}

// computed = (s − k0)/(m·km), s the horizontal distance of the mapped points.
void local_horizontal_distance_equation(const EquationContext& context, const ObservationRecord& o,
                                        EquationRow& row) {
  SetupVector s = setup_vector(context, o, false);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  const ScaleFactor sf = scale_factor(context, o.scale);
  s.w.push(dm.km, kStepDistanceMeter, dm.unknown_km);
  s.w.push(dm.k0, kStepDistanceMeter, dm.unknown_k0);
  s.w.push(sf.m, kScaleStep, sf.unknown);
  const ValueFunction f = [](const double* x) {
    return (mapped_horizontal_distance(x) - x[kExtra + 1]) / (x[kExtra + 2] * x[kExtra]);
  };
  const double computed = evaluate(f, s.w, distance_cache, row);
  row.misclosure = o.value - computed;
  row.sigma = sigma_distance(context, o.group, o.sigma, computed);
}

// computed = atan2(s, Δh) + c_v − d·k/(2R) (gon) on the mapped points, Δh with target and
// instrument heights, c_v the axis-error term of the set-up's set (0 without one).
void local_zenith_angle_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  SetupVector s = setup_vector(context, o, true);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  s.w.push(s.station.instrument_height, kStepCoordinate, s.station.unknown[1]);
  s.w.push(o.attribute, kStepCoordinate, -1);
  s.w.push(dm.k, kStepDistanceMeter, dm.unknown_k);
  // The earth radius is a setting, not an unknown; it sits in the vector so that the cache
  // sees it.
  s.w.push(context.earth_radius, 1.0, -1);
  const ValueFunction f = [](const double* x) {
    const double sh = mapped_horizontal_distance(x);
    const double dh = mapped_height_difference(x, x[kExtra], x[kExtra + 1]);
    const double d = std::hypot(sh, dh);
    return std::atan2(sh, dh) / kRho - d * x[kExtra + 2] / (2.0 * x[kExtra + 3]) / kRho;
  };
  double computed;
  if (s.station.axis_errors == -1) {
    computed = evaluate(f, s.w, zenith_cache, row);
  } else {
    const AxisErrors a = find_axis_errors(context, s.station.axis_errors);
    s.w.push(a.zf, kStepAxisError, a.unknown[axis_zf]);
    s.w.push(a.kf, kStepAxisError, a.unknown[axis_kf]);
    s.w.push(a.hidx, kStepAxisError, a.unknown[axis_hidx]);
    const ValueFunction with_axes = [f](const double* x) {
      const double sh = mapped_horizontal_distance(x);
      const double dh = mapped_height_difference(x, x[kExtra], x[kExtra + 1]);
      AxisErrors v;
      v.zf = x[kExtra + 4], v.kf = x[kExtra + 5], v.hidx = x[kExtra + 6];
      return f(x) + zenith_correction(v, std::atan2(sh, dh)).c;
    };
    computed = evaluate(with_axes, s.w, zenith_axes_cache, row);
  }
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// computed = (Δh − k0)/km on the mapped points, Δh with target and instrument heights.
void local_height_difference_equation(const EquationContext& context, const ObservationRecord& o,
                                      EquationRow& row) {
  SetupVector s = setup_vector(context, o, true);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  s.w.push(s.station.instrument_height, kStepCoordinate, s.station.unknown[1]);
  s.w.push(o.attribute, kStepCoordinate, -1);
  s.w.push(dm.km, kStepDistanceMeter, dm.unknown_km);
  s.w.push(dm.k0, kStepDistanceMeter, dm.unknown_k0);
  const ValueFunction f = [](const double* x) {
    return (mapped_height_difference(x, x[kExtra], x[kExtra + 1]) - x[kExtra + 3]) / x[kExtra + 2];
  };
  const double computed = evaluate(f, s.w, height_difference_cache, row);
  row.misclosure = o.value - computed;
  const double sight = o.sigma == 0.0 ? mapped_horizontal_distance(s.w.x.data()) : 1000.0;
  row.sigma = sigma_group_model(context, o.group, o.sigma, sight);
}

// --- coordinates and coordinate differences ------------------------------------------------------

namespace {

// Which records the coordinate types need: the height enters through tz, rx and ry, the 2D
// point through tx, ty and the rotations and scale; a record that cannot move an unknown of
// the transformation may be absent.
struct NeededRecords {
  bool point_2d, height;
};

NeededRecords needed_records(const TransformationRecord& r) {
  const int* u = r.unknown;
  if (r.kind == kProjective) {
    bool any = false;
    for (int i = 0; i < kProjectiveValues; ++i) any |= u[i] >= 0;
    return {any, false};
  }
  return {u[0] >= 0 || u[1] >= 0 || u[3] >= 0 || u[4] >= 0 || u[5] >= 0 || u[6] >= 0,
          u[2] >= 0 || u[3] >= 0 || u[4] >= 0};
}

// Component `axis` of the point at x[0..2] mapped by the values at x[3...].
double mapped_component(const double* x, Axis axis, int kind) {
  if (kind == kProjective) {
    double first, second;
    projective_2d(x + 3, x[1], x[0], first, second);
    return axis == Axis::north ? first : second;
  }
  double local[3];
  network_to_local_system(x + 3, x, local);
  return local[axis == Axis::east ? 0 : axis == Axis::north ? 1 : 2];
}

int axis_index(Axis axis) { return axis == Axis::east ? 0 : axis == Axis::north ? 1 : 2; }

// The point's slots; the projective kind does not see the height, which gets no entry.
void push_coordinate_point(WorkingVector& w, const EquationContext& context, int id, const TransformationRecord& r) {
  const NeededRecords need = needed_records(r);
  NetworkPoint p = network_point(context, id, need.point_2d, need.height);
  if (r.kind == kProjective) p.unknown[2] = -1;
  push_point(w, p);
}

}  // namespace

void local_coordinate_equation(const EquationContext& context, Axis axis, const ObservationRecord& o,
                               EquationRow& row) {
  const TransformationRecord r = local_transformation(context, o, axis != Axis::height);
  WorkingVector w;
  push_coordinate_point(w, context, o.names[0], r);
  push_transformation(w, r);
  const int kind = r.kind;
  const ValueFunction f = [axis, kind](const double* x) { return mapped_component(x, axis, kind); };
  const double computed = evaluate(f, w, coordinate_cache[axis_index(axis)], row);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// computed = value(second) − value(first) of the mapped points.
void local_coordinate_difference_equation(const EquationContext& context, Axis axis, const ObservationRecord& o,
                                          EquationRow& row) {
  const TransformationRecord r = local_transformation(context, o, axis != Axis::height);
  WorkingVector w;
  push_coordinate_point(w, context, o.names[0], r);
  push_coordinate_point(w, context, o.names[1], r);
  push_transformation(w, r);
  const int kind = r.kind;
  const int n = w.size();
  const ValueFunction f = [axis, kind, n](const double* x) {
    // Each point followed by the transformation's values, as mapped_component reads them.
    std::array<double, 3 + kProjectiveValues> first{}, second{};
    for (int i = 0; i < 3; ++i) first[i] = x[i], second[i] = x[3 + i];
    for (int i = 6; i < n; ++i) first[i - 3] = second[i - 3] = x[i];
    return mapped_component(second.data(), axis, kind) - mapped_component(first.data(), axis, kind);
  };
  const double computed = evaluate(f, w, difference_cache[axis_index(axis)], row);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace quavi
