// The condition functions X, Y, Z, E, A, W, w, m and Raumstrecke.
#include "model/conditions.h"

#include <cmath>

#include "base/messages.h"
#include "model/angle_wrap.h"
#include "model/equations_coordinates.h"
#include "model/equations_terrestrial.h"
#include "model/observation_types.h"
#include "model/units.h"

namespace quavi {

namespace {

// The condition needs at least `points` point names after its parameter.
void require_points(const ConditionEquation& condition, int points) {
  const int have = static_cast<int>(condition.names.size()) - 1;
  if (have < points)
    error_unnumbered("Bedingung in Zeile %ld: %d Punkte erwartet, %d angegeben", condition.line, points,
                     have < 0 ? 0 : have);
}

// Starts the row with the parameter p: returns p's value, adds `entry` for its unknown.
double parameter_value(const EquationContext& context, const ConditionEquation& condition, EquationRow& row,
                       double entry) {
  const ParameterRecord p = find_parameter(context, condition.names[0]);
  row.add(p.unknown[0], entry);
  return p.value[0];
}

// f = c(P1) − c(P2), or c(P1) when the condition names one point.
void coordinate_condition(const EquationContext& context, Axis axis, const ConditionEquation& condition,
                          EquationRow& row) {
  require_points(condition, 1);
  const double p = parameter_value(context, condition, row, 1.0);
  const Coordinate first = coordinate_of(context, axis, condition.names[1]);
  double f = first.value;
  row.add(first.unknown, -1.0);
  if (condition.names.size() > 2) {
    const Coordinate second = coordinate_of(context, axis, condition.names[2]);
    f -= second.value;
    row.add(second.unknown, 1.0);
  }
  row.misclosure = p - f;
}

}  // namespace

void condition_north(const EquationContext& context, const ConditionEquation& condition, EquationRow& row) {
  coordinate_condition(context, Axis::north, condition, row);
}
void condition_east(const EquationContext& context, const ConditionEquation& condition, EquationRow& row) {
  coordinate_condition(context, Axis::east, condition, row);
}
void condition_height(const EquationContext& context, const ConditionEquation& condition, EquationRow& row) {
  coordinate_condition(context, Axis::height, condition, row);
}

// f = √(Δx² + Δy²).
void condition_distance(const EquationContext& context, const ConditionEquation& condition,
                        EquationRow& row) {
  require_points(condition, 2);
  const double p = parameter_value(context, condition, row, 1.0);
  const PointRecord a = find_point(context, condition.names[1]), b = find_point(context, condition.names[2]);
  const double dx = b.north - a.north, dy = b.east - a.east;
  const double s = std::hypot(dx, dy);
  row.add(b.unknown[0], -dx / s);
  row.add(b.unknown[1], -dy / s);
  row.add(a.unknown[0], dx / s);
  row.add(a.unknown[1], dy / s);
  row.misclosure = p - s;
}

// f = √(Δx² + Δy² + ΔH²).
void condition_slope_distance(const EquationContext& context, const ConditionEquation& condition,
                              EquationRow& row) {
  require_points(condition, 2);
  const double p = parameter_value(context, condition, row, 1.0);
  const PointRecord a = find_point(context, condition.names[1]), b = find_point(context, condition.names[2]);
  const HeightRecord ha = find_height(context, condition.names[1]),
                     hb = find_height(context, condition.names[2]);
  const double dx = b.north - a.north, dy = b.east - a.east, dh = hb.height - ha.height;
  const double d = std::sqrt(dx * dx + dy * dy + dh * dh);
  row.add(b.unknown[0], -dx / d);
  row.add(b.unknown[1], -dy / d);
  row.add(hb.unknown[0], -dh / d);
  row.add(a.unknown[0], dx / d);
  row.add(a.unknown[1], dy / d);
  row.add(ha.unknown[0], dh / d);
  row.misclosure = p - d;
}

// f = e, the offset of P3 from P1→P2.
void condition_offset(const EquationContext& context, const ConditionEquation& condition, EquationRow& row) {
  require_points(condition, 3);
  const double p = parameter_value(context, condition, row, 1.0);
  PointRecord pts[3];
  for (int i = 0; i < 3; ++i) pts[i] = find_point(context, condition.names[1 + i]);
  const PerpendicularOffset offset = perpendicular_offset(pts[0], pts[1], pts[2]);
  for (int i = 0; i < 3; ++i) {
    row.add(pts[i].unknown[0], -offset.de[2 * i]);
    row.add(pts[i].unknown[1], -offset.de[2 * i + 1]);
  }
  row.misclosure = p - offset.e;
}

// f = t(P3→P4) − t(P1→P2) in radians; w = p·ρ − f. Bearings in [0, 2π) make f jump by 2π
// when a line crosses north, so w is brought into [−π, π] like any angle misclosure.
void condition_angle(const EquationContext& context, const ConditionEquation& condition, EquationRow& row) {
  require_points(condition, 4);
  const double p = parameter_value(context, condition, row, kRho);
  PointRecord pt[4];
  for (int i = 0; i < 4; ++i) pt[i] = find_point(context, condition.names[1 + i]);
  const double dx01 = pt[1].north - pt[0].north, dy01 = pt[1].east - pt[0].east;
  const double dx23 = pt[3].north - pt[2].north, dy23 = pt[3].east - pt[2].east;
  const double s01 = dx01 * dx01 + dy01 * dy01, s23 = dx23 * dx23 + dy23 * dy23;
  const double f = bearing_radians(dx23, dy23) - bearing_radians(dx01, dy01);
  // −∂f/∂(coordinate), radians per metre.
  row.add(pt[0].unknown[0], dy01 / s01);
  row.add(pt[0].unknown[1], -dx01 / s01);
  row.add(pt[1].unknown[0], -dy01 / s01);
  row.add(pt[1].unknown[1], dx01 / s01);
  row.add(pt[2].unknown[0], -dy23 / s23);
  row.add(pt[2].unknown[1], dx23 / s23);
  row.add(pt[3].unknown[0], dy23 / s23);
  row.add(pt[3].unknown[1], -dx23 / s23);
  row.misclosure = wrap_radians_symmetric(p * kRho - f);
}

namespace {

// The component index of a transformation parameter named `name` among the components of the
// affine kind, which must lie in [first, last]; else the names as warnings 60 and the fatal
// message `wrong_group` (61 when the name is no component at all).
int transformation_component(const char* name, int first, int last, int wrong_group) {
  const UnknownKind& affine = unknown_kind(find_unknown_kind("A"));
  const int index = find_unknown_component(affine, name);
  if (index >= first && index <= last) return index;
  for (int i = 0; i < affine.component_count; ++i) warning(60, i + 1, affine.components[i].name);
  fatal(index < 0 ? 61 : wrong_group, name);
}

// w = value(second) − value(first) of two parameters of one affine transformation.
void parameter_difference(const EquationContext& context, const ConditionEquation& condition, EquationRow& row,
                          int first, int last, int wrong_group) {
  require_points(condition, 2);
  NetworkTables& t = context.tables;
  const int a = transformation_component(point_name(t, condition.names[1]), first, last, wrong_group);
  const int b = transformation_component(point_name(t, condition.names[2]), first, last, wrong_group);
  table_find_or_fail(t.TRANS, condition.names[0]);
  const TransformationRecord& r = t.TRANS.record;
  if (r.kind != 1)
    error_unnumbered("Bedingung in Zeile %ld: Transformation '%s' ist nicht affin", condition.line,
                     point_name(t, condition.names[0]));
  row.add(r.unknown[b], 1.0);
  row.add(r.unknown[a], -1.0);
  row.misclosure = r.value[b] - r.value[a];
}

}  // namespace

void condition_angle_difference(const EquationContext& context, const ConditionEquation& condition,
                                EquationRow& row) {
  parameter_difference(context, condition, row, 3, 8, 62);  // rya ... ryg
}

void condition_scale_difference(const EquationContext& context, const ConditionEquation& condition,
                                EquationRow& row) {
  parameter_difference(context, condition, row, 9, 11, 63);  // mx, my, mz
}

}  // namespace quavi
