// Datum conditions of a free network and the rank-defect report.
//
// With B spanning the datum defect over the datum points, (N + B·B')^-1·n is the solution with
// B'·x = 0: the least-squares solution of minimal (partial) trace of Qxx over those points.
// The conditions are those of a plane network with heights (translations, rotation about the
// vertical, scale; tilts when heights come with plane coordinates) and of 3D points
// (translations only).
#include "engine/datum.h"

#include <cmath>
#include <cstdio>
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

void set_b(SPARSE& B, int i, int column, double value) {
  if (column >= 0 && value != 0.0) B.s_set(B, i, column, B.s_get(B, i, column) + value);
}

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

  // Columns in the order of their warnings; -1 = condition not used.
  int d = 0;
  int translation = -1, rotation = -1, scale = -1, height = -1, alpha = -1, beta = -1, scale3 = -1, t3 = -1;
  auto take = [&](int columns, int message) {
    const int first = d;
    d += columns;
    warning(message, d);
    return first;
  };
  if (!points.empty()) translation = take(2, 145);
  if (!points.empty() && !facts.orientation_known) rotation = take(1, 146);
  if (!points.empty() && !facts.horizontal_scale_known) scale = take(1, 147);
  if (!heights.empty()) height = take(1, 148);
  if (!points.empty() && !heights.empty()) {
    alpha = take(1, 149);
    beta = take(1, 150);
    if (!facts.spatial_scale_known) scale3 = take(1, 151);
  }
  if (!points3d.empty()) t3 = take(3, 152);
  (void)scale3;  // its column stays empty, as it always has

  SPARSE& B = matrix_set().B;
  s_define(B, S_GENERAL, u, d, 1.0);
  state.datum_conditions = d;
  // A single datum point has no spread: its rotation and scale entries stay zero rather than
  // dividing by zero, and the normal equations then report the defect.
  const double inv_r2 = r2 > 0.0 ? 1.0 / r2 : 0.0;

  if (!points.empty()) {
    warning(154);
    const double tr = 1.0 / std::sqrt(k2d);
    for (const Point2d& p : points) {
      warning(157, point_name(p.id));
      set_b(B, p.ix, translation, tr);
      set_b(B, p.iy, translation + 1, tr);
      set_b(B, p.ix, rotation, -(p.y - y0) * inv_r2);
      set_b(B, p.iy, rotation, (p.x - x0) * inv_r2);
      set_b(B, p.ix, scale, (p.x - x0) * inv_r2);
      set_b(B, p.iy, scale, (p.y - y0) * inv_r2);
    }
  }
  if (!heights.empty()) {
    warning(155);
    const double th = 1.0 / std::sqrt(kh);
    for (const Height& h : heights) {
      warning(157, point_name(h.id));
      set_b(B, h.ih, height, th);
      for (const Point2d& p : points) {
        if (p.id != h.id) continue;
        set_b(B, p.iy, alpha, (h.h - h0) * inv_r2);
        set_b(B, h.ih, alpha, -(p.y - y0) * inv_r2);
        set_b(B, p.ix, beta, (h.h - h0) * inv_r2);
        set_b(B, h.ih, beta, -(p.x - x0) * inv_r2);
      }
    }
  }
  if (!points3d.empty()) {
    warning(156);
    const double t3v = 1.0 / std::sqrt(k3d);
    for (const Point3d& p : points3d) {
      warning(157, point_name(p.id));
      for (int k = 0; k < 3; ++k) set_b(B, p.unknown[k], t3 + k, t3v);
    }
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
