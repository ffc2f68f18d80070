// Geometry helpers: numerical differentiation, angles, 3D vectors, planes, plane geometry in
// gon, point in polygon, sphere helpers and the centroid reduction.
#include "model/geometry.h"

#include <cmath>
#include <cstring>

#include "base/eps.h"
#include "model/angle_wrap.h"

namespace quavi {

namespace {

constexpr double kPi = 3.14159265358979323846;
// kGonPerRadian turns radians into gon, 200 gon per π: a right angle of π/2 gives 100 gon.
constexpr double kGonPerRadian = 200.0 / kPi;
constexpr double kRadianPerGon = kPi / 200.0;
// The plane geometry of the approximate values keeps its own factor and wrap bound.
constexpr double kBearingFactor = 63.66197723655;
// bearing_distance uses this bound both as the amount it adds to a negative bearing and as the
// limit above which it subtracts, so its results stay in [0, kBearingWrap].
constexpr double kBearingWrap = 399.9999999999918;
// Distances below this count as zero in bearing_distance and forward_intersection, and
// determinants below it count as parallel bearings. similarity_2d compares a squared length
// against its square.
constexpr double kPlaneTiny = 1e-12;

}  // namespace

// --- numerical differentiation ---------------------------------------------------------------

// (f(x-2h) - 8 f(x-h) + 8 f(x+h) - f(x+2h)) / 12h: exact for polynomials up to degree four
// apart from rounding.
void jacobian(const VectorFunction& f, int n, int m, double* x, const double* h, double* J) {
  // These four buffers are allocated once and reused for every column, so f runs 4·n times in all.
  std::vector<double> minus2(static_cast<std::size_t>(m)), minus1(static_cast<std::size_t>(m)),
      plus1(static_cast<std::size_t>(m)), plus2(static_cast<std::size_t>(m));
  // Row j of J, which holds m entries starting at j·m, receives the derivatives by x[j]. Only x[j]
  // moves while all other entries keep their values. Example: f = x³ at x = 1 with h = 0.1 gives
  // (0.512 − 5.832 + 10.648 − 1.728) / 1.2 = 3, the exact derivative.
  for (int j = 0; j < n; ++j) {
    const double saved = x[j];
    x[j] = saved - 2.0 * h[j];
    f(x, minus2.data());
    x[j] = saved - h[j];
    f(x, minus1.data());
    x[j] = saved + h[j];
    f(x, plus1.data());
    x[j] = saved + 2.0 * h[j];
    f(x, plus2.data());
    // Restoring x[j] here means the later columns are differentiated at the unmoved point. It also
    // hands x back exactly as the caller passed it.
    x[j] = saved;
    for (int k = 0; k < m; ++k)
      J[j * m + k] = (minus2[k] - 8.0 * minus1[k] + 8.0 * plus1[k] - plus2[k]) / (12.0 * h[j]);
  }
}

void cached_jacobian(const VectorFunction& f, int n, int m, JacobianCache& cache, double* x, const double* h,
                     double* J) {
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(double);
  // The sizes are checked before memcmp so that it reads only n doubles of a vector that has them.
  // A changed m with the same n also forces a recompute, through the size of J. Comparing bits
  // treats −0.0 and 0.0 as different.
  const bool same = cache.x.size() == static_cast<std::size_t>(n) &&
                    cache.J.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(m) &&
                    std::memcmp(cache.x.data(), x, bytes) == 0;
  if (!same) {
    cache.J.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), 0.0);
    jacobian(f, n, m, x, h, cache.J.data());
  }
  // The cached Jacobian is copied out whether or not it was just computed. The current x is then
  // stored, so the next call with the same bits skips the differentiation.
  std::memcpy(J, cache.J.data(), cache.J.size() * sizeof(double));
  cache.x.assign(x, x + n);
}

// --- angles ----------------------------------------------------------------------------------

double normalize_radians(double angle) { return wrap_radians(angle); }

// Only one turn is removed or added: −10 gives 390 and 410 gives 10, but −410 gives −10. Both 0
// and 400 stay as they are.
double normalize_gon(double angle) {
  if (angle < 0.0) return angle + 400.0;
  if (angle > 400.0) return angle - 400.0;
  return angle;
}

// --- 3D vectors ------------------------------------------------------------------------------

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm3(const double* a) { return std::sqrt(dot3(a, a)); }

// A vector no longer than eps() comes back unchanged. Callers must check the returned length to
// know whether a now has unit length.
double normalize3(double* a) {
  double length = norm3(a);
  if (length > eps())
    for (int k = 0; k < 3; ++k) a[k] /= length;
  return length;
}

void cross3(const double* a, const double* b, double* out) {
  // The product is built in a temporary first, so out may be the same array as a or b.
  double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, c, sizeof c);
}

double distance3(const double* a, const double* b) {
  double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  return norm3(d);
}

double horizontal_distance(const double* a, const double* b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }
double height_difference(const double* a, const double* b) { return b[2] - a[2]; }

// From the sine and the cosine together: an arccos of the cosine alone loses half the digits
// near 0 and 200 gon, and a cosine rounded just beyond ±1 has none at all; |a × b| and a·b
// carry the angle to the last digit everywhere and need no clamp.
double angle_between_gon(const double* a, const double* b) {
  // A vector of zero length gives 0 instead of atan2 of two rounding residues.
  if (norm3(a) < eps() || norm3(b) < eps()) return 0.0;
  double ab[3];
  cross3(a, b, ab);
  // Example: a = (1,0,0) and b = (0,1,0) give |a × b| = 1 and a·b = 0, so atan2(1, 0) = π/2, which
  // is 100 gon.
  return std::atan2(norm3(ab), dot3(a, b)) * kGonPerRadian;
}

double bearing_gon(const double* a, const double* b) {
  // The x difference is the first atan2 argument, so the angle runs from +y toward +x. The 1e-12
  // added to the y difference makes b = a + (1, 0) give atan2(1, 1e-12), which is about 100 gon.
  double t = std::atan2(b[0] - a[0], b[1] - a[1] + 1e-12) * kGonPerRadian;
  if (t < 0.0) t += 400.0;
  // Adding 400 to a tiny negative t can round to exactly 400, so this last step folds that value
  // to 0.
  return t >= 400.0 ? t - 400.0 : t;
}

double zenith_gon(const double* a, const double* b) {
  double d = distance3(a, b);
  // The 1e-12 keeps coincident points from dividing by zero; they then give acos(0) = 100 gon. A
  // point straight up gives 0 gon and a point straight down gives 200.
  return std::acos((b[2] - a[2]) / (d + 1e-12)) * kGonPerRadian;
}

void polar_point3(const double* centre, double r, double alpha_gon, double zeta_gon, double* out) {
  const double alpha = alpha_gon * kRadianPerGon, zeta = zeta_gon * kRadianPerGon;
  // α is measured from +y toward +x, as in bearing_gon. Example: r = 1, α = 100 and ζ = 100 give
  // centre + (1, 0, 0).
  out[0] = centre[0] + r * std::sin(alpha) * std::sin(zeta);
  out[1] = centre[1] + r * std::cos(alpha) * std::sin(zeta);
  out[2] = centre[2] + r * std::cos(zeta);
}

// --- planes ----------------------------------------------------------------------------------

double plane_distance(const double* n, double d, const double* p) { return dot3(n, p) - d; }

// The result lies on the plane only when n has unit length, as plane_from_vector produces it.
void plane_projection(const double* n, double d, const double* p, double* out) {
  const double distance = plane_distance(n, d, p);
  for (int k = 0; k < 3; ++k) out[k] = p[k] - distance * n[k];
}

// Dividing v·p = 1 by |v| gives the unit form: v = (0,0,2) gives n = (0,0,1) and d = 0.5, which is
// the plane z = 0.5.
void plane_from_vector(const double* v, double* n, double& d) {
  const double length = norm3(v);
  for (int k = 0; k < 3; ++k) n[k] = v[k] / length;
  d = 1.0 / length;
}

void plane_frame(const double* n, double* R) {
  double axis[3] = {1.0, 0.0, 0.0};
  // For a normal close to z, z × n is nearly zero and has no usable direction, so the x axis is
  // kept instead.
  if (std::fabs(n[0]) > eps_twice() || std::fabs(n[1]) > eps_twice()) {
    const double up[3] = {0.0, 0.0, 1.0};
    cross3(up, n, axis);
    normalize3(axis);
  }
  double normal[3] = {n[0], n[1], n[2]};
  normalize3(normal);
  double second[3];
  // normal × axis completes the frame. For n = (0,0,1) the rows come out as (1,0,0), (0,1,0) and
  // (0,0,1), which is the identity.
  cross3(normal, axis, second);
  for (int k = 0; k < 3; ++k) {
    R[k] = axis[k];
    R[3 + k] = second[k];
    R[6 + k] = normal[k];
  }
}

void to_frame(const double* R, const double* origin, const double* p, double* out) {
  double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
  // Each row of R is dotted with p − origin. The third coordinate is the signed height above the
  // plane through origin along the normal.
  for (int r = 0; r < 3; ++r) out[r] = dot3(R + 3 * r, d);
}

// --- plane geometry in gon -------------------------------------------------------------------

int bearing_distance(double x1, double y1, double x2, double y2, double& t, double& s) {
  const double dx = x2 - x1, dy = y2 - y1;
  s = std::sqrt(dx * dx + dy * dy);
  // When the points coincide, s is still set, but t is left as the caller had it.
  if (s < kPlaneTiny) return 0;
  // x is treated as north here, so atan2(dy, dx) runs from +x toward +y, which is clockwise from
  // north when y points east.
  t = std::atan2(dy, dx) * kBearingFactor;
  if (t < 0.0) t += kBearingWrap;
  if (t > kBearingWrap) t -= kBearingWrap;
  return 1;
}

void polar_2d(double x, double y, double t_gon, double s, double& xp, double& yp) {
  // This is the inverse of bearing_distance's direction: from (0, 0), t = 100 and s = 2 give (0,
  // 2).
  xp = x + s * std::cos(t_gon * kRadianPerGon);
  yp = y + s * std::sin(t_gon * kRadianPerGon);
}

void polar_2d_zenith(double x, double y, double t_gon, double s, double zeta_gon, double& xp, double& yp) {
  // Only the horizontal part moves the point: ζ = 100 keeps s unchanged, while ζ = 50 shortens 10
  // to about 7.07.
  polar_2d(x, y, t_gon, s * std::sin(zeta_gon * kRadianPerGon), xp, yp);
}

int similarity_2d(const double* p1, const double* p2, const double* q1, const double* q2, Similarity2D& out) {
  const double dx = p2[0] - p1[0], dy = p2[1] - p1[1];
  const double length2 = dx * dx + dy * dy;
  // The squared length is compared so that no square root is needed. Coincident local points
  // cannot fix either scale or rotation.
  if (length2 < kPlaneTiny * kPlaneTiny) return 0;
  const double DX = q2[0] - q1[0], DY = q2[1] - q1[1];
  // (DX + i·DY) = (a + i·o)·(dx + i·dy)
  out.a = (DX * dx + DY * dy) / length2;
  // This is the complex quotient (DX + i·DY)/(dx + i·dy), formed by multiplying with the
  // conjugate. Example: p1 = (0,0), p2 = (1,0), q1 = (0,0) and q2 = (0,2) give a = 0 and o = 2, a
  // quarter turn with scale 2.
  out.o = (DY * dx - DX * dy) / length2;
  // The shift makes p1 map exactly onto q1; p2 then lands on q2 through a and o.
  out.tx = q1[0] - out.a * p1[0] + out.o * p1[1];
  out.ty = q1[1] - out.o * p1[0] - out.a * p1[1];
  return 1;
}

void apply_similarity_2d(const Similarity2D& s, double x, double y, double& xo, double& yo) {
  xo = s.tx + s.a * x - s.o * y;
  yo = s.ty + s.o * x + s.a * y;
}

namespace {

// P1 + λ·(cos t1, sin t1) = P2 + μ·(cos t2, sin t2); false when the directions are parallel.
// The direction form covers bearings of 0 and 200 gon, where a cotangent is infinite, and of
// 100 and 300 gon, where it is zero.
bool intersect_bearings(double x1, double y1, double t1_gon, double x2, double y2, double t2_gon, double& xn,
                        double& yn) {
  const double c1 = std::cos(t1_gon * kRadianPerGon), s1 = std::sin(t1_gon * kRadianPerGon);
  const double c2 = std::cos(t2_gon * kRadianPerGon), s2 = std::sin(t2_gon * kRadianPerGon);
  const double determinant = c1 * s2 - s1 * c2;  // sin(t2 - t1)
  if (std::fabs(determinant) < kPlaneTiny) return false;
  // Cramer's rule gives λ. Example: P1 = (0,0) with t1 = 50 and P2 = (10,0) with t2 = 150 give a
  // determinant of 1, λ ≈ 7.071 and N = (5, 5). Bearings 200 gon apart also count as parallel,
  // because sin(200 gon) = 0.
  const double lambda = ((x2 - x1) * s2 - (y2 - y1) * c2) / determinant;
  xn = x1 + lambda * c1;
  yn = y1 + lambda * s1;
  return true;
}

}  // namespace

int forward_intersection(double xa, double ya, double ta_gon, double xb, double yb, double tb_gon, double& xn,
                         double& yn) {
  // Coincident stations give 0 here, even where line_intersection would return their common point.
  if (std::hypot(xb - xa, yb - ya) < kPlaneTiny) return 0;
  return intersect_bearings(xa, ya, ta_gon, xb, yb, tb_gon, xn, yn) ? 1 : 0;
}

int line_intersection(double x1, double y1, double t1_gon, double x2, double y2, double t2_gon, double& xn,
                      double& yn) {
  // Failure is reported as 2 here, and coincident points are accepted.
  return intersect_bearings(x1, y1, t1_gon, x2, y2, t2_gon, xn, yn) ? 1 : 2;
}

int arc_intersection(double x1, double y1, double r1, double x2, double y2, double r2, double* first, double* second,
                     double& angle_gon) {
  double t, d;
  if (!bearing_distance(x1, y1, x2, y2, t, d) || r1 < kPlaneTiny) return 0;
  // The law of cosines gives r2² = r1² + d² − 2·r1·d·cos α. Example: P1 = (0,0), P2 = (10,0) and
  // r1 = r2 = √50 give cos α ≈ 0.7071, so α = 50 gon and the solutions are (5, 5) and (5, −5).
  const double cosine = (r1 * r1 + d * d - r2 * r2) / (2.0 * r1 * d);
  // Circles that lie apart, or one inside the other, give |cosine| > 1. Tangent circles pass with
  // angle 0 and two equal solutions.
  if (std::fabs(cosine) > 1.0) return 0;
  angle_gon = std::acos(cosine) * kGonPerRadian;
  polar_2d(x1, y1, t + angle_gon, r1, first[0], first[1]);
  polar_2d(x1, y1, t - angle_gon, r1, second[0], second[1]);
  return 1;
}

// --- point in polygon ------------------------------------------------------------------------

// Crossings of the ray from q along +x and of the ray along -x, counted with half-open
// straddle tests so that vertices on the axis count once; different parities mean q lies on
// an edge.
char point_in_polygon(const double* q, const double* polygon, int n) {
  int right = 0, left = 0;
  for (int i = 0; i < n; ++i) {
    // For i = 0 this wraps to the last vertex, which closes the polygon without repeating its
    // first point.
    const int previous = (i + n - 1) % n;
    const double xi = polygon[2 * i] - q[0], yi = polygon[2 * i + 1] - q[1];
    const double xp = polygon[2 * previous] - q[0], yp = polygon[2 * previous + 1] - q[1];
    // Only exact equality counts here; a point merely near a vertex goes on to the crossing tests.
    if (xi == 0.0 && yi == 0.0) return 'v';
    // The strict tests count a vertex lying on the axis as below for the right ray and as above
    // for the left ray. This is how each such vertex counts once per ray.
    const bool right_straddle = (yi > 0.0) != (yp > 0.0);
    const bool left_straddle = (yi < 0.0) != (yp < 0.0);
    if (right_straddle || left_straddle) {
      // x is where the edge crosses y = 0, measured from q. A straddle makes yp − yi nonzero. An
      // edge passing through q gives x = 0 and adds to neither count.
      const double x = (xi * yp - xp * yi) / (yp - yi);
      if (right_straddle && x > 0.0) ++right;
      if (left_straddle && x < 0.0) ++left;
    }
  }
  if (right % 2 != left % 2) return 'e';
  // An odd count on the right ray means inside; with equal parities an even count means outside,
  // unless the polygon is empty.
  return right % 2 == 1 ? 'i' : (n == 0 ? 'i' : 'o');
}

// --- sphere helpers --------------------------------------------------------------------------

PointRelation relate_points(const double* a, const double* b) {
  // zenith_gon computes the 3D distance again internally.
  return PointRelation{bearing_gon(a, b), distance3(a, b), height_difference(a, b), zenith_gon(a, b)};
}

double point_on_sphere(const double* centre, double radius, const double* p, double* out) {
  double direction[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  const double length = normalize3(direction);
  // When p is at the centre, direction was not normalised, so out becomes the centre itself.
  for (int k = 0; k < 3; ++k) out[k] = centre[k] + radius * (length > eps() ? direction[k] : 0.0);
  if (radius == 0.0 || !(length > eps())) return 100.0;
  // Here direction has unit length, so its z component is the cosine of the zenith: p straight
  // above the centre gives 0 gon.
  return std::acos(direction[2]) * kGonPerRadian;
}

}  // namespace quavi
