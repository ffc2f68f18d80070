// A small plane network built directly in the tables, with test-local equations for
// directions (type H, with an orientation unknown per set-up) and horizontal distances (type S),
// and an independent dense Gauss-Newton reference that differentiates the observation model
// numerically and solves its normal equations by Cholesky or bordered Gauss elimination.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/options.h"
#include "base/run_state.h"
#include "base/util.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "input/records.h"
#include "store/network_tables.h"
#include "store/settings.h"
#include "support/files.h"

namespace quavi::testing {

inline constexpr double kRho = 200.0 / M_PI;  // gon per radian

struct TruePoint {
  const char* name;
  double north, east;
};
// Four stations, each observing directions to all others and distances to the later ones.
inline constexpr TruePoint kPoints[] = {{"A", 0.0, 0.0}, {"B", 0.0, 500.0}, {"C", 400.0, 300.0}, {"D", 450.0, -100.0}};
inline constexpr int kPointCount = 4;
inline constexpr double kSigmaDirection = 0.0003;  // gon
inline constexpr double kSigmaDistance = 0.003;    // m

struct Obs {
  int type;  // type_H or type_S
  int from, to;
  double value;
};

// Bearing in gon, clockwise from north, in [0, 400).
inline double bearing(double n1, double e1, double n2, double e2) {
  double t = std::atan2(e2 - e1, n2 - n1) * kRho;
  return t < 0.0 ? t + 400.0 : t;
}
inline double reduce_gon(double a) {
  while (a > 200.0) a -= 400.0;
  while (a < -200.0) a += 400.0;
  return a;
}

// The model: coordinates (north, east per point) and orientations (per station) -> value.
inline double model_value(const Obs& o, const std::vector<double>& coords, const std::vector<double>& ori) {
  const double n1 = coords[2 * o.from], e1 = coords[2 * o.from + 1];
  const double n2 = coords[2 * o.to], e2 = coords[2 * o.to + 1];
  if (o.type == type_S) return std::hypot(n2 - n1, e2 - e1);
  double d = bearing(n1, e1, n2, e2) - ori[o.from];
  return d < 0.0 ? d + 400.0 : d;
}

inline std::vector<Obs> network_observations(bool with_noise) {
  std::vector<double> coords, ori;
  for (const TruePoint& p : kPoints) coords.push_back(p.north), coords.push_back(p.east);
  for (int k = 0; k < kPointCount; ++k) ori.push_back(10.0 + 37.0 * k);
  std::vector<Obs> obs;
  for (int i = 0; i < kPointCount; ++i)
    for (int j = 0; j < kPointCount; ++j) {
      if (i == j) continue;
      obs.push_back({type_H, i, j, 0.0});
      if (j > i) obs.push_back({type_S, i, j, 0.0});
    }
  for (std::size_t k = 0; k < obs.size(); ++k) {
    const double sigma = obs[k].type == type_S ? kSigmaDistance : kSigmaDirection;
    const double noise = with_noise ? 0.8 * sigma * std::sin(1.3 * static_cast<double>(k) + 0.5) : 0.0;
    obs[k].value = model_value(obs[k], coords, ori) + noise;
  }
  return obs;
}

// Test-local equations: they write into the transposed design matrix like the real ones.
inline void load_station(NetworkTables& t, int setup, const PointRecord*& point,
                         const StationRecord*& station) {
  static PointRecord p;
  static StationRecord s;
  table_find_or_fail(t.STDPKTE, setup);
  s = t.STDPKTE.record;
  table_find_or_fail(t.PUNKT, s.point);
  p = t.PUNKT.record;
  point = &p;
  station = &s;
}
inline double group_sigma(NetworkTables& t, const ObservationRecord& r) {
  if (r.sigma > 0.0) return r.sigma;
  table_find_or_fail(t.KLASS, r.group);
  return t.KLASS.record.sigma[0];
}
inline void test_direction(const EquationContext& context, const ObservationRecord& r, EquationRow& row) {
  const PointRecord* from;
  const StationRecord* station;
  NetworkTables& t = context.tables;
  load_station(t, r.names[0], from, station);
  table_find_or_fail(t.PUNKT, r.names[1]);
  const PointRecord to = t.PUNKT.record;
  const double dn = to.north - from->north, de = to.east - from->east, s2 = dn * dn + de * de;
  const double computed = bearing(from->north, from->east, to.north, to.east) - station->orientation;
  row.misclosure = reduce_gon(r.value - computed);
  row.set(from->unknown[0], de / s2 * kRho);
  row.set(from->unknown[1], -dn / s2 * kRho);
  row.set(to.unknown[0], -de / s2 * kRho);
  row.set(to.unknown[1], dn / s2 * kRho);
  row.set(station->unknown[0], -1.0);
  row.sigma = group_sigma(t, r);
}
inline void test_distance(const EquationContext& context, const ObservationRecord& r, EquationRow& row) {
  const PointRecord* from;
  const StationRecord* station;
  NetworkTables& t = context.tables;
  load_station(t, r.names[0], from, station);
  table_find_or_fail(t.PUNKT, r.names[1]);
  const PointRecord to = t.PUNKT.record;
  const double dn = to.north - from->north, de = to.east - from->east, s = std::hypot(dn, de);
  row.misclosure = r.value - s;
  row.set(from->unknown[0], -dn / s);
  row.set(from->unknown[1], -de / s);
  row.set(to.unknown[0], dn / s);
  row.set(to.unknown[1], de / s);
  row.sigma = group_sigma(t, r);
}
inline ObservationEquation test_equations(int type) {
  if (type == type_H) return test_direction;
  if (type == type_S) return test_distance;
  return nullptr;
}

// Which components are unknowns and which points are datum points.
struct Variant {
  const char* name;
  bool unknown[kPointCount][2];
  bool datum[kPointCount];
};

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_ = std::tmpfile();
    set_error_stream(errors_);
    set_console_stream(errors_);
    options_.eps = machine_epsilon();
    open_network_tables(tables_);
    run_ = std::make_unique<quavi::Run>(options_, identity_, run_state_, tables_, settings_, plot_,
                                        scene_, directives_, covariance_);
    run_->equation_lookup = test_equations;
  }
  void TearDown() override {
    run_.reset();
    close_network_tables(tables_);
    set_error_stream(nullptr);
    set_console_stream(nullptr);
    std::fclose(errors_);
  }
  std::string error_text() { return read_stream(errors_); }

  // Approximate coordinates: the true ones moved by a few decimetres (none for fixed components).
  static double offset(int point, int component) { return 0.1 * std::sin(2.1 * point + 1.7 * component + 0.3); }

  // Loads the network; returns the unknown index of every coordinate (-1 fixed) in ix and of
  // every orientation in io.
  void load(const Variant& v, const std::vector<Obs>& obs) {
    NetworkTables& t = run().tables;
    int next = 0;
    ix_.assign(2 * kPointCount, -1);
    io_.assign(kPointCount, -1);
    for (int p = 0; p < kPointCount; ++p) {
      const int id = intern_point_name(t, kPoints[p].name);
      ids_[p] = id;
      PointRecord r{};
      r.id = id;
      for (int k = 0; k < 2; ++k) r.unknown[k] = v.unknown[p][k] ? (ix_[2 * p + k] = next++) : -1;
      r.north = kPoints[p].north + (v.unknown[p][0] ? offset(p, 0) : 0.0);
      r.east = kPoints[p].east + (v.unknown[p][1] ? offset(p, 1) : 0.0);
      r.datum = v.datum[p];
      r.north0 = r.north;
      r.east0 = r.east;
      r.code = -1;
      t.PUNKT.record = r;
      table_insert_id(t.PUNKT, id);
    }
    for (int p = 0; p < kPointCount; ++p) {
      StationRecord s{};
      s.point = ids_[p];
      s.orientation = 10.0 + 37.0 * p + 0.01;
      s.unknown[0] = io_[p] = next++;
      s.unknown[1] = -1;
      s.system = s.axis_errors = -1;
      t.STDPKTE.record = s;
      table_insert_id(t.STDPKTE, p + 1);
    }
    t.counters.unknowns = next;
    add_group("R", type_H, kSigmaDirection);
    add_group("S", type_S, kSigmaDistance);
    int number = 1;
    for (const Obs& o : obs) add_observation(number++, o);
  }
  int add_group(const char* name, int type, double sigma) {
    NetworkTables& t = run().tables;
    GroupRecord g{};
    g.name = intern_parameter_name(t, name);
    g.type = type;
    g.sigma[0] = g.sigma0[0] = sigma;
    g.outlier_group = -1;
    t.KLASS.record = g;
    table_insert_id(t.KLASS, g.name);
    groups_[type] = g.name;
    return g.name;
  }
  void add_observation(int number, const Obs& o, bool inactive = false) {
    NetworkTables& t = run().tables;
    ObservationRecord r{};
    for (int& n : r.names) n = -1;
    r.names[0] = o.from + 1;
    r.names[1] = ids_[o.to];
    r.inactive = inactive;
    r.deletable = 1;
    r.parameter_set = r.scale = r.system = r.tuple = -1;
    r.group = groups_[o.type];
    r.line = number;
    r.value = o.value;
    r.redundancy = r.normalized_residual = -1.0;
    t.MWERT.record = r;
    table_insert_id(t.MWERT, number);
  }
  std::vector<double> coordinates() {
    std::vector<double> c;
    NetworkTables& t = run().tables;
    for (int p = 0; p < kPointCount; ++p) {
      table_find_or_fail(t.PUNKT, ids_[p]);
      c.push_back(t.PUNKT.record.north);
      c.push_back(t.PUNKT.record.east);
    }
    return c;
  }
  std::vector<double> orientations() {
    std::vector<double> o;
    NetworkTables& t = run().tables;
    for (int p = 0; p < kPointCount; ++p) {
      table_find_or_fail(t.STDPKTE, p + 1);
      o.push_back(t.STDPKTE.record.orientation);
    }
    return o;
  }

  // What a run of this case reads and keeps: its own options, settings and covariance, and the
  // run object over them and the network tables.
  quavi::Run& run() { return *run_; }
  RunOptions options_;
  RunIdentity identity_;
  RunState run_state_;
  NetworkTables tables_;  // the test's own, opened and closed around each test
  Settings settings_;
  PlotSettings plot_;
  SceneSettings scene_;
  Directives directives_;
  ObservationCovariance covariance_;
  std::unique_ptr<quavi::Run> run_;

  std::FILE* errors_ = nullptr;
  int ids_[kPointCount] = {};
  int groups_[80] = {};
  std::vector<int> ix_, io_;
};

inline double value_at(const SPARSE& m, int i, int j) { return m.s_get(m, i, j) * m.scale; }

// Dense symmetric positive definite solve by Cholesky (N is overwritten).
inline std::vector<double> cholesky_solve(std::vector<std::vector<double>> N, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < j; ++k) N[j][j] -= N[j][k] * N[j][k];
    N[j][j] = std::sqrt(N[j][j]);
    for (int i = j + 1; i < n; ++i) {
      for (int k = 0; k < j; ++k) N[i][j] -= N[i][k] * N[j][k];
      N[i][j] /= N[j][j];
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < i; ++k) b[i] -= N[i][k] * b[k];
    b[i] /= N[i][i];
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) b[i] -= N[k][i] * b[k];
    b[i] /= N[i][i];
  }
  return b;
}

// Dense general solve by Gauss elimination with partial pivoting.
inline std::vector<double> gauss_solve(std::vector<std::vector<double>> M, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(M[r][c]) > std::fabs(M[pivot][c])) pivot = r;
    std::swap(M[c], M[pivot]);
    std::swap(b[c], b[pivot]);
    for (int r = c + 1; r < n; ++r) {
      const double f = M[r][c] / M[c][c];
      for (int k = c; k < n; ++k) M[r][k] -= f * M[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    for (int k = r + 1; k < n; ++k) b[r] -= M[r][k] * b[k];
    b[r] /= M[r][r];
  }
  return b;
}

}  // namespace quavi::testing
