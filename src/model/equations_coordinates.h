// Observation equations of the types that are not measured from a set-up: coordinates and
// coordinate differences ("Ho", "Re", "hoe", "dHo", "dRe", "dhoe"), the angle between two lines
// ("dT"), the perpendicular offset ("Lot"), the area ("F"), GNSS ranges and triple
// differences ("pr", "trp"), the eccentric observations ("Hexz", "Vexz", "Dexz") and the
// observed unknowns ("b"). Contract and conventions as in equations_terrestrial.h.
#pragma once

#include <vector>

#include "model/equation_row.h"
#include "store/network_records.h"

namespace quavi {

void north_equation(const EquationContext&, const ObservationRecord&, EquationRow&);                 // Ho
void east_equation(const EquationContext&, const ObservationRecord&, EquationRow&);                  // Re
void height_equation(const EquationContext&, const ObservationRecord&, EquationRow&);                // hoe
void delta_north_equation(const EquationContext&, const ObservationRecord&, EquationRow&);           // dHo
void delta_east_equation(const EquationContext&, const ObservationRecord&, EquationRow&);            // dRe
void delta_height_equation(const EquationContext&, const ObservationRecord&, EquationRow&);          // dhoe
void angle_between_lines_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // dT
void perpendicular_offset_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // Lot
void area_equation(const EquationContext&, const ObservationRecord&, EquationRow&);                  // F
void pseudorange_equation(const EquationContext&, const ObservationRecord&, EquationRow&);           // pr
void triple_difference_equation(const EquationContext&, const ObservationRecord&, EquationRow&);     // trp
void eccentric_direction_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // Hexz
void eccentric_zenith_equation(const EquationContext&, const ObservationRecord&, EquationRow&);      // Vexz
void eccentric_distance_equation(const EquationContext&, const ObservationRecord&, EquationRow&);    // Dexz
void observed_unknown_equation(const EquationContext&, const ObservationRecord&, EquationRow&);      // b

// The corner ids of an area ("F"): the IDX list starting at `head`. A list that runs back into
// itself ends at the repeat.
std::vector<int> area_corners(const EquationContext& context, int head);

// The perpendicular offset of P2 from the line P0→P1 (positive to the right, north up and
// east right): e = ((y2 − y0)·a − (x2 − x0)·b)/L with a = x1 − x0, b = y1 − y0, L = √(a² + b²),
// and ∂e/∂(x0, y0, x1, y1, x2, y2). Shared with the condition "A".
struct PerpendicularOffset {
  double e;
  double de[6];
};
PerpendicularOffset perpendicular_offset(const PointRecord& p0, const PointRecord& p1, const PointRecord& p2);

}  // namespace quavi
