// Rotation matrices of cameras and transformations and the conversions between their three
// parameterisations: omega/phi/kappa, azimuth/tilt/swing and axis/angle. Also the numerical
// Jacobians of the conversions and the propagation of a 3 × 3 cofactor matrix through them,
// which the report needs to print converted standard deviations.
//
// Angles are radians. Matrices are 9 doubles row by row (r11 r12 r13 r21 ...). An axis/angle
// is 4 doubles: the unit axis (u1, u2, u3) and the angle θ in [0, π].
#pragma once

namespace quavi {

// Values of the "RotationsMatrixTyp" setting; transformations always use omega/phi/kappa.
enum RotationType : int {
  rot_omega_phi_kappa = 0,
  rot_azimuth_tilt_swing = 1,
  rot_axis_angle = 2,
};

// R(ω, φ, κ) = R1(ω)·R2(φ)·R3(κ); all zero gives the identity.
void rotation_omega_phi_kappa(double omega, double phi, double kappa, double* R);
// Photogrammetric azimuth/tilt/swing; all zero gives diag(-1, -1, 1).
void rotation_azimuth_tilt_swing(double azimuth, double tilt, double swing, double* R);
// Axis u = (sin a1·sin a2, cos a1·sin a2, cos a2) from two direction angles, rotation angle
// a3; a3 = 0 gives the identity for any axis.
void rotation_axis_angle(double a1, double a2, double a3, double* R);
// The matrix of `type` from its three angles a[0..2]; an unknown type counts as 0.
void rotation_matrix(int type, const double* a, double* R);

// ω, φ, κ of a matrix: φ = arcsin(r13) in [-π/2, π/2], ω = atan2(-r23, r33),
// κ = atan2(-r12, r11). At φ = ±π/2 only ω ± κ is defined; κ is then taken as 0.
void omega_phi_kappa_from_matrix(const double* R, double* out);
// Azimuth, tilt, swing of a matrix: tilt = arccos(r33) in [0, π], swing = atan2(-r31, -r32)
// and azimuth = atan2(-r13, -r23), both in [-π, π] (computed in forms that stay accurate near
// the vertical). When tilt is 0 or π exactly, only azimuth ∓ swing is defined: swing is 0 and
// the azimuth is taken from the upper-left 2 × 2 block, so that the matrix is given back.
void azimuth_tilt_swing_from_matrix(const double* R, double* out);
// Axis and angle of a matrix (out[0..2] the unit axis, out[3] = θ in [0, π]). θ = 0 gives the
// zero axis; θ = π, where the antisymmetric part vanishes, takes the axis from the symmetric
// part with its largest component positive.
void axis_angle_from_matrix(const double* R, double* out);
// The direction angles (a1, a2) of a unit axis, as rotation_axis_angle takes them:
// a2 = arccos(u3), a1 = atan2(u1, u2).
void axis_direction_angles(const double* axis, double& a1, double& a2);

// The conversions of the three angles of `type` to azimuth/tilt/swing (3 values) and to
// axis/angle (4 values), and their five-point Jacobians J[k·3 + j] = ∂out_k/∂a_j with the
// steps 0.000001 (azimuth/tilt/swing) and 0.001 (axis/angle) per angle. Angle outputs are
// taken continuously around the value at a, so that a branch cut of atan2 next to a does not
// show as a jump in the derivative.
void azimuth_tilt_swing_of(int type, const double* a, double* out);
void axis_angle_of(int type, const double* a, double* out);
void azimuth_tilt_swing_jacobian(int type, const double* a, double* J);
void axis_angle_jacobian(int type, const double* a, double* J);

// Q' = J·Q·Jᵀ for J of m × 3 (row-major) and a symmetric 3 × 3 Q; Q' is m × m.
void propagate_cofactors(const double* J, int m, const double* Q, double* out);

}  // namespace quavi
