// Observation equations of coordinates observed through a transformation (TRANS record):
// 3D coordinates ("X", "Y", "Z"), coordinates of a local 3D point carried into the network
// ("X'", "Y'", "Z'", and their differences "dX'", "dY'", "dZ'"), map points carried to a
// global Cartesian frame ("Xg", "Yg", "Zg", "dXg", "dYg", "dZg"), global 3D points carried
// into a map ("Reg", "Hog", "hog") and network points carried into the transformation's
// system ("Re'", "Ho'", "hoe'", "dRe'", "dHo'", "dhoe'").
//
// Contract as in equations_terrestrial.h. Apart from "X", "Y", "Z" and the plane projective
// kind, the partials are five-point central differences over one working vector per type
// (point coordinates, then the transformation's parameters), with a cache per type: the
// five-point rule is exact for the translations and scales, which enter linearly, and for the
// rotations and the map projection its error lies far below the rounding of the coordinates.
// Steps: 0.01 m for map coordinates, heights, translations and the global 3D point of "Reg",
// "Hog", "hog" (1.0 m for the translations of "Xg", "Yg", "Zg", whose coordinates reach
// millions of metres), 0.001 m for the local 3D points of "X'" and "dX'", 0.00001 rad for
// angles, 0.000001 for scales. The differences ("dX'", "dXg", "dRe'" and their siblings) are
// the map of the difference of the two points, m·R·(x2 − x1) and the like, so that the size of
// the coordinates does not round them; their translations cancel and get no entries. The
// deviation from the value at the working vector is differentiated, so that a value that does
// not enter gets exactly 0. Parameters held fixed get no entry.
#pragma once

#include "model/equation_row.h"
#include "store/network_records.h"

namespace quavi {

void x3d_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // X
void y3d_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // Y
void z3d_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // Z

// The types that take the similarity ("X'" on a similarity record, "dX'", "Xg", "dXg", "Reg" and
// their siblings) refuse a transformation of another kind, whose values mean other things,
// with an error naming the observation's line.
//
// "X'", "Y'", "Z'" (3D point, transformation): the affine back-transformation of the point
// when the transformation is affine, else the similarity X = t + m·R·x. The first observation
// of each type chooses its variant from its transformation; the type keeps it, and a later
// observation of the type on a transformation of the other variant ends the run with an
// error naming its line instead of being computed with the wrong formula.
void x_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // X'
void y_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // Y'
void z_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // Z'
// Forgets the variants chosen by "X'", "Y'", "Z'", for the next network.
void reset_transformed_variants();

// "dX'", "dY'", "dZ'" (P1, P2, transformation): T(P2) − T(P1) with the similarity; the
// translations cancel and get no entries.
void dx_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dX'
void dy_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dY'
void dz_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dZ'

// "Xg", "Yg", "Zg" (2D point with height, transformation, ellipsoid): map coordinates to
// geographic, to Cartesian on the ellipsoid, then the similarity; "dXg" ... (P1, P2,
// transformation, ellipsoid): the difference of two such points.
void xg_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // Xg
void yg_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // Yg
void zg_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // Zg
void dxg_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dXg
void dyg_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dYg
void dzg_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dZg

// "Reg", "Hog", "hog" (3D point, transformation, ellipsoid): the similarity, then Cartesian to
// geographic and into the map zone of the point's longitude: Rechtswert, Hochwert, height.
void reg_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // Reg
void hog_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // Hog
void hg_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // hog

// "Re'", "Ho'", "hoe'" (point, transformation) and "dRe'", "dHo'", "dhoe'" (P1, P2,
// transformation): the network point (Rechtswert, Hochwert, height) in the transformation's
// system: x = (1/m)·R·(X − t) for the similarity, the affine back-transformation for the
// affine kind. With the plane projective kind, "Ho'" is its first output and "Re'" its second
// (partials analytic), and "hoe'" and "dhoe'" are refused: that kind maps no heights.
// A missing height counts as 0 with no unknown unless tz, rx or ry is an unknown; a missing
// 2D point likewise unless tx, ty, rx, ry, rz or m is (the affine and projective kinds need
// both).
void re_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // Re'
void ho_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);   // Ho'
void hoe_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // hoe'
void dre_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dRe'
void dho_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dHo'
void dhoe_transformed_equation(const EquationContext&, const ObservationRecord&, EquationRow&); // dhoe'

}  // namespace quavi
