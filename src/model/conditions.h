// The condition functions of the ".Funktionen" section: conditions between a parameter p (the
// first value of the condition's first name) and functions f of point coordinates. Each fills
// the row it is given with the misclosure w = p − f(points) and, for p and every coordinate
// whose unknown index is not -1, the entry ∂w/∂(unknown): +1 for p and −∂f/∂(coordinate) for
// the points, so that the constraint row·Δx + w = 0 drives w to 0. The assembly stores the row
// as the condition's row of the condition matrix.
//
// "X", "Y", "Z": f = coordinate(P1) − coordinate(P2) (x north, y east, height); a condition
// that names one point only constrains that coordinate itself. "E": the horizontal distance
// P1–P2. "Raumstrecke": the 3D distance from 2D coordinates and heights. "A": the
// perpendicular offset of P3 from the line P1→P2 (as "Lot"). "W": the angle t(P3→P4) −
// t(P1→P2) in radians, with p in gon: w = p·ρ − f reduced into [−π, π], the entry of p is ρ.
#pragma once

#include "model/equation_row.h"
#include "store/network_tables.h"

namespace quavi {

void condition_north(const EquationContext& context, const ConditionEquation& condition,
                     EquationRow& row);  // X
void condition_east(const EquationContext& context, const ConditionEquation& condition,
                    EquationRow& row);  // Y
void condition_height(const EquationContext& context, const ConditionEquation& condition,
                      EquationRow& row);  // Z
void condition_distance(const EquationContext& context, const ConditionEquation& condition,
                        EquationRow& row);  // E
void condition_offset(const EquationContext& context, const ConditionEquation& condition,
                      EquationRow& row);  // A
void condition_angle(const EquationContext& context, const ConditionEquation& condition,
                     EquationRow& row);  // W
void condition_slope_distance(const EquationContext& context, const ConditionEquation& condition,
                              EquationRow& row);  // Raumstrecke

// "w" and "m": names a transformation and two of its parameters by the component names of
// the affine kind (tx ... mz); "w" takes only the six angles, "m" only the three scales. The
// misclosure is w = value(second) − value(first), the row +1 for the second and −1 for the
// first. A name that is no component, or one of the wrong group, lists the component names as
// warnings 60 and ends the run with 61 (unknown), 62 (no angle) or 63 (no scale). The
// transformation must be affine: the other kinds hold other values at these places.
void condition_angle_difference(const EquationContext& context, const ConditionEquation& condition,
                                EquationRow& row);  // w
void condition_scale_difference(const EquationContext& context, const ConditionEquation& condition,
                                EquationRow& row);  // m

}  // namespace quavi
