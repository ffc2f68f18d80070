// Relative confidence ellipses: for each point pair named in the input (the run's directives, in
// input order) the standard error ellipsoid of the coordinate difference "second minus first",
// Σ = F·Qpp·F'·s0², with its midpoint, difference, semi-axes and their directions.
#pragma once

namespace quavi {

class DenseMatrix;
struct Run;

// Fills the result fields of every pair in the run's directives.relative_ellipses from its
// network tables, its Qxx and the variance factor s0² of its last solution. A name
// that is no 2D point ends the run with fatal 17; a point without a HOEHEN record takes
// height 0.0 and no unknown. Lengths in metres, Hz and V in gon (Hz in [0, 200]).
void compute_relative_ellipses(Run& run);

// Hz and V (gon) of an axis vector (north, east, height): Hz the bearing from north towards
// east, atan2(east, north), folded into [0, 200] (an axis has no sense); V the angle from the
// height axis.
void axis_angles(const double vector[3], double& hz, double& v);

// The principal axes of a 3 × 3 covariance matrix, which the decomposition overwrites: unit
// vectors, longest first, the third the cross product of the first two (a right-handed frame
// whatever signs the decomposition gave); lengths the square roots of the eigenvalues.
void principal_axes(DenseMatrix& sigma, double (&axes)[3][3], double (&lengths)[3]);

}  // namespace quavi
