// Delaunay triangulation by Bowyer and Watson (Watson, "Computing the n-dimensional Delaunay
// tessellation", The Computer Journal 24, 1981): each point removes the triangles whose
// circumcircle holds it and joins the border of that cavity to itself. On the integer grid
// the orientation and in-circle determinants are exact in 128 bits.
#include "scene/triangulation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace quavi {

namespace {

using Wide = __int128;

struct Node {
  long long x, y;
};

// > 0 when a, b, c turn counter-clockwise.
Wide orientation(const Node& a, const Node& b, const Node& c) {
  return static_cast<Wide>(b.x - a.x) * (c.y - a.y) - static_cast<Wide>(b.y - a.y) * (c.x - a.x);
}

// > 0 when d lies inside the circumcircle of the counter-clockwise triangle a, b, c.
Wide in_circle(const Node& a, const Node& b, const Node& c, const Node& d) {
  const Wide ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
  const Wide a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  return ax * (by * c2 - b2 * cy) - ay * (bx * c2 - b2 * cx) + a2 * (bx * cy - by * cx);
}

}  // namespace

std::vector<std::array<int, 3>> triangulate_plane_points(const std::vector<std::array<double, 2>>& points,
                                                         bool& collinear) {
  collinear = false;
  std::vector<std::array<int, 3>> result;
  if (points.size() < 3) return result;
  double lo[2] = {points[0][0], points[0][1]}, hi[2] = {lo[0], lo[1]};
  for (const auto& p : points)
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  // The grid over the points' extent; a coordinate without extent stays 0.
  std::vector<Node> nodes;
  std::vector<int> original;  // node -> index into points
  std::map<std::pair<long long, long long>, int> seen;
  for (std::size_t i = 0; i < points.size(); ++i) {
    long long grid[2];
    for (int k = 0; k < 2; ++k) {
      const double extent = hi[k] - lo[k];
      grid[k] = extent > 0.0 && std::isfinite(extent) ? static_cast<long long>((points[i][k] - lo[k]) / extent * 10000.0) : 0;
    }
    if (!seen.emplace(std::make_pair(grid[0], grid[1]), static_cast<int>(nodes.size())).second) continue;
    nodes.push_back({grid[0], grid[1]});
    original.push_back(static_cast<int>(i));
  }
  const int n = static_cast<int>(nodes.size());
  bool spread = false;
  for (int i = 2; i < n && !spread; ++i) spread = orientation(nodes[0], nodes[1], nodes[i]) != 0;
  if (n < 3 || !spread) {
    collinear = n >= 3;
    return result;
  }
  // A triangle far round the grid holds every node; what touches it is dropped at the end.
  nodes.push_back({-100000000LL, -100000000LL});
  nodes.push_back({100000000LL, -100000000LL});
  nodes.push_back({0LL, 100000000LL});
  std::vector<std::array<int, 3>> triangles{{n, n + 1, n + 2}};
  for (int p = 0; p < n; ++p) {
    std::vector<std::array<int, 3>> kept;
    std::map<std::pair<int, int>, int> border;  // directed edges of the cavity, counted
    for (const auto& t : triangles) {
      if (in_circle(nodes[t[0]], nodes[t[1]], nodes[t[2]], nodes[p]) > 0) {
        for (int k = 0; k < 3; ++k) ++border[{t[k], t[(k + 1) % 3]}];
      } else {
        kept.push_back(t);
      }
    }
    for (const auto& [edge, count] : border) {
      // An edge that two removed triangles share (once each way) is inside the cavity.
      if (border.count({edge.second, edge.first})) continue;
      if (orientation(nodes[edge.first], nodes[edge.second], nodes[p]) > 0)
        kept.push_back({edge.first, edge.second, p});
    }
    triangles.swap(kept);
  }
  for (const auto& t : triangles)
    if (t[0] < n && t[1] < n && t[2] < n) result.push_back({original[t[0]], original[t[1]], original[t[2]]});
  return result;
}

}  // namespace quavi
