// The point sections of the report: 2D points with their largest point effects, heights, 3D
// points and the local systems, ellipsoids and cameras.
#include <cmath>
#include <vector>

#include "base/options.h"
#include "matrix/sparse.h"
#include "report/report_services.h"
#include "report/report_writer.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

std::string code_text(int code) { return code == -1 ? "" : text("\"%s\" ", point_code_text(code).c_str()); }

std::string sd_field(int index, const char* format) {
  return index == -1 ? "" : text(format, unknown_sigma(index) * 1000.0);
}

std::string change_field(int index, double value, double value0, const char* format) {
  return index == -1 ? "" : text(format, (value - value0) * 1000.0);
}

}  // namespace

void write_points(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.PUNKT.count == 0) return;
  if (w.report) {
    w.put(";                      [m]         [m]    [mm]  [mm] [%c]  [mm]      [mm]  [mm]\n", '%');
    w.put(";Punktnummer         Hoch/X     Rechts/Y    sx    sy  k EPmax Nr.     dX     dY\n");
  }
  bool complete = w.results && cofactors_complete();
  table_for_each(t.PUNKT, [&] {
    const PointRecord& p = t.PUNKT.record;
    if (p.noprint) return;
    if (!w.report) {
      w.datum_block(p.datum != 0);
      w.put("P ");
    }
    w.put("%12s ", point_name_text(p.id));
    if (w.report) {
      w.put("%1s ", p.datum ? "*" : " ");
      w.put("%12.4lf %12.4lf ", p.north, p.east);
    } else {
      w.put("%2s ", fix_mask(2, p.unknown).c_str());
      w.put("%12.6lf %12.6lf ", p.north, p.east);
    }
    if (w.report && w.results) {
      std::string k;
      if (complete && p.unknown[0] != -1 && p.unknown[1] != -1)
        k = text("%3d", unknown_correlation_percent(p.unknown[0], p.unknown[1]));
      PointEffect e = w.figures->point_effects.of(p.id, false);
      std::string effect = e.record == -1 ? "." : text("%4.1lf", e.value * 1000.0);
      w.put("%5s %5s%3s %5s %3d %6s %6s", sd_field(p.unknown[0], "%5.1lf").c_str(),
            sd_field(p.unknown[1], "%5.1lf").c_str(), k.c_str(), effect.c_str(), e.record,
            change_field(p.unknown[0], p.north, p.north0, "%6.1lf").c_str(),
            change_field(p.unknown[1], p.east, p.east0, "%6.1lf").c_str());
    }
    w.put("%s\n", code_text(p.code).c_str());
  });
  w.close_datum();
}

void write_heights(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.HOEHEN.count == 0) return;
  if (w.report) {
    w.put(";                     [m]          [m]    [mm]  [mm]              [mm]   [mm]\n");
    w.put(";Punktnummer          Hoehe   Undulation    sH    sN    EPmax Nr.   dH     dN\n");
  }
  table_for_each(t.HOEHEN, [&] {
    const HeightRecord& h = t.HOEHEN.record;
    if (h.noprint) return;
    if (!w.report) {
      w.datum_block(h.datum != 0);
      w.put("H ");
    }
    w.put("%12s ", point_name_text(h.id));
    if (w.report) {
      w.put("%1s ", h.datum ? "*" : " ");
      w.put("%12.6lf %12.4lf ", h.height, h.height2);
    } else {
      w.put("%2s ", fix_mask(1, h.unknown).c_str());
      w.put("%12.6lf %3.1lf ", h.height, h.height2);
    }
    if (w.report && w.results && h.unknown[0] != -1) {
      PointEffect e = w.figures->point_effects.of(h.id, true);
      std::string effect = e.record == -1 ? "." : text("%5.1lf", e.value * 1000.0);
      w.put("%5s %5s%3s %5s %3d %6s %6s", sd_field(h.unknown[0], "%5.1lf").c_str(),
            sd_field(h.unknown[1], "%5.1lf").c_str(), "", effect.c_str(), e.record,
            change_field(h.unknown[0], h.height, h.height0, "%6.1lf").c_str(),
            change_field(h.unknown[1], h.height2, h.height2_0, "%6.1lf").c_str());
    }
    w.put("%s\n", code_text(h.code).c_str());
  });
  w.close_datum();
}

namespace {

// Debug mode: the coordinates (one row per point), their standard deviations (same shape) and
// the correlations between all coordinates of the list (3n x 3n, row 3i + k for coordinate k
// of point i), dumped into "xerg.m" under "xyzx", "xyzs" and "xyzk".
void dump_point_list_3d(const std::vector<Point3dRecord>& points) {
  if (points.empty()) return;
  const int n = static_cast<int>(points.size());
  SPARSE x("xyz.mat"), s("xyzs.mat"), k("xyzk.mat");
  s_define(x, S_FULL, n, 3, 1.0);
  s_define(s, S_FULL, n, 3, 1.0);
  s_define(k, S_FULL, 3 * n, 3 * n, 1.0);
  for (int i = 0; i < n; ++i) {
    const double values[3] = {points[i].x, points[i].y, points[i].z};
    for (int c = 0; c < 3; ++c) {
      x.s_set(x, i, c, values[c]);
      s.s_set(s, i, c, unknown_sigma(points[i].unknown[c]));
      for (int j = 0; j < n; ++j)
        for (int d = 0; d < 3; ++d) {
          int a = points[i].unknown[c], b = points[j].unknown[d];
          if (a != -1 && b != -1) k.s_set(k, 3 * i + c, 3 * j + d, unknown_correlation(a, b));
        }
    }
  }
  s_dump_xerg("xyz", x, s, k);
}

// The 3D point list of the global points or of one local system.
void point_list_3d(ReportWriter& w, Table& table, KeyedTable<Point3dRecord>& buffer_owner) {
  std::vector<Point3dRecord> listed;
  if (w.report) {
    w.put(";                     [m]          [m]          [m]     [mm]  [mm]  [mm]  [mm]   [mm]   [mm]\n");
    w.put(";Punktnummer           X            Y            Z       sX    sY    sZ    dX     dY     dZ\n");
  }
  table_for_each(table, [&] {
    const Point3dRecord& p = buffer_owner.record;
    if (p.noprint) return;
    if (!w.report) {
      w.datum_block(p.datum != 0);
      w.put("K ");
    }
    w.put("%12s ", point_name_text(p.id));
    if (w.report)
      w.put("%1s ", p.datum ? "*" : " ");
    else
      w.put("%3s ", fix_mask(3, p.unknown).c_str());
    w.put("%12.4lf %12.4lf %12.4lf ", p.x, p.y, p.z);
    if (w.report && w.results) {
      for (int k = 0; k < 3; ++k) {
        if (p.unknown[k] != -1)
          w.put("%5.1lf ", unknown_sigma(p.unknown[k]) * 1000.0);
        else
          w.put("%6s", "");
      }
      const double values[3] = {p.x, p.y, p.z};
      const double values0[3] = {p.x0, p.y0, p.z0};
      for (int k = 0; k < 3; ++k) {
        if (p.unknown[k] != -1)
          w.put(" %6.1lf", (values[k] - values0[k]) * 1000.0);
        else
          w.put(" %6s", "");
      }
    }
    w.put("%s\n", code_text(p.code).c_str());
    listed.push_back(p);
  });
  w.close_datum();
  if (w.report && w.results && options().debug) dump_point_list_3d(listed);
}

}  // namespace

void write_points3d(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.PKTXY.count == 0) return;
  point_list_3d(w, t.PKTXY, t.PKTXY);
}

void write_systems(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.SYSTEM.count == 0) return;
  std::vector<SystemRecord> systems;
  table_for_each(t.SYSTEM, [&] { systems.push_back(t.SYSTEM.record); });
  for (const SystemRecord& s : systems) {
    w.put(w.report ? ";System %s\n" : "y %s\n", point_name_text(s.name));
    if (s.point_table >= 0) point_list_3d(w, system_point_table(s.point_table), t.PKTXY);
  }
  w.put(w.report ? ";System %s\n" : "y %s\n", "global");
}

void write_ellipsoids(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.ELLI.count == 0) return;
  if (w.report) w.put(";Ellipsoide         A [m]          B [m]      [mm]  [mm] \n");
  table_for_each(t.ELLI, [&] {
    const EllipsoidRecord& e = t.ELLI.record;
    if (!w.report) w.put("e ");
    w.put("%14s ", point_name_text(e.name));
    if (!w.report) w.put("%2s ", fix_mask(2, e.unknown).c_str());
    w.put("%16.6lf ", e.ellipsoid.a);
    w.put("%16.6lf ", e.ellipsoid.b);
    if (w.report && w.results) {
      for (int k = 0; k < 2; ++k) {
        if (e.unknown[k] == -1)
          w.put("%5s ", "");
        else
          w.put(" %5.1lf ", unknown_sigma(e.unknown[k]) * 1000.0);
      }
      w.put("\n%14s ", "");
    }
    w.put("%9.4lf %8.1lf %8.6lf %9.4lf", e.projection.width, e.projection.false_easting, e.projection.scale,
          e.projection.offset);
    w.put("\n");
  });
}

}  // namespace quavi
