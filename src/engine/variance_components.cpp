// Estimation and test of the variance components of the observation groups. Every accuracy
// model a group can have (a, a + b·L, a + b·√km, √(a² + (b/s)²), ...) is homogeneous of degree
// one in its components, so the group's a priori variances are right up to one factor each
// group has: its variance factor f = Σ p·v² / Σr (p = 1/σ², Σr the sum of the redundancy
// numbers), the simplified group estimate of Förstner's iterative method (see Koch, Parameter
// Estimation and Hypothesis Testing in Linear Models, ch. 3.6). It is tested against 1 by an F
// test against F(count, ∞), ∞ being taken as 10000. A group that fails has every component of
// its model multiplied by √f: each observation's standard deviation scales alike and the model
// keeps its form, so that the group's accuracy line states the model the run used.
//
// What the table shows: s1 = sqrt(Σv² / Σr), the unweighted estimate, which is the group's
// standard deviation only where all its observations have the same one; s2 = √f · σ̄ with
// σ̄ = sqrt(count / Σp), the standard deviation a priori (σ̄) and a posteriori (s2) of an
// observation of the group's mean weight, so that T = s2² / σ̄² = f.
#include "engine/variance_components.h"

#include <algorithm>
#include <cmath>

#include "base/eps.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "engine/statistics.h"
#include "model/observation_types.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

namespace {

constexpr double kInfiniteFreedom = 10000.0;
constexpr double kQuantileWithoutFreedom = 10000.0;

double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

void clear_statistics(GroupRecord& g) {
  g.redundancy_sum = g.weighted_square_sum = g.square_sum = 0.0;
  g.abs_v_sqrt_p_sum = g.sqrt_p_sum = g.p_sum = 0.0;
  g.count = 0;
  g.sigma_estimate = g.sigma_estimate_weighted = 0.0;
  g.sigma_prior = g.variance_factor = 0.0;
  g.test_value = g.f_quantile = 0.0;
  // A group that is not tested never fails.
  g.test_ok = 1;
  g.min_residual = g.max_residual = 0.0;
  g.eliminated = 0;
  g.mean_absolute_deviation = 0.0;
}

// The group record of the global test, created when absent.
int global_group(NetworkTables& t) {
  const int name = intern_parameter_name(t, kGlobalGroupName);
  if (!table_find(t.KLASS, name)) {
    GroupRecord g{};
    g.name = name;
    g.type = 0;
    g.index = t.KLASS.count;
    g.outlier_group = -1;
    clear_statistics(g);
    t.KLASS.record = g;
    table_insert_id(t.KLASS, name);
  }
  return name;
}

// Σ over the active observations of each group; eliminated observations are only counted.
void accumulate(const Run& run) {
  NetworkTables& t = run.tables;
  const SPARSE& p = run.matrices.p;
  int row = 0;
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    table_get(t.MWERT);
    const ObservationRecord r = t.MWERT.record;
    const bool active = !r.inactive && r.eliminated == 0;
    if (!active && (r.inactive || r.eliminated == 0)) continue;
    if (!table_find(t.KLASS, r.group)) {
      row += active ? 1 : 0;
      continue;
    }
    GroupRecord& g = t.KLASS.record;
    if (!active) {
      ++g.eliminated;
      table_put(t.KLASS);
      continue;
    }
    const double weight = row < p.rows ? value_of(p, row, row) : 0.0;
    ++row;
    const double v = r.residual;
    if (g.count == 0 || v < g.min_residual) g.min_residual = v;
    if (g.count == 0 || v > g.max_residual) g.max_residual = v;
    g.redundancy_sum += r.redundancy > 0.0 ? r.redundancy : 0.0;
    g.square_sum += v * v;
    g.weighted_square_sum += weight * v * v;
    g.abs_v_sqrt_p_sum += std::fabs(v) * std::sqrt(std::fabs(weight));
    g.sqrt_p_sum += std::sqrt(std::fabs(weight));
    g.p_sum += weight;
    ++g.count;
    table_put(t.KLASS);
  }
}

// A group's estimate and test; false when it fails. P and with it Σp and Σp·v² carry the
// variances scaled by sigma_scale²: multiplied by sigma_scale² they are those of the
// observations' own units.
bool test_group(GroupRecord& g, double sigma_scale, double alpha) {
  if (g.count == 0 || g.square_sum == 0.0 || g.redundancy_sum == 0.0 || g.p_sum <= 0.0) return true;
  const double count = g.count;
  const double scale2 = sigma_scale * sigma_scale;
  g.sigma_estimate = std::sqrt(g.square_sum / g.redundancy_sum);
  g.variance_factor = g.weighted_square_sum * scale2 / g.redundancy_sum;
  g.sigma_prior = std::sqrt(count / (g.p_sum * scale2));
  g.sigma_estimate_weighted = std::sqrt(g.variance_factor) * g.sigma_prior;
  g.mean_absolute_deviation = g.sqrt_p_sum != 0.0 ? (g.abs_v_sqrt_p_sum / (g.sqrt_p_sum / count)) / g.redundancy_sum : 0.0;
  g.test_ok = f_test(g.variance_factor, 1.0, count, kInfiniteFreedom, g.test_value, g.f_quantile, alpha);
  return g.test_ok != 0;
}

}  // namespace

double prior_sigma(const GroupRecord& g) { return g.sigma_prior; }

bool f_test(double s2_post, double s2_prior, double f1, double f2, double& T, double& quantile,
            double alpha) {
  T = s2_prior != 0.0 ? s2_post / s2_prior : 0.0;
  if (T < 1.0) {
    T = std::fabs(T) < eps() ? 0.0 : 1.0 / T;
    std::swap(f1, f2);
  }
  if (f1 < 1.0 || f2 < 1.0) {
    quantile = kQuantileWithoutFreedom;
    return T < quantile;
  }
  quantile = f_quantile(f1, f2, alpha);
  return T < quantile;
}

bool variance_components(Run& run, bool reset_only) {
  NetworkTables& t = run.tables;
  table_for_each(t.KLASS, [&] {
    clear_statistics(t.KLASS.record);
    table_put(t.KLASS);
  });
  bool passed = true;
  if (!reset_only) {
    accumulate(run);
    const int global = global_group(t);
    table_for_each(t.KLASS, [&] {
      GroupRecord& g = t.KLASS.record;
      if (g.name == global && g.count == 0) return;
      if (!test_group(g, run.engine.sigma_scale, run.settings.ftest_alpha)) passed = false;
      table_put(t.KLASS);
    });
    // The global test of the variance factor: σ̂0² = s0²·sigma_scale² against 1.0. It goes
    // into the "s0" group for the report unless observations of a group of that name took it.
    table_find_or_fail(t.KLASS, global);
    GroupRecord& g = t.KLASS.record;
    if (g.count == 0) {
      const EngineState& state = run.engine;
      g.sigma[0] = g.sigma_prior = 1.0;
      g.count = t.counters.active_observations;
      g.sigma_estimate = g.sigma_estimate_weighted = std::sqrt(state.s0_squared) * state.sigma_scale;
      g.variance_factor = g.sigma_estimate * g.sigma_estimate;
      g.redundancy_sum = state.redundancy;
      g.test_ok = f_test(g.variance_factor, 1.0, g.count, kInfiniteFreedom, g.test_value, g.f_quantile,
                         run.settings.ftest_alpha);
      table_put(t.KLASS);
    }
  }
  ++run.variance_passes;
  return passed;
}

int update_classes(Run& run) {
  NetworkTables& t = run.tables;
  int updated = 0;
  table_for_each(t.KLASS, [&] {
    GroupRecord& g = t.KLASS.record;
    // The global group's preset figures are no observations' (Σv² stays 0): nothing to scale.
    if (g.test_ok || g.square_sum == 0.0 || g.variance_factor <= 0.0) return;
    const double factor = std::sqrt(g.variance_factor);
    for (double& component : g.sigma) component *= factor;
    table_put(t.KLASS);
    ++updated;
  });
  if (updated > 0) run.engine.weights_built = false;
  return updated;
}

double worst_test_ratio(NetworkTables& t) {
  double worst = 0.0;
  table_for_each(t.KLASS, [&] {
    const GroupRecord& g = t.KLASS.record;
    if (g.f_quantile > 0.0) worst = std::max(worst, g.test_value / g.f_quantile);
  });
  return worst;
}

}  // namespace quavi
