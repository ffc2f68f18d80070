// Instrument axis errors: how an axis-error set (ACHSFEHLER: collimation error zf, trunnion-axis
// error kf, vertical index error hidx, amplitude TKmax and direction TKdir of the circle
// graduation's eccentricity, all in gon) biases the directions and zenith angles measured from
// a set-up that names it, and the five observation types that observe the sets directly.
//
// The corrections are pure functions of the set's values and the geometry of the line of sight,
// so that the equations in the network and those in a local system (which differentiate
// numerically) share them. Partials are exact derivatives, including the dependence of the
// corrected zenith angle on the errors and on the line of sight.
#pragma once

#include "model/equation_row.h"
#include "store/network_records.h"

namespace quavi {

// The five values of a set (gon) with their unknowns (-1 when held fixed).
struct AxisErrors {
  double zf = 0.0, kf = 0.0, hidx = 0.0, tk_max = 0.0, tk_dir = 0.0;
  int unknown[5] = {-1, -1, -1, -1, -1};  // zf, kf, hidx, TKmax, TKdir
};
enum AxisComponent { axis_zf = 0, axis_kf = 1, axis_hidx = 2, axis_tk_max = 3, axis_tk_dir = 4 };

// The set of that id; a missing set ends the run (message 17).
AxisErrors find_axis_errors(const EquationContext& context, int id);

// The zenith angle z' of the line of sight as the tilted axes see it, for the geometric zenith
// angle z (radians), and its derivatives. With ζ = zf·ρ, κ = kf·ρ:
// x = cos z/(cos κ·cos ζ) + tan κ·tan ζ, z' = arccos x; where |x| ≥ 1 (a steep sight with large
// errors) z' = z.
struct CorrectedZenith {
  double z = 0.0;      // z' (radians)
  double d_dz = 1.0;   // ∂z'/∂z
  double d_dzf = 0.0;  // ∂z'/∂ζ, ∂z'/∂κ (radians per radian)
  double d_dkf = 0.0;
};
CorrectedZenith corrected_zenith(double zf_gon, double kf_gon, double z);

// The correction of a direction (gon): collimation/trunnion term c_dir plus the graduation
// term c_ecc = TKmax·sin((observed − TKdir)·ρ), with its partials.
struct DirectionCorrection {
  double c = 0.0;            // gon
  double d_dz = 0.0;         // gon per radian of the geometric zenith angle
  double d_daxis[5] = {};    // gon per gon of zf, kf, hidx (no part in a direction: 0), TKmax, TKdir
};
DirectionCorrection direction_correction(const AxisErrors& a, double observed_gon, double z);

// The zenith-angle term c_v = (z' − z)/ρ − hidx (gon) with ∂c_v/∂z (gon per radian) and its
// partials by the set's values.
struct ZenithCorrection {
  double c = 0.0;
  double d_dz = 0.0;
  double d_daxis[5] = {};  // gon per gon of zf, kf, hidx (−1); TKmax and TKdir: 0
};
ZenithCorrection zenith_correction(const AxisErrors& a, double z);

// The observed axis errors of two sets A and B (names 0 and 1).
void collimation_axis_error_equation(const EquationContext&, const ObservationRecord&, EquationRow&);    // zf_A + zf_B
void trunnion_axis_error_equation(const EquationContext&, const ObservationRecord&, EquationRow&);       // kf_A + kf_B
void vertical_index_error_equation(const EquationContext&, const ObservationRecord&, EquationRow&);      // hidx_B − hidx_A
void circle_eccentricity_max_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // TKmax_B − TKmax_A
void circle_eccentricity_dir_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // TKdir_B + 200 − TKdir_A

}  // namespace quavi
