// Assembly of the linearised system: design matrix, misclosures, observation cofactors and
// weights, constraint rows, and the update of the unknowns after a solve.
#include "engine/assembly.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/timer.h"
#include "engine/computability.h"
#include "engine/datum.h"
#include "engine/run.h"
#include "input/records.h"
#include "model/observation_points.h"
#include "model/sigma_models.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

namespace {

bool is_active(const ObservationRecord& r) { return !r.inactive && r.eliminated == 0; }
// The records the function pass evaluates: the functions, the copies of eliminated
// observations and the observations the user deleted, which the report sets against the
// adjusted network so that he sees what he left out.
bool is_function(const ObservationRecord& r) { return r.inactive != 0; }

double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

const char* point_table_word(PointTable table) {
  switch (table) {
    case PointTable::plane: return "Lagepunkt";
    case PointTable::height: return "H\xF6henpunkt";
    case PointTable::space: return "3D-Punkt";
  }
  return "Punkt";
}

// What the equations read from the settings.
EquationContext equation_context(Run& run) {
  return EquationContext{run.tables, run.settings.earth_radius, &run.engine.sigma_depends_on_coordinates,
                         run.settings.rotation_matrix_type};
}

// The row of observation `row` into A (u × n, stored transposed) and of condition `row` into
// A2 (c × u), entry by entry in the order the equation entered them.
void store_design_row(SPARSE& a, int row, const EquationRow& partials) {
  for (const EquationRow::Entry& e : partials.entries()) a.s_set(a, e.unknown, row, e.value);
}
void store_condition_row(SPARSE& a2, int row, const EquationRow& partials) {
  for (const EquationRow::Entry& e : partials.entries()) a2.s_set(a2, row, e.unknown, e.value);
}

// The smallest nonzero first sigma component of the groups with an active observation, else
// the smallest nonzero second component, else 1.0; then the power of ten that brings it into
// [1, 10). Scaling keeps the cofactors near 1 whatever unit the observations carry.
double choose_sigma_scale(Run& run, const std::vector<int>& active_groups) {
  NetworkTables& t = run.tables;
  double first = 0.0, second = 0.0;
  for (int group : active_groups) {
    if (!table_find(t.KLASS, group)) continue;
    const GroupRecord& g = t.KLASS.record;
    if (g.sigma[0] != 0.0 && (first == 0.0 || std::fabs(g.sigma[0]) < first)) first = std::fabs(g.sigma[0]);
    if (g.sigma[1] != 0.0 && (second == 0.0 || std::fabs(g.sigma[1]) < second)) second = std::fabs(g.sigma[1]);
  }
  const double sigma_min = first != 0.0 ? first : (second != 0.0 ? second : 1.0);
  double scaled = sigma_min;
  while (scaled > 1.0) scaled *= 0.1;
  while (scaled < 1.0) scaled *= 10.0;
  return scaled / sigma_min;
}

// Qll from the 'q' rows (see ObservationCovariance), over the active observations. Row k of the
// given matrix belongs to the MWERT record the loader named for it; that record's design row
// (or none, when it is eliminated) is looked up through `record_rows`. On entry Qll holds each
// observation's own a priori variance, scaled by sigma_scale like every variance; the given
// variances and covariances are scaled alike, so that s0, the tests and the weights do not
// depend on the sigma of a group whose observations the rows replace.
//
// "Original": a row's diagonal replaces the observation's own variance; q_ij is the covariance.
// "VarianzenAusBeobachtungsgruppe": the variances stay the observations' own; the covariance is
// the correlation q_ij / sqrt(q_ii q_jj) times their own standard deviations, where q_jj of an
// observation without a row of its own is its own variance.
void apply_given_covariance(Run& run, SPARSE& qll, const std::vector<int>& record_rows) {
  console("%-25s", "\nSigma_LL = S * K_LL * S");
  const ObservationCovariance& cov = run.covariance;
  const int size = std::min(cov.qq.rows, static_cast<int>(cov.records.size()));
  const double scale = run.engine.sigma_scale;
  const double to_stored = 1.0 / qll.scale;
  std::vector<int> rows(static_cast<std::size_t>(size), -1);
  std::vector<double> own(static_cast<std::size_t>(size), 0.0);    // own sigma, scaled
  std::vector<double> given(static_cast<std::size_t>(size), 0.0);  // sqrt(q_kk) of the correlations, unscaled
  for (int k = 0; k < size; ++k) {
    const int record = cov.records[static_cast<std::size_t>(k)];
    if (record < 0 || record >= static_cast<int>(record_rows.size())) continue;
    const int row = record_rows[static_cast<std::size_t>(record)];
    rows[static_cast<std::size_t>(k)] = row;
    if (row < 0) continue;
    own[static_cast<std::size_t>(k)] = std::sqrt(value_of(qll, row, row));
    given[static_cast<std::size_t>(k)] =
        cov.has_own_row(k) ? std::sqrt(value_of(cov.qq, k, k)) : own[static_cast<std::size_t>(k)] / scale;
  }
  const bool from_groups = run.settings.covariance_matrix == 1;
  for (int i = 0; i < size; ++i) {
    const int ri = rows[static_cast<std::size_t>(i)];
    if (ri < 0 || !cov.has_own_row(i)) continue;
    if (!from_groups) qll.s_set(qll, ri, ri, value_of(cov.qq, i, i) * scale * scale * to_stored);
    SparseIterator it;
    for (int j = s_first(cov.qq, i, it, i + 1); j >= 0; j = s_next(it)) {
      if (j <= i || j >= size) continue;
      const int rj = rows[static_cast<std::size_t>(j)];
      if (rj < 0) continue;
      const double qij = *it.value * cov.qq.scale;
      double q = qij * scale * scale;
      if (from_groups) {
        const double sigmas = given[static_cast<std::size_t>(i)] * given[static_cast<std::size_t>(j)];
        // A zero variance has no correlation; the weights refuse it by its diagonal.
        const double correlation = sigmas > 0.0 ? qij / sigmas : 0.0;
        q = own[static_cast<std::size_t>(i)] * correlation * own[static_cast<std::size_t>(j)];
      }
      if (q != 0.0) qll.s_set(qll, std::min(ri, rj), std::max(ri, rj), q * to_stored);
    }
  }
}

void build_condition_rows(Run& run, bool final_check, int u) {
  NetworkTables& t = run.tables;
  MatrixSet& m = run.matrices;
  const int c = static_cast<int>(t.conditions.size());
  s_define(m.a2, S_GENERAL, c, u, 1.0);
  s_define(m.w2, S_FULL, c, 1, 1.0);
  if (final_check) return;
  const EquationContext context = equation_context(run);
  EquationRow row;
  for (int k = 0; k < c; ++k) {
    const ConditionEquation& equation = t.conditions[static_cast<std::size_t>(k)];
    set_current_line(equation.line);
    table_find_or_fail(t.BKLASS, equation.type);
    ConditionFunction function = run.condition_lookup(t.BKLASS.record.type);
    if (function == nullptr)
      error_unnumbered("Bedingungstyp '%s' hat keine Funktion", condition_type(t.BKLASS.record.type).code);
    row.clear();
    function(context, equation, row);
    store_condition_row(m.a2, k, row);
    m.w2.s_set(m.w2, k, 0, row.misclosure / m.w2.scale);
  }
  set_current_line(-1);
}

void dump_unsolvable_system(Run& run) {
  MatrixSet& m = run.matrices;
  s_dump(m.a, true);
  s_dump(m.kl, false);
  if (m.B.kind != S_UNDEFINED) s_dump(m.B, false);
  if (m.a2.kind != S_UNDEFINED) {
    s_dump(m.a2, false);
    s_dump(m.w2, false);
  }
}

template <int N, class Record>
void correct_components(KeyedTable<Record>& table, int (Record::*unknown)[N], double (Record::*value)[N],
                        const SPARSE& x, double factor) {
  table_for_each(table, [&] {
    Record& r = table.record;
    for (int k = 0; k < N; ++k) {
      const int index = (r.*unknown)[k];
      if (index >= 0 && index < x.rows) (r.*value)[k] += value_of(x, index, 0) * factor;
    }
    table_put(table);
  });
}

void correct_point3d(Table& table, Point3dRecord& r, const SPARSE& x, double factor) {
  table_for_each(table, [&] {
    double* values[3] = {&r.x, &r.y, &r.z};
    for (int k = 0; k < 3; ++k)
      if (r.unknown[k] >= 0 && r.unknown[k] < x.rows) *values[k] += value_of(x, r.unknown[k], 0) * factor;
    table_put(table);
  });
}

}  // namespace

void build_a_matrix(Run& run, bool final_check, bool build_weights) {
  NetworkTables& t = run.tables;
  MatrixSet& m = run.matrices;
  EngineState& state = run.engine;
  const int u = t.counters.unknowns;

  // One walk first: the count of rows and the groups still in use.
  int n = 0;
  std::vector<int> active_groups;
  table_for_each(t.MWERT, [&] {
    if (!is_active(t.MWERT.record)) return;
    ++n;
    const int group = t.MWERT.record.group;
    bool known = false;
    for (int g : active_groups) known = known || g == group;
    if (!known) active_groups.push_back(group);
  });
  if (!final_check && u == 0) fatal(54);
  if (!final_check && n == 0) fatal(55);

  console("%-25s", "\nA-Matrix");
  // The accuracy models raise the run's flag while the equations run (equation_context); a flag
  // raised by an earlier pass means the standard deviations follow the coordinates and the
  // weights must follow too.
  const bool weights = build_weights && (!state.weights_built || state.sigma_depends_on_coordinates);
  const bool correlated = run.covariance.given;
  if (weights) {
    s_define(m.qll, correlated ? S_SYMSPARSE : S_DIAGONAL, n, n, 1.0);
    state.sigma_scale = choose_sigma_scale(run, active_groups);
  }
  s_define(m.a, S_GENERAL, u, n, 1.0);
  s_define(m.kl, S_FULL, n, 1, 1.0);
  state.record_rows.clear();

  progress_start(t.MWERT.count);
  const EquationContext context = equation_context(run);
  EquationRow partials;
  int row = 0;
  table_for_each(t.MWERT, [&] {
    progress_step();
    const ObservationRecord record = t.MWERT.record;
    if (!is_active(record)) {
      state.record_rows.push_back(-1);
      return;
    }
    set_current_line(record.line);
    table_find_or_fail(t.KLASS, record.group);
    const int type = t.KLASS.record.type;
    ObservationEquation equation = run.equation_lookup(type);
    if (equation == nullptr) error_unnumbered("Messwerttyp %s hat keine Beobachtungsgleichung", observation_type(type).code);
    partials.clear();
    equation(context, record, partials);
    store_design_row(m.a, row, partials);
    double misclosure = partials.misclosure;
    if (weights) {
      const double scaled = partials.sigma * state.sigma_scale;
      m.qll.s_set(m.qll, row, row, scaled * scaled);
    }
    if (final_check) misclosure += record.residual;
    m.kl.s_set(m.kl, row, 0, misclosure);
    state.record_rows.push_back(row);
    ++row;
  });
  set_current_line(-1);
  console(" %.3lf%% belegt", s_fill(m.a));
  // The given covariance first, so that the check sees the variances the weights come from.
  if (weights && correlated) apply_given_covariance(run, m.qll, state.record_rows);
  require_computable_rows(run, weights);

  if (weights) {
    invert_weights(run);
    state.weights_built = true;
  }
  // The datum is read from A and P as assembled, so it comes after the weights.
  state.datum_conditions = 0;
  if (run.options.free_network && !final_check) build_datum(run);
  const int c = static_cast<int>(t.conditions.size());
  if (c > 0) build_condition_rows(run, final_check, u);

  if (final_check) {
    s_dump(m.kl, false);
    return;
  }
  if (n + c < u - state.datum_conditions) {
    if (run.options.debug) dump_unsolvable_system(run);
    fatal(32);
  }
}

void invert_weights(Run& run) {
  MatrixSet& m = run.matrices;
  console("%-25s", "\nP = Qll^");
  Stopwatch watch;
  s_copy(m.qll, m.p);
  if (run.options.debug) s_dump(m.qll, false);
  if (!s_inv(m.p)) fatal(135);
  if (run.options.debug) s_dump(m.p, false);
  console("(%.3lf s)", watch.lap_seconds());
}

void apply_corrections(Run& run) {
  NetworkTables& t = run.tables;
  const SPARSE& x = run.matrices.xdach;
  if (x.kind == S_UNDEFINED) return;
  require_finite_solution(x);
  const double f = run.options.step_factor;
  table_for_each(t.PARAM, [&] {
    ParameterRecord& r = t.PARAM.record;
    for (int k = 0; k < 5; ++k)
      if (r.unknown[k] >= 0 && r.unknown[k] < x.rows) r.value[k] += value_of(x, r.unknown[k], 0) * f;
    table_put(t.PARAM);
  });
  table_for_each(t.PUNKT, [&] {
    PointRecord& r = t.PUNKT.record;
    if (r.unknown[0] >= 0 && r.unknown[0] < x.rows) r.north += value_of(x, r.unknown[0], 0) * f;
    if (r.unknown[1] >= 0 && r.unknown[1] < x.rows) r.east += value_of(x, r.unknown[1], 0) * f;
    table_put(t.PUNKT);
  });
  table_for_each(t.HOEHEN, [&] {
    HeightRecord& r = t.HOEHEN.record;
    if (r.unknown[0] >= 0 && r.unknown[0] < x.rows) r.height += value_of(x, r.unknown[0], 0) * f;
    table_put(t.HOEHEN);
  });
  correct_point3d(t.PKTXY, t.PKTXY.record, x, f);
  for (auto& table : t.system_points)
    if (table) correct_point3d(*table, t.PKTXY.record, x, f);
  table_for_each(t.STDPKTE, [&] {
    StationRecord& r = t.STDPKTE.record;
    if (r.unknown[0] >= 0 && r.unknown[0] < x.rows) r.orientation += value_of(x, r.unknown[0], 0) * f;
    if (r.unknown[1] >= 0 && r.unknown[1] < x.rows) r.instrument_height += value_of(x, r.unknown[1], 0) * f;
    table_put(t.STDPKTE);
  });
  correct_components(t.TRANS, &TransformationRecord::unknown, &TransformationRecord::value, x, f);
  correct_components(t.CAM, &CameraRecord::unknown, &CameraRecord::value, x, f);
  correct_components(t.PAPPROX, &DistanceMeterRecord::unknown, &DistanceMeterRecord::value, x, f);
  correct_components(t.ACHSFEHLER, &AxisErrorRecord::unknown, &AxisErrorRecord::value, x, f);
  // ZYKLAP holds ten unknown slots but its values past the seventh are never unknowns.
  correct_components(t.ZYKLAP, &CyclicErrorRecord::unknown, &CyclicErrorRecord::value, x, f);
}


void build_functions(Run& run, bool after_adjustment) {
  NetworkTables& t = run.tables;
  MatrixSet& m = run.matrices;
  EngineState& state = run.engine;
  const int u = t.counters.unknowns;
  console("%-25s", "\nF-Matrix");
  const EquationContext context = equation_context(run);
  // The records the pass computes, in walk order. A surveyor often deletes an observation
  // because he dropped its point from the network: such a one cannot be set against the
  // network, so it is left out with a warning. A function naming a missing point is computed
  // and ends the run in its equation, since the user asked for its value.
  std::vector<char> computed;
  state.uncomputed_deleted.clear();
  int f = 0;
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    const long key = table_get(t.MWERT);
    const ObservationRecord record = t.MWERT.record;
    bool compute = is_function(record);
    if (compute && record.deleted) {
      table_find_or_fail(t.KLASS, record.group);
      if (const std::optional<MissingPoint> missing = missing_point(context, record, t.KLASS.record.type)) {
        set_current_line(record.line);
        warning(229, point_table_word(missing->table), point_name(t, missing->id));
        state.uncomputed_deleted.push_back(key);
        compute = false;
      }
    }
    computed.push_back(compute ? 1 : 0);
    f += compute ? 1 : 0;
  }
  set_current_line(-1);
  s_define(m.a, S_GENERAL, u, f, 1.0);
  s_define(m.qff, S_SYMMETRIC, f, f, 1.0);
  std::vector<double> values;
  progress_start(t.MWERT.count);
  EquationRow partials;
  int k = 0;
  std::size_t position = 0;
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    table_get(t.MWERT);
    progress_step();
    ObservationRecord record = t.MWERT.record;
    if (!computed[position++]) continue;
    set_current_line(record.line);
    table_find_or_fail(t.KLASS, record.group);
    ObservationEquation equation = run.equation_lookup(t.KLASS.record.type);
    if (equation == nullptr)
      error_unnumbered("Messwerttyp %s hat keine Beobachtungsgleichung", observation_type(t.KLASS.record.type).code);
    partials.clear();
    equation(context, record, partials);
    store_design_row(m.a, k, partials);
    const double value = partials.misclosure;
    values.push_back(value);
    t.MWERT.record.residual = value;
    table_put(t.MWERT);
    ++k;
  }
  set_current_line(-1);
  if (!after_adjustment) {
    // Without an adjustment every coordinate unknown counts with the default accuracy 1 m.
    s_define(m.qxx, S_DIAGONAL, u, u, 1.0);
    for (int i = 0; i < u; ++i) m.qxx.s_set(m.qxx, i, i, 1.0);
    state.s0_squared = 1.0;
    state.redundancy = 10000;
    run.cofactors.use_dense(&m.qxx);
    if (run.options.debug) s_dump(m.qxx, false);
  }
  console("%-25s", "\nQff = F * Qxx * F'");
  SPARSE ft("ft.mat");
  s_transpose(m.a, ft);
  if (run.cofactors.sparse())
    run.cofactors.row_quadratic_forms(ft, m.qff);  // the report reads only the diagonal of Qff
  else
    s_h_p_ht(ft, &m.qxx, nullptr, m.qff, nullptr, S_SYMMETRIC, true);
  if (run.options.debug) {
    s_dump(ft, false);
    s_dump(m.qff, false);
  }
  k = 0;
  position = 0;
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    table_get(t.MWERT);
    if (!computed[position++]) continue;
    double q = std::fabs(value_of(m.qff, k, k));
    if (q < eps()) q = 0.0;
    double sigma = std::sqrt(q * state.s0_squared);
    if (sigma < eps()) sigma = 0.0;
    ObservationRecord& r = t.MWERT.record;
    r.residual_sigma = sigma;
    r.normalized_residual = sigma != 0.0 ? std::fabs(values[static_cast<std::size_t>(k)]) / sigma : 0.0;
    table_put(t.MWERT);
    ++k;
  }
}

}  // namespace quavi
