// The coordinate list with covariances ("GK3D-Liste"): every point with its coordinates, the
// semi-axes of its standard error ellipsoid and its covariance elements; the points again as
// "P" and "H" records, so that the file can be read back as input; then the standard
// deviations and correlations of all coordinate unknowns. Also the residual and correlation
// lists of the run's directives, which are written in one stage.
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/output_file.h"
#include "base/timer.h"
#include "engine/list_figures.h"
#include "engine/run.h"
#include "engine/unknown_accuracy.h"
#include "export/lists.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

struct CoordinateEntry {
  int unknown;
  int point;
  int component;  // 0 Hochwert, 1 Rechtswert, 2 height
};

constexpr const char* kComponentLabels[3] = {"x", "y", "z"};

// '1' per estimated unknown, '0' per fixed one.
std::string fix_mask(int n, const int* indices) {
  std::string mask;
  for (int k = 0; k < n; ++k) mask += indices[k] != -1 ? '1' : '0';
  return mask;
}

void write_point_line(const UnknownAccuracy& accuracy, const char* name, const double (&value)[3],
                      const int (&index)[3], std::FILE* out) {
  char type[4] = {index[1] != -1 ? 'x' : '.', index[0] != -1 ? 'y' : '.', index[2] != -1 ? 'z' : '.', '\0'};
  const CoordinateEllipsoid e = coordinate_ellipsoid(accuracy, index);
  std::fprintf(out, "%-10s %3s %12.4lf %12.4lf %12.4lf ", name, type, value[0], value[1], value[2]);
  for (int k = 0; k < 3; ++k) std::fprintf(out, "%7.2lf %8.4lf %8.4lf ", e.length[k] * 1000.0, e.hz[k], e.v[k]);
  std::fprintf(out, "%8.6le %8.6le %8.6le %8.6le %8.6le %8.6le", e.sigma[0][0], e.sigma[1][1], e.sigma[2][2],
               e.sigma[0][1], e.sigma[0][2], e.sigma[1][2]);
  std::fputs("\n", out);
}

void write_coordinate_file(Run& run, std::FILE* out) {
  NetworkTables& t = run.tables;
  const UnknownAccuracy accuracy = run.accuracy();
  std::vector<CoordinateEntry> entries;
  entries.reserve(static_cast<std::size_t>(2 * t.PUNKT.count + t.HOEHEN.count));

  std::fprintf(out, "/*\n%s\n", run.identity.run_line.c_str());
  std::fprintf(out, "%-10s %3s %-12s %-12s %-12s ", "PktNr", "Typ", "Rechts", "Hoch", "Hoehe");
  for (const char* axis : {"|A|[mm]", "|B|[mm]", "|C|[mm]"}) std::fprintf(out, "%-7s %-8s %-8s ", axis, "Hz [gon]", "V [gon]");
  std::fputs("\n", out);

  std::vector<PointRecord> points;
  table_for_each(t.PUNKT, [&] { points.push_back(t.PUNKT.record); });
  for (const PointRecord& p : points) {
    double value[3] = {p.east, p.north, 0.0};
    int index[3] = {p.unknown[1], p.unknown[0], -1};
    const bool has_height = table_find(t.HOEHEN, p.id);
    if (has_height) {
      value[2] = t.HOEHEN.record.height;
      index[2] = t.HOEHEN.record.unknown[0];
    }
    entries.push_back({index[0], p.id, 1});
    entries.push_back({index[1], p.id, 0});
    if (has_height) entries.push_back({index[2], p.id, 2});
    write_point_line(accuracy, point_name(t, p.id), value, index, out);
  }
  std::vector<HeightRecord> lone_heights;
  table_for_each(t.HOEHEN, [&] {
    if (!table_find(t.PUNKT, t.HOEHEN.record.id)) lone_heights.push_back(t.HOEHEN.record);
  });
  for (const HeightRecord& h : lone_heights) {
    const double value[3] = {0.0, 0.0, h.height};
    const int index[3] = {-1, -1, h.unknown[0]};
    entries.push_back({index[2], h.id, 2});
    write_point_line(accuracy, point_name(t, h.id), value, index, out);
  }
  std::fputs("*/\n", out);

  // The points as input records.
  for (const PointRecord& p : points) {
    std::fprintf(out, "P %16s %2s %18.6lf %18.6lf\n", point_name(t, p.id), fix_mask(2, p.unknown).c_str(), p.north,
                 p.east);
    if (table_find(t.HOEHEN, p.id)) {
      const HeightRecord h = t.HOEHEN.record;
      std::fprintf(out, "H %16s %2s %18.6lf\n", point_name(t, p.id), fix_mask(2, h.unknown).c_str(), h.height);
    }
  }
  std::fputs("\n", out);
  for (const HeightRecord& h : lone_heights)
    std::fprintf(out, "H %16s %2s %18.6lf\n", point_name(t, h.id), fix_mask(2, h.unknown).c_str(), h.height);
  std::fputs("\n", out);

  if (entries.size() < 2) return;
  std::vector<double> sigma(entries.size(), 0.0);
  for (std::size_t i = 0; i < entries.size(); ++i) sigma[i] = unknown_sigma(accuracy, entries[i].unknown);
  // Row i reads the column of its own unknown against every earlier one: on the sparse path
  // that is one solve per row, the column being kept while the row is written.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CoordinateEntry& e = entries[i];
    if (e.unknown == -1) continue;
    std::fprintf(out, "%-16s %s ", point_name(t, e.point), kComponentLabels[e.component]);
    std::fprintf(out, "%10.6le ", sigma[i]);
    for (std::size_t j = 0; j <= i; ++j)
      if (entries[j].unknown != -1)
        std::fprintf(out, " %5.1lf",
                     unknown_correlation_with(accuracy, entries[j].unknown, e.unknown, sigma[j], sigma[i]) * 100.0);
    std::fputs("\n", out);
  }
}

}  // namespace

void write_coordinate_list(Run& run, const std::string& name, bool final_solution) {
  console("%-25s'%s'...", "\nGK3D-Liste on", name.c_str());
  if (!final_solution) return;
  Stopwatch io;
  OutputFile file(name);
  write_coordinate_file(run, file.stream());
  file.close();
  run.state.io_microseconds += io.lap();
}

void write_list_files(Run& run) {
  Stopwatch io;
  for (const ResidualList& list : run.directives.residual_lists) {
    if (list.selection.empty() && list.kind == kResidualKindUnset) {
      warning(214, list.file_name.c_str());
      continue;
    }
    OutputFile file(list.file_name);
    write_residual_list(run, list, file.stream());
    file.close();
  }
  run.directives.residual_lists.clear();
  for (const CorrelationList& list : run.directives.correlation_lists) {
    if (list.file_name.empty()) {
      warning(216);
      continue;
    }
    OutputFile file(list.file_name);
    write_correlation_list(run, list, file.stream());
    file.close();
  }
  run.directives.correlation_lists.clear();
  run.state.io_microseconds += io.lap();
}

}  // namespace quavi
