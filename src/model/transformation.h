// The coordinate transformations of a TRANS record, applied to one point. The values are the
// record's, in its order: tx, ty, tz; then for the similarity rx, ry, rz (radians) and the scale
// m; for the affine kind six angles rya, rza, rxb, ryb, rxg, ryg and the scales mx, my, mz. The
// plane projective kind holds just its eight coefficients p0 ... p7. Rotations are omega/phi/kappa whatever the camera
// setting, because a transformation's angles are defined in that convention only.
//
// The observation equations differentiate these numerically, so they are plain functions of
// the values, with no look-up and no state.
#pragma once

namespace quavi {

// Similarity from the local frame into the network: X = t + m·R(rx, ry, rz)·x.
void similarity_to_network(const double* values, const double* x, double* X);

// Network coordinates into an observation's local system: x = (1/m)·R·(X − t), with R itself
// (not its transpose) on X − t, as the local-system observations are defined. It is the
// inverse of similarity_to_network only where R is symmetric; the two directions are two
// conventions of the input, not one map and its inverse.
void network_to_local_system(const double* values, const double* X, double* x);

// Affine back-transformation x = D⁻¹·Q·(X − t), D = diag(mx, my, mz).
void affine_back(const double* values, const double* X, double* x);

// Plane projective transformation of (x = Hochwert, y = Rechtswert): N = p7·x + p6·y + 1,
// first = (p1·x + p0·y + p2)/N, second = (p4·x + p3·y + p5)/N. `p` holds p0 ... p7, the eight
// values of a "TH" record in their order (it has no translations of its own).
void projective_2d(const double* p, double x, double y, double& first, double& second);

}  // namespace quavi
