/*
 * Evaluates each transformation kind straight from the record's value array. The similarity and
 * the local-system map both build an omega/phi/kappa matrix from values[3..5] and use values[6] as
 * the scale. The affine map expands its six angles into a matrix inline from their cosines and
 * sines, and the projective map is a ratio of two linear forms over a shared denominator. No
 * function keeps state, so the numerical differentiation can call them again and again with
 * perturbed values.
 */
#include "model/transformation.h"

#include <cmath>

#include "model/rotation.h"

namespace quavi {

void similarity_to_network(const double* values, const double* x, double* X) {
  double R[9];
  rotation_omega_phi_kappa(values[3], values[4], values[5], R);
  const double m = values[6];
  // Row i of R is dotted with x, scaled, then shifted: with R the identity, m = 2 and t = (1, 0,
  // 0), the point x = (1, 1, 1) gives X = (3, 2, 2).
  for (int i = 0; i < 3; ++i) X[i] = values[i] + m * (R[3 * i] * x[0] + R[3 * i + 1] * x[1] + R[3 * i + 2] * x[2]);
}

void network_to_local_system(const double* values, const double* X, double* x) {
  double R[9];
  rotation_omega_phi_kappa(values[3], values[4], values[5], R);
  const double d[3] = {X[0] - values[0], X[1] - values[1], X[2] - values[2]};
  const double m = values[6];
  // The translation is removed before the rotation, and the scale is divided out last.
  for (int i = 0; i < 3; ++i) x[i] = (R[3 * i] * d[0] + R[3 * i + 1] * d[1] + R[3 * i + 2] * d[2]) / m;
}

void affine_back(const double* values, const double* X, double* x) {
  const double d1 = X[0] - values[0], d2 = X[1] - values[1], d3 = X[2] - values[2];
  const double* a = values + 3;  // rya, rza, rxb, ryb, rxg, ryg
  const double* scale = values + 9;
  const double c0 = std::cos(a[0]), s0 = std::sin(a[0]), c1 = std::cos(a[1]), s1 = std::sin(a[1]);
  const double c2 = std::cos(a[2]), s2 = std::sin(a[2]), c3 = std::cos(a[3]), s3 = std::sin(a[3]);
  const double c4 = std::cos(a[4]), s4 = std::sin(a[4]), c5 = std::cos(a[5]), s5 = std::sin(a[5]);
  // This row uses only the angles a[2] and a[4]. Each row is divided by its own scale: mx, my or
  // mz.
  x[0] = (c2 * c4 * d1 - c2 * s4 * d2 + s2 * d3) / scale[0];
  x[1] = ((c0 * s5 + s0 * s3 * c5) * d1 + (c0 * c5 - s0 * s3 * s5) * d2 - s0 * c3 * d3) / scale[1];
  x[2] = ((s1 * s5 - c1 * s3 * c5) * d1 + (s1 * c5 + c1 * s3 * s5) * d2 + c1 * c3 * d3) / scale[2];
}

void projective_2d(const double* p, double x, double y, double& first, double& second) {
  // With p6 = p7 = 0 the denominator is 1 and the map is affine.
  const double N = p[7] * x + p[6] * y + 1.0;
  first = (p[1] * x + p[0] * y + p[2]) / N;
  second = (p[4] * x + p[3] * y + p[5]) / N;
}

}  // namespace quavi
