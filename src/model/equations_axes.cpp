// Instrument axis errors in directions and zenith angles, and the observed axis errors.
#include "model/equations_axes.h"

#include <cmath>

#include "model/equations_terrestrial.h"
#include "model/sigma_models.h"
#include "model/units.h"
#include "store/network_tables.h"

namespace quavi {

AxisErrors find_axis_errors(const EquationContext& context, int id) {
  KeyedTable<AxisErrorRecord>& table = context.tables.ACHSFEHLER;
  table_find_or_fail(table, id);
  const AxisErrorRecord& r = table.record;
  AxisErrors a;
  a.zf = r.value[axis_zf];
  a.kf = r.value[axis_kf];
  a.hidx = r.value[axis_hidx];
  a.tk_max = r.value[axis_tk_max];
  a.tk_dir = r.value[axis_tk_dir];
  for (int i = 0; i < 5; ++i) a.unknown[i] = r.unknown[i];
  return a;
}

// x = cos z/(cos κ·cos ζ) + tan κ·tan ζ; z' = arccos x, dz'/dx = −1/sin z'.
CorrectedZenith corrected_zenith(double zf_gon, double kf_gon, double z) {
  const double zeta = zf_gon * kRho, kappa = kf_gon * kRho;
  const double cz = std::cos(zeta), ck = std::cos(kappa), tz = std::tan(zeta), tk = std::tan(kappa);
  const double x = std::cos(z) / (ck * cz) + tk * tz;
  CorrectedZenith r;
  r.z = z;
  // Without tilts z' is z itself (and its partials by the tilts vanish there); arccos(cos z)
  // would leave rounding in every zenith angle of a set that is all zero.
  if (zeta == 0.0 && kappa == 0.0) return r;
  if (!(std::fabs(x) < 1.0)) return r;  // the tilted axes see no other angle than the geometric one
  r.z = std::acos(x);
  const double dzx = -1.0 / std::sqrt(1.0 - x * x);
  r.d_dz = dzx * (-std::sin(z) / (ck * cz));
  r.d_dzf = dzx * (std::cos(z) * tz / (ck * cz) + tk / (cz * cz));
  r.d_dkf = dzx * (std::cos(z) * tk / (ck * cz) + tz / (ck * ck));
  return r;
}

// c_dir = arctan u, u = (cos κ·tan ζ + sin κ·cos z')/sin z'; u depends on ζ and κ directly and
// through z'. c_ecc = TKmax·sin((observed − TKdir)·ρ) in gon.
DirectionCorrection direction_correction(const AxisErrors& a, double observed_gon, double z) {
  const double zeta = a.zf * kRho, kappa = a.kf * kRho;
  const double cz = std::cos(zeta), ck = std::cos(kappa), sk = std::sin(kappa), tz = std::tan(zeta);
  const CorrectedZenith zc = corrected_zenith(a.zf, a.kf, z);
  const double sp = std::sin(zc.z), cp = std::cos(zc.z);
  const double u = (ck * tz + sk * cp) / sp;
  const double du_dzeta = ck / (cz * cz) / sp;
  const double du_dkappa = (ck * cp - tz * sk) / sp;
  const double du_dzp = -(sk + ck * tz * cp) / (sp * sp);
  const double dc_du = 1.0 / (1.0 + u * u);
  const double phase = (observed_gon - a.tk_dir) * kRho;
  DirectionCorrection r;
  r.c = std::atan(u) / kRho + a.tk_max * std::sin(phase);
  r.d_dz = dc_du * du_dzp * zc.d_dz / kRho;
  // Gon per gon: the factors ρ of numerator and denominator cancel.
  r.d_daxis[axis_zf] = dc_du * (du_dzeta + du_dzp * zc.d_dzf);
  r.d_daxis[axis_kf] = dc_du * (du_dkappa + du_dzp * zc.d_dkf);
  r.d_daxis[axis_hidx] = 0.0;
  r.d_daxis[axis_tk_max] = std::sin(phase);
  r.d_daxis[axis_tk_dir] = -a.tk_max * kRho * std::cos(phase);
  return r;
}

ZenithCorrection zenith_correction(const AxisErrors& a, double z) {
  const CorrectedZenith zc = corrected_zenith(a.zf, a.kf, z);
  ZenithCorrection r;
  r.c = (zc.z - z) / kRho - a.hidx;
  r.d_dz = (zc.d_dz - 1.0) / kRho;
  // Gon per gon: z' and ζ, κ are both in radians.
  r.d_daxis[axis_zf] = zc.d_dzf;
  r.d_daxis[axis_kf] = zc.d_dkf;
  r.d_daxis[axis_hidx] = -1.0;
  return r;
}

// --- observed axis errors -------------------------------------------------------------------------

namespace {

// computed = sign_a·v_A + v_B + offset for the component of the sets A and B (names 0 and 1).
// A set named twice collects both entries.
void observed_axis_error(const EquationContext& context, const ObservationRecord& o, int component,
                         double sign_a, double offset, EquationRow& row) {
  const AxisErrors a = find_axis_errors(context, o.names[0]);
  const AxisErrors b = find_axis_errors(context, o.names[1]);
  const double value[5] = {a.zf, a.kf, a.hidx, a.tk_max, a.tk_dir};
  const double value_b[5] = {b.zf, b.kf, b.hidx, b.tk_max, b.tk_dir};
  const double computed = sign_a * value[component] + value_b[component] + offset;
  row.add(a.unknown[component], sign_a);
  row.add(b.unknown[component], 1.0);
  row.misclosure = reduce_gon(o.value - computed);
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace

void collimation_axis_error_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  observed_axis_error(context, o, axis_zf, 1.0, 0.0, row);
}
void trunnion_axis_error_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  observed_axis_error(context, o, axis_kf, 1.0, 0.0, row);
}
void vertical_index_error_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  observed_axis_error(context, o, axis_hidx, -1.0, 0.0, row);
}
void circle_eccentricity_max_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  observed_axis_error(context, o, axis_tk_max, -1.0, 0.0, row);
}
// The two faces see the eccentricity from opposite sides of the circle.
void circle_eccentricity_dir_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  observed_axis_error(context, o, axis_tk_dir, -1.0, 200.0, row);
}

}  // namespace quavi
