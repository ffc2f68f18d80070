// The point sections of the report: largest point effects, 2D points, heights, 3D points and
// the local systems, ellipsoids and cameras.
#include <cmath>
#include <map>
#include <vector>

#include "engine/assembly.h"
#include "matrix/sparse.h"
#include "model/observation_types.h"
#include "report/report_services.h"
#include "report/report_writer.h"
#include "run/options.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// The largest point effects live with the report: they are figures of one listing, computed
// from the residuals and redundancy numbers just before the point lists print them.
std::map<int, PointEffect> effects_2d;
std::map<int, PointEffect> effects_height;

constexpr int kDirectionKind = 0x1;
constexpr int kDistanceKind = 0x2;
constexpr int kHeightDifferenceKind = 0x10;

// E = (1 - r) * nabla with nabla = -v * factor / r, the shift of the point that the
// observation's largest undetected error would cause; kept when larger than the point's.
void update_effect(std::map<int, PointEffect>& effects, int point, bool has_unknown, const ObservationRecord& o,
                   long double factor, int record) {
  // An undefined redundancy number is -1; only a positive one gives an effect.
  if (!has_unknown || !(o.redundancy > 0.0)) return;
  long double r = o.redundancy;
  long double nabla = -static_cast<long double>(o.residual) * factor / r;
  long double effect = (1.0L - r) * nabla;
  PointEffect& current = effects[point];
  if (std::fabs(effect) > std::fabs(static_cast<long double>(current.value))) {
    current.value = static_cast<double>(effect);
    current.record = record;
  }
}

struct Position {
  bool found = false;
  double north = 0.0, east = 0.0;
  bool has_unknown = false;
};

Position point_position(int id) {
  NetworkTables& t = network_tables();
  Position p;
  if (!table_find(t.PUNKT, id)) return p;
  p.found = true;
  p.north = t.PUNKT.record.north;
  p.east = t.PUNKT.record.east;
  p.has_unknown = t.PUNKT.record.unknown[0] != -1 || t.PUNKT.record.unknown[1] != -1;
  return p;
}

bool height_has_unknown(int id) {
  NetworkTables& t = network_tables();
  return table_find(t.HOEHEN, id) && t.HOEHEN.record.unknown[0] != -1;
}

}  // namespace

void clear_point_effects() {
  effects_2d.clear();
  effects_height.clear();
}

PointEffect point_effect(int point_id, bool height) {
  const std::map<int, PointEffect>& effects = height ? effects_height : effects_2d;
  auto found = effects.find(point_id);
  return found == effects.end() ? PointEffect{} : found->second;
}

void write_largest_point_effects(const ReportWriter&) {
  NetworkTables& t = network_tables();
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    int record = static_cast<int>(table_get(t.MWERT));
    ObservationRecord o = t.MWERT.record;
    if (o.inactive || o.eliminated != 0) continue;
    if (!table_find(t.KLASS, o.group)) continue;
    const ObservationType& type = observation_type(t.KLASS.record.type);
    if (!type.station_based || !table_find(t.STDPKTE, o.names[0])) continue;
    int a = t.STDPKTE.record.point;
    int b = o.names[1];
    if (type.kind == kDirectionKind || type.kind == kDistanceKind) {
      Position pa = point_position(a);
      Position pb = point_position(b);
      if (!pa.found || !pb.found) continue;
      long double factor = 1.0L;
      if (type.kind == kDirectionKind) {
        long double dx = static_cast<long double>(pb.north) - pa.north;
        long double dy = static_cast<long double>(pb.east) - pa.east;
        factor = std::sqrt(dx * dx + dy * dy) * 3.14159265358979323846L / 200.0L;
      }
      update_effect(effects_2d, a, pa.has_unknown, o, factor, record);
      update_effect(effects_2d, b, pb.has_unknown, o, factor, record);
    } else if (type.kind == kHeightDifferenceKind) {
      update_effect(effects_height, a, height_has_unknown(a), o, 1.0L, record);
      update_effect(effects_height, b, height_has_unknown(b), o, 1.0L, record);
    }
  }
}

namespace {

std::string code_text(int code) { return code == -1 ? "" : text("\"%s\" ", PointCodeText(code).c_str()); }

std::string sd_field(int index, const char* format) {
  return index == -1 ? "" : text(format, StdDev(index) * 1000.0);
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
  bool complete = w.results && CofactorsComplete();
  table_for_each(t.PUNKT, [&] {
    const PointRecord& p = t.PUNKT.record;
    if (p.noprint) return;
    if (!w.report) {
      w.datum_block(p.datum != 0);
      w.put("P ");
    }
    w.put("%12s ", PointName(p.id));
    if (w.report) {
      w.put("%1s ", p.datum ? "*" : " ");
      w.put("%12.4lf %12.4lf ", p.north, p.east);
    } else {
      w.put("%2s ", FixMask(2, p.unknown));
      w.put("%12.6lf %12.6lf ", p.north, p.east);
    }
    if (w.report && w.results) {
      std::string k;
      if (complete && p.unknown[0] != -1 && p.unknown[1] != -1)
        k = text("%3d", CorrelationPercent(p.unknown[0], p.unknown[1]));
      PointEffect e = point_effect(p.id, false);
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
    w.put("%12s ", PointName(h.id));
    if (w.report) {
      w.put("%1s ", h.datum ? "*" : " ");
      w.put("%12.6lf %12.4lf ", h.height, h.height2);
    } else {
      w.put("%2s ", FixMask(1, h.unknown));
      w.put("%12.6lf %3.1lf ", h.height, h.height2);
    }
    if (w.report && w.results && h.unknown[0] != -1) {
      PointEffect e = point_effect(h.id, true);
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
      s.s_set(s, i, c, StdDev(points[i].unknown[c]));
      for (int j = 0; j < n; ++j)
        for (int d = 0; d < 3; ++d) {
          int a = points[i].unknown[c], b = points[j].unknown[d];
          if (a != -1 && b != -1) k.s_set(k, 3 * i + c, 3 * j + d, Correlation(a, b));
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
    w.put("%12s ", PointName(p.id));
    if (w.report)
      w.put("%1s ", p.datum ? "*" : " ");
    else
      w.put("%3s ", FixMask(3, p.unknown));
    w.put("%12.4lf %12.4lf %12.4lf ", p.x, p.y, p.z);
    if (w.report && w.results) {
      for (int k = 0; k < 3; ++k) {
        if (p.unknown[k] != -1)
          w.put("%5.1lf ", StdDev(p.unknown[k]) * 1000.0);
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
    w.put(w.report ? ";System %s\n" : "y %s\n", PointName(s.name));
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
    w.put("%14s ", PointName(e.name));
    if (!w.report) w.put("%2s ", FixMask(2, e.unknown));
    w.put("%16.6lf ", e.ellipsoid.a);
    w.put("%16.6lf ", e.ellipsoid.b);
    if (w.report && w.results) {
      for (int k = 0; k < 2; ++k) {
        if (e.unknown[k] == -1)
          w.put("%5s ", "");
        else
          w.put(" %5.1lf ", StdDev(e.unknown[k]) * 1000.0);
      }
      w.put("\n%14s ", "");
    }
    w.put("%9.4lf %8.1lf %8.6lf %9.4lf", e.projection.width, e.projection.false_easting, e.projection.scale,
          e.projection.offset);
    w.put("\n");
  });
}

}  // namespace quavi
