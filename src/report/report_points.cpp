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

// The lines of the point sections: a header (empty in the input form) and one row per record.
struct PointRows {
  const char* plane_header;
  void (*plane_point)(ReportWriter& w, const PointRecord& p);
  const char* height_header;
  void (*height)(ReportWriter& w, const HeightRecord& h);
  const char* point3d_header;
  void (*point3d)(ReportWriter& w, const Point3dRecord& p);
  // After a 3D point list, the points it wrote.
  void (*point3d_list_end)(const ReportWriter& w, const std::vector<Point3dRecord>& listed);
  const char* system_line;  // "%s": the system's name
  const char* ellipsoid_header;
  void (*ellipsoid)(ReportWriter& w, const EllipsoidRecord& e);
  // Points read in a ".noprint" block are listed too: the report leaves them out, the input
  // form must give them back.
  bool lists_noprint;
};

namespace {

std::string code_text(NetworkTables& tables, int code) {
  return code == -1 ? "" : text("\"%s\" ", point_code_text(tables, code).c_str());
}

std::string sd_field(const ReportWriter& w, int index, const char* format) {
  return index == -1 ? "" : text(format, unknown_sigma(w.accuracy, index) * 1000.0);
}

std::string change_field(int index, double value, double value0, const char* format) {
  return index == -1 ? "" : text(format, (value - value0) * 1000.0);
}

}  // namespace

void write_points(ReportWriter& w) {
  NetworkTables& t = w.run->tables;
  if (t.PUNKT.count == 0) return;
  const PointRows& rows = *w.rows->points;
  w.put("%s", rows.plane_header);
  table_for_each(t.PUNKT, [&] {
    const PointRecord& p = t.PUNKT.record;
    if (!p.noprint || rows.lists_noprint) rows.plane_point(w, p);
  });
  w.close_datum();
}

void write_heights(ReportWriter& w) {
  NetworkTables& t = w.run->tables;
  if (t.HOEHEN.count == 0) return;
  const PointRows& rows = *w.rows->points;
  w.put("%s", rows.height_header);
  table_for_each(t.HOEHEN, [&] {
    const HeightRecord& h = t.HOEHEN.record;
    if (!h.noprint || rows.lists_noprint) rows.height(w, h);
  });
  w.close_datum();
}

namespace {

// Debug mode: the coordinates (one row per point), their standard deviations (same shape) and
// the correlations between all coordinates of the list (3n x 3n, row 3i + k for coordinate k
// of point i), dumped into "xerg.m" under "xyzx", "xyzs" and "xyzk".
void dump_point_list_3d(const ReportWriter& w, const std::vector<Point3dRecord>& points) {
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
      s.s_set(s, i, c, unknown_sigma(w.accuracy, points[i].unknown[c]));
      for (int j = 0; j < n; ++j)
        for (int d = 0; d < 3; ++d) {
          int a = points[i].unknown[c], b = points[j].unknown[d];
          if (a != -1 && b != -1) k.s_set(k, 3 * i + c, 3 * j + d, unknown_correlation(w.accuracy, a, b));
        }
    }
  }
  s_dump_xerg("xyz", x, s, k);
}

// The 3D point list of the global points or of one local system.
void point_list_3d(ReportWriter& w, Table& table, KeyedTable<Point3dRecord>& buffer_owner) {
  const PointRows& rows = *w.rows->points;
  std::vector<Point3dRecord> listed;
  w.put("%s", rows.point3d_header);
  table_for_each(table, [&] {
    const Point3dRecord& p = buffer_owner.record;
    if (p.noprint && !rows.lists_noprint) return;
    rows.point3d(w, p);
    listed.push_back(p);
  });
  w.close_datum();
  rows.point3d_list_end(w, listed);
}

// Report form: name, datum mark, coordinates and, with results, the accuracy columns.

void report_plane_point(ReportWriter& w, const PointRecord& p) {
  w.put("%12s ", point_name_text(w.run->tables, p.id));
  w.put("%1s ", p.datum ? "*" : " ");
  w.put("%12.4lf %12.4lf ", p.north, p.east);
  if (w.results) {
    std::string k;
    if (cofactors_complete(w.accuracy) && p.unknown[0] != -1 && p.unknown[1] != -1)
      k = text("%3d", unknown_correlation_percent(w.accuracy, p.unknown[0], p.unknown[1]));
    PointEffect e = w.figures->point_effects.of(p.id, false);
    std::string effect = e.record == -1 ? "." : text("%4.1lf", e.value * 1000.0);
    w.put("%5s %5s%3s %5s %3d %6s %6s", sd_field(w, p.unknown[0], "%5.1lf").c_str(),
          sd_field(w, p.unknown[1], "%5.1lf").c_str(), k.c_str(), effect.c_str(), e.record,
          change_field(p.unknown[0], p.north, p.north0, "%6.1lf").c_str(),
          change_field(p.unknown[1], p.east, p.east0, "%6.1lf").c_str());
  }
  w.put("%s\n", code_text(w.run->tables, p.code).c_str());
}

void report_height(ReportWriter& w, const HeightRecord& h) {
  w.put("%12s ", point_name_text(w.run->tables, h.id));
  w.put("%1s ", h.datum ? "*" : " ");
  w.put("%12.6lf %12.4lf ", h.height, h.height2);
  if (w.results && h.unknown[0] != -1) {
    PointEffect e = w.figures->point_effects.of(h.id, true);
    std::string effect = e.record == -1 ? "." : text("%5.1lf", e.value * 1000.0);
    w.put("%5s %5s%3s %5s %3d %6s %6s", sd_field(w, h.unknown[0], "%5.1lf").c_str(),
          sd_field(w, h.unknown[1], "%5.1lf").c_str(), "", effect.c_str(), e.record,
          change_field(h.unknown[0], h.height, h.height0, "%6.1lf").c_str(),
          change_field(h.unknown[1], h.height2, h.height2_0, "%6.1lf").c_str());
  }
  w.put("%s\n", code_text(w.run->tables, h.code).c_str());
}

void report_point3d(ReportWriter& w, const Point3dRecord& p) {
  w.put("%12s ", point_name_text(w.run->tables, p.id));
  w.put("%1s ", p.datum ? "*" : " ");
  w.put("%12.4lf %12.4lf %12.4lf ", p.x, p.y, p.z);
  if (w.results) {
    for (int k = 0; k < 3; ++k) {
      if (p.unknown[k] != -1)
        w.put("%5.1lf ", unknown_sigma(w.accuracy, p.unknown[k]) * 1000.0);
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
  w.put("%s\n", code_text(w.run->tables, p.code).c_str());
}

void report_point3d_list_end(const ReportWriter& w, const std::vector<Point3dRecord>& listed) {
  if (w.results && w.run->options.debug) dump_point_list_3d(w, listed);
}

// The projection figures close an ellipsoid's row in both forms.
void ellipsoid_projection(const ReportWriter& w, const EllipsoidRecord& e) {
  w.put("%9.4lf %8.1lf %8.6lf %9.4lf", e.projection.width, e.projection.false_easting, e.projection.scale,
        e.projection.offset);
  w.put("\n");
}

void report_ellipsoid(ReportWriter& w, const EllipsoidRecord& e) {
  w.put("%14s ", point_name_text(w.run->tables, e.name));
  w.put("%16.6lf ", e.ellipsoid.a);
  w.put("%16.6lf ", e.ellipsoid.b);
  if (w.results) {
    for (int k = 0; k < 2; ++k) {
      if (e.unknown[k] == -1)
        w.put("%5s ", "");
      else
        w.put(" %5.1lf ", unknown_sigma(w.accuracy, e.unknown[k]) * 1000.0);
    }
    w.put("\n%14s ", "");
  }
  ellipsoid_projection(w, e);
}

// Input form: the record word, the name, the fix mask of the unknowns and the values, with the
// digits that read back; datum points stand in ".Datumspunkte" blocks.

// The start of a point row, for every kind of point record: the record word, the name and the
// fix mask of its n unknowns, right-aligned in `width` columns.
//
// A free network (-f) makes every component of a datum point an unknown whatever its flags
// said, and partial trace (-ft) takes as datum points those whose flags said "given". So a
// datum point given as fixed is written with the flags it was read with, all "0": read again
// under the same options it becomes the same unknowns and the same datum point. `given_fixed`:
// the record's flags were all "0" (under partial trace that is what made it a datum point).
//
// A point not to be printed stands alone in a ".noprint" block, and a datum point among them in
// a ".Datumspunkte" block inside it: any ".End" ends the noprint flag, so the blocks cannot
// span several points.
template <typename Record>
void input_point_lead(ReportWriter& w, const char* word, const Record& p, int n, int width,
                      bool given_fixed) {
  if (p.noprint) {
    w.close_datum();
    w.put(".noprint\n%s", p.datum != 0 ? ".Datumspunkte\n" : "");
  } else {
    w.datum_block(p.datum != 0);
  }
  w.put("%s ", word);
  w.put("%12s ", point_name_text(w.run->tables, p.id));
  const bool flags_as_read = w.run->options.free_network && p.datum != 0 && given_fixed;
  const std::string flags =
      flags_as_read ? std::string(static_cast<std::size_t>(n), '0') : fix_mask(n, p.unknown);
  w.put("%*s ", width, flags.c_str());
}

// After the point's row: the end of its ".noprint" block.
template <typename Record>
void input_point_end(ReportWriter& w, const Record& p) {
  if (p.noprint) w.put("%s.End\n", p.datum != 0 ? ".End\n" : "");
}

void input_plane_point(ReportWriter& w, const PointRecord& p) {
  input_point_lead(w, "P", p, 2, 2, p.fixed != 0);
  w.put("%s%s", exact_text("%12.6lf ", p.north).c_str(), exact_text("%12.6lf ", p.east).c_str());
  w.put("%s\n", code_text(w.run->tables, p.code).c_str());
  input_point_end(w, p);
}

void input_height(ReportWriter& w, const HeightRecord& h) {
  input_point_lead(w, "H", h, 1, 2, h.fixed != 0);
  w.put("%s%s", exact_text("%12.6lf ", h.height).c_str(), exact_text("%3.1lf ", h.height2).c_str());
  w.put("%s\n", code_text(w.run->tables, h.code).c_str());
  input_point_end(w, h);
}

void input_point3d(ReportWriter& w, const Point3dRecord& p) {
  // A 3D point keeps no flag of its own for fixed input; under partial trace its datum flag
  // says the same.
  input_point_lead(w, "K", p, 3, 3, w.run->options.partial_trace);
  for (double value : {p.x, p.y, p.z}) w.put("%s", exact_text("%12.4lf ", value).c_str());
  w.put("%s\n", code_text(w.run->tables, p.code).c_str());
  input_point_end(w, p);
}

void input_point3d_list_end(const ReportWriter&, const std::vector<Point3dRecord>&) {}

void input_ellipsoid(ReportWriter& w, const EllipsoidRecord& e) {
  w.put("e ");
  w.put("%14s ", point_name_text(w.run->tables, e.name));
  w.put("%2s ", fix_mask(2, e.unknown).c_str());
  w.put("%s", exact_text("%16.6lf ", e.ellipsoid.a).c_str());
  w.put("%s", exact_text("%16.6lf ", e.ellipsoid.b).c_str());
  ellipsoid_projection(w, e);
}

}  // namespace

const PointRows kReportPointRows = {
    .plane_header =
        ";                      [m]         [m]    [mm]  [mm] [%]  [mm]      [mm]  [mm]\n"
        ";Punktnummer         Hoch/X     Rechts/Y    sx    sy  k EPmax Nr.     dX     dY\n",
    .plane_point = report_plane_point,
    .height_header =
        ";                     [m]          [m]    [mm]  [mm]              [mm]   [mm]\n"
        ";Punktnummer          Hoehe   Undulation    sH    sN    EPmax Nr.   dH     dN\n",
    .height = report_height,
    .point3d_header =
        ";                     [m]          [m]          [m]     [mm]  [mm]  [mm]  [mm]   [mm]   [mm]\n"
        ";Punktnummer           X            Y            Z       sX    sY    sZ    dX     dY     dZ\n",
    .point3d = report_point3d,
    .point3d_list_end = report_point3d_list_end,
    .system_line = ";System %s\n",
    .ellipsoid_header = ";Ellipsoide         A [m]          B [m]      [mm]  [mm] \n",
    .ellipsoid = report_ellipsoid,
    .lists_noprint = false,
};

const PointRows kInputPointRows = {
    .plane_header = "",
    .plane_point = input_plane_point,
    .height_header = "",
    .height = input_height,
    .point3d_header = "",
    .point3d = input_point3d,
    .point3d_list_end = input_point3d_list_end,
    .system_line = "y %s\n",
    .ellipsoid_header = "",
    .ellipsoid = input_ellipsoid,
    .lists_noprint = true,
};

void write_points3d(ReportWriter& w) {
  NetworkTables& t = w.run->tables;
  if (t.PKTXY.count == 0) return;
  point_list_3d(w, t.PKTXY, t.PKTXY);
}

void write_systems(ReportWriter& w) {
  NetworkTables& t = w.run->tables;
  if (t.SYSTEM.count == 0) return;
  const char* system_line = w.rows->points->system_line;
  std::vector<SystemRecord> systems;
  table_for_each(t.SYSTEM, [&] { systems.push_back(t.SYSTEM.record); });
  for (const SystemRecord& s : systems) {
    w.put(system_line, point_name_text(w.run->tables, s.name));
    if (s.point_table >= 0) point_list_3d(w, system_point_table(t, s.point_table), t.PKTXY);
  }
  w.put(system_line, "global");
}

void write_ellipsoids(ReportWriter& w) {
  const PointRows& rows = *w.rows->points;
  write_rows(w, w.run->tables.ELLI, rows.ellipsoid_header, rows.ellipsoid);
}

}  // namespace quavi
