// Geometry and numeric helpers shared by the observation equations, the approximate values,
// the reports and the plots: numerical differentiation, angle normalisation, 3D vectors,
// planes, plane geometry in gon, the closed-form 3D similarity estimate, cubic and quartic
// roots, point in polygon, sphere helpers; and the centroid reduction (centroid.h).
//
// Vectors are arrays of three doubles (x, y, z) or two (x, y) passed as pointers; 3 × 3
// matrices are 9 doubles row by row. Angles are radians unless a name says gon (400 gon to
// the circle). In the plane geometry x is the Hochwert (north) and y the Rechtswert (east);
// bearings run clockwise from north.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/centroid.h"
#include "model/units.h"

namespace quavi {

// --- numerical differentiation -------------------------------------------------------------

// f(x, out): n working values to m outputs.
using VectorFunction = std::function<void(const double* x, double* out)>;

// Five-point central differences: J[j·m + k] = d out_k / d x_j with step h[j]. x is varied in
// place and restored after each value.
void jacobian(const VectorFunction& f, int n, int m, double* x, const double* h, double* J);

// The cache each numerically differentiated equation owns: its last working vector and
// Jacobian. Empty at first, so the first call always computes.
struct JacobianCache {
  std::vector<double> x;
  std::vector<double> J;
};

// Recomputes the cached Jacobian only when x differs byte for byte from the cached vector.
void cached_jacobian(const VectorFunction& f, int n, int m, JacobianCache& cache, double* x, const double* h,
                     double* J);

// --- angles --------------------------------------------------------------------------------

// Into [0, 2π] by whole turns (angle_wrap.h): 2π stays, −0.1 gives 2π − 0.1; any finite value.
double normalize_radians(double angle);
// One step only: below 0 add 400, above 400 subtract 400.
double normalize_gon(double angle);

// --- 3D vectors ----------------------------------------------------------------------------

double dot3(const double* a, const double* b);
double norm3(const double* a);
// Returns |a| and divides a by it when |a| > eps.
double normalize3(double* a);
void cross3(const double* a, const double* b, double* out);
double distance3(const double* a, const double* b);
double horizontal_distance(const double* a, const double* b);  // first two components
double height_difference(const double* a, const double* b);    // b.z - a.z
// The angle between a and b in gon, [0, 200]: atan2(|a × b|, a·b); 0 when |a| or |b| is
// below eps.
double angle_between_gon(const double* a, const double* b);
// atan2(b.x - a.x, b.y - a.y + 1e-12) in gon, in [0, 400).
double bearing_gon(const double* a, const double* b);
// arccos(Δz / (d + 1e-12)) in gon, d the 3D distance.
double zenith_gon(const double* a, const double* b);
// centre + r·(sin α·sin ζ, cos α·sin ζ, cos ζ), α and ζ in gon.
void polar_point3(const double* centre, double r, double alpha_gon, double zeta_gon, double* out);

// --- planes (n·p = d, or as shape parameters v·p = 1) ----------------------------------------

double plane_distance(const double* n, double d, const double* p);           // n·p - d
void plane_projection(const double* n, double d, const double* p, double* out);  // p - (n·p - d)·n
// n = v/|v|, d = 1/|v|.
void plane_from_vector(const double* v, double* n, double& d);
// Orthonormal frame with the normal as third axis (rows of R): the first axis is horizontal,
// z × n, when the normal has a horizontal component above 2ε, else the x axis.
void plane_frame(const double* n, double* R);
// R·(p - origin).
void to_frame(const double* R, const double* origin, const double* p, double* out);

// --- plane geometry in gon (x = Hochwert, y = Rechtswert) ------------------------------------

// Bearing t (gon, in [0, 399.9999999999918]) and distance s from P1 to P2; 0 when s < 1e-12.
int bearing_distance(double x1, double y1, double x2, double y2, double& t, double& s);
void polar_2d(double x, double y, double t_gon, double s, double& xp, double& yp);
// With a zenith angle: the horizontal distance is s·sin ζ.
void polar_2d_zenith(double x, double y, double t_gon, double s, double zeta_gon, double& xp, double& yp);

// 2D similarity X = tx + a·x - o·y, Y = ty + o·x + a·y.
struct Similarity2D {
  double a = 1.0, o = 0.0, tx = 0.0, ty = 0.0;
};
// From two identical points (local p, global q); 0 when the local points coincide.
int similarity_2d(const double* p1, const double* p2, const double* q1, const double* q2, Similarity2D& out);
void apply_similarity_2d(const Similarity2D& s, double x, double y, double& xo, double& yo);

// Forward intersection: the new point N seen from A with bearing tA and from B with tB.
// 0 when the bearings are parallel or the points coincide, else 1.
int forward_intersection(double xa, double ya, double ta_gon, double xb, double yb, double tb_gon, double& xn,
                         double& yn);
// Intersection of the lines through P1 with bearing t1 and through P2 with bearing t2:
// 2 when parallel, else 1.
int line_intersection(double x1, double y1, double t1_gon, double x2, double y2, double t2_gon, double& xn,
                      double& yn);
// Circles around P1 (radius r1) and P2 (r2): 0 when the centres coincide or the circles do
// not meet; else 1 with the solution right of P1→P2 first, the left one second, and the angle
// at P1 between P1→P2 and P1→solution in gon.
int arc_intersection(double x1, double y1, double r1, double x2, double y2, double r2, double* first, double* second,
                     double& angle_gon);

// --- 3D similarity estimate (local a → global b: b = m·R·a + t) ------------------------------

struct Similarity3D {
  double scale[3] = {1.0, 1.0, 1.0};  // the same scale m, once per axis
  double t[3] = {0.0, 0.0, 0.0};
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double omega = 0.0, phi = 0.0, kappa = 0.0;  // radians: R = R1(ω)·R2(φ)·R3(κ)
};
// From n pairs of points (a[3i..3i+2], b[3i..3i+2]); 0 for n < 2, else 1.
int similarity_3d(int n, const double* a, const double* b, Similarity3D& out);
// The inverse transformation: R', 1/m and -(1/m)·R'·t.
Similarity3D inverse_similarity_3d(const Similarity3D& s);
void apply_similarity_3d(const Similarity3D& s, const double* a, double* b);
// (1/m)·R'·(b - t).
void apply_inverse_similarity_3d(const Similarity3D& s, const double* b, double* a);

// --- polynomial roots ------------------------------------------------------------------------

// a·x³ + b·x² + c·x + d = 0 (a ≠ 0): three roots, real ones first; returns the number of real
// roots (1 or 3).
int solve_cubic(double a, double b, double c, double d, std::complex<double> roots[3]);
// x⁴ + a·x³ + b·x² + c·x + d = 0: four roots, real ones first; returns 4, 2 or 0 real roots.
int solve_quartic(double a, double b, double c, double d, std::complex<double> roots[4]);

// --- point in polygon --------------------------------------------------------------------------

// 'v' q is a vertex, 'e' on an edge, 'i' inside, 'o' outside; an empty polygon gives 'i'.
// The polygon is n points of (x, y).
char point_in_polygon(const double* q, const double* polygon, int n);

// --- sphere helpers -----------------------------------------------------------------------------

struct PointRelation {
  double bearing_gon, distance, height_difference, zenith_gon;
};
PointRelation relate_points(const double* a, const double* b);
// The point of the sphere (centre, radius) in the direction of p; returns the zenith angle of
// that direction from the centre in gon, 100 when the radius is 0.
double point_on_sphere(const double* centre, double radius, const double* p, double* out);

}  // namespace quavi
