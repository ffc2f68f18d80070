// The plane surfaces of "-t t": a triangulation covers the points' convex hull once (the areas
// of its triangles add up to the hull's area, worked by hand for each case), every triangle
// is counter-clockwise, and no point lies inside a triangle's circumcircle (Delaunay).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "scene/triangulation.h"

namespace quavi {
namespace {

using Points = std::vector<std::array<double, 2>>;

struct TriangulationCase {
  const char* name;
  Points points;
  std::size_t triangles;  // 2n − 2 − h for n points, h of them on the hull
  double hull_area;
  bool collinear;
};

const TriangulationCase kCases[] = {
    {"one_triangle", {{0, 0}, {4, 0}, {0, 3}}, 1, 6.0, false},
    // Four points on one circle: either diagonal, but two triangles and no overlap.
    {"square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 2, 4.0, false},
    // 3 × 3 grid: n = 9, h = 8 (the middle of each side on the hull): 8 triangles.
    {"grid", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}, 8, 4.0, false},
    // A point in the middle of a triangle: three triangles.
    {"inner_point", {{0, 0}, {6, 0}, {0, 6}, {1, 1}}, 3, 18.0, false},
    // The same point twice counts once.
    {"duplicate", {{0, 0}, {6, 0}, {0, 6}, {1, 1}, {1, 1}}, 3, 18.0, false},
    {"collinear", {{0, 0}, {1, 1}, {2, 2}, {5, 5}}, 0, 0.0, true},
    {"two_points", {{0, 0}, {1, 1}}, 0, 0.0, false},
    // Wall coordinates of metres with millimetre steps, as a fitted plane gives them.
    {"pentagon_zigzag", {{2.5, 0.8}, {6.0, 5.5}, {11.0, 1.2}, {15.5, 4.7}, {17.8, 2.3}}, 3, 0.0, false},
};

double signed_area(const Points& p, const std::array<int, 3>& t) {
  const auto& a = p[t[0]];
  const auto& b = p[t[1]];
  const auto& c = p[t[2]];
  return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

class Triangulation : public ::testing::TestWithParam<TriangulationCase> {};

TEST_P(Triangulation, CoversTheHullOnceAndIsDelaunay) {
  const TriangulationCase& c = GetParam();
  bool collinear = true;
  const auto triangles = triangulate_plane_points(c.points, collinear);
  EXPECT_EQ(collinear, c.collinear);
  ASSERT_EQ(triangles.size(), c.triangles);
  double area = 0.0;
  for (const auto& t : triangles) {
    const double a = signed_area(c.points, t);
    EXPECT_GT(a, 0.0) << "counter-clockwise";
    area += a;
    // Circumcircle of t: no point strictly inside (1e-9 of the squared size for rounding).
    const auto& A = c.points[t[0]];
    const auto& B = c.points[t[1]];
    const auto& C = c.points[t[2]];
    const double d = 2 * (A[0] * (B[1] - C[1]) + B[0] * (C[1] - A[1]) + C[0] * (A[1] - B[1]));
    const double ux = ((A[0] * A[0] + A[1] * A[1]) * (B[1] - C[1]) + (B[0] * B[0] + B[1] * B[1]) * (C[1] - A[1]) +
                       (C[0] * C[0] + C[1] * C[1]) * (A[1] - B[1])) / d;
    const double uy = ((A[0] * A[0] + A[1] * A[1]) * (C[0] - B[0]) + (B[0] * B[0] + B[1] * B[1]) * (A[0] - C[0]) +
                       (C[0] * C[0] + C[1] * C[1]) * (B[0] - A[0])) / d;
    const double r2 = (A[0] - ux) * (A[0] - ux) + (A[1] - uy) * (A[1] - uy);
    for (const auto& p : c.points)
      EXPECT_GE((p[0] - ux) * (p[0] - ux) + (p[1] - uy) * (p[1] - uy), r2 * (1 - 1e-9)) << "point inside";
  }
  if (c.hull_area > 0.0) {
    EXPECT_NEAR(area, c.hull_area, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Scene, Triangulation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavi
