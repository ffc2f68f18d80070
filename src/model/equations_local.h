// Observations made inside a local system: "H", "S", "V", "h" and the coordinate types "Re",
// "Ho", "hoe", "dRe", "dHo", "dhoe" whose observation carries a system. The network
// coordinates X = (Rechtswert, Hochwert, height) of the points are mapped into the system by
// the transformation of the same name, x = (1/m)·R·(X − t) (transformation.h), and the
// observation is computed from the mapped coordinates as in the network. A plane projective
// transformation maps the 2D coordinates for "Re", "Ho" and their differences instead.
//
// The partials are five-point differences over one working vector per type (the points'
// coordinates, the transformation's values and the type's further parameters); each type
// keeps its last vector and Jacobian, so a repeated assembly at the same values reuses them.
// Values that are held fixed get no entry.
//
// Heights: "S" takes a point without a height at height 0 with no unknown; "Re", "Ho", "hoe"
// and their differences take a missing height as 0 unless tz, rx or ry is an unknown, and a
// missing 2D point as (0, 0) unless tx, ty, rx, ry, rz or m is (for the projective kind: any
// of its coefficients). Elsewhere a missing record ends the run with message 11 or 12.
#pragma once

#include "model/equation_row.h"
#include "model/equations_terrestrial.h"
#include "store/network_records.h"

namespace quavi {

void local_direction_equation(const EquationContext&, const ObservationRecord&, EquationRow&);            // H, H2
void local_horizontal_distance_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // S
void local_zenith_angle_equation(const EquationContext&, const ObservationRecord&, EquationRow&);         // V
void local_height_difference_equation(const EquationContext&, const ObservationRecord&, EquationRow&);    // h
// "Re", "Ho", "hoe" by the axis; and their differences value(second) − value(first).
void local_coordinate_equation(const EquationContext&, Axis axis, const ObservationRecord&, EquationRow&);
void local_coordinate_difference_equation(const EquationContext&, Axis axis, const ObservationRecord&,
                                          EquationRow&);

}  // namespace quavi
