// Datum conditions of a free network and the rank-defect report.
//
// With B spanning the datum defect over the datum points, (N + B·B')^-1·n is the solution with
// B'·x = 0: the least-squares solution of minimal (partial) trace of Qxx over those points.
// B is taken, like A, at the coordinates of the current linearisation, centred on the datum
// points there: its rotation and scale columns are then the motions of the network that N
// belongs to, and the Qxx of the last linearisation is that of the adjusted network. Taken at
// the start values instead, they are the motions of another network, and Qxx would move with
// the start values (a network read back from its adjusted coordinates would get other sigmas).
// The translations do not depend on where they are taken, and the increments of each step hold
// the datum points' centroid where the start values put it.
// B holds exactly the motions the observations leave free, each once: a condition on a motion
// the observations fix would constrain the network and leave r and s0 wrong, and an empty or
// dependent column is no condition at all.
//
// Which motions are free is read from the assembled design matrix itself, so that no type of
// observation can be forgotten: a coordinate observation fixes the translation as surely as a
// direction to a set-up without orientation unknown fixes the rotation. The candidates are the
// similarity transformations of a plane network with heights, as generators over all unknowns at
// the coordinates A was linearised at: the plane and height translations, the rotation about
// the vertical (every orientation unknown turns with it, in gon), the tilts about the east and
// the north axis, the scales of the plane and of the heights, and the translations of 3D points.
// Unknowns that carry a scale (scale factors, distance-meter scales) enter as single candidates
// of their own, so a scale they absorb is seen free together with them; every other unknown is
// held still. A combination c of the candidates G is free when √P·A·G·c = 0, i.e. c lies in the
// null space of the small matrix M = G'·A'·P·A·G, one sparse product per candidate.
// 3D points get translations only: rotations and a scale of 3D points would have to be tested
// against the observation types of 3D points, which leave them mostly fixed anyway.
#include "engine/datum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/options.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "matrix/normal_factor.h"
#include "model/units.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

struct Point2d {
  int id;
  int ix, iy;
  double x, y;
};
struct Height {
  int id;
  int ih;
  double h;
};
struct Point3d {
  int id;
  int unknown[3];
};

bool valid(int index, int u) { return index >= 0 && index < u; }

// One column of B: (unknown index, value) in the order the entries were made.
using Column = std::vector<std::pair<int, double>>;

// The candidate motions, in the order of their warnings. The tilts are those of warnings 149
// (east moves with the height, the height with the east) and 150 (the same with the north).
enum Motion {
  kNorth, kEast, kRotation, kPlaneScale, kHeight, kTiltEast, kTiltNorth, kHeightScale,
  kX, kY, kZ, kMotions
};

// Unknowns that carry a scale of the observations enter as candidates of their own; beyond this
// many the rest are held still (a network has a handful of scale factors and distance meters).
constexpr int kMaxCarriers = 48;

// A combination of the candidates whose weighted effect on the observations is below this
// share of the strength of the observations is free. That strength is the largest eigenvalue of
// M = G'·A'·P·A·G or, where larger, the largest effect a candidate would have if the changes
// of its unknowns did not cancel in the observations (Σ p_i (Σ_k |a_ik g_k|)²): when every
// candidate is free, as with directions alone, M holds nothing but rounding, and its largest
// eigenvalue measures only that. The generators of exact motions give exact zeros, so their
// eigenvalues are rounding, some 1e-16 of the strength (M is formed from the products A·g,
// which are themselves rounding for a free motion). A motion that the observations determine,
// however weakly, moves them by far more: even one distance of 1 km among 10^5 points leaves
// its scale some 1e-7 of the strength. 1e-10, the middle of that gap in decades, is a defect
// neither by rounding nor by a weak but real determination.
constexpr double kFreeTolerance = 1e-10;

// Jacobi eigen-decomposition of the symmetric k × k matrix m (row-major): eigenvalues into
// `values`, eigenvectors as the columns of `vectors` (row-major).
void jacobi_eigen(std::vector<double> m, int k, std::vector<double>& values, std::vector<double>& vectors) {
  auto at = [k](std::vector<double>& a, int i, int j) -> double& {
    return a[static_cast<std::size_t>(i * k + j)];
  };
  vectors.assign(static_cast<std::size_t>(k * k), 0.0);
  for (int i = 0; i < k; ++i) at(vectors, i, i) = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, diagonal = 0.0;
    for (int i = 0; i < k; ++i) {
      diagonal += at(m, i, i) * at(m, i, i);
      for (int j = i + 1; j < k; ++j) off += at(m, i, j) * at(m, i, j);
    }
    if (off == 0.0 || off <= 1e-32 * diagonal) break;
    for (int p = 0; p < k; ++p)
      for (int q = p + 1; q < k; ++q) {
        const double apq = at(m, p, q);
        if (apq == 0.0) continue;
        const double theta = (at(m, q, q) - at(m, p, p)) / (2.0 * apq);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int r = 0; r < k; ++r) {  // columns p and q
          const double mrp = at(m, r, p), mrq = at(m, r, q);
          at(m, r, p) = c * mrp - s * mrq;
          at(m, r, q) = s * mrp + c * mrq;
        }
        for (int r = 0; r < k; ++r) {  // rows p and q
          const double mpr = at(m, p, r), mqr = at(m, q, r);
          at(m, p, r) = c * mpr - s * mqr;
          at(m, q, r) = s * mpr + c * mqr;
        }
        for (int r = 0; r < k; ++r) {
          const double vrp = at(vectors, r, p), vrq = at(vectors, r, q);
          at(vectors, r, p) = c * vrp - s * vrq;
          at(vectors, r, q) = s * vrp + c * vrq;
        }
      }
  }
  values.resize(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) values[static_cast<std::size_t>(i)] = at(m, i, i);
}

// y := A·g for a column g over the unknowns: one pass over the rows of the stored Aᵀ that g
// touches. With `magnitudes`, |A|·|g|: what the observations would change by if the changes of
// the unknowns did not cancel.
std::vector<double> design_times(const SPARSE& a, const Column& g, bool magnitudes = false) {
  std::vector<double> y(static_cast<std::size_t>(a.cols), 0.0);
  for (const auto& [i, value] : g) {
    if (value == 0.0 || i < 0 || i >= a.rows) continue;
    SparseIterator it;
    for (int32_t j = s_first(a, i, it, 0); j >= 0; j = s_next(it)) {
      const double term = *it.value * a.scale * value;
      y[static_cast<std::size_t>(j)] += magnitudes ? std::fabs(term) : term;
    }
  }
  return y;
}

// The diagonal of the weights as assembled; without usable weights ones.
std::vector<double> weights_diagonal(const SPARSE& p, std::size_t n) {
  std::vector<double> d(n, 1.0);
  if (p.kind == S_UNDEFINED || p.rows != static_cast<int32_t>(n) || p.cols != static_cast<int32_t>(n)) return d;
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t r = static_cast<int32_t>(i);
    d[i] = std::fabs((p.kind == S_DIAGONAL ? dense_row(p, 0)[r] : p.s_get(p, r, r)) * p.scale);
  }
  return d;
}

// z := P·y for the weights as assembled (diagonal, or sparse with correlations); without usable
// weights the identity, which changes no null space.
std::vector<double> weights_times(const SPARSE& p, const std::vector<double>& y) {
  const int32_t n = static_cast<int32_t>(y.size());
  if (p.kind == S_UNDEFINED || p.rows != n || p.cols != n) return y;
  std::vector<double> z(y.size(), 0.0);
  if (p.kind == S_DIAGONAL) {
    const double* d = dense_row(p, 0);
    for (int32_t i = 0; i < n; ++i) z[static_cast<std::size_t>(i)] = d[i] * p.scale * y[static_cast<std::size_t>(i)];
    return z;
  }
  const bool upper = p.kind == S_SYMSPARSE || p.kind == S_SYMMETRIC;
  for (int32_t i = 0; i < n; ++i) {
    if (is_sparse_kind(p.kind)) {
      SparseIterator it;
      for (int32_t j = s_first(p, i, it, 0); j >= 0; j = s_next(it)) {
        const double v = *it.value * p.scale;
        z[static_cast<std::size_t>(i)] += v * y[static_cast<std::size_t>(j)];
        if (upper && j != i) z[static_cast<std::size_t>(j)] += v * y[static_cast<std::size_t>(i)];
      }
    } else {
      for (int32_t j = upper ? i : 0; j < n; ++j) {
        const double v = p.s_get(p, i, j) * p.scale;
        z[static_cast<std::size_t>(i)] += v * y[static_cast<std::size_t>(j)];
        if (upper && j != i) z[static_cast<std::size_t>(j)] += v * y[static_cast<std::size_t>(i)];
      }
    }
  }
  return z;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// The free combinations of the candidates `generators` (over all unknowns): an orthonormal basis
// of the null space of M = G'·A'·P·A·G with G's columns scaled to unit norm, as coefficient
// vectors of the scaled columns; `m` and `strength` keep M and the strength of the observations
// (kFreeTolerance) for tests of single combinations.
struct FreeSpace {
  int k = 0;
  std::vector<double> norm;               // of each candidate, 0 for an empty one
  std::vector<double> m;                  // k × k
  double strength = 0.0;
  std::vector<std::vector<double>> basis;  // unit coefficient vectors

  // Whether the unit coefficient vector c is free on its own.
  bool holds(const std::vector<double>& c) const {
    double q = 0.0;
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j)
        q += c[static_cast<std::size_t>(i)] * m[static_cast<std::size_t>(i * k + j)] * c[static_cast<std::size_t>(j)];
    return q <= kFreeTolerance * strength;
  }
};

FreeSpace free_space(const MatrixSet& set, const std::vector<Column>& generators) {
  FreeSpace f;
  f.k = static_cast<int>(generators.size());
  const std::size_t k = generators.size();
  f.norm.assign(k, 0.0);
  std::vector<std::vector<double>> y(k), py(k);
  const std::vector<double> weights = weights_diagonal(set.p, static_cast<std::size_t>(set.a.cols));
  for (std::size_t j = 0; j < k; ++j) {
    double norm = 0.0;
    for (const auto& entry : generators[j]) norm += entry.second * entry.second;
    f.norm[j] = std::sqrt(norm);
    if (f.norm[j] == 0.0) continue;
    y[j] = design_times(set.a, generators[j]);
    for (double& e : y[j]) e /= f.norm[j];
    py[j] = weights_times(set.p, y[j]);
    const std::vector<double> uncancelled = design_times(set.a, generators[j], true);
    double effect = 0.0;
    for (std::size_t i = 0; i < uncancelled.size(); ++i) {
      const double change = uncancelled[i] / f.norm[j];
      effect += weights[i] * change * change;
    }
    f.strength = std::max(f.strength, effect);
  }
  f.m.assign(k * k, 0.0);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i; j < k; ++j) {
      if (f.norm[i] == 0.0 || f.norm[j] == 0.0) continue;
      const double v = 0.5 * (dot(y[i], py[j]) + dot(py[i], y[j]));
      f.m[i * k + j] = f.m[j * k + i] = v;
    }
  std::vector<double> values, vectors;
  jacobi_eigen(f.m, f.k, values, vectors);
  for (double v : values) f.strength = std::max(f.strength, v);
  for (std::size_t j = 0; j < k; ++j) {
    if (values[j] > kFreeTolerance * f.strength) continue;
    std::vector<double> c(k);
    for (std::size_t i = 0; i < k; ++i) c[i] = vectors[i * k + j];
    // An empty candidate is no motion: its eigenvector is not a free combination.
    bool empty = false;
    for (std::size_t i = 0; i < k; ++i) empty = empty || (f.norm[i] == 0.0 && std::fabs(c[i]) > 0.5);
    if (!empty) f.basis.push_back(std::move(c));
  }
  return f;
}

// Gram–Schmidt: removes from c its parts along the orthonormal `basis`; true (and c unit,
// appended to basis) when more than `floor` of it remains.
bool add_direction(std::vector<double> c, std::vector<std::vector<double>>& basis, double floor) {
  for (const std::vector<double>& b : basis) {
    const double d = dot(b, c);
    for (std::size_t i = 0; i < c.size(); ++i) c[i] -= d * b[i];
  }
  const double rest = std::sqrt(dot(c, c));
  if (rest <= floor) return false;
  for (double& e : c) e /= rest;
  basis.push_back(std::move(c));
  return true;
}

// A unit combination of the candidates is new beside those taken when more than this of it
// lies outside their span; less is the same motion again, up to the rounding of M's eigenvectors.
constexpr double kNewCombination = 1e-3;

}  // namespace

void build_datum(Run& run) {
  NetworkTables& t = run.tables;
  EngineState& state = run.engine;
  const int u = t.counters.unknowns;

  std::vector<Point2d> points;
  table_for_each(t.PUNKT, [&] {
    const PointRecord& r = t.PUNKT.record;
    if (r.datum && valid(r.unknown[0], u) && valid(r.unknown[1], u))
      points.push_back({r.id, r.unknown[0], r.unknown[1], r.north, r.east});
  });
  std::vector<Height> heights;
  table_for_each(t.HOEHEN, [&] {
    const HeightRecord& r = t.HOEHEN.record;
    if (r.datum && valid(r.unknown[0], u)) heights.push_back({r.id, r.unknown[0], r.height});
  });
  std::vector<Point3d> points3d;
  table_for_each(t.PKTXY, [&] {
    const Point3dRecord& r = t.PKTXY.record;
    if (r.datum && valid(r.unknown[0], u) && valid(r.unknown[1], u) && valid(r.unknown[2], u))
      points3d.push_back({r.id, {r.unknown[0], r.unknown[1], r.unknown[2]}});
  });

  const double k2d = static_cast<double>(points.size());
  const double kh = static_cast<double>(heights.size());
  const double k3d = static_cast<double>(points3d.size());
  double x0 = 0.0, y0 = 0.0, h0 = 0.0;
  for (const Point2d& p : points) x0 += p.x / k2d, y0 += p.y / k2d;
  for (const Height& p : heights) h0 += p.h / kh;
  double r2 = 0.0;
  for (const Point2d& p : points) r2 += (p.x - x0) * (p.x - x0) + (p.y - y0) * (p.y - y0);
  r2 = std::sqrt(r2);
  // A single datum point has no spread: its rotation and scale columns stay empty and are not
  // taken, and the normal equations then report the defect.
  const double inv_r2 = r2 > 0.0 ? 1.0 / r2 : 0.0;

  // Each motion over the datum points, in the units of its generator below (metres per metre,
  // per radian, per unit of scale).
  std::vector<Column> on_datum(kMotions);
  for (const Point2d& p : points) {
    on_datum[kNorth].push_back({p.ix, 1.0});
    on_datum[kEast].push_back({p.iy, 1.0});
    on_datum[kRotation].push_back({p.ix, -(p.y - y0)});
    on_datum[kRotation].push_back({p.iy, p.x - x0});
    on_datum[kPlaneScale].push_back({p.ix, p.x - x0});
    on_datum[kPlaneScale].push_back({p.iy, p.y - y0});
  }
  for (const Height& h : heights) {
    on_datum[kHeight].push_back({h.ih, 1.0});
    on_datum[kHeightScale].push_back({h.ih, h.h - h0});
    for (const Point2d& p : points) {
      if (p.id != h.id) continue;
      on_datum[kTiltEast].push_back({p.iy, h.h - h0});
      on_datum[kTiltEast].push_back({h.ih, -(p.y - y0)});
      on_datum[kTiltNorth].push_back({p.ix, h.h - h0});
      on_datum[kTiltNorth].push_back({h.ih, -(p.x - x0)});
    }
  }
  for (const Point3d& p : points3d) {
    on_datum[kX].push_back({p.unknown[0], 1.0});
    on_datum[kY].push_back({p.unknown[1], 1.0});
    on_datum[kZ].push_back({p.unknown[2], 1.0});
  }

  // The candidates over all unknowns, at the coordinates A belongs to, centred on the datum
  // points (or on all points when there are none).
  std::vector<Column> generators(kMotions);
  {
    struct Plane { double x, y; int ix, iy; };
    std::unordered_map<int, Plane> plane;
    std::unordered_map<int, std::pair<double, int>> height;
    double cx = 0.0, cy = 0.0, ch = 0.0, nx = 0.0, nh = 0.0, ax = 0.0, ay = 0.0, ah = 0.0;
    table_for_each(t.PUNKT, [&] {
      const PointRecord& r = t.PUNKT.record;
      plane[r.id] = {r.north, r.east, valid(r.unknown[0], u) ? r.unknown[0] : -1, valid(r.unknown[1], u) ? r.unknown[1] : -1};
      ax += r.north, ay += r.east;
      if (r.datum && valid(r.unknown[0], u) && valid(r.unknown[1], u)) cx += r.north, cy += r.east, nx += 1.0;
    });
    table_for_each(t.HOEHEN, [&] {
      const HeightRecord& r = t.HOEHEN.record;
      height[r.id] = {r.height, valid(r.unknown[0], u) ? r.unknown[0] : -1};
      ah += r.height;
      if (r.datum && valid(r.unknown[0], u)) ch += r.height, nh += 1.0;
    });
    const double xc = nx > 0.0 ? cx / nx : (plane.empty() ? 0.0 : ax / static_cast<double>(plane.size()));
    const double yc = nx > 0.0 ? cy / nx : (plane.empty() ? 0.0 : ay / static_cast<double>(plane.size()));
    const double hc = nh > 0.0 ? ch / nh : (height.empty() ? 0.0 : ah / static_cast<double>(height.size()));
    for (const auto& [id, p] : plane) {
      const auto h = height.find(id);
      const double dh = h != height.end() ? h->second.first - hc : 0.0;
      if (p.ix >= 0) {
        generators[kNorth].push_back({p.ix, 1.0});
        generators[kRotation].push_back({p.ix, -(p.y - yc)});
        generators[kPlaneScale].push_back({p.ix, p.x - xc});
        generators[kTiltNorth].push_back({p.ix, dh});
      }
      if (p.iy >= 0) {
        generators[kEast].push_back({p.iy, 1.0});
        generators[kRotation].push_back({p.iy, p.x - xc});
        generators[kPlaneScale].push_back({p.iy, p.y - yc});
        generators[kTiltEast].push_back({p.iy, dh});
      }
    }
    for (const auto& [id, h] : height) {
      if (h.second < 0) continue;
      generators[kHeight].push_back({h.second, 1.0});
      generators[kHeightScale].push_back({h.second, h.first - hc});
      const auto p = plane.find(id);
      if (p == plane.end()) continue;
      generators[kTiltEast].push_back({h.second, -(p->second.y - yc)});
      generators[kTiltNorth].push_back({h.second, -(p->second.x - xc)});
    }
    // A rotation by ω radians turns every bearing by ω and the orientation unknowns, which
    // the directions subtract in gon, by ω·200/π.
    table_for_each(t.STDPKTE, [&] {
      const StationRecord& r = t.STDPKTE.record;
      if (valid(r.unknown[0], u)) generators[kRotation].push_back({r.unknown[0], kRhoInverse});
    });
    table_for_each(t.PKTXY, [&] {
      const Point3dRecord& r = t.PKTXY.record;
      for (int c = 0; c < 3; ++c)
        if (valid(r.unknown[c], u)) generators[kX + c].push_back({r.unknown[c], 1.0});
    });
    auto carrier = [&](int index) {
      if (valid(index, u) && generators.size() < static_cast<std::size_t>(kMotions + kMaxCarriers))
        generators.push_back({{index, 1.0}});
    };
    table_for_each(t.PARAM, [&] { carrier(t.PARAM.record.unknown[0]); });
    table_for_each(t.PAPPROX, [&] { carrier(t.PAPPROX.record.unknown[0]); });
  }
  const FreeSpace space = free_space(run.matrices, generators);
  const std::size_t k = generators.size();

  // The named motions as unit coefficient vectors of the scaled candidates, with their warning.
  struct Named {
    int message;
    std::vector<double> c;
    Column column;  // over the datum points, normalised like every column of B (datum.h)
  };
  const double tr = points.empty() ? 0.0 : 1.0 / std::sqrt(k2d);
  const double th = heights.empty() ? 0.0 : 1.0 / std::sqrt(kh);
  const double t3v = points3d.empty() ? 0.0 : 1.0 / std::sqrt(k3d);
  auto scaled = [](Column column, double factor) {
    for (auto& entry : column) entry.second *= factor;
    return column;
  };
  auto unit = [&](std::initializer_list<std::pair<int, double>> physical) {
    std::vector<double> c(k, 0.0);
    for (const auto& [motion, amount] : physical) c[static_cast<std::size_t>(motion)] = amount * space.norm[static_cast<std::size_t>(motion)];
    const double norm = std::sqrt(dot(c, c));
    if (norm > 0.0)
      for (double& e : c) e /= norm;
    return c;
  };
  Column joint = scaled(on_datum[kPlaneScale], inv_r2);
  for (const auto& entry : scaled(on_datum[kHeightScale], inv_r2)) joint.push_back(entry);
  std::vector<Named> named = {
      {145, unit({{kNorth, 1.0}}), scaled(on_datum[kNorth], tr)},
      {145, unit({{kEast, 1.0}}), scaled(on_datum[kEast], tr)},
      {146, unit({{kRotation, 1.0}}), scaled(on_datum[kRotation], inv_r2)},
      {147, unit({{kPlaneScale, 1.0}}), scaled(on_datum[kPlaneScale], inv_r2)},
      {148, unit({{kHeight, 1.0}}), scaled(on_datum[kHeight], th)},
      {149, unit({{kTiltEast, 1.0}}), scaled(on_datum[kTiltEast], inv_r2)},
      {150, unit({{kTiltNorth, 1.0}}), scaled(on_datum[kTiltNorth], inv_r2)},
      {151, unit({{kPlaneScale, 1.0}, {kHeightScale, 1.0}}), joint},
      {152, unit({{kX, 1.0}}), scaled(on_datum[kX], t3v)},
      {152, unit({{kY, 1.0}}), scaled(on_datum[kY], t3v)},
      {152, unit({{kZ, 1.0}}), scaled(on_datum[kZ], t3v)},
  };

  // The conditions: first every named motion that is free as it is, then what the free space
  // holds beyond them, a combination named after the motion it is closest to.
  struct Condition {
    int message;
    Column column;
  };
  std::vector<Condition> conditions;
  std::vector<std::vector<double>> covered;
  for (const Named& motion : named) {
    if (dot(motion.c, motion.c) == 0.0 || !space.holds(motion.c)) continue;
    if (add_direction(motion.c, covered, kNewCombination)) conditions.push_back({motion.message, motion.column});
  }
  for (const std::vector<double>& z : space.basis) {
    if (!add_direction(z, covered, kNewCombination)) continue;
    const std::vector<double>& w = covered.back();
    double motion_part = 0.0;
    for (int j = 0; j < kMotions; ++j) motion_part += w[static_cast<std::size_t>(j)] * w[static_cast<std::size_t>(j)];
    if (motion_part <= 1e-6) continue;  // the scale carriers among themselves: no datum motion
    const Named* closest = &named.front();
    double best = -1.0;
    for (const Named& motion : named) {
      const double share = std::fabs(dot(motion.c, w));
      if (share > best) best = share, closest = &motion;
    }
    Column column;
    for (int j = 0; j < kMotions; ++j) {
      const double norm = space.norm[static_cast<std::size_t>(j)];
      if (norm == 0.0) continue;
      for (const auto& entry : scaled(on_datum[j], w[static_cast<std::size_t>(j)] / norm)) column.push_back(entry);
    }
    double length = 0.0;
    for (const auto& entry : column) length += entry.second * entry.second;
    conditions.push_back({closest->message, scaled(column, length > 0.0 ? 1.0 / std::sqrt(length) : 0.0)});
  }
  // 'R' and 'M' ask for the rotation and a scale condition whatever the observations fix.
  auto has = [&](int message) {
    for (const Condition& c : conditions)
      if (c.message == message) return true;
    return false;
  };
  if (run.options.free_R && !has(146)) conditions.push_back({146, named[2].column});
  if (run.options.free_M && !has(147) && !has(151)) conditions.push_back({147, named[3].column});
  std::stable_sort(conditions.begin(), conditions.end(),
                   [](const Condition& a, const Condition& b) { return a.message < b.message; });

  // Only columns the datum points can carry become conditions; each warning counts them. A
  // column adds no condition when it is empty or in the span of the columns before it (a
  // repeated motion, or a rotation of datum points that all lie on its axis). The columns are
  // compared over the unknowns they touch, in ascending order.
  std::vector<int> touched;
  for (const Condition& condition : conditions)
    for (const auto& entry : condition.column) touched.push_back(entry.first);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  std::vector<std::vector<double>> accepted;
  auto adds_condition = [&](const Column& column) {
    std::vector<double> v(touched.size(), 0.0);
    for (const auto& [i, value] : column)
      v[static_cast<std::size_t>(std::lower_bound(touched.begin(), touched.end(), i) - touched.begin())] += value;
    const double norm = std::sqrt(dot(v, v));
    // Entries are coordinate differences over their spread: a remainder of 1e-9 of the column
    // is rounding, not a new direction.
    return norm > 0.0 && add_direction(std::move(v), accepted, 1e-9 * norm);
  };
  std::vector<const Column*> columns;
  bool taken = false;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const Condition& condition = conditions[i];
    if (adds_condition(condition.column)) {
      columns.push_back(&condition.column);
      taken = true;
    }
    if (i + 1 < conditions.size() && conditions[i + 1].message == condition.message) continue;
    if (taken) warning(condition.message, static_cast<int>(columns.size()));
    taken = false;
  }

  const int d = static_cast<int>(columns.size());
  SPARSE& B = run.matrices.B;
  s_define(B, S_GENERAL, u, d, 1.0);
  state.datum_conditions = d;
  for (int j = 0; j < d; ++j)
    for (const auto& [i, value] : *columns[static_cast<std::size_t>(j)])
      if (value != 0.0) B.s_set(B, i, j, B.s_get(B, i, j) + value);

  if (!points.empty()) {
    warning(154);
    for (const Point2d& p : points) warning(157, point_name(run.tables, p.id));
  }
  if (!heights.empty()) {
    warning(155);
    for (const Height& h : heights) warning(157, point_name(run.tables, h.id));
  }
  if (!points3d.empty()) {
    warning(156);
    for (const Point3d& p : points3d) warning(157, point_name(run.tables, p.id));
  }
}

namespace {

// Above this many unknowns the null space is not computed densely (O(u³) time, u² memory,
// minutes at 10^4 unknowns): the sparse factor finds the defect instead.
constexpr int32_t kDenseNullspaceUnknowns = 2000;
// A network with more independent defects than this gets its first ones listed only.
constexpr int kMostDefectsTraced = 50;

// N0 = A·A' with the unknowns in `held` replaced by unit rows and columns.
void hold_unknowns(const SPARSE& n0, const std::vector<bool>& held, SPARSE& m) {
  s_define(m, S_SYMSPARSE, n0.rows, n0.cols, n0.scale);
  for (int32_t i = 0; i < n0.rows; ++i) {
    if (held[static_cast<std::size_t>(i)]) {
      m.s_set(m, i, i, 1.0 / n0.scale);
      continue;
    }
    SparseIterator it;
    for (int32_t j = s_first(n0, i, it, i); j >= 0; j = s_next(it))
      if (!held[static_cast<std::size_t>(j)]) m.s_set(m, i, j, *it.value);
  }
}

// The rank defect of A (u × n) from the sparse factor of N0 = A·A': each failed pivot names an
// unknown that depends on those eliminated before it; it is held (unit row and column) and N0
// factored again, until the rest is regular. Held unknown k then gives the null vector v with
// v_k = 1, v = 0 at the other held unknowns and v = −N0_rest^-1·N0_rest,k elsewhere; the shares
// are the diagonal of the projector V·(V'V)^-1·V' onto the null space, as the dense route gives
// them, and the trace is the number of null vectors.
std::string sparse_rank_defect_text(const SPARSE& a, double& trace) {
  const int32_t u = a.rows;
  SPARSE n0("n0.mat"), m("n0_held.mat");
  s_h_p_ht(a, nullptr, nullptr, n0, nullptr, S_SYMSPARSE, false);
  std::vector<bool> held(static_cast<std::size_t>(u), false);
  std::vector<int32_t> defects;
  NormalFactor factor;
  for (;;) {
    hold_unknowns(n0, held, m);
    if (factor.factor(m) == FactorStatus::ok) break;
    const int64_t k = factor.failed_column();
    if (factor.status() != FactorStatus::not_positive_definite || k < 0 || held[static_cast<std::size_t>(k)] ||
        static_cast<int>(defects.size()) >= kMostDefectsTraced)
      break;
    held[static_cast<std::size_t>(k)] = true;
    defects.push_back(static_cast<int32_t>(k));
  }
  const std::size_t d = defects.size();
  std::vector<std::vector<double>> v(d, std::vector<double>(static_cast<std::size_t>(u), 0.0));
  if (factor.factored()) {
    std::vector<double> rhs(static_cast<std::size_t>(u));
    for (std::size_t c = 0; c < d; ++c) {
      const int32_t k = defects[c];
      for (int32_t i = 0; i < u; ++i)
        rhs[static_cast<std::size_t>(i)] =
            held[static_cast<std::size_t>(i)] ? 0.0 : -n0.s_get(n0, std::min(i, k), std::max(i, k)) * n0.scale;
      factor.solve(rhs.data(), v[c].data());
      for (int32_t i = 0; i < u; ++i)
        if (held[static_cast<std::size_t>(i)]) v[c][static_cast<std::size_t>(i)] = 0.0;
      v[c][static_cast<std::size_t>(k)] = 1.0;
    }
  } else {
    // Not regular even after holding the defects traced: each held unknown stands alone.
    for (std::size_t c = 0; c < d; ++c) v[c][static_cast<std::size_t>(defects[c])] = 1.0;
  }
  // G = V'V = L·L'; share_i = |L^-1 · (row i of V)|².
  std::vector<double> l(d * d, 0.0);
  for (std::size_t r = 0; r < d; ++r)
    for (std::size_t c = 0; c <= r; ++c) {
      double g = 0.0;
      for (int32_t i = 0; i < u; ++i) g += v[r][static_cast<std::size_t>(i)] * v[c][static_cast<std::size_t>(i)];
      for (std::size_t k = 0; k < c; ++k) g -= l[r * d + k] * l[c * d + k];
      l[r * d + c] = r == c ? std::sqrt(std::max(g, 0.0)) : (l[c * d + c] > 0.0 ? g / l[c * d + c] : 0.0);
    }
  char line[96];
  std::snprintf(line, sizeof line, "      %7s %18s", "# Unbk.", "Anteil am Rangdefekt");
  std::string text = line;
  trace = 0.0;
  std::vector<double> y(d);
  for (int32_t i = 0; i < u; ++i) {
    double share = 0.0;
    for (std::size_t r = 0; r < d; ++r) {
      double value = v[r][static_cast<std::size_t>(i)];
      for (std::size_t k = 0; k < r; ++k) value -= l[r * d + k] * y[k];
      y[r] = l[r * d + r] > 0.0 ? value / l[r * d + r] : 0.0;
      share += y[r] * y[r];
    }
    trace += share;
    if (share <= 1e-6) continue;
    std::snprintf(line, sizeof line, "      %7d %18.16lf", i, share);
    text += "\n";
    text += line;
  }
  return text;
}

}  // namespace

std::string rank_defect_text(const SPARSE& a, double& trace, bool debug) {
  if (a.rows > kDenseNullspaceUnknowns && !debug) return sparse_rank_defect_text(a, trace);
  SPARSE S("S.spr");
  s_define(S, S_SYMSPARSE, a.rows, a.rows, 1.0);
  trace = s_nullspace(a, S);
  char line[96];
  std::snprintf(line, sizeof line, "      %7s %18s", "# Unbk.", "Anteil am Rangdefekt");
  std::string text = line;
  for (int32_t i = 0; i < a.rows; ++i) {
    const double share = S.s_get(S, i, i) * S.scale;
    if (share <= 1e-6) continue;
    std::snprintf(line, sizeof line, "      %7d %18.16lf", i, share);
    text += "\n";
    text += line;
  }
  if (debug) s_dump(S, false);
  return text;
}

void report_rank_defect(const SPARSE& a, bool debug) {
  double trace = 0.0;
  const std::string text = rank_defect_text(a, trace, debug);
  fatal(125, trace, text.c_str());
}

}  // namespace quavi
