// Start values of circles, spheres and planes, fitted to the points the approximation knows.
// A circle is its radius parameter with its centre, a sphere likewise, a plane its parameter;
// each is fitted once, from the points of its observations in the order they were read.
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "approx/fits.h"
#include "base/messages.h"
#include "matrix/dense.h"
#include "model/observation_types.h"

namespace quavi {

namespace {

struct Shape {
  int parameter;
  int centre = -1;           // point name id; -1 for planes
  std::vector<int> points;   // point name ids, each once
};

// The shapes of one type named by the active, global observations, keyed by parameter and
// centre in the order they first appear.
std::vector<Shape> collect(NetworkTables& tables, int wanted) {
  std::map<int, int> group_type;
  table_for_each(tables.KLASS, [&] { group_type[static_cast<int>(table_get(tables.KLASS))] = tables.KLASS.record.type; });
  std::vector<Shape> shapes;
  std::map<std::pair<int, int>, std::size_t> index;
  table_for_each(tables.MWERT, [&] {
    const ObservationRecord& o = tables.MWERT.record;
    auto type = group_type.find(o.group);
    if (o.inactive || o.system != -1 || type == group_type.end() || type->second != wanted) return;
    const bool plane = wanted == type_Ebene;
    const int centre = plane ? -1 : o.names[1];
    const int point = plane ? o.names[1] : o.names[2];
    auto [at, added] = index.try_emplace({o.names[0], centre}, shapes.size());
    if (added) shapes.push_back({o.names[0], centre, {}});
    std::vector<int>& points = shapes[at->second].points;
    for (int p : points)
      if (p == point) return;
    points.push_back(point);
  });
  return shapes;
}

bool parameter_of(NetworkTables& tables, int id, ParameterRecord& out) {
  if (!table_find(tables.PARAM, id)) return false;
  out = tables.PARAM.record;
  return true;
}

// A point in (north, east, height) as the approximation holds it, whether it knows it, and
// whether it is given outright; `with_height` false leaves the height out.
struct Known {
  double v[3] = {0.0, 0.0, 0.0};
  bool known = false;
  bool given = false;  // no unknowns at all
  int unknown[3] = {-1, -1, -1};
};

Known known_point(const WorkLists& lists, int id, bool with_height) {
  Known k;
  auto p = lists.point_index.find(id);
  if (p == lists.point_index.end()) return k;
  const PlaneNode& node = lists.points[static_cast<std::size_t>(p->second)];
  k.v[0] = node.north, k.v[1] = node.east;
  k.unknown[0] = node.unknown[0], k.unknown[1] = node.unknown[1];
  k.known = node.known;
  k.given = node.unknown[0] == -1 && node.unknown[1] == -1;
  if (!with_height) return k;
  auto h = lists.height_index.find(id);
  if (h == lists.height_index.end()) {
    k.known = k.given = false;
    return k;
  }
  const HeightNode& height = lists.heights[static_cast<std::size_t>(h->second)];
  k.v[2] = height.height;
  k.unknown[2] = height.unknown;
  k.known = k.known && height.known;
  k.given = k.given && height.unknown == -1;
  return k;
}

// Writes the centre's coordinates where they are unknowns; returns how many it set.
int set_centre(NetworkTables& tables, int id, const double* centre, bool with_height) {
  int set = 0;
  if (table_find(tables.PUNKT, id)) {
    PointRecord& r = tables.PUNKT.record;
    if (r.unknown[0] != -1) r.north = centre[0], ++set;
    if (r.unknown[1] != -1) r.east = centre[1], ++set;
    table_put(tables.PUNKT);
  }
  if (with_height && table_find(tables.HOEHEN, id)) {
    HeightRecord& r = tables.HOEHEN.record;
    if (r.unknown[0] != -1) r.height = centre[2], ++set;
    table_put(tables.HOEHEN);
  }
  return set;
}

int set_radius(NetworkTables& tables, int id, double radius) {
  table_find(tables.PARAM, id);
  if (tables.PARAM.record.unknown[0] == -1) return 0;
  tables.PARAM.record.value[0] = radius;
  table_put(tables.PARAM);
  return 1;
}

// x² + y² + a·x + b·y + c = 0 by least squares over the points, reduced to their centroid so
// that the normal equations stay well conditioned at map coordinates; centre (−a/2, −b/2),
// radius √(a²/4 + b²/4 − c). Returns false when the points lie on a line.
bool fit_circle(const std::vector<Known>& points, double* centre, double& radius) {
  const int n = static_cast<int>(points.size());
  double mean[2] = {0.0, 0.0};
  for (const Known& p : points) mean[0] += p.v[0] / n, mean[1] += p.v[1] / n;
  DenseMatrix N(3, 3), Q(3, 3);
  double rhs[3] = {0.0, 0.0, 0.0};
  for (const Known& p : points) {
    const double x = p.v[0] - mean[0], y = p.v[1] - mean[1];
    const double row[3] = {x, y, 1.0};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) N[i][j] += row[i] * row[j];
      rhs[i] -= row[i] * (x * x + y * y);
    }
  }
  if (mat_inv_sym(N, 3, Q) != 0) return false;
  double abc[3];
  for (int i = 0; i < 3; ++i) abc[i] = Q[i][0] * rhs[0] + Q[i][1] * rhs[1] + Q[i][2] * rhs[2];
  const double squared = abc[0] * abc[0] / 4.0 + abc[1] * abc[1] / 4.0 - abc[2];
  if (!(squared > 0.0)) return false;
  centre[0] = mean[0] - abc[0] / 2.0;
  centre[1] = mean[1] - abc[1] / 2.0;
  radius = std::sqrt(squared);
  return true;
}

// Centre and radius alternately: r = mean |p_i − c|, then c = mean(p) + r·mean((c − p_i)/r_i),
// the fixed point of the geometric sphere fit, from the centroid until the centre moves by at
// most 1e-4 m (at most 1000 rounds). Returns the rounds taken.
int fit_sphere(const std::vector<Known>& points, double* c, double& r) {
  const int n = static_cast<int>(points.size());
  double mean[3] = {0.0, 0.0, 0.0};
  for (const Known& p : points)
    for (int k = 0; k < 3; ++k) mean[k] += p.v[k] / n;
  for (int k = 0; k < 3; ++k) c[k] = mean[k];
  int rounds = 0;
  while (rounds < 1000) {
    ++rounds;
    double direction[3] = {0.0, 0.0, 0.0};
    r = 0.0;
    for (const Known& p : points) {
      const double d[3] = {c[0] - p.v[0], c[1] - p.v[1], c[2] - p.v[2]};
      const double ri = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      r += ri / n;
      if (ri > 0.0)
        for (int k = 0; k < 3; ++k) direction[k] += d[k] / ri / n;
    }
    double moved = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double next = mean[k] + r * direction[k];
      moved += (next - c[k]) * (next - c[k]);
      c[k] = next;
    }
    if (std::sqrt(moved) <= 1e-4) break;
  }
  return rounds;
}

// The plane through the points: normal = right singular vector of the smallest singular value
// of the centred coordinates, d its distance from the origin; the parameter is n/d in
// (Rechtswert, Hochwert, height). False when the plane passes through the origin, which the
// form n·x = 1 cannot hold.
bool fit_plane(const std::vector<Known>& points, double* v) {
  const int n = static_cast<int>(points.size());
  double mean[3] = {0.0, 0.0, 0.0};
  for (const Known& p : points) {
    mean[0] += p.v[1] / n, mean[1] += p.v[0] / n, mean[2] += p.v[2] / n;
  }
  DenseMatrix A(n, 3), V(3, 3);
  DenseVector w = dvector(3);
  for (int i = 0; i < n; ++i) {
    const Known& p = points[static_cast<std::size_t>(i)];
    A[i][0] = p.v[1] - mean[0], A[i][1] = p.v[0] - mean[1], A[i][2] = p.v[2] - mean[2];
  }
  svd(A, n, 3, w, V);
  svd_sort(w, V, 3);
  const double normal[3] = {V[0][2], V[1][2], V[2][2]};
  const double d = normal[0] * mean[0] + normal[1] * mean[1] + normal[2] * mean[2];
  if (std::fabs(d) < 1e-12) return false;
  for (int k = 0; k < 3; ++k) v[k] = normal[k] / d;
  return true;
}

std::vector<Known> known_points(const WorkLists& lists, const Shape& s, bool with_height,
                                bool given_only) {
  std::vector<Known> points;
  for (int id : s.points) {
    Known k = known_point(lists, id, with_height);
    if (given_only ? k.given : k.known) points.push_back(k);
  }
  return points;
}

}  // namespace

void fit_shapes(NetworkTables& tables, const WorkLists& lists, int& open_unknowns) {
  for (const Shape& s : collect(tables, type_Kreis)) {
    ParameterRecord r;
    if (!parameter_of(tables, s.parameter, r)) continue;
    const Known centre = known_point(lists, s.centre, false);
    if (r.unknown[0] == -1 && centre.unknown[0] == -1 && centre.unknown[1] == -1) continue;
    const std::vector<Known> points = known_points(lists, s, false, false);
    if (points.size() < 3) continue;
    log_message(133, open_unknowns, parameter_name(tables, s.parameter), static_cast<int>(points.size()));
    double c[2], radius;
    if (!fit_circle(points, c, radius)) {
      log_message(24);
      continue;
    }
    log_message(134, r.value[0] - radius, centre.v[0] - c[0], centre.v[1] - c[1]);
    open_unknowns -= set_radius(tables, s.parameter, radius);
    const double c3[3] = {c[0], c[1], 0.0};
    open_unknowns -= set_centre(tables, s.centre, c3, false);
  }

  for (const Shape& s : collect(tables, type_Kugel)) {
    ParameterRecord r;
    if (!parameter_of(tables, s.parameter, r)) continue;
    const Known centre = known_point(lists, s.centre, true);
    if (r.unknown[0] == -1 && centre.unknown[0] == -1 && centre.unknown[1] == -1 && centre.unknown[2] == -1)
      continue;
    const std::vector<Known> points = known_points(lists, s, true, true);
    if (points.size() < 4) continue;
    log_message(71, open_unknowns, parameter_name(tables, s.parameter), name_of(tables, s.centre).c_str(),
                static_cast<int>(points.size()));
    double c[3], radius;
    const int rounds = fit_sphere(points, c, radius);
    log_message(72, r.value[0] - radius, centre.v[0] - c[0], centre.v[1] - c[1], centre.v[2] - c[2], rounds);
    open_unknowns -= set_radius(tables, s.parameter, radius);
    open_unknowns -= set_centre(tables, s.centre, c, true);
  }

  for (const Shape& s : collect(tables, type_Ebene)) {
    ParameterRecord r;
    if (!parameter_of(tables, s.parameter, r)) continue;
    if (r.unknown[0] == -1 && r.unknown[1] == -1 && r.unknown[2] == -1) continue;
    const std::vector<Known> points = known_points(lists, s, true, false);
    if (points.size() < 3) continue;
    log_message(68, open_unknowns, parameter_name(tables, s.parameter), static_cast<int>(points.size()));
    double v[3];
    if (!fit_plane(points, v)) {
      log_message(24);
      continue;
    }
    log_message(69, r.value[0] - v[0], r.value[1] - v[1], r.value[2] - v[2]);
    table_find(tables.PARAM, s.parameter);
    for (int k = 0; k < 3; ++k) tables.PARAM.record.value[k] = v[k];
    table_put(tables.PARAM);
    open_unknowns -= 3;
  }
}

}  // namespace quavi
