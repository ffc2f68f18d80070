// Observation equations of measurement lines: the scaled lengths along and across a line, and
// the alignment, right-angle and parallel components. Coordinates are Hochwert x (north) and
// Rechtswert y (east); lengths and components are in metres.
#include "model/equations_lines.h"

#include <cmath>
#include <string>

#include "base/messages.h"
#include "model/equations_terrestrial.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

MeasurementLineRecord find_line(const EquationContext& context, const ObservationRecord& o, int type) {
  KeyedTable<MeasurementLineRecord>& table = context.tables.MESSLINIE;
  if (o.names[0] < 0 || !table_find(table, o.names[0])) fatal(228, observation_type(type).code);
  return table.record;
}

// The length of a direction taken from P to Q; fatal 227 when the two coincide, since every
// partial of the component is divided by it.
double direction_length(const EquationContext& context, int type, const PointRecord& P, const PointRecord& Q) {
  const double L = std::hypot(Q.north - P.north, Q.east - P.east);
  if (L == 0.0) {
    // Both names come out of the one name buffer: the first is copied before the second.
    const std::string first = point_name(context.tables, P.id);
    const std::string second = point_name(context.tables, Q.id);
    fatal(227, observation_type(type).code, first.c_str(), second.c_str());
  }
  return L;
}

// A length s = |Q − P| + offset between P and Q, read as s/(m_L·m_N). A signed type takes the
// sign of the observed value (an abscissa behind the start point, an ordinate to the left).
// The scales may be one and the same parameter; their partials then add up.
void scaled_length(const EquationContext& context, const ObservationRecord& o, const PointRecord& P,
                   const PointRecord& Q, double offset, bool is_signed, const ScaleFactor& line_scale,
                   EquationRow& row) {
  const ScaleFactor network = scale_factor(context, o.scale);
  const double dx = Q.north - P.north, dy = Q.east - P.east;
  const double d = std::hypot(dx, dy);
  const double sign = is_signed && o.value < 0.0 ? -1.0 : 1.0;
  const double s = sign * (d + offset);
  const double mL = line_scale.m, mN = network.m;
  row.add(line_scale.unknown, -s / (mN * mL * mL));
  row.add(network.unknown, -s / (mL * mN * mN));
  // ∂s/∂Q = sign·Δ/d: the offset shifts the length but not its direction.
  if (d > 0.0) {
    const double g = sign / (d * mL * mN);
    row.add(Q.unknown[0], g * dx);
    row.add(Q.unknown[1], g * dy);
    row.add(P.unknown[0], -g * dx);
    row.add(P.unknown[1], -g * dy);
  }
  row.misclosure = o.value - s / (mL * mN);
  row.sigma = sigma_linear_root(context, o.group, o.sigma, s / mL);
}

const ScaleFactor kNoScale{};

}  // namespace

void abscissa_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const MeasurementLineRecord line = find_line(context, o, type_Abszisse);
  const PointRecord A = find_point(context, line.start), F = find_point(context, o.names[1]);
  scaled_length(context, o, A, F, line.length, true, scale_factor(context, line.scale), row);
}

void ordinate_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const MeasurementLineRecord line = find_line(context, o, type_Ordinate);
  const PointRecord F = find_point(context, o.names[1]), S = find_point(context, o.names[2]);
  scaled_length(context, o, F, S, 0.0, true, scale_factor(context, line.scale), row);
}

void strut_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const MeasurementLineRecord line = find_line(context, o, type_Strebe);
  const PointRecord P1 = find_point(context, o.names[1]), P2 = find_point(context, o.names[2]);
  scaled_length(context, o, P1, P2, 0.0, false, scale_factor(context, line.scale), row);
}

void strut_pythagoras_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const MeasurementLineRecord line = find_line(context, o, type_StrebePythagoras);
  const PointRecord F = find_point(context, o.names[1]), P = find_point(context, o.names[2]);
  scaled_length(context, o, F, P, 0.0, false, scale_factor(context, line.scale), row);
}

// A tape between two points belongs to no line: only the network scale applies.
void tape_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const PointRecord P1 = find_point(context, o.names[0]), P2 = find_point(context, o.names[1]);
  scaled_length(context, o, P1, P2, 0.0, false, kNoScale, row);
}

// e = (a·(y_F − y_A) − (x_F − x_A)·b)/L, a = x_E − x_A, b = y_E − y_A: F's offset from the line,
// positive to the right of A→E. g and h are F's along-line positions from E and from A in
// units of L; they carry the turn of the line about the other end point.
void alignment_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const MeasurementLineRecord line = find_line(context, o, type_Fluchtung);
  const PointRecord A = find_point(context, line.start), E = find_point(context, line.end);
  const PointRecord F = find_point(context, o.names[1]);
  const double L = direction_length(context, type_Fluchtung, A, E);
  const double a = E.north - A.north, b = E.east - A.east;
  const double L2 = L * L;
  const double computed = (a * (F.east - A.east) - (F.north - A.north) * b) / L;
  const double g = ((F.east - E.east) * b + (F.north - E.north) * a) / L2;
  const double h = ((F.east - A.east) * b + (F.north - A.north) * a) / L2;
  row.add(A.unknown[0], -b / L * g);
  row.add(A.unknown[1], a / L * g);
  row.add(E.unknown[0], b / L * h);
  row.add(E.unknown[1], -a / L * h);
  row.add(F.unknown[0], -b / L);
  row.add(F.unknown[1], a / L);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// c = (b·(y_P − y_F) + a·(x_P − x_F))/L, a = x_F − x_A, b = y_F − y_A: the part of F→P along
// A→F, 0 for an offset set out at right angles. k is P's offset across the line over L.
void right_angle_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const MeasurementLineRecord line = find_line(context, o, type_Aufwinkeln);
  const PointRecord A = find_point(context, line.start), F = find_point(context, o.names[1]);
  const PointRecord P = find_point(context, o.names[2]);
  const double L = direction_length(context, type_Aufwinkeln, A, F);
  const double a = F.north - A.north, b = F.east - A.east;
  const double computed = (b * (P.east - F.east) + a * (P.north - F.north)) / L;
  const double k = (a * (P.east - F.east) - b * (P.north - F.north)) / (L * L);
  row.add(A.unknown[0], b / L * k);
  row.add(A.unknown[1], -a / L * k);
  row.add(F.unknown[0], -b / L * k - a / L);
  row.add(F.unknown[1], a / L * k - b / L);
  row.add(P.unknown[0], a / L);
  row.add(P.unknown[1], b / L);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// c = (a·Y − X·b)/L, a = x1 − x0, b = y1 − y0, X = x2 − x3, Y = y2 − y3: the part of P3→P2 at
// right angles to P0→P1, 0 for parallel segments.
void parallel_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  PointRecord p[4];
  for (int i = 0; i < 4; ++i) p[i] = find_point(context, o.names[i]);
  const double L = direction_length(context, type_Parallele, p[0], p[1]);
  const double a = p[1].north - p[0].north, b = p[1].east - p[0].east;
  const double X = p[2].north - p[3].north, Y = p[2].east - p[3].east;
  const double computed = (a * Y - X * b) / L;
  const double q = (Y * b + X * a) / (L * L);
  row.add(p[1].unknown[0], b / L * q);
  row.add(p[1].unknown[1], -a / L * q);
  row.add(p[0].unknown[0], -b / L * q);
  row.add(p[0].unknown[1], a / L * q);
  row.add(p[2].unknown[0], -b / L);
  row.add(p[2].unknown[1], a / L);
  row.add(p[3].unknown[0], b / L);
  row.add(p[3].unknown[1], -a / L);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace quavi
