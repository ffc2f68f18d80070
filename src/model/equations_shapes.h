// Observation equations of points on fitted shapes: circle ("Kreis"), sphere ("Kugel") and its
// section coordinates ("XKugel", "YKugel", "ZKugel"), plane ("Ebene"), the distance and angle
// between two planes ("dEbene", "dNormale"), circle in space ("Kreis3D"), line ("Gerade"),
// cylinder ("Zylinder"), superellipsoid ("Superellipsoid") and ellipse ("Ellipse").
//
// The observed value is the point's signed distance from the shape (normally 0), in metres;
// "dNormale" observes an angle in gon. A shape is a PARAM record whose values are its
// parameters. Circle, sphere, the sphere sections, the plane, the planes' distance and angle,
// the circle in space and the local forms of plane and sphere have exact partials, which hold
// for shapes at map coordinates as near the origin; line, cylinder, superellipsoid and ellipse
// are differentiated by five-point central differences over one working vector per type, with
// the steps given at each equation, each type reusing its last Jacobian for an identical
// vector (JacobianCache). 3D working vectors hold a point as (Rechtswert, Hochwert, height);
// the ellipse works in the plane as (Rechtswert, Hochwert).
//
// "Ebene" and "Kugel" of an observation read inside a local system take the point from that
// system's own 3D point table (fatal 53 when it is missing there) and map it into the network
// through the system's similarity transformation, whose seven values are unknowns of the row
// (fatal 200 when the system has none). "Gerade", "Zylinder" and "Superellipsoid" have no
// local form: such an observation ends the run with fatal 201 at its first assembly.
// Contract and conventions otherwise as in equations_terrestrial.h.
#pragma once

#include "model/equation_row.h"
#include "model/geometry.h"
#include "store/network_records.h"

namespace quavi {

void circle_equation(const EquationContext&, const ObservationRecord&, EquationRow&);          // Kreis
void sphere_equation(const EquationContext&, const ObservationRecord&, EquationRow&);          // Kugel
void sphere_x_equation(const EquationContext&, const ObservationRecord&, EquationRow&);        // XKugel
void sphere_y_equation(const EquationContext&, const ObservationRecord&, EquationRow&);        // YKugel
void sphere_z_equation(const EquationContext&, const ObservationRecord&, EquationRow&);        // ZKugel
void plane_equation(const EquationContext&, const ObservationRecord&, EquationRow&);           // Ebene
void plane_distance_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dEbene
void normal_angle_equation(const EquationContext&, const ObservationRecord&, EquationRow&);    // dNormale
void circle3d_equation(const EquationContext&, const ObservationRecord&, EquationRow&);        // Kreis3D
void line_equation(const EquationContext&, const ObservationRecord&, EquationRow&);            // Gerade
void cylinder_equation(const EquationContext&, const ObservationRecord&, EquationRow&);        // Zylinder
void superellipsoid_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // Superellipsoid
void ellipse_equation(const EquationContext&, const ObservationRecord&, EquationRow&);         // Ellipse

// The local-system forms of "Ebene" and "Kugel" (called by those equations when the
// observation's system is not -1).
void plane_local_equation(const EquationContext&, const ObservationRecord&, EquationRow&);
void sphere_local_equation(const EquationContext&, const ObservationRecord&, EquationRow&);

// A network point as a shape sees it: (Rechtswert, Hochwert, height) from its 2D record and its
// height record (fatal 11 or 12 when one is missing), with the three unknown indices.
struct ShapePoint {
  double v[3];
  int unknown[3];
};
ShapePoint shape_point(const EquationContext& context, int id);

// Enters the partials J[j] of a numerically differentiated row for the unknowns unknown[j].
void add_partials(EquationRow& row, int n, const int* unknown, const double* J);

// Signed distance of the point (u, v), given in the frame of an ellipse with semi-axes a and
// b centred at the origin (a along u), from that ellipse: negative inside. The foot points
// come from the quartic of the normal condition; for |a − b| < 1e-6 it is the circle's
// √(u² + v²) − a, and when the quartic yields no usable real root it falls back to
// ellipse_signed_distance_search.
double ellipse_signed_distance(double a, double b, double u, double v);
// The same distance with the foot point (u, v) on the ellipse it is measured to, for drawing
// the residual along the ellipse's normal.
struct EllipseFoot {
  double u = 0.0, v = 0.0;  // in the ellipse's frame
  double distance = 0.0;    // signed, negative inside
};
EllipseFoot ellipse_foot_point(double a, double b, double u, double v);
// The same distance by a search over the ellipse's parameter angle (sampling, then golden
// section on the bracketing interval): slower, but needs no roots.
double ellipse_signed_distance_search(double a, double b, double u, double v);

// The Jacobian cache of a numerically differentiated shape type (by type index). For tests
// that check its reuse; nullptr for the types with exact partials and for local = true (the
// local "Ebene" and "Kugel" have exact partials).
JacobianCache* shape_jacobian_cache(int type, bool local = false);

}  // namespace quavi
