// Figures the residual, correlation and coordinate list files print beside the stored values:
// covariances of coordinate unknowns and the standard error ellipsoid of a point, the frame
// coordinates of a point on a fitted plane and the geometry of a point on a fitted sphere.
// Computed here so that the list writers only format them.
#pragma once

#include "engine/unknown_accuracy.h"
#include "store/network_records.h"
#include "store/network_tables.h"

namespace quavi {

// s0²·q_ij, with a cofactor below the zero threshold counted as 0; 0 for an index -1.
double unknown_covariance(const UnknownAccuracy& a, int i, int j);

// unknown_correlation(a, i, j) with the two standard deviations already known (a list that
// correlates every unknown with every other reads each standard deviation once). The cofactor
// is read as q(i, j), from the column of j on the sparse path.
double unknown_correlation_with(const UnknownAccuracy& a, int i, int j, double sigma_i, double sigma_j);

// The standard error ellipsoid of three unknowns (an index may be -1: its rows and columns
// are 0). `sigma` is their covariance matrix in the order given; the axes come from its
// singular values (descending) and vectors, the third axis the cross product of the first two.
// Lengths in metres; Hz and V as for the relative ellipses (gon), for unknowns given in the
// order (Rechtswert, Hochwert, height) of the coordinate list. `axis[k]` is the unit vector of
// axis k in the order given (A, B and C = A × B: a right-handed set).
struct CoordinateEllipsoid {
  double sigma[3][3] = {};
  double length[3] = {};
  double axis[3][3] = {};
  double hz[3] = {};
  double v[3] = {};
};
CoordinateEllipsoid coordinate_ellipsoid(const UnknownAccuracy& a, const int (&index)[3]);

// A point of a fitted plane ("Ebene": names[0] the plane parameter, names[1] the point) in the
// plane's own frame: the normal n = v/|v| and distance d = 1/|v| of the parameter v, the normal
// turned round, the frame's rows from it and its origin at d·n, the foot of the coordinate
// origin. The point is (Rechtswert, Hochwert, height), height 0 without a HOEHEN record.
void plane_frame_coordinates(NetworkTables& t, const ObservationRecord& o, double (&out)[3]);

// A point of a fitted sphere ("Kugel": names[0] the radius parameter, names[1] the centre C,
// names[2] the point P), all as (Rechtswert, Hochwert, height): the bearing and zenith angle of
// P from C plus those of C from the coordinate origin (gon, each brought into [0, 400] by one
// step), the distance from C to P and the incidence angle of the line from C through P on the
// sphere (100 gon for radius 0; an obtuse incidence is written as |A| + 100).
struct SphereResidualGeometry {
  double point[3] = {};
  double bearing_gon = 0.0;
  double zenith_gon = 0.0;
  double distance = 0.0;
  double incidence_gon = 0.0;
};
SphereResidualGeometry sphere_residual_geometry(NetworkTables& t, const ObservationRecord& o);
// The incidence angle alone (see above), in gon.
double sphere_incidence_gon(const double (&centre)[3], double radius, const double (&point)[3]);

}  // namespace quavi
