// Relative confidence ellipses. The difference d = p2 − p1 of two points has the cofactors
// Qdd = F·Qpp·F' with F = [−I  I] and Qpp the 6 × 6 block of Qxx of the two points' unknowns
// (Niemeier, Ausgleichungsrechnung, ch. 11.3), read from the run's cofactors (for two distant
// points off the pattern of the sparse factor by column solves); Σ = Qdd·s0² is decomposed by
// SVD, which for a symmetric positive semi-definite matrix gives its eigenvalues and
// eigenvectors. The third axis is the cross product of the first two so that the axes form a
// right-handed system.
#include "engine/relative_ellipses.h"

#include <cmath>

#include "base/options.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "matrix/dense.h"
#include "matrix/sparse.h"
#include "store/directives.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

constexpr double kGonPerRadian = 200.0 / M_PI;
// Keeps atan2 away from its (0, 0) case for axis vectors along a coordinate axis.
constexpr double kTiny = 1e-32;

struct PointVector {
  double value[3];
  int unknown[3];
};

PointVector point_vector(NetworkTables& t, const std::string& name) {
  const int id = intern_point_name(t, name.c_str());
  table_find_or_fail(t.PUNKT, id);
  const PointRecord p = t.PUNKT.record;
  PointVector v{{p.north, p.east, 0.0}, {p.unknown[0], p.unknown[1], -1}};
  if (table_find(t.HOEHEN, id)) {
    v.value[2] = t.HOEHEN.record.height;
    v.unknown[2] = t.HOEHEN.record.unknown[0];
  }
  return v;
}

// Σ (3 × 3, full) of the difference of the two points.
DenseMatrix difference_covariance(const Run& run, const int (&index)[6]) {
  SPARSE qpp("t_qpp.mat"), f("t_f.mat"), qdd("t_qff.mat");
  s_define(qpp, S_SYMMETRIC, 6, 6, 1.0);
  for (int i = 0; i < 6; ++i)
    for (int j = i; j < 6; ++j) qpp.s_set(qpp, i, j, run.cofactors.at(index[i], index[j]));
  s_define(f, S_GENERAL, 3, 6, 1.0);
  for (int k = 0; k < 3; ++k) {
    f.s_set(f, k, k, -1.0);
    f.s_set(f, k, k + 3, 1.0);
  }
  s_h_p_ht(f, &qpp, nullptr, qdd, nullptr, S_SYMMETRIC, false);
  if (run.options.debug) {
    s_dump(f, false);
    s_dump(qdd, false);
  }
  const double s0_squared = run.engine.s0_squared;
  DenseMatrix sigma(3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) sigma[i][j] = sigma[j][i] = qdd.s_get(qdd, i, j) * qdd.scale * s0_squared;
  return sigma;
}

void store_axis(const double vector[3], double length, double (&axis)[3], double* axes) {
  axis[0] = length;
  axis_angles(vector, axis[1], axis[2]);
  for (int k = 0; k < 3; ++k) axes[k] = vector[k];
}

void compute_pair(const Run& run, RelativeEllipse& e) {
  const PointVector p1 = point_vector(run.tables, e.first_name), p2 = point_vector(run.tables, e.second_name);
  int index[6];
  for (int k = 0; k < 3; ++k) {
    index[k] = p1.unknown[k];
    index[k + 3] = p2.unknown[k];
    e.midpoint[k] = (p1.value[k] + p2.value[k]) * 0.5;
    e.difference[k] = p2.value[k] - p1.value[k];
  }
  DenseMatrix u = difference_covariance(run, index);
  double axes[3][3], lengths[3];
  principal_axes(u, axes, lengths);
  store_axis(axes[0], lengths[0], e.axis_a, e.axes);
  store_axis(axes[1], lengths[1], e.axis_b, e.axes + 3);
  store_axis(axes[2], lengths[2], e.axis_c, e.axes + 6);
}

}  // namespace

void axis_angles(const double vector[3], double& hz, double& v) {
  hz = std::atan2(vector[1], vector[0] + kTiny) * kGonPerRadian;
  if (hz == 0.0) hz = 0.0;  // a vertical axis's east component may be -0: no signed zero printed
  if (hz < 0.0) hz += 400.0;
  if (hz > 400.0) hz -= 400.0;
  if (hz > 200.0) hz -= 200.0;
  v = std::atan2(std::hypot(vector[0], vector[1]), vector[2] + kTiny) * kGonPerRadian;
}

void principal_axes(DenseMatrix& sigma, double (&axes)[3][3], double (&lengths)[3]) {
  DenseVector w(3);
  DenseMatrix v(3, 3);
  svd(sigma, 3, 3, w, v);
  svd_sort(w, v, 3);
  for (int k = 0; k < 3; ++k) {
    axes[0][k] = v[k][0];
    axes[1][k] = v[k][1];
  }
  const double* a = axes[0];
  const double* b = axes[1];
  axes[2][0] = a[1] * b[2] - a[2] * b[1];
  axes[2][1] = a[2] * b[0] - a[0] * b[2];
  axes[2][2] = a[0] * b[1] - a[1] * b[0];
  for (int k = 0; k < 3; ++k) lengths[k] = std::sqrt(std::fabs(w[k]));
}

void compute_relative_ellipses(Run& run) {
  for (RelativeEllipse& e : run.directives.relative_ellipses) compute_pair(run, e);
}

}  // namespace quavi
