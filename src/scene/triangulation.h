// The surface a fitted plane's points span, for the scene's "-t t": the Delaunay triangulation
// of the points' plane coordinates.
#pragma once

#include <array>
#include <vector>

namespace quavi {

// Triangles (indices into `points`, counter-clockwise) of the Delaunay triangulation of the
// points (x, y). The points are first put on a 10000 × 10000 grid over their extent (each
// coordinate truncated), so that the predicates are exact integer arithmetic; points that meet
// on one grid node enter once. Empty when fewer than three distinct nodes remain or all lie on
// one line (`collinear` then says which of the two it was).
std::vector<std::array<int, 3>> triangulate_plane_points(const std::vector<std::array<double, 2>>& points,
                                                         bool& collinear);

}  // namespace quavi
