// Observation equations of the types measured from an instrument set-up: directions,
// distances, zenith angles, height differences and 3D coordinate differences; and the
// record look-ups shared by all equations of the observation model.
#include "model/equations_terrestrial.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/messages.h"
#include "model/angle_wrap.h"
#include "model/equations_axes.h"
#include "model/equations_local.h"
#include "model/observation_types.h"
#include "model/sigma_models.h"
#include "model/units.h"
#include "store/network_tables.h"

namespace quavi {

// --- shared services -------------------------------------------------------------------------

PointRecord find_point(const EquationContext& context, int id) {
  // Fails with message 11 for a negative id or an id not in the point table; otherwise returns by
  // value the record that table_find left in the table.
  KeyedTable<PointRecord>& table = context.tables.PUNKT;
  if (id < 0 || !table_find(table, id)) fatal(11);
  return table.record;
}

// The same look-up in the height table, failing with message 12.
HeightRecord find_height(const EquationContext& context, int id) {
  KeyedTable<HeightRecord>& table = context.tables.HOEHEN;
  if (id < 0 || !table_find(table, id)) fatal(12);
  return table.record;
}

// Picks one axis of a point with its unknown: height from the height table, north with the point's
// unknown[0] and east with unknown[1], the same index order that store_plane_partials uses.
Coordinate coordinate_of(const EquationContext& context, Axis axis, int id) {
  if (axis == Axis::height) {
    const HeightRecord h = find_height(context, id);
    return {h.height, h.unknown[0]};
  }
  const PointRecord p = find_point(context, id);
  return axis == Axis::north ? Coordinate{p.north, p.unknown[0]} : Coordinate{p.east, p.unknown[1]};
}

// The same look-up in the table of 3D points, failing with message 53.
Point3dRecord find_point3d(const EquationContext& context, int id) {
  KeyedTable<Point3dRecord>& table = context.tables.PKTXY;
  if (id < 0 || !table_find(table, id)) fatal(53);
  return table.record;
}

// Unlike the point look-ups, there is no check of the id here; a missing station is left to
// table_find_or_fail.
StationRecord find_station(const EquationContext& context, int id) {
  KeyedTable<StationRecord>& table = context.tables.STDPKTE;
  table_find_or_fail(table, id);
  return table.record;
}

ParameterRecord find_parameter(const EquationContext& context, int id) {
  KeyedTable<ParameterRecord>& table = context.tables.PARAM;
  table_find_or_fail(table, id);
  return table.record;
}

// A negative or unknown id is not an error: the caller gets a default-constructed DistanceMeter,
// so an observation without a parameter set takes that type's defaults for km, k0, k, their
// unknowns and the cyclic set.
DistanceMeter distance_meter(const EquationContext& context, int id) {
  DistanceMeter dm;
  KeyedTable<DistanceMeterRecord>& table = context.tables.PAPPROX;
  if (id < 0 || !table_find(table, id)) return dm;
  const DistanceMeterRecord& r = table.record;
  dm.km = r.value[0];
  dm.k0 = r.value[1];
  dm.k = r.value[2];
  dm.unknown_km = r.unknown[0];
  dm.unknown_k0 = r.unknown[1];
  dm.unknown_k = r.unknown[2];
  dm.cyclic = r.cyclic;
  return dm;
}

// A negative id returns the default ScaleFactor, but a non-negative id missing from the parameter
// table goes to find_parameter's failure path.
ScaleFactor scale_factor(const EquationContext& context, int id) {
  ScaleFactor sf;
  if (id < 0) return sf;
  ParameterRecord p = find_parameter(context, id);
  sf.m = p.value[0];
  sf.unknown = p.unknown[0];
  return sf;
}

// Decides whether the cyclic series is evaluated at the computed horizontal distance (nominal set)
// or at the observed value; without a first set there is no series, so it returns false.
bool cyclic_uses_nominal(const EquationContext& context, int first_set) {
  KeyedTable<CyclicErrorRecord>& table = context.tables.ZYKLAP;
  if (first_set < 0) return false;
  table_find_or_fail(table, first_set);
  return table.record.nominal != 0;
}

// c = Σ_j a_j·sin φ_j + b_j·cos φ_j, φ_j = j·2π·L_set/λ, L_set = L − n·λ when the set reduces.
// Since n·λ is locally constant, ∂φ_j/∂λ = −j·2π·L/λ² whether or not the set reduces.
CyclicTerm cyclic_errors(const EquationContext& context, int first_set, double L, EquationRow& row,
                         double factor, bool wavelength) {
  // Sums the series of every set along the chain first_set, next, next…, so the chain's terms add
  // up in term.c and term.dc_dL.
  CyclicTerm term;
  KeyedTable<CyclicErrorRecord>& table = context.tables.ZYKLAP;
  // A set may name itself or an earlier set as its successor; each set counts once.
  std::vector<int> visited;
  for (int id = first_set; id >= 0;) {
    // Example: set 4 names 2 and set 2 names 4; the loop visits 4 and 2, then stops.
    if (std::find(visited.begin(), visited.end(), id) != visited.end()) break;
    visited.push_back(id);
    table_find_or_fail(table, id);
    const CyclicErrorRecord z = table.record;
    // The successor is taken before the wavelength test, so a set without a wavelength still
    // passes the chain on.
    id = z.next;
    const double lambda = z.value[0];
    if (!(lambda > 0.0)) continue;  // no wavelength, no series
    // Example: L = 25.3 and λ = 10 give n = 2 and L_set = 5.3; without reduction n = 0 and L_set =
    // L.
    const double n = z.reduce ? std::trunc(L / lambda) : 0.0;
    const double L_set = L - n * lambda;
    double dc_dlambda = 0.0;
    for (int j = 1; j <= 3; ++j) {
      const double a = z.value[2 * j - 1], b = z.value[2 * j];
      const double phi = j * kTwoPi * L_set / lambda;
      const double sin_phi = std::sin(phi), cos_phi = std::cos(phi);
      const double dc_dphi = a * cos_phi - b * sin_phi;
      term.c += a * sin_phi + b * cos_phi;
      // Within one wavelength, L_set moves one-for-one with L, so the L-derivative needs no
      // reduction term.
      term.dc_dL += dc_dphi * j * kTwoPi / lambda;
      dc_dlambda += dc_dphi * (-j * kTwoPi * L / (lambda * lambda));
      // The amplitudes enter linearly, so their partials are sin φ and cos φ scaled by factor; the
      // distance equations pass −1/(m·km).
      row.set(z.unknown[2 * j - 1], factor * sin_phi);
      row.set(z.unknown[2 * j], factor * cos_phi);
    }
    // The wavelength's partial is written only when the caller asks for it.
    if (wavelength) row.set(z.unknown[0], factor * dc_dlambda);
  }
  return term;
}

// Direction misclosures are wrapped by wrap_gon_symmetric, so a computed value just across the
// full-circle seam does not leave a misclosure of nearly a full circle.
double reduce_gon(double misclosure) { return wrap_gon_symmetric(misclosure); }

// With dx as the north difference and dy as the east difference, this is the azimuth from north
// towards east, moved into [0, 2π). Example: dx = 0, dy = −1 gives −π/2, returned as 3π/2.
double bearing_radians(double dx, double dy) {
  double t = std::atan2(dy, dx);
  return t < 0.0 ? t + kTwoPi : t;
}

// --- geometry of one set-up line -------------------------------------------------------------

namespace {

// A station's point and a target in plan: dx along north, dy along east, and s their horizontal
// distance. Coincident points give s = 0, and the partials that divide by s then have no finite
// value.
struct SetupLine {
  StationRecord station;
  PointRecord from, to;
  double dx, dy, s;
};

SetupLine setup_line(const EquationContext& context, const ObservationRecord& o) {
  SetupLine l;
  l.station = find_station(context, o.names[0]);
  l.from = find_point(context, l.station.point);
  l.to = find_point(context, o.names[1]);
  l.dx = l.to.north - l.from.north;
  l.dy = l.to.east - l.from.east;
  l.s = std::hypot(l.dx, l.dy);
  return l;
}

// Δh = H_target − H_station + t − i.
struct SetupHeights {
  HeightRecord from, to;
  double dh;
};

// The target height (o.attribute) is added and the instrument height subtracted, so Δh runs from
// the instrument to the target.
SetupHeights setup_heights(const EquationContext& context, const ObservationRecord& o,
                           const StationRecord& station) {
  SetupHeights h;
  h.from = find_height(context, station.point);
  h.to = find_height(context, o.names[1]);
  h.dh = h.to.height - h.from.height + o.attribute - station.instrument_height;
  return h;
}

// Partials of a value that depends on the line through ∂/∂x_target and ∂/∂y_target (the
// station gets the negatives).
void store_plane_partials(const SetupLine& l, EquationRow& row, double d_dx, double d_dy) {
  // The target gets +∂/∂north in unknown[0] and +∂/∂east in unknown[1]; the station point gets the
  // negatives.
  row.set(l.to.unknown[0], d_dx);
  row.set(l.to.unknown[1], d_dy);
  row.set(l.from.unknown[0], -d_dx);
  row.set(l.from.unknown[1], -d_dy);
}

// ∂/∂Δh goes to the target height, its negative to the station height and the instrument height.
void store_height_partials(const SetupHeights& h, const StationRecord& station, EquationRow& row,
                           double d_dh) {
  row.set(h.to.unknown[0], d_dh);
  row.set(h.from.unknown[0], -d_dh);
  // Index 1 of the station's unknowns takes the instrument height, which enters Δh with −1; index
  // 0 is the orientation set in direction_equation.
  row.set(station.unknown[1], -d_dh);
}

// A lookup that does not fail, for optional geometry.
bool has_point(const EquationContext& context, int id) {
  return id >= 0 && table_find(context.tables.PUNKT, id);
}

}  // namespace

// --- the equations ---------------------------------------------------------------------------

// computed = t/ρ + c − o (gon), c the axis-error correction of the set-up's set (none without
// one). The correction depends on the line's zenith angle, so a set-up with a set needs heights.
void direction_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  if (o.system != -1) return local_direction_equation(context, o, row);
  const SetupLine l = setup_line(context, o);
  // Dividing the radian bearing by kRho gives gon, the unit of the orientation and of o.value.
  double computed = bearing_radians(l.dx, l.dy) / kRho - l.station.orientation;
  const double rho_s2 = kRho * l.s * l.s;
  // ∂t/∂x = −y/s² and ∂t/∂y = x/s², converted to gon.
  double d_dx = -l.dy / rho_s2, d_dy = l.dx / rho_s2;
  if (l.station.axis_errors != -1) {
    const SetupHeights h = setup_heights(context, o, l.station);
    const AxisErrors a = find_axis_errors(context, l.station.axis_errors);
    // The zenith angle passed in is the geometric one, atan2(s, Δh), without refraction; the
    // observed direction is o.value.
    const DirectionCorrection c = direction_correction(a, o.value, std::atan2(l.s, h.dh));
    computed += c.c;
    // z = atan2(s, Δh): ∂z/∂s = Δh/d², ∂z/∂Δh = −s/d².
    const double d2 = l.s * l.s + h.dh * h.dh;
    // The correction also moves with s, so its share is added to the plan partials along the
    // line's unit vector.
    const double d_ds = c.d_dz * h.dh / d2;
    d_dx += d_ds * l.dx / l.s;
    d_dy += d_ds * l.dy / l.s;
    store_height_partials(h, l.station, row, -c.d_dz * l.s / d2);
    // Sets every axis-error unknown except axis_hidx, which only zenith_angle_equation sets.
    for (int i = 0; i < 5; ++i)
      if (i != axis_hidx) row.set(a.unknown[i], c.d_daxis[i]);
  }
  store_plane_partials(l, row, d_dx, d_dy);
  // A larger orientation lowers the computed direction by the same amount.
  row.set(l.station.unknown[0], -1.0);
  row.misclosure = reduce_gon(o.value - computed);
  row.sigma = sigma_direction(context, o.group, o.sigma, l.s);
}

// computed = (s − k0 − c_cyc)/(m·km).
void horizontal_distance_equation(const EquationContext& context, const ObservationRecord& o,
                                  EquationRow& row) {
  if (o.system != -1) return local_horizontal_distance_equation(context, o, row);
  const SetupLine l = setup_line(context, o);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  const ScaleFactor sf = scale_factor(context, o.scale);
  const double mk = sf.m * dm.km;
  const bool nominal = cyclic_uses_nominal(context, dm.cyclic);
  // With a nominal set the series is taken at the computed s, otherwise at the observed distance;
  // the factor −1/mk makes the amplitude partials those of computed.
  const CyclicTerm cyc = cyclic_errors(context, dm.cyclic, nominal ? l.s : o.value, row, -1.0 / mk, true);
  const double computed = (l.s - dm.k0 - cyc.c) / mk;
  // Only in the nominal case does the series move with s, so only then does dc_dL reduce
  // ∂computed/∂s.
  const double d_ds = (1.0 - (nominal ? cyc.dc_dL : 0.0)) / mk;
  store_plane_partials(l, row, d_ds * l.dx / l.s, d_ds * l.dy / l.s);
  // computed is proportional to 1/m, so ∂/∂m = −computed/m. Example: s = 100, k0 = c = 0, m = km =
  // 1 gives −100.
  row.set(sf.unknown, -computed / sf.m);
  row.set(dm.unknown_km, -computed / dm.km);
  row.set(dm.unknown_k0, -1.0 / mk);
  row.misclosure = o.value - computed;
  // The sigma model sees the distance without the cyclic term.
  row.sigma = sigma_distance(context, o.group, o.sigma, (l.s - dm.k0) / mk);
}

// computed = (d − k0 − c_refr − c_cyc)/(m·km), c_refr = −k²·d³/(24·R²).
void slope_distance_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  const SetupLine l = setup_line(context, o);
  const SetupHeights h = setup_heights(context, o, l.station);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  const ScaleFactor sf = scale_factor(context, o.scale);
  const double mk = sf.m * dm.km;
  const double d = std::hypot(l.s, h.dh);
  const double R = context.earth_radius;
  // c_refr is negative, so subtracting it lengthens the computed distance.
  const double c_refr = -dm.k * dm.k * d * d * d / (24.0 * R * R);
  const bool nominal = cyclic_uses_nominal(context, dm.cyclic);
  const CyclicTerm cyc = cyclic_errors(context, dm.cyclic, nominal ? l.s : o.value, row, -1.0 / mk, true);
  const double computed = (d - dm.k0 - c_refr - cyc.c) / mk;
  // The cyclic series at the nominal distance depends on the horizontal distance only.
  const double d_dd = (1.0 + 3.0 * dm.k * dm.k * d * d / (24.0 * R * R)) / mk;
  // In the nominal case the series moves with s alone, so its term goes only to the plan partials;
  // s = 0 drops it.
  const double d_ds = nominal && l.s > 0.0 ? -cyc.dc_dL / mk / l.s : 0.0;
  store_plane_partials(l, row, d_dd * l.dx / d + d_ds * l.dx, d_dd * l.dy / d + d_ds * l.dy);
  store_height_partials(h, l.station, row, d_dd * h.dh / d);
  row.set(sf.unknown, -computed / sf.m);
  row.set(dm.unknown_km, -computed / dm.km);
  row.set(dm.unknown_k0, -1.0 / mk);
  // ∂computed/∂k = −(∂c_refr/∂k)/mk = 2k·d³/(24R²)/mk.
  row.set(dm.unknown_k, 2.0 * dm.k * d * d * d / (24.0 * R * R) / mk);
  row.misclosure = o.value - computed;
  row.sigma = sigma_distance(context, o.group, o.sigma, (d - dm.k0 - c_refr) / mk);
}

// computed = z + c_v − c_refr (gon), z = atan2(s, Δh), c_refr = d·k/(2R)/ρ, c_v the axis-error
// term of the set-up's set (0 without one): the index error enters with −1, the collimation and
// trunnion errors through the tilted axes' zenith angle z'.
void zenith_angle_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  if (o.system != -1) return local_zenith_angle_equation(context, o, row);
  const SetupLine l = setup_line(context, o);
  const SetupHeights h = setup_heights(context, o, l.station);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  const double R = context.earth_radius;
  const double d = std::hypot(l.s, h.dh);
  // The curvature-and-refraction angle d·k/(2R) in radians, turned into gon.
  const double c_refr = d * dm.k / (2.0 * R) / kRho;
  const double z = std::atan2(l.s, h.dh);
  double computed = z / kRho - c_refr;
  // Axis errors that vary with z scale the geometric partials by this factor.
  double dz_factor = 1.0;  // ∂(z + c_v)/∂z in gon per gon
  if (l.station.axis_errors != -1) {
    const AxisErrors a = find_axis_errors(context, l.station.axis_errors);
    const ZenithCorrection c = zenith_correction(a, z);
    computed += c.c;
    dz_factor += c.d_dz * kRho;
    // Only the zf, kf and hidx unknowns are set by zenith angles.
    for (int i : {axis_zf, axis_kf, axis_hidx}) row.set(a.unknown[i], c.d_daxis[i]);
  }
  const double q = kRho * d * d;
  const double refr_per_d = dm.k / (2.0 * R) / kRho;
  // ∂z/∂s = Δh/d² and ∂z/∂Δh = −s/d², each in gon, plus the refraction term's change with d along
  // s or Δh.
  const double d_ds = dz_factor * h.dh / q - refr_per_d * l.s / d;
  const double d_ddh = -dz_factor * l.s / q - refr_per_d * h.dh / d;
  store_plane_partials(l, row, d_ds * l.dx / l.s, d_ds * l.dy / l.s);
  store_height_partials(h, l.station, row, d_ddh);
  // ∂computed/∂k = −d/(2R)/ρ, from −c_refr.
  row.set(dm.unknown_k, -d / (2.0 * R) / kRho);
  row.misclosure = o.value - computed;
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// computed = (Δh − k0)/km.
void height_difference_equation(const EquationContext& context, const ObservationRecord& o,
                                EquationRow& row) {
  if (o.system != -1) return local_height_difference_equation(context, o, row);
  const StationRecord station = find_station(context, o.names[0]);
  const SetupHeights h = setup_heights(context, o, station);
  const DistanceMeter dm = distance_meter(context, o.parameter_set);
  // A set with km and k0 scales and shifts the levelled difference; without one the DistanceMeter
  // defaults apply.
  const double computed = (h.dh - dm.k0) / dm.km;
  store_height_partials(h, station, row, 1.0 / dm.km);
  row.set(dm.unknown_km, -computed / dm.km);
  row.set(dm.unknown_k0, -1.0 / dm.km);
  row.misclosure = o.value - computed;
  // The sight length passed to the sigma model stays 1000 unless o.sigma is 0 and both ends have
  // plan positions; then it is their horizontal distance.
  double sight = 1000.0;
  if (o.sigma == 0.0 && has_point(context, station.point) && has_point(context, o.names[1])) {
    const PointRecord a = find_point(context, station.point), b = find_point(context, o.names[1]);
    sight = std::hypot(b.north - a.north, b.east - a.east);
  }
  row.sigma = sigma_group_model(context, o.group, o.sigma, sight);
}

namespace {

// Component 0 is x, 1 is y, and any other value is z.
double coordinate(const Point3dRecord& p, int component) { return component == 0 ? p.x : component == 1 ? p.y : p.z; }

// computed = X_target − X_station (resp. Y, Z) of the 3D points.
void coordinate_difference_3d(const EquationContext& context, int component, const ObservationRecord& o,
                              EquationRow& row) {
  const StationRecord station = find_station(context, o.names[0]);
  const Point3dRecord a = find_point3d(context, station.point), b = find_point3d(context, o.names[1]);
  const double computed = coordinate(b, component) - coordinate(a, component);
  // A difference has partials +1 at the target and −1 at the station, for the one component only;
  // its sigma is scaled by the 3D distance between the points.
  row.set(b.unknown[component], 1.0);
  row.set(a.unknown[component], -1.0);
  row.misclosure = o.value - computed;
  const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  row.sigma = sigma_distance(context, o.group, o.sigma, length);
}

}  // namespace

// The wrappers fix the component: 0 for x, 1 for y, 2 for z.
void delta_x_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_difference_3d(context, 0, o, row);
}
void delta_y_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_difference_3d(context, 1, o, row);
}
void delta_z_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  coordinate_difference_3d(context, 2, o, row);
}

}  // namespace quavi
