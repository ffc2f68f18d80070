// Checks of one linearisation and of a solution for numbers the adjustment cannot use.
#include "engine/computability.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/messages.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "model/observation_types.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

// The first failing row in walk order and why it fails.
struct Failure {
  int row = INT_MAX;
  std::string reason;
  void note(int candidate, const std::string& why) {
    if (candidate >= row) return;
    row = candidate;
    reason = why;
  }
};

// The input line of the observation that received `row`, found by the same walk of MWERT that
// numbered the rows.
long line_of_row(Run& run, int row) {
  NetworkTables& t = run.tables;
  const std::vector<int>& rows = run.engine.record_rows;
  long line = -1;
  std::size_t position = 0;
  table_for_each(t.MWERT, [&] {
    if (position < rows.size() && rows[position] == row) line = t.MWERT.record.line;
    ++position;
  });
  return line;
}

std::string sigma_reason(double cofactor, double sigma_scale) {
  if (cofactor == 0.0) return "Standardabweichung a priori ist 0 oder zu klein";
  char text[96];
  const double sigma = std::sqrt(std::fabs(cofactor)) / sigma_scale;
  std::snprintf(text, sizeof text, "Standardabweichung a priori %g ergibt kein Gewicht", sigma);
  return text;
}

// The first row in walk order holding a direction ("H", "H2") from a set-up to its own point.
// Its bearing atan2(0, 0) is arbitrary; with unknown coordinates the partials show it as NaN,
// but from a fixed point it would orient the set-up by any value in silence.
int first_direction_to_itself(Run& run) {
  NetworkTables& t = run.tables;
  std::unordered_map<int, bool> direction_group;
  const int direction_kind = observation_type(type_H).kind;
  table_for_each(t.KLASS, [&] {
    const ObservationType& type = observation_type(t.KLASS.record.type);
    direction_group[t.KLASS.record.name] = type.station_based && type.kind == direction_kind;
  });
  const std::vector<int>& rows = run.engine.record_rows;
  int found = INT_MAX;
  std::size_t position = 0;
  table_for_each(t.MWERT, [&] {
    const int row = position < rows.size() ? rows[position] : -1;
    ++position;
    if (row < 0 || row >= found) return;
    const ObservationRecord& r = t.MWERT.record;
    auto group = direction_group.find(r.group);
    if (group == direction_group.end() || !group->second) return;
    if (table_find(t.STDPKTE, r.names[0]) && t.STDPKTE.record.point == r.names[1]) found = row;
  });
  return found;
}

}  // namespace

void require_computable_rows(Run& run, bool weights_built) {
  const MatrixSet& m = run.matrices;
  const int n = m.kl.rows;
  Failure failure;
  // One pass over the stored partials: the design is kept transposed, a row per unknown.
  for (int32_t unknown = 0; unknown < m.a.rows; ++unknown) {
    SparseIterator it;
    for (int32_t row = s_first(m.a, unknown, it, 0); row >= 0; row = s_next(it))
      if (!std::isfinite(*it.value * m.a.scale))
        failure.note(row, "Ableitung nicht endlich (fallen Punkte zusammen?)");
  }
  for (int row = 0; row < n && row < failure.row; ++row) {
    if (!std::isfinite(value_of(m.kl, row, 0))) {
      failure.note(row, "Widerspruch nicht endlich");
      break;
    }
    if (!weights_built) continue;
    // A cofactor below the smallest normal double has no finite weight (1/q overflows).
    const double q = value_of(m.qll, row, row);
    if (!(std::isfinite(q) && q >= DBL_MIN)) {
      failure.note(row, sigma_reason(q, run.engine.sigma_scale));
      break;
    }
  }
  // The names of the observations change only by elimination, which rebuilds the weights, so
  // the walk over the table is needed only when they are built.
  if (weights_built) {
    const int row = first_direction_to_itself(run);
    if (row != INT_MAX) failure.note(row, "Richtung vom Standpunkt zu sich selbst");
  }
  if (failure.row == INT_MAX) return;
  set_current_line(line_of_row(run, failure.row));
  fatal(160, failure.reason.c_str());
}

void require_finite_solution(const SPARSE& x) {
  for (int32_t i = 0; i < x.rows; ++i) {
    if (std::isfinite(value_of(x, i, 0))) continue;
    char text[128];
    std::snprintf(text, sizeof text, "L\xF6sung der Normalgleichungen nicht endlich bei Unbekannter Nr. %d", i);
    warning(73, text);
    fatal(2);
  }
}

}  // namespace quavi
