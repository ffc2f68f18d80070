// Datum conditions of a free network and the rank-defect report.
//
// With B spanning the datum defect over the datum points, (N + B·B')^-1·n is the solution with
// B'·x = 0: the least-squares solution of minimal (partial) trace of Qxx over those points.
// B holds exactly the motions the observations leave free, each once: a condition on a motion
// the observations fix would constrain the network and leave r and s0 wrong, and an empty or
// dependent column is no condition at all.
//
// The motions of a plane network with heights are the similarity transformations in space:
// - translations of the plane coordinates and of the heights: no relative observation fixes them;
// - the rotation about the vertical, fixed by a direction on a set-up without orientation unknown;
// - the scale: lengths fix the scale of what they measure (assembly: DatumFacts). Without plane
//   lengths the plane scale is free. Zenith angles tie it to the height scale; when height
//   differences or slope distances fix that one, zenith angles fix the plane scale too, and
//   otherwise plane and heights stay free together: one condition on both (message 151);
// - the two tilts about horizontal axes. Directions and horizontal distances are computed in the
//   horizontal plane, zenith angles and height differences against the plumb line: each of them
//   fixes the tilts once points lie at different heights. Slope distances alone, which no
//   rotation in space changes, leave them free.
// 3D points get translations only.
#include "engine/datum.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "run/messages.h"
#include "run/options.h"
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

// The columns accepted so far, orthonormalised, to keep out a column that adds no condition:
// an empty one, or one in the span of the columns before it (a repeated motion, or a rotation of
// datum points that all lie on its axis).
class ColumnBasis {
 public:
  explicit ColumnBasis(int u) : u_(u) {}

  bool adds_condition(const Column& column) {
    std::vector<double> v(static_cast<std::size_t>(u_), 0.0);
    double norm = 0.0;
    for (const auto& [i, value] : column) v[static_cast<std::size_t>(i)] += value;
    for (double e : v) norm += e * e;
    norm = std::sqrt(norm);
    if (norm == 0.0) return false;
    for (const std::vector<double>& b : basis_) {
      double dot = 0.0;
      for (std::size_t k = 0; k < v.size(); ++k) dot += b[k] * v[k];
      for (std::size_t k = 0; k < v.size(); ++k) v[k] -= dot * b[k];
    }
    double rest = 0.0;
    for (double e : v) rest += e * e;
    rest = std::sqrt(rest);
    // Entries are coordinate differences over their spread: a remainder of 1e-9 of the column
    // is rounding, not a new direction.
    if (rest <= 1e-9 * norm) return false;
    for (double& e : v) e /= rest;
    basis_.push_back(std::move(v));
    return true;
  }

 private:
  int u_;
  std::vector<std::vector<double>> basis_;
};

}  // namespace

void build_datum() {
  NetworkTables& t = network_tables();
  EngineState& state = engine_state();
  const int u = t.counters.unknowns;
  DatumFacts facts = state.datum_facts;
  if (options().free_R) facts.orientation_known = false;
  if (options().free_M) facts.horizontal_scale_known = false;

  std::vector<Point2d> points;
  table_for_each(t.PUNKT, [&] {
    const PointRecord& r = t.PUNKT.record;
    if (r.datum && valid(r.unknown[0], u) && valid(r.unknown[1], u))
      points.push_back({r.id, r.unknown[0], r.unknown[1], r.north0, r.east0});
  });
  std::vector<Height> heights;
  table_for_each(t.HOEHEN, [&] {
    const HeightRecord& r = t.HOEHEN.record;
    if (r.datum && valid(r.unknown[0], u)) heights.push_back({r.id, r.unknown[0], r.height0});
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

  // Which motions are free (see the head of this file).
  const bool plane = !points.empty();
  const bool with_heights = plane && !heights.empty();
  const bool rotation_free = plane && !facts.orientation_known;
  bool plane_scale_free = plane && !facts.horizontal_scale_known;
  bool joint_scale_free = false;
  if (plane_scale_free && facts.zenith_angles) {
    // Heights that are not datum points are either given or have no height datum at all; then
    // the zenith angles carry the heights' scale to the plane.
    const bool height_scale_free = with_heights && !facts.height_scale_known;
    joint_scale_free = height_scale_free;
    plane_scale_free = false;
    // 'M' asks for a scale condition whatever the observations fix.
    if (options().free_M && !joint_scale_free) plane_scale_free = true;
  }
  const bool tilts_free = with_heights && !facts.vertical_known;

  // The columns of each condition, in the order of their warnings.
  const double tr = plane ? 1.0 / std::sqrt(k2d) : 0.0;
  Column north, east, rotation, scale;
  for (const Point2d& p : points) {
    north.push_back({p.ix, tr});
    east.push_back({p.iy, tr});
    rotation.push_back({p.ix, -(p.y - y0) * inv_r2});
    rotation.push_back({p.iy, (p.x - x0) * inv_r2});
    scale.push_back({p.ix, (p.x - x0) * inv_r2});
    scale.push_back({p.iy, (p.y - y0) * inv_r2});
  }
  Column height, alpha, beta, joint_scale = scale;
  const double th = heights.empty() ? 0.0 : 1.0 / std::sqrt(kh);
  for (const Height& h : heights) {
    height.push_back({h.ih, th});
    joint_scale.push_back({h.ih, (h.h - h0) * inv_r2});
    for (const Point2d& p : points) {
      if (p.id != h.id) continue;
      alpha.push_back({p.iy, (h.h - h0) * inv_r2});
      alpha.push_back({h.ih, -(p.y - y0) * inv_r2});
      beta.push_back({p.ix, (h.h - h0) * inv_r2});
      beta.push_back({h.ih, -(p.x - x0) * inv_r2});
    }
  }
  const double t3v = points3d.empty() ? 0.0 : 1.0 / std::sqrt(k3d);
  Column x3, y3, z3;
  for (const Point3d& p : points3d) {
    x3.push_back({p.unknown[0], t3v});
    y3.push_back({p.unknown[1], t3v});
    z3.push_back({p.unknown[2], t3v});
  }

  ColumnBasis basis(u);
  std::vector<const Column*> columns;
  auto take = [&](bool free, std::initializer_list<const Column*> condition, int message) {
    if (!free) return;
    bool taken = false;
    for (const Column* column : condition) {
      if (!basis.adds_condition(*column)) continue;
      columns.push_back(column);
      taken = true;
    }
    if (taken) warning(message, static_cast<int>(columns.size()));
  };
  take(plane, {&north, &east}, 145);
  take(rotation_free, {&rotation}, 146);
  take(plane_scale_free, {&scale}, 147);
  take(!heights.empty(), {&height}, 148);
  take(tilts_free, {&alpha}, 149);
  take(tilts_free, {&beta}, 150);
  take(joint_scale_free, {&joint_scale}, 151);
  take(!points3d.empty(), {&x3, &y3, &z3}, 152);

  const int d = static_cast<int>(columns.size());
  SPARSE& B = matrix_set().B;
  s_define(B, S_GENERAL, u, d, 1.0);
  state.datum_conditions = d;
  for (int j = 0; j < d; ++j)
    for (const auto& [i, value] : *columns[static_cast<std::size_t>(j)])
      if (value != 0.0) B.s_set(B, i, j, B.s_get(B, i, j) + value);

  if (!points.empty()) {
    warning(154);
    for (const Point2d& p : points) warning(157, point_name(p.id));
  }
  if (!heights.empty()) {
    warning(155);
    for (const Height& h : heights) warning(157, point_name(h.id));
  }
  if (!points3d.empty()) {
    warning(156);
    for (const Point3d& p : points3d) warning(157, point_name(p.id));
  }
}

std::string rank_defect_text(const SPARSE& a, double& trace) {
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
  if (options().debug) s_dump(S, false);
  return text;
}

void report_rank_defect(const SPARSE& a) {
  double trace = 0.0;
  const std::string text = rank_defect_text(a, trace);
  fatal(125, trace, text.c_str());
}

}  // namespace quavi
