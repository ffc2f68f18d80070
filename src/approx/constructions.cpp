// Resection, traverse and heights for the approximate values.
#include "approx/constructions.h"

#include <cmath>

#include "model/geometry.h"

namespace quavi {

namespace {

constexpr double kRadiansPerGon = 0.015707963267948967;  // π/200

// The point q rotated by +100 gon about the origin: in (Hochwert, Rechtswert) the direction
// north becomes east, as a bearing grows clockwise.
PlanePoint quarter_turn(double x, double y) { return {-y, x}; }

}  // namespace

// Cassini's construction (e.g. Kahmen, Vermessungskunde, Rückwärtsschnitt): the circle through
// A, B and N has the diameter A–D with D = B + (B − A) turned by 100 gon and scaled by cot α,
// since the angle at N over the chord AB is α = r_b − r_a and the angle at B over the diameter
// is a right angle; likewise E from C with β = r_c − r_a. N sees A–D and A–E at right angles,
// so it is the foot of the perpendicular from A onto the line D–E. The cotangents come from
// cos/sin, so angles of 100 and 300 gon need no special case.
bool resection(const PlanePoint& a, const PlanePoint& b, const PlanePoint& c, double r_a, double r_b, double r_c,
               PlanePoint& n) {
  const double alpha = (r_b - r_a) * kRadiansPerGon, beta = (r_c - r_a) * kRadiansPerGon;
  // The zero tolerance of the plane geometry: an angle this small leaves the ray undetermined.
  if (std::fabs(std::sin(alpha)) < 1e-12 || std::fabs(std::sin(beta)) < 1e-12) return false;
  const double cot_alpha = std::cos(alpha) / std::sin(alpha), cot_beta = std::cos(beta) / std::sin(beta);
  const PlanePoint turn_b = quarter_turn(b[0] - a[0], b[1] - a[1]);
  const PlanePoint turn_c = quarter_turn(c[0] - a[0], c[1] - a[1]);
  const PlanePoint d = {b[0] + turn_b[0] * cot_alpha, b[1] + turn_b[1] * cot_alpha};
  const PlanePoint e = {c[0] + turn_c[0] * cot_beta, c[1] + turn_c[1] * cot_beta};
  const double ux = e[0] - d[0], uy = e[1] - d[1];
  const double u2 = ux * ux + uy * uy;
  // D and E meet when N lies on the circle through A, B and C (the danger circle); near it the
  // foot swings wildly, so a line D–E shorter than a millionth of the figure is refused.
  const double size = std::hypot(b[0] - a[0], b[1] - a[1]) + std::hypot(c[0] - a[0], c[1] - a[1]);
  if (!(std::sqrt(u2) > 1e-6 * size)) return false;
  const double lambda = ((a[0] - d[0]) * ux + (a[1] - d[1]) * uy) / u2;
  n = {d[0] + lambda * ux, d[1] + lambda * uy};
  return true;
}

bool traverse(const PlanePoint& k, const PlanePoint& e, const std::vector<double>& angles,
              const std::vector<double>& distances, std::vector<PlanePoint>& new_points) {
  if (distances.size() != angles.size() + 1) return false;
  if (std::hypot(e[0] - k[0], e[1] - k[1]) < 1e-12) return false;
  // The chain in its own frame: K at the origin, the first leg due north; the bearing from a
  // new point on is the back bearing plus the angle measured there.
  std::vector<PlanePoint> local{{0.0, 0.0}};
  double bearing = 0.0;
  for (std::size_t leg = 0; leg < distances.size(); ++leg) {
    if (leg > 0) bearing += 200.0 + angles[leg - 1];
    PlanePoint next;
    polar_2d(local.back()[0], local.back()[1], bearing, distances[leg], next[0], next[1]);
    local.push_back(next);
  }
  Similarity2D fit;
  if (!similarity_2d(local.front().data(), local.back().data(), k.data(), e.data(), fit)) return false;
  new_points.clear();
  for (std::size_t i = 1; i + 1 < local.size(); ++i) {
    PlanePoint p;
    apply_similarity_2d(fit, local[i][0], local[i][1], p[0], p[1]);
    new_points.push_back(p);
  }
  return true;
}

double height_over_zenith(double h_p, double instrument_height, double slope_distance, double zenith_gon,
                          double target_height) {
  return h_p + instrument_height + slope_distance * std::cos(zenith_gon * kRadiansPerGon) - target_height;
}

double height_over_zenith_horizontal(double h_p, double instrument_height, double horizontal_distance,
                                     double zenith_gon, double target_height) {
  const double z = zenith_gon * kRadiansPerGon;
  return h_p + instrument_height + horizontal_distance * std::cos(z) / std::sin(z) - target_height;
}

double levelled_height(double h_p, double instrument_height, double height_difference, double target_height) {
  return h_p + instrument_height + height_difference - target_height;
}

}  // namespace quavi
