// Rotation matrices and the conversions between their parameterisations. The three matrix
// types are those of the camera and transformation model (rows as written there); the
// extraction formulas invert them, so matrix -> angles -> matrix gives the matrix back.
#include "model/rotation.h"

#include <algorithm>
#include <cmath>

#include "model/geometry.h"

namespace quavi {

namespace {

double clamp_unit(double x) { return std::max(-1.0, std::min(1.0, x)); }

// The value of an angle nearest to `centre` among angle + k·2π.
double continuous_angle(double angle, double centre) { return centre + std::remainder(angle - centre, kTwoPi); }

// jacobian() writes ∂out_k/∂x_j at [j·m + k]; the report wants one row per output.
void output_major(const double* by_input, int m, double* J) {
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < 3; ++j) J[k * 3 + j] = by_input[j * m + k];
}

}  // namespace

void rotation_omega_phi_kappa(double omega, double phi, double kappa, double* R) {
  const double s1 = std::sin(omega), c1 = std::cos(omega);
  const double s2 = std::sin(phi), c2 = std::cos(phi);
  const double s3 = std::sin(kappa), c3 = std::cos(kappa);
  R[0] = c2 * c3;
  R[1] = -c2 * s3;
  R[2] = s2;
  R[3] = c1 * s3 + s1 * s2 * c3;
  R[4] = c1 * c3 - s1 * s2 * s3;
  R[5] = -s1 * c2;
  R[6] = s1 * s3 - c1 * s2 * c3;
  R[7] = s1 * c3 + c1 * s2 * s3;
  R[8] = c1 * c2;
}

void rotation_azimuth_tilt_swing(double azimuth, double tilt, double swing, double* R) {
  const double s1 = std::sin(azimuth), c1 = std::cos(azimuth);
  const double s2 = std::sin(tilt), c2 = std::cos(tilt);
  const double s3 = std::sin(swing), c3 = std::cos(swing);
  R[0] = -c1 * c3 - s1 * c2 * s3;
  R[1] = c1 * s3 - s1 * c2 * c3;
  R[2] = -s1 * s2;
  R[3] = s1 * c3 - c1 * c2 * s3;
  R[4] = -s1 * s3 - c1 * c2 * c3;
  R[5] = -c1 * s2;
  R[6] = -s2 * s3;
  R[7] = -s2 * c3;
  R[8] = c2;
}

void rotation_axis_angle(double a1, double a2, double a3, double* R) {
  const double u1 = std::sin(a1) * std::sin(a2), u2 = std::cos(a1) * std::sin(a2), u3 = std::cos(a2);
  const double s3 = std::sin(a3), c3 = std::cos(a3);
  const double v = 1.0 - c3;
  R[0] = v * u1 * u1 + c3;
  R[1] = s3 * u3 + v * u1 * u2;
  R[2] = v * u1 * u3 - s3 * u2;
  R[3] = v * u1 * u2 - s3 * u3;
  R[4] = v * u2 * u2 + c3;
  R[5] = s3 * u1 + v * u2 * u3;
  R[6] = s3 * u2 + v * u1 * u3;
  R[7] = v * u2 * u3 - s3 * u1;
  R[8] = v * u3 * u3 + c3;
}

void rotation_matrix(int type, const double* a, double* R) {
  switch (type) {
    case rot_azimuth_tilt_swing: rotation_azimuth_tilt_swing(a[0], a[1], a[2], R); return;
    case rot_axis_angle: rotation_axis_angle(a[0], a[1], a[2], R); return;
    default: rotation_omega_phi_kappa(a[0], a[1], a[2], R); return;
  }
}

void omega_phi_kappa_from_matrix(const double* R, double* out) {
  out[1] = std::asin(clamp_unit(R[2]));
  if (std::hypot(R[0], R[1]) < 1e-12) {
    // cos φ = 0: r21, r22 hold sin and cos of ω + κ (φ = π/2) or of κ - ω (φ = -π/2).
    out[0] = R[2] > 0.0 ? std::atan2(R[3], R[4]) : std::atan2(-R[3], R[4]);
    out[2] = 0.0;
    return;
  }
  out[0] = std::atan2(-R[5], R[8]);
  out[2] = std::atan2(-R[1], R[0]);
}

void azimuth_tilt_swing_from_matrix(const double* R, double* out) {
  // tilt = arccos(r33), but from sin and cos: arccos near 1 loses half the digits of a small
  // tilt. atan2 is defined for (0, 0), so no guard is added to the denominators either: a
  // guard of 1e-12 would move azimuth and swing by 1e-12/sin(tilt), which for a camera
  // within 1e-7 rad of the vertical is several mgon.
  const double sin_tilt = std::hypot(R[6], R[7]);
  const double tilt = std::atan2(sin_tilt, R[8]);
  out[1] = tilt;
  // r11 + r22 = -cos(α - s)(1 + cos t), r12 - r21 = -sin(α - s)(1 + cos t);
  // r11 - r22 = -cos(α + s)(1 - cos t), r12 + r21 = sin(α + s)(1 - cos t).
  const double difference = std::atan2(R[3] - R[1], -(R[0] + R[4]));
  const double sum = std::atan2(R[1] + R[3], R[4] - R[0]);
  if (sin_tilt == 0.0) {
    // Tilt 0 or π: only α - s (resp. α + s) is defined; swing is set to 0. (The trace would
    // give only the cosine of that angle.)
    out[0] = R[8] > 0.0 ? difference : sum;
    out[2] = 0.0;
    return;
  }
  // swing = atan2(-r31, -r32) and azimuth = atan2(-r13, -r23) in exact arithmetic. Near the
  // vertical those four elements are tiny and only α ∓ s is well determined; taking the
  // azimuth as swing plus that angle keeps the matrix the angles give back.
  const double swing = std::atan2(-R[6], -R[7]);
  const double azimuth = R[8] > 0.0 ? swing + difference : sum - swing;
  out[2] = swing;
  out[0] = std::remainder(azimuth, kTwoPi);
}

void axis_angle_from_matrix(const double* R, double* out) {
  // w = sin θ·u from the antisymmetric part, cos θ from the trace; atan2 keeps θ accurate
  // near 0 and π, where arccos of the trace loses half the digits.
  double w[3] = {(R[5] - R[7]) / 2.0, (R[6] - R[2]) / 2.0, (R[1] - R[3]) / 2.0};
  const double c = clamp_unit((R[0] + R[4] + R[8] - 1.0) / 2.0);
  const double s = norm3(w);
  const double theta = std::atan2(s, c);
  out[3] = theta;
  if (theta == 0.0) {
    out[0] = out[1] = out[2] = 0.0;
    return;
  }
  if (c >= 0.0) {
    for (int i = 0; i < 3; ++i) out[i] = w[i] / s;
    return;
  }
  // Beyond 100 gon sin θ shrinks towards 0 and with it w; the symmetric part
  // (R + Rᵀ)/2 - cos θ·I = (1 - cos θ)·u·uᵀ holds the axis with full precision.
  double B[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) B[i * 3 + j] = (R[i * 3 + j] + R[j * 3 + i]) / 2.0 - (i == j ? c : 0.0);
  int largest = 0;
  for (int i = 1; i < 3; ++i)
    if (B[i * 4] > B[largest * 4]) largest = i;
  double u[3] = {B[largest * 3], B[largest * 3 + 1], B[largest * 3 + 2]};
  normalize3(u);
  if (dot3(u, w) < 0.0)
    for (double& x : u) x = -x;
  for (int i = 0; i < 3; ++i) out[i] = u[i];
}

void axis_direction_angles(const double* axis, double& a1, double& a2) {
  a2 = std::acos(clamp_unit(axis[2]));
  a1 = std::atan2(axis[0], axis[1]);
}

void azimuth_tilt_swing_of(int type, const double* a, double* out) {
  double R[9];
  rotation_matrix(type, a, R);
  azimuth_tilt_swing_from_matrix(R, out);
}

void axis_angle_of(int type, const double* a, double* out) {
  double R[9];
  rotation_matrix(type, a, R);
  axis_angle_from_matrix(R, out);
}

void azimuth_tilt_swing_jacobian(int type, const double* a, double* J) {
  double centre[3];
  azimuth_tilt_swing_of(type, a, centre);
  VectorFunction f = [&](const double* x, double* out) {
    azimuth_tilt_swing_of(type, x, out);
    out[0] = continuous_angle(out[0], centre[0]);
    out[2] = continuous_angle(out[2], centre[2]);
  };
  double x[3] = {a[0], a[1], a[2]};
  const double h[3] = {0.000001, 0.000001, 0.000001};
  double by_input[9];
  jacobian(f, 3, 3, x, h, by_input);
  output_major(by_input, 3, J);
}

void axis_angle_jacobian(int type, const double* a, double* J) {
  double centre[4];
  axis_angle_of(type, a, centre);
  VectorFunction f = [&](const double* x, double* out) {
    axis_angle_of(type, x, out);
    out[3] = continuous_angle(out[3], centre[3]);
  };
  double x[3] = {a[0], a[1], a[2]};
  const double h[3] = {0.001, 0.001, 0.001};
  double by_input[12];
  jacobian(f, 3, 4, x, h, by_input);
  output_major(by_input, 4, J);
}

void propagate_cofactors(const double* J, int m, const double* Q, double* out) {
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < m; ++k) {
      double sum = 0.0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) sum += J[i * 3 + a] * Q[a * 3 + b] * J[k * 3 + b];
      out[i * m + k] = sum;
    }
}

}  // namespace quavi
