// Covariances and ellipsoids of coordinate unknowns, and the plane and sphere geometry of the
// group residual lists.
#include "engine/list_figures.h"

#include <cmath>

#include "base/eps.h"
#include "engine/relative_ellipses.h"
#include "matrix/dense.h"
#include "model/geometry.h"

namespace quavi {

namespace {

constexpr double kGonPerRadian = 200.0 / M_PI;

// (Rechtswert, Hochwert, height) of a point name id; height 0 without a HOEHEN record, and
// all 0 for a name without a PUNKT record.
void point_vector(NetworkTables& t, int id, double (&p)[3]) {
  p[0] = p[1] = p[2] = 0.0;
  if (table_find(t.PUNKT, id)) {
    p[0] = t.PUNKT.record.east;
    p[1] = t.PUNKT.record.north;
  }
  if (table_find(t.HOEHEN, id)) p[2] = t.HOEHEN.record.height;
}

double first_parameter_value(NetworkTables& t, int id) {
  return table_find(t.PARAM, id) ? t.PARAM.record.value[0] : 0.0;
}

double one_turn_into_circle(double gon) {
  if (gon < 0.0) return gon + 400.0;
  if (gon > 400.0) return gon - 400.0;
  return gon;
}

}  // namespace

double unknown_covariance(const UnknownAccuracy& a, int i, int j) {
  if (i < 0 || j < 0) return 0.0;
  double q = unknown_cofactor(a, i, j);
  if (std::fabs(q) < eps()) q = 0.0;
  return a.s0_squared * q;
}

// As unknown_correlation: 0 beside an unknown without variance, rounding held within [-1, 1].
double unknown_correlation_with(const UnknownAccuracy& a, int i, int j, double sigma_i, double sigma_j) {
  return correlation_of(a.s0_squared * unknown_cofactor(a, i, j), sigma_i, sigma_j);
}

CoordinateEllipsoid coordinate_ellipsoid(const UnknownAccuracy& a, const int (&index)[3]) {
  CoordinateEllipsoid e;
  DenseMatrix u(3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      // The column of the later unknown, so that a caller walking points in unknown order
      // keeps reusing the columns the sparse factor solved last.
      e.sigma[i][j] = e.sigma[j][i] = unknown_covariance(a, index[i], index[j]);
      u[i][j] = u[j][i] = e.sigma[i][j];
    }
  double axes[3][3];
  principal_axes(u, axes, e.length);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) e.axis[k][i] = axes[k][i];
    const double north_east_up[3] = {axes[k][1], axes[k][0], axes[k][2]};
    axis_angles(north_east_up, e.hz[k], e.v[k]);
  }
  return e;
}

void plane_frame_coordinates(NetworkTables& t, const ObservationRecord& o, double (&out)[3]) {
  double v[3] = {0.0, 0.0, 0.0};
  if (table_find(t.PARAM, o.names[0]))
    for (int k = 0; k < 3; ++k) v[k] = t.PARAM.record.value[k];
  double n[3], d = 0.0;
  plane_from_vector(v, n, d);
  // The origin of the frame is the foot of the coordinate origin on the plane.
  const double origin[3] = {d * n[0], d * n[1], d * n[2]};
  for (double& c : n) c = -c;
  double R[9];
  plane_frame(n, R);
  double p[3];
  point_vector(t, o.names[1], p);
  to_frame(R, origin, p, out);
}

double sphere_incidence_gon(const double (&centre)[3], double radius, const double (&point)[3]) {
  if (radius == 0.0) return 100.0;
  double q[3];
  point_on_sphere(centre, radius, point, q);
  const double c_minus_q[3] = {centre[0] - q[0], centre[1] - q[1], centre[2] - q[2]};
  const double k = dot3(c_minus_q, q) / (norm3(q) * radius);
  double incidence = std::atan2(k, std::sqrt(std::fabs(1.0 - k * k))) * kGonPerRadian;
  if (incidence < 0.0) incidence = std::fabs(incidence) + 100.0;
  return incidence;
}

SphereResidualGeometry sphere_residual_geometry(NetworkTables& t, const ObservationRecord& o) {
  SphereResidualGeometry g;
  const double radius = first_parameter_value(t, o.names[0]);
  double centre[3];
  point_vector(t, o.names[1], centre);
  point_vector(t, o.names[2], g.point);
  const double origin[3] = {0.0, 0.0, 0.0};
  const PointRelation from_centre = relate_points(centre, g.point);
  const PointRelation from_origin = relate_points(origin, centre);
  g.bearing_gon = one_turn_into_circle(from_centre.bearing_gon + from_origin.bearing_gon);
  g.zenith_gon = one_turn_into_circle(from_centre.zenith_gon + from_origin.zenith_gon);
  g.distance = from_centre.distance;
  g.incidence_gon = sphere_incidence_gon(centre, radius, g.point);
  return g;
}

}  // namespace quavi
