// A generated plane network written as an input file, and a harness that runs the driver's
// adjustment stage on it in this process and reads the observation records before they are
// released. Points lie on a jittered grid; every station observes directions and distances to
// the points within 1.6 grid spacings; two corner points are fixed. Observations are the true
// bearings and lengths plus seeded normal noise (Box-Muller over mt19937_64, which the
// standard fixes bit for bit) plus the planted errors.
#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "store/directives.h"
#include "store/network_tables.h"
#include "support/in_process_run.h"

namespace quavi::testing {

struct GeneratedNetwork {
  int side = 5;             // points per grid row
  double spacing = 200.0;   // m
  double sigma_direction = 0.0005;  // gon, used for the noise
  double sigma_distance = 0.002;    // m
  double prior_direction = 0.0005;  // gon, written into the file
  double prior_distance = 0.002;    // m
  bool noise = true;
  bool outlier_group = false;  // a 'g' record tying direction and distance of one sighting
  unsigned seed = 7;
  // Planted errors: index of the observation (in file order, 0-based) and the value added.
  std::vector<std::pair<int, double>> errors;
  std::vector<std::string> extra_lines;  // appended after the observations (".Funktionen" ...)
};

struct PlannedObservation {
  int station, target;
  bool distance;
  int line;  // input line of its 'M' record
};

class NormalNoise {
 public:
  explicit NormalNoise(unsigned seed) : engine_(seed) {}
  double next() {
    const double scale = 1.0 / 18446744073709551616.0;  // 2^-64
    const double u1 = (static_cast<double>(engine_()) + 0.5) * scale;
    const double u2 = (static_cast<double>(engine_()) + 0.5) * scale;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
  }

 private:
  std::mt19937_64 engine_;
};

inline double grid_north(const GeneratedNetwork& g, int k) {
  return 1000.0 + g.spacing * (k / g.side) + 17.0 * std::sin(1.7 * k);
}
inline double grid_east(const GeneratedNetwork& g, int k) {
  return 2000.0 + g.spacing * (k % g.side) + 13.0 * std::cos(2.3 * k);
}

// Writes the network into `path`; returns its observations in file order.
inline std::vector<PlannedObservation> write_network(const GeneratedNetwork& g, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  const int points = g.side * g.side;
  int line = 0;
  auto put = [&](const char* text) {
    std::fputs(text, f);
    std::fputc('\n', f);
    ++line;
  };
  char buffer[256];
  put(".Unbekannte");
  for (int k = 0; k < points; ++k) {
    const bool fixed = k == 0 || k == points - 1;
    const double offset = fixed ? 0.0 : 0.01 * std::sin(3.1 * k);
    std::snprintf(buffer, sizeof buffer, "P %d %s %.4f %.4f", k + 1, fixed ? "00" : "11", grid_north(g, k) + offset,
                  grid_east(g, k) - offset);
    put(buffer);
  }
  put(".End");
  put(".Beobachtungen");
  std::snprintf(buffer, sizeof buffer, "s H %.6f", g.prior_direction);
  put(buffer);
  std::snprintf(buffer, sizeof buffer, "s S %.6f", g.prior_distance);
  put(buffer);
  if (g.outlier_group) put("g H S");
  NormalNoise noise(g.seed);
  std::vector<PlannedObservation> planned;
  for (int s = 0; s < points; ++s) {
    std::snprintf(buffer, sizeof buffer, "S %d 1 0.0", s + 1);
    put(buffer);
    for (int t = 0; t < points; ++t) {
      if (t == s) continue;
      const double dn = grid_north(g, t) - grid_north(g, s), de = grid_east(g, t) - grid_east(g, s);
      const double length = std::hypot(dn, de);
      if (length > 1.6 * g.spacing) continue;
      for (int kind = 0; kind < 2; ++kind) {
        const bool distance = kind == 1;
        double value = distance ? length : std::atan2(de, dn) * 200.0 / M_PI;
        if (value < 0.0) value += 400.0;
        if (g.noise) value += (distance ? g.sigma_distance : g.sigma_direction) * noise.next();
        for (const auto& [index, error] : g.errors)
          if (index == static_cast<int>(planned.size())) value += error;
        std::snprintf(buffer, sizeof buffer, "M %d %s %.6f", t + 1, distance ? "S" : "H", value);
        put(buffer);
        planned.push_back({s, t, distance, line});
      }
    }
  }
  put(".End");
  for (const std::string& extra : g.extra_lines) put(extra.c_str());
  std::fclose(f);
  return planned;
}

// What a run leaves in the tables.
struct RunResult {
  int exit_code = -1;
  std::vector<ObservationRecord> observations;  // MWERT in key order, functions included
  std::vector<GroupRecord> groups;
  std::vector<PointRecord> points;
  std::vector<RelativeEllipse> ellipses;
  std::vector<std::vector<double>> qxx;
  std::map<std::string, double> adjusted;  // "P <name> <0|1>" and "H <name>" -> adjusted value
  std::map<std::string, GroupRecord> group_by_name;
  double s0_squared = 0.0;
  int redundancy = 0;
  int variance_passes = 0;
  std::string errors;  // the error file
};

// Runs load and adjustment stage on `file` with the options and collects the results.
inline RunResult run_adjustment(const std::string& file, std::vector<std::string> extra, bool keep_qxx = false) {
  RunResult result;
  extra.insert(extra.begin(), "-v");
  StageRun run = run_stages(file, extra, [&](Run& current) {
    NetworkTables& t = current.tables;
    table_for_each(t.MWERT, [&] { result.observations.push_back(t.MWERT.record); });
    table_for_each(t.KLASS, [&] {
      result.groups.push_back(t.KLASS.record);
      result.group_by_name[parameter_name(t, t.KLASS.record.name)] = t.KLASS.record;
    });
    table_for_each(t.PUNKT, [&] {
      const PointRecord& p = t.PUNKT.record;
      result.points.push_back(p);
      const std::string name = point_name(t, p.id);
      result.adjusted["P " + name + " 0"] = p.north;
      result.adjusted["P " + name + " 1"] = p.east;
    });
    table_for_each(t.HOEHEN, [&] {
      const HeightRecord& h = t.HOEHEN.record;
      result.adjusted["H " + std::string(point_name(t, h.id))] = h.height;
    });
    result.ellipses = current.directives.relative_ellipses;
    result.s0_squared = current.engine.s0_squared;
    result.redundancy = current.engine.redundancy;
    result.variance_passes = current.variance_passes;
    if (keep_qxx) {
      SPARSE& q = current.matrices.qxx;
      result.qxx.assign(static_cast<std::size_t>(q.rows), std::vector<double>(static_cast<std::size_t>(q.cols)));
      for (int i = 0; i < q.rows; ++i)
        for (int j = i; j < q.cols; ++j) result.qxx[i][j] = result.qxx[j][i] = q.s_get(q, i, j) * q.scale;
    }
  });
  result.exit_code = run.exit_code;
  result.errors = run.error_file;
  return result;
}

// Input lines of the observations eliminated in the run (the observations themselves, not
// their function copies).
inline std::vector<int> eliminated_lines(const RunResult& r) {
  std::vector<int> lines;
  for (const ObservationRecord& o : r.observations)
    if (!o.inactive && o.eliminated != 0) lines.push_back(o.line);
  return lines;
}

}  // namespace quavi::testing
