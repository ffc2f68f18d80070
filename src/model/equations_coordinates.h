// Observation equations of the types that are not measured from a set-up: coordinates and
// coordinate differences ("Ho", "Re", "hoe", "dHo", "dRe", "dhoe"), the angle between two lines
// ("dT"), the perpendicular offset ("Lot"), the area ("F"), GNSS ranges and triple
// differences ("pr", "trp"), the eccentric observations ("Hexz", "Vexz", "Dexz") and the
// observed unknowns ("b"). Contract and conventions as in equations_terrestrial.h.
#pragma once

#include "store/network_records.h"

namespace quavi {

void north_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);         // Ho
void east_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);          // Re
void height_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);        // hoe
void delta_north_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);   // dHo
void delta_east_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);    // dRe
void delta_height_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);  // dhoe
void angle_between_lines_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);  // dT
void perpendicular_offset_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);  // Lot
void area_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);                  // F
void pseudorange_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);           // pr
void triple_difference_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);     // trp
void eccentric_direction_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);   // Hexz
void eccentric_zenith_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);      // Vexz
void eccentric_distance_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);    // Dexz
void observed_unknown_equation(int row, const ObservationRecord& o, double& misclosure, double& sigma);      // b

// The perpendicular offset of P2 from the line P0→P1 (positive to the right, north up and
// east right): e = ((y2 − y0)·a − (x2 − x0)·b)/L with a = x1 − x0, b = y1 − y0, L = √(a² + b²),
// and ∂e/∂(x0, y0, x1, y1, x2, y2). Shared with the condition "A".
struct PerpendicularOffset {
  double e;
  double de[6];
};
PerpendicularOffset perpendicular_offset(const PointRecord& p0, const PointRecord& p1, const PointRecord& p2);

}  // namespace quavi
