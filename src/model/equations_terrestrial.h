// Observation equations of the classical surveying types measured from an instrument set-up:
// horizontal directions ("H", "H2"), horizontal and slope distances ("S", "D"), zenith angles
// ("V"), height differences ("h") and 3D coordinate differences ("dX", "dY", "dZ"); and the
// record look-ups and small services that every equation of the observation model shares.
//
// Every equation follows the contract of `ObservationEquation` (observation_types.h): it fills
// the row it is given (equation_row.h) with ∂(computed)/∂(unknown) for every unknown index
// that is not -1, misclosure = observed − computed and the a-priori standard deviation, and
// stores nothing itself: the assembly puts the row into the design matrix. Angles are in gon,
// lengths in metres; x is the Hochwert (north), y the Rechtswert (east). The partials are the
// exact derivatives of the computed value.
#pragma once

#include "model/equation_row.h"
#include "store/network_records.h"

namespace quavi {

// --- the equations -------------------------------------------------------------------------

void direction_equation(const EquationContext&, const ObservationRecord&, EquationRow&);            // H, H2
void horizontal_distance_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // S
void zenith_angle_equation(const EquationContext&, const ObservationRecord&, EquationRow&);         // V
void slope_distance_equation(const EquationContext&, const ObservationRecord&, EquationRow&);       // D
void height_difference_equation(const EquationContext&, const ObservationRecord&, EquationRow&);    // h
void delta_x_equation(const EquationContext&, const ObservationRecord&, EquationRow&);              // dX
void delta_y_equation(const EquationContext&, const ObservationRecord&, EquationRow&);              // dY
void delta_z_equation(const EquationContext&, const ObservationRecord&, EquationRow&);              // dZ

// --- shared by the equations of the observation model ---------------------------------------

// Record look-ups that copy the record out of the table's buffer. A missing 2D point, height
// or 3D point ends the run with message 11, 12 or 53; a missing set-up or parameter with 17.
PointRecord find_point(const EquationContext& context, int id);
HeightRecord find_height(const EquationContext& context, int id);
Point3dRecord find_point3d(const EquationContext& context, int id);
StationRecord find_station(const EquationContext& context, int id);
ParameterRecord find_parameter(const EquationContext& context, int id);

// One coordinate of a point (north or east from its 2D record, or its height) with its unknown.
enum class Axis { north, east, height };
struct Coordinate {
  double value;
  int unknown;  // -1 when the coordinate is given
};
Coordinate coordinate_of(const EquationContext& context, Axis axis, int id);

// The distance-meter and refraction set of an observation; without one (id -1 or no such
// set) km = 1, k0 = 0, k = 0 and nothing is an unknown.
struct DistanceMeter {
  double km = 1.0, k0 = 0.0, k = 0.0;
  int unknown_km = -1, unknown_k0 = -1, unknown_k = -1;
  int cyclic = -1;  // first ZYKLAP set, -1 none
};
DistanceMeter distance_meter(const EquationContext& context, int id);

// The scale-factor parameter m of an observation: its first value, 1 without one.
struct ScaleFactor {
  double m = 1.0;
  int unknown = -1;
};
ScaleFactor scale_factor(const EquationContext& context, int id);

// Sum of the cyclic distance errors of a chain of ZYKLAP sets evaluated at the length L, and
// its derivative by L. Each set's partials (∂c/∂coefficient, and ∂c/∂λ when `wavelength` is
// set) times `factor` are entered into `row`.
struct CyclicTerm {
  double c = 0.0;
  double dc_dL = 0.0;
};
CyclicTerm cyclic_errors(const EquationContext& context, int first_set, double L, EquationRow& row,
                         double factor, bool wavelength);
// Whether the chain starting at this set evaluates the series at the computed distance.
bool cyclic_uses_nominal(const EquationContext& context, int first_set);

// A direction-like misclosure into [−200, 200] gon.
double reduce_gon(double misclosure);
// Bearing atan2(Δy, Δx) in [0, 2π).
double bearing_radians(double dx, double dy);

}  // namespace quavi
