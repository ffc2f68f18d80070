// Observation equations of coordinates, coordinate differences, angles between lines,
// perpendicular offsets, areas, GNSS ranges, eccentric observations and observed unknowns.
#include "model/equations_coordinates.h"

#include <cmath>
#include <vector>

#include "base/messages.h"
#include "model/equations_local.h"
#include "model/equations_terrestrial.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "model/units.h"
#include "store/network_tables.h"

namespace quavi {

// --- coordinates and coordinate differences ---------------------------------------------------

namespace {

void coordinate_equation(const EquationContext& context, Axis axis, const ObservationRecord& o,
                         EquationRow& row) {
  if (o.system != -1) return local_coordinate_equation(context, axis, o, row);
  const Coordinate c = coordinate_of(context, axis, o.names[0]);
  row.set(c.unknown, 1.0);
  row.misclosure = o.value - c.value;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// computed = value(second) − value(first).
void coordinate_difference_equation(const EquationContext& context, Axis axis, const ObservationRecord& o,
                                    EquationRow& row) {
  if (o.system != -1) return local_coordinate_difference_equation(context, axis, o, row);
  const Coordinate first = coordinate_of(context, axis, o.names[0]);
  const Coordinate second = coordinate_of(context, axis, o.names[1]);
  row.add(second.unknown, 1.0);
  row.add(first.unknown, -1.0);
  row.misclosure = o.value - (second.value - first.value);
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace

void north_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_equation(context, Axis::north, o, row);
}
void east_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_equation(context, Axis::east, o, row);
}
void height_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_equation(context, Axis::height, o, row);
}
void delta_north_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_difference_equation(context, Axis::north, o, row);
}
void delta_east_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_difference_equation(context, Axis::east, o, row);
}
void delta_height_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_difference_equation(context, Axis::height, o, row);
}

// --- plane figures ------------------------------------------------------------------------------

// computed = (t(P2→P3) − t(P0→P1)) in [0, 2π), in gon. A point shared by both lines (the
// usual vertex of an angle) collects the partials of both.
void angle_between_lines_equation(const EquationContext& context, const ObservationRecord& o,
                                  EquationRow& row) {
  PointRecord p[4];
  for (int i = 0; i < 4; ++i) p[i] = find_point(context, o.names[i]);
  const double dx01 = p[1].north - p[0].north, dy01 = p[1].east - p[0].east;
  const double dx23 = p[3].north - p[2].north, dy23 = p[3].east - p[2].east;
  const double q01 = kRho * (dx01 * dx01 + dy01 * dy01), q23 = kRho * (dx23 * dx23 + dy23 * dy23);
  double angle = bearing_radians(dx23, dy23) - bearing_radians(dx01, dy01);
  if (angle < 0.0) angle += kTwoPi;
  row.add(p[0].unknown[0], -dy01 / q01);
  row.add(p[0].unknown[1], dx01 / q01);
  row.add(p[1].unknown[0], dy01 / q01);
  row.add(p[1].unknown[1], -dx01 / q01);
  row.add(p[2].unknown[0], dy23 / q23);
  row.add(p[2].unknown[1], -dx23 / q23);
  row.add(p[3].unknown[0], -dy23 / q23);
  row.add(p[3].unknown[1], dx23 / q23);
  row.misclosure = reduce_gon(o.value - angle / kRho);
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

PerpendicularOffset perpendicular_offset(const PointRecord& p0, const PointRecord& p1, const PointRecord& p2) {
  const double a = p1.north - p0.north, b = p1.east - p0.east;
  const double u = p2.east - p0.east, v = p2.north - p0.north;
  const double L = std::hypot(a, b);
  const double L2 = L * L;
  PerpendicularOffset r;
  r.e = (u * a - v * b) / L;
  r.de[0] = (b - u) / L + r.e * a / L2;
  r.de[1] = (v - a) / L + r.e * b / L2;
  r.de[2] = u / L - r.e * a / L2;
  r.de[3] = -v / L - r.e * b / L2;
  r.de[4] = -b / L;
  r.de[5] = a / L;
  return r;
}

// The row is formed for −e (misclosure e − observed), so the residual of an offset comes out
// with the opposite sign to the other types; reports of offset networks show that sign, and
// users compare them between runs, so the sign stays.
void perpendicular_offset_equation(const EquationContext& context, const ObservationRecord& o,
                                   EquationRow& row) {
  PointRecord p[3];
  for (int i = 0; i < 3; ++i) p[i] = find_point(context, o.names[i]);
  const PerpendicularOffset offset = perpendicular_offset(p[0], p[1], p[2]);
  for (int i = 0; i < 3; ++i) {
    row.add(p[i].unknown[0], -offset.de[2 * i]);
    row.add(p[i].unknown[1], -offset.de[2 * i + 1]);
  }
  row.misclosure = offset.e - o.value;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

std::vector<int> area_corners(const EquationContext& context, int head) {
  KeyedTable<ListRecord>& idx = context.tables.IDX;
  std::vector<int> corners;
  std::vector<int> visited;
  for (int id = head; id >= 0 && static_cast<int>(visited.size()) <= idx.count;) {
    visited.push_back(id);
    table_find_or_fail(idx, id);
    corners.push_back(idx.record.value);
    id = idx.record.next;
  }
  return corners;
}

// A = ½·Σ x_i·(y_{i+1} − y_{i−1}), computed = |A|. The partials are those of |A|, so the
// corners may run either way round.
void area_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const std::vector<int> ids = area_corners(context, o.names[0]);
  const int n = static_cast<int>(ids.size());
  if (n < 3) fatal(59);
  std::vector<PointRecord> p;
  p.reserve(n);
  for (int id : ids) p.push_back(find_point(context, id));
  double area = 0.0;
  for (int i = 0; i < n; ++i) {
    const PointRecord &next = p[(i + 1) % n], &prev = p[(i + n - 1) % n];
    area += 0.5 * p[i].north * (next.east - prev.east);
  }
  const double sign = area < 0.0 ? -1.0 : 1.0;
  for (int i = 0; i < n; ++i) {
    const PointRecord &next = p[(i + 1) % n], &prev = p[(i + n - 1) % n];
    row.add(p[i].unknown[0], sign * 0.5 * (next.east - prev.east));
    row.add(p[i].unknown[1], -sign * 0.5 * (next.north - prev.north));
  }
  row.misclosure = o.value - std::fabs(area);
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// --- GNSS -------------------------------------------------------------------------------------

namespace {

// Unit vector from R to S, and the distance.
double unit_vector(const Point3dRecord& s, const Point3dRecord& r, double* u) {
  u[0] = s.x - r.x;
  u[1] = s.y - r.y;
  u[2] = s.z - r.z;
  const double d = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int k = 0; k < 3; ++k) u[k] /= d;
  return d;
}

}  // namespace

// computed = |Q − P| − N·λ − B. N and B may name one parameter, whose entries then add up.
void pseudorange_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const Point3dRecord P = find_point3d(context, o.names[0]), Q = find_point3d(context, o.names[1]);
  const ParameterRecord N = find_parameter(context, o.names[2]), B = find_parameter(context, o.names[3]);
  const double lambda = o.attribute;
  double u[3];
  const double range = unit_vector(Q, P, u);
  for (int k = 0; k < 3; ++k) {
    row.add(P.unknown[k], -u[k]);
    row.add(Q.unknown[k], u[k]);
  }
  row.add(N.unknown[0], -lambda);
  row.add(B.unknown[0], -1.0);
  row.misclosure = o.value - (range - N.value[0] * lambda - B.value[0]);
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// Receivers A, B and satellites S1..S4: r(S1,A) − r(S1,B) − r(S2,A) + r(S2,B) − r(S3,A) +
// r(S3,B) + r(S4,A) − r(S4,B). Satellites are normally given; one that is an unknown gets its
// partials like the receivers.
void triple_difference_equation(const EquationContext& context, const ObservationRecord& o,
                                EquationRow& row) {
  Point3dRecord p[6];
  for (int i = 0; i < 6; ++i) p[i] = find_point3d(context, o.names[i]);
  constexpr double kSatelliteSign[4] = {1.0, -1.0, -1.0, 1.0};  // sign of r(S_j, A)
  double computed = 0.0;
  for (int j = 0; j < 4; ++j) {
    double ua[3], ub[3];
    const double ra = unit_vector(p[2 + j], p[0], ua), rb = unit_vector(p[2 + j], p[1], ub);
    const double sign = kSatelliteSign[j];
    computed += sign * (ra - rb);
    // ∂r(S,R)/∂R = −u(S,R), ∂r(S,R)/∂S = +u(S,R).
    for (int k = 0; k < 3; ++k) {
      row.add(p[0].unknown[k], -sign * ua[k]);
      row.add(p[1].unknown[k], sign * ub[k]);
      row.add(p[2 + j].unknown[k], sign * (ua[k] - ub[k]));
    }
  }
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// --- eccentric observations -----------------------------------------------------------------

namespace {

// A line from the set-up to a target displaced by an eccentricity vector e (the X, Y, Z of a
// 3D point) turned by the angles α, β (gon, the first two values of a parameter):
// ΔE = cβ·e1 + sα·sβ·e2 − cα·sβ·e3, ΔN = cα·e2 + sα·e3, ΔU = sβ·e1 − sα·cβ·e2 + cα·cβ·e3.
// The derivatives by α and β are per gon.
struct EccentricLine {
  StationRecord station;
  PointRecord from, to;
  ParameterRecord angles;
  double dx, dy, s;
  double dU;
  double dN_da, dN_db, dE_da, dE_db, dU_da, dU_db;
};

EccentricLine eccentric_line(const EquationContext& context, const ObservationRecord& o) {
  EccentricLine l;
  l.station = find_station(context, o.names[0]);
  l.from = find_point(context, l.station.point);
  l.to = find_point(context, o.names[1]);
  const Point3dRecord e = find_point3d(context, o.names[2]);
  l.angles = find_parameter(context, o.names[3]);
  const double alpha = l.angles.value[0] * kRho, beta = l.angles.value[1] * kRho;
  const double sa = std::sin(alpha), ca = std::cos(alpha), sb = std::sin(beta), cb = std::cos(beta);
  const double dE = cb * e.x + sa * sb * e.y - ca * sb * e.z;
  const double dN = ca * e.y + sa * e.z;
  l.dU = sb * e.x - sa * cb * e.y + ca * cb * e.z;
  l.dE_da = kRho * (ca * sb * e.y + sa * sb * e.z);
  l.dE_db = kRho * (-sb * e.x + sa * cb * e.y - ca * cb * e.z);
  l.dN_da = kRho * (ca * e.z - sa * e.y);
  l.dN_db = 0.0;
  l.dU_da = kRho * (-ca * cb * e.y - sa * cb * e.z);
  l.dU_db = kRho * (cb * e.x + sa * sb * e.y - ca * sb * e.z);
  l.dx = l.to.north - l.from.north + dN;
  l.dy = l.to.east - l.from.east + dE;
  l.s = std::hypot(l.dx, l.dy);
  return l;
}

// Δh = H_target − H_station + t − i + ΔU, with the heights' unknowns.
struct EccentricHeights {
  HeightRecord from, to;
  double dh;
};

EccentricHeights eccentric_heights(const EquationContext& context, const ObservationRecord& o,
                                   const EccentricLine& l) {
  EccentricHeights h;
  h.from = find_height(context, l.station.point);
  h.to = find_height(context, o.names[1]);
  h.dh = h.to.height - h.from.height + o.attribute - l.station.instrument_height + l.dU;
  return h;
}

// Enters the partials of a value f(Δx, Δy, Δh) given ∂f/∂Δx, ∂f/∂Δy, ∂f/∂Δh: the target's
// coordinates and height directly, the station's with opposite sign, the instrument height
// with the sign of the station height, α and β through ΔN, ΔE and ΔU.
void store_eccentric_partials(const EccentricLine& l, const EccentricHeights* h, EquationRow& row,
                              double f_dx, double f_dy, double f_dh) {
  row.set(l.to.unknown[0], f_dx);
  row.set(l.to.unknown[1], f_dy);
  row.set(l.from.unknown[0], -f_dx);
  row.set(l.from.unknown[1], -f_dy);
  if (h) {
    row.set(h->to.unknown[0], f_dh);
    row.set(h->from.unknown[0], -f_dh);
    row.set(l.station.unknown[1], -f_dh);
  }
  row.set(l.angles.unknown[0], f_dx * l.dN_da + f_dy * l.dE_da + f_dh * l.dU_da);
  row.set(l.angles.unknown[1], f_dx * l.dN_db + f_dy * l.dE_db + f_dh * l.dU_db);
}

}  // namespace

// computed = t/ρ − o on the displaced line.
void eccentric_direction_equation(const EquationContext& context, const ObservationRecord& o,
                                  EquationRow& row) {
  const EccentricLine l = eccentric_line(context, o);
  const double computed = bearing_radians(l.dx, l.dy) / kRho - l.station.orientation;
  const double rho_s2 = kRho * l.s * l.s;
  store_eccentric_partials(l, nullptr, row, -l.dy / rho_s2, l.dx / rho_s2, 0.0);
  row.set(l.station.unknown[0], -1.0);
  row.misclosure = reduce_gon(o.value - computed);
  row.sigma = sigma_direction(context, o.group, o.sigma, l.s);
}

// As "V" on the displaced line, refraction included: computed = atan2(s, Δh)/ρ − d·k/(2R)/ρ.
void eccentric_zenith_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const EccentricLine l = eccentric_line(context, o);
  const EccentricHeights h = eccentric_heights(context, o, l);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  const double R = context.earth_radius;
  const double d = std::hypot(l.s, h.dh);
  const double refr_per_d = dm.k / (2.0 * R) / kRho;
  const double computed = std::atan2(l.s, h.dh) / kRho - d * refr_per_d;
  const double q = kRho * d * d;
  const double f_ds = h.dh / q - refr_per_d * l.s / d;
  const double f_dh = -l.s / q - refr_per_d * h.dh / d;
  store_eccentric_partials(l, &h, row, f_ds * l.dx / l.s, f_ds * l.dy / l.s, f_dh);
  row.set(dm.unknown_k, -d / (2.0 * R) / kRho);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// As "D" on the displaced line, without cyclic errors and scale factor:
// computed = (d − k0 + k²·d³/(24·R²))/km.
void eccentric_distance_equation(const EquationContext& context, const ObservationRecord& o,
                                 EquationRow& row) {
  const EccentricLine l = eccentric_line(context, o);
  const EccentricHeights h = eccentric_heights(context, o, l);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  const double R = context.earth_radius;
  const double d = std::hypot(l.s, h.dh);
  const double c_refr = -dm.k * dm.k * d * d * d / (24.0 * R * R);
  const double computed = (d - dm.k0 - c_refr) / dm.km;
  const double f_dd = (1.0 + 3.0 * dm.k * dm.k * d * d / (24.0 * R * R)) / dm.km;
  store_eccentric_partials(l, &h, row, f_dd * l.dx / d, f_dd * l.dy / d, f_dd * h.dh / d);
  row.set(dm.unknown_km, -computed / dm.km);
  row.set(dm.unknown_k0, -1.0 / dm.km);
  row.set(dm.unknown_k, 2.0 * dm.k * d * d * d / (24.0 * R * R) / dm.km);
  row.misclosure = o.value - computed;
  row.sigma = sigma_distance(context, o.group, o.sigma, (d - dm.k0 - c_refr) / dm.km);
}

// --- observed unknowns ------------------------------------------------------------------------

namespace {

struct UnknownValue {
  double value;
  int unknown;
};

// The set-up on `point`. The set-up kind is named in the point name space, by the point the
// instrument stands on; the set-up numbers are not names. A point without a set-up, or with
// several (each its own orientation), names no single set-up: message 230 or 231.
StationRecord station_on_point(const EquationContext& context, int point, int c) {
  KeyedTable<StationRecord>& stations = context.tables.STDPKTE;
  StationRecord found{};
  int count = 0;
  table_for_each(stations, [&] {
    if (stations.record.point != point) return;
    if (count++ == 0) found = stations.record;
  });
  const UnknownKind& setup = unknown_kind(find_unknown_kind("S"));
  const char* component = setup.components[c].name;
  if (count == 0) fatal(230, component, point_name(context.tables, point));
  if (count > 1) fatal(231, component, point_name(context.tables, point), count);
  return found;
}

// The current value and unknown of component c of the object `id` in the kind's table.
UnknownValue unknown_value(const EquationContext& context, ObjectTable table, int c, int id) {
  NetworkTables& t = context.tables;
  switch (table) {
    case ObjectTable::PUNKT: {
      const PointRecord p = find_point(context, id);
      return {c == 0 ? p.north : p.east, p.unknown[c]};
    }
    case ObjectTable::HOEHEN: {
      const HeightRecord h = find_height(context, id);
      return {h.height, h.unknown[0]};
    }
    case ObjectTable::PKTXY: {
      const Point3dRecord p = find_point3d(context, id);
      return {c == 0 ? p.x : c == 1 ? p.y : p.z, p.unknown[c]};
    }
    case ObjectTable::STDPKTE: {
      const StationRecord s = station_on_point(context, id, c);
      return {c == 0 ? s.orientation : s.instrument_height, s.unknown[c]};
    }
    case ObjectTable::TRANS:
      table_find_or_fail(t.TRANS, id);
      return {t.TRANS.record.value[c], t.TRANS.record.unknown[c]};
    case ObjectTable::CAM:
      table_find_or_fail(t.CAM, id);
      return {t.CAM.record.value[c], t.CAM.record.unknown[c]};
    case ObjectTable::PARAM: {
      const ParameterRecord p = find_parameter(context, id);
      return {p.value[c], p.unknown[c]};
    }
    case ObjectTable::PAPPROX:
      table_find_or_fail(t.PAPPROX, id);
      return {t.PAPPROX.record.value[c], t.PAPPROX.record.unknown[c]};
    case ObjectTable::ACHSFEHLER:
      table_find_or_fail(t.ACHSFEHLER, id);
      return {t.ACHSFEHLER.record.value[c], t.ACHSFEHLER.record.unknown[c]};
    case ObjectTable::ZYKLAP:
      table_find_or_fail(t.ZYKLAP, id);
      return {t.ZYKLAP.record.value[c], t.ZYKLAP.record.unknown[c]};
  }
  return {0.0, -1};
}

}  // namespace

// names: unknown kind, 0-based component, object id (for set-ups the id of the point the
// set-up stands on). Angle components are observed in radians
// (converted when read); set-up orientations and axis errors are held in gon, so their
// computed value is the held value times ρ and the partial is ρ. All other components are
// compared as held.
void observed_unknown_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const int kind_index = o.names[0], c = o.names[1];
  if (kind_index < 0 || kind_index >= kUnknownKindCount)
    error_unnumbered("beobachtete Unbekannte: Unbekanntentyp %d ist ungueltig (Zeile %d)", kind_index, o.line);
  const UnknownKind& kind = unknown_kind(kind_index);
  if (c < 0 || c >= kind.component_count)
    error_unnumbered("beobachtete Unbekannte: Komponente %d des Unbekanntentyps '%c' ist ungueltig (Zeile %d)",
                     c + 1, kind.key, o.line);
  const bool held_in_gon = kind.table == ObjectTable::STDPKTE || kind.table == ObjectTable::ACHSFEHLER;
  const double factor = held_in_gon && kind.components[c].unit == UnitClass::angle ? kRho : 1.0;
  const UnknownValue current = unknown_value(context, kind.table, c, o.names[2]);
  row.set(current.unknown, factor);
  row.misclosure = o.value - factor * current.value;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace quavi
