// Start values of 3D transformations from their identical points: the 3D points given in all
// three components that are observed through the transformation by "X'", "Y'" and "Z'".
//
// The closed-form similarity estimate maps the points' stored coordinates a onto the observed
// values b: b = m·R·a + t'. For the similarity kind that is the record's own direction
// (X' = t + m·R·x). The affine kind observes its back-transformation x = D⁻¹·Q·(X − t) of the
// stored point, so its start values are those of the same map written in that form: Q = R,
// which is the affine rotation with rya = rza = ω, rxb = ryb = φ, rxg = ryg = κ, the scales
// 1/m and t = −(1/m)·Rᵀ·t' (the inverse's translation). The plane projective kind has no 3D
// estimate and keeps its values.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "approx/fits.h"
#include "base/messages.h"
#include "model/geometry.h"
#include "model/observation_types.h"

namespace quavi {

namespace {

constexpr int kSimilarity = 0, kAffine = 1;

// The observed components of one point through one transformation.
struct Observed {
  double value[3] = {0.0, 0.0, 0.0};
  bool seen[3] = {false, false, false};
};

struct IdenticalPoint {
  int id;
  double local[3];   // the point's stored coordinates
  double global[3];  // the observed values
};

// X', Y', Z' observations of the transformation `id`, by point.
std::map<int, Observed> observations_of(NetworkTables& t, int id) {
  std::map<int, Observed> by_point;
  table_for_each(t.MWERT, [&] {
    const ObservationRecord& o = t.MWERT.record;
    if (o.inactive || o.eliminated != 0 || o.names[1] != id) return;
    if (!table_find(t.KLASS, o.group)) return;
    const int type = t.KLASS.record.type;
    if (type != type_Xt && type != type_Yt && type != type_Zt) return;
    Observed& p = by_point[o.names[0]];
    p.value[type - type_Xt] = o.value;
    p.seen[type - type_Xt] = true;
  });
  return by_point;
}

std::vector<IdenticalPoint> identical_points(NetworkTables& t, const std::map<int, Observed>& observed) {
  std::vector<IdenticalPoint> points;
  for (const auto& [id, o] : observed) {
    if (!(o.seen[0] && o.seen[1] && o.seen[2])) continue;
    if (!table_find(t.PKTXY, id)) continue;
    const Point3dRecord& k = t.PKTXY.record;
    if (k.unknown[0] != -1 || k.unknown[1] != -1 || k.unknown[2] != -1) continue;
    points.push_back({id, {k.x, k.y, k.z}, {o.value[0], o.value[1], o.value[2]}});
  }
  return points;
}

double gon(double radians) { return radians * (200.0 / 3.141592653589793); }

void log_estimate(const Similarity3D& s, bool nine, int first_line) {
  if (nine) {
    log_message(first_line, s.t[0], s.t[1], s.t[2]);
    log_message(first_line + 1, gon(s.omega), gon(s.omega), gon(s.phi), gon(s.phi), gon(s.kappa), gon(s.kappa));
    log_message(first_line + 2, s.scale[0], s.scale[1], s.scale[2]);
  } else {
    log_message(first_line, s.t[0], s.t[1], s.t[2]);
    log_message(first_line + 1, gon(s.omega), gon(s.phi), gon(s.kappa));
    log_message(first_line + 2, s.scale[0]);
  }
}

// The record's parameters from the estimate, in record order.
std::vector<double> parameters(const Similarity3D& s, int kind) {
  if (kind == kSimilarity) return {s.t[0], s.t[1], s.t[2], s.omega, s.phi, s.kappa, s.scale[0]};
  const Similarity3D inverse = inverse_similarity_3d(s);
  return {inverse.t[0], inverse.t[1], inverse.t[2], s.omega, s.omega, s.phi, s.phi, s.kappa, s.kappa,
          inverse.scale[0], inverse.scale[1], inverse.scale[2]};
}

bool is_angle(int kind, int i) { return i >= 3 && i < (kind == kSimilarity ? 6 : 9); }

void fit_transformation(NetworkTables& t, int& open_unknowns) {
  TransformationRecord r = t.TRANS.record;
  if (r.kind != kSimilarity && r.kind != kAffine) return;
  const int count = r.kind == kSimilarity ? 7 : 12;
  int free = 0;
  for (int i = 0; i < count; ++i) free += r.unknown[i] != -1;
  if (free == 0) return;
  const std::map<int, Observed> observed = observations_of(t, r.name);
  if (observed.empty()) return;
  const std::vector<IdenticalPoint> points = identical_points(t, observed);
  const std::string name = point_name(t, r.name);
  const int n = static_cast<int>(points.size());
  log_message(87, open_unknowns, name.c_str(), n);
  if (n < 3) error_unnumbered("Es sind mind. 3 identische Punkte erforderlich.");

  std::vector<double> a, b;
  for (const IdenticalPoint& p : points) {
    a.insert(a.end(), p.local, p.local + 3);
    b.insert(b.end(), p.global, p.global + 3);
  }
  Similarity3D s;
  similarity_3d(n, a.data(), b.data(), s);
  const bool nine = r.kind == kAffine;
  log_message(89);
  log_estimate(s, nine, nine ? 113 : 90);
  log_message(93);
  log_estimate(inverse_similarity_3d(s), nine, nine ? 116 : 94);
  for (const IdenticalPoint& p : points) {
    double mapped[3];
    apply_similarity_3d(s, p.local, mapped);
    log_message(88, point_name(t, p.id), p.local[0], p.local[1], p.local[2], p.global[0], p.global[1],
                p.global[2], (p.global[0] - mapped[0]) * 1000.0, (p.global[1] - mapped[1]) * 1000.0,
                (p.global[2] - mapped[2]) * 1000.0);
  }

  // Old minus new, angles in gon; the similarity's changes are lines 97 to 103, the affine's
  // 97 to 99 and 104 to 112.
  const std::vector<double> values = parameters(s, r.kind);
  for (int i = 0; i < count; ++i) {
    const int line = r.kind == kSimilarity ? 97 + i : (i < 3 ? 97 + i : 101 + i);
    const double change = r.value[i] - values[static_cast<std::size_t>(i)];
    log_message(line, is_angle(r.kind, i) ? gon(change) : change);
    if (r.unknown[i] == -1) continue;
    r.value[i] = values[static_cast<std::size_t>(i)];
    --open_unknowns;
  }
  table_find_or_fail(t.TRANS, r.name);
  t.TRANS.record = r;
  table_put(t.TRANS);
}

}  // namespace

void fit_transformations(NetworkTables& tables, int& open_unknowns) {
  // The fits read other tables while they walk this one: collect the keys first.
  std::vector<int> ids;
  table_for_each(tables.TRANS, [&] { ids.push_back(tables.TRANS.record.name); });
  for (int id : ids) {
    table_find_or_fail(tables.TRANS, id);
    fit_transformation(tables, open_unknowns);
  }
}

}  // namespace quavi
