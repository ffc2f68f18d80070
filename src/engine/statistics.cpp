// Reliability statistics after a solution and the F and t quantiles.
//
// Redundancy number r_i = 1 − q̂_i/q_i with q̂ the diagonal of Ql̂l̂ = A·Qxx·A' and q the
// diagonal of Qll; normalised residual w_i = |v_i| / (σ_i·√r_i) (Baarda's data snooping, see
// Niemeier, Ausgleichungsrechnung, ch. 12). The incomplete beta function follows the
// published routines betai, betacf and gammln (Press et al., Numerical Recipes in C, ch. 6.1
// and 6.4); the incomplete gamma function behind the chi-square quantile follows gser and gcf
// of the same book (ch. 6.2).
#include "engine/statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "engine/snooping.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

namespace {

double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

// Redundancy numbers below this count as zero: such an observation is controlled by no other
// one, and its normalised residual would only amplify rounding.
constexpr double kSmallestRedundancy = 1e-6;

struct RowStatistics {
  double residual;
  double sigma_adjusted;  // σ_l̂
  double redundancy;      // −1 undefined
  double normalized;      // −1 undefined
  double qhat;
};

RowStatistics row_statistics(const Run& run, int row) {
  const MatrixSet& m = run.matrices;
  const EngineState& state = run.engine;
  const double e = eps();
  RowStatistics s{};
  s.qhat = std::fabs(value_of(m.qlldach, row, row));
  if (s.qhat < e) s.qhat = 0.0;
  const double q = value_of(m.qll, row, row);
  s.sigma_adjusted = std::sqrt(s.qhat * state.s0_squared);
  if (s.sigma_adjusted < e) s.sigma_adjusted = 0.0;
  s.residual = value_of(m.v, row, 0);
  s.redundancy = -1.0;
  s.normalized = -1.0;
  if (q > e) {
    s.redundancy = std::fabs(1.0 - s.qhat / q);
    if (s.redundancy < kSmallestRedundancy) s.redundancy = 0.0;
    // Qll carries the sigmas scaled by sigma_scale, so dividing by it again gives the
    // residual over its own a priori standard deviation.
    if (s.redundancy > e) s.normalized = std::fabs(s.residual) / (std::sqrt(s.redundancy * q) / state.sigma_scale);
  }
  return s;
}

}  // namespace

int test_residuals(Run& run, bool test, int mode) {
  NetworkTables& t = run.tables;
  const RunOptions& o = run.options;
  OutlierState& outliers = run.outliers;
  const bool group_mode = o.group_outliers;
  const int rows = run.matrices.v.rows;
  CandidateList candidates(o.snooping_per_round);
  std::vector<long> first_stage;
  outliers.tuples.clear();
  int eliminated = 0;
  int row = 0;
  for (bool on = table_first(t.MWERT); on && row < rows; on = table_next(t.MWERT)) {
    const long key = table_get(t.MWERT);
    ObservationRecord& r = t.MWERT.record;
    if (r.inactive || r.eliminated != 0) continue;
    const RowStatistics s = row_statistics(run, row++);
    r.residual = s.residual;
    r.residual_sigma = s.sigma_adjusted;
    r.redundancy = s.redundancy;
    r.normalized_residual = s.normalized;
    table_put(t.MWERT);
    if (!test) continue;
    if ((mode & kThresholdTest) && s.qhat > eps() && s.sigma_adjusted > 0.0) {
      const double ratio = std::fabs(s.residual) / s.sigma_adjusted;
      r.residual_sigma = 0.001 * ratio;
      table_put(t.MWERT);
      if (ratio >= o.l1_bound &&
          eliminate(run, outliers.robust_iteration, 0.001 * ratio, !group_mode, true)) {
        ++eliminated;
        first_stage.push_back(key);
      }
    }
    if ((mode & kSnoopingTest) && s.normalized != -1.0 && r.deletable) candidates.offer(s.normalized, static_cast<int32_t>(key));
  }
  if (test && (mode & kSnoopingTest)) {
    for (const CandidateList::Entry& c : candidates.entries()) {
      if (!(c.value > o.snooping_bound)) break;
      if (!table_find(t.MWERT, c.key)) continue;
      if (eliminate(run, -outliers.robust_iteration, 0.001 * c.value, !group_mode, true)) {
        ++eliminated;
        first_stage.push_back(c.key);
      }
    }
  }
  if (group_mode && !first_stage.empty()) {
    const int mark = (mode & kSnoopingTest) ? -outliers.robust_iteration : outliers.robust_iteration;
    eliminated += eliminate_tuples(run, mark, first_stage);
  }
  insert_function_copies(run);
  return eliminated;
}

double gammln(double x) {
  static constexpr double kCoefficients[6] = {76.18009172947146,  -86.50532032941677,    24.01409824083091,
                                              -1.231739572450155, 0.1208650973866179e-2, -0.5395239384953e-5};
  double y = x;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double series = 1.000000000190015;
  for (double c : kCoefficients) series += c / ++y;
  return -tmp + std::log(2.5066282746310005 * series / x);
}

double betacf(double a, double b, double x) {
  // The even and odd steps of the continued fraction, renormalised every step.
  constexpr int kMaxIterations = 100;
  constexpr double kRelativeAccuracy = 3.0e-7;
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double bz = 1.0 - qab * x / qap, bm = 1.0, az = 1.0, am = 1.0;
  for (int m = 1; m <= kMaxIterations; ++m) {
    const double em = m, tem = em + em;
    double d = em * (b - em) * x / ((qam + tem) * (a + tem));
    const double ap = az + d * am, bp = bz + d * bm;
    d = -(a + em) * (qab + em) * x / ((qap + tem) * (a + tem));
    const double app = ap + d * az, bpp = bp + d * bz;
    const double aold = az;
    am = ap / bpp;
    bm = bp / bpp;
    az = app / bpp;
    bz = 1.0;
    if (std::fabs(az - aold) < kRelativeAccuracy * std::fabs(az)) return az;
  }
  error_unnumbered("a or b too big, or ITMAX too small in BETACF");
}

double betai(double a, double b, double x) {
  if (x < 0.0 || x > 1.0) error_unnumbered("Bad x in routine BETAI");
  const double prefactor = (x == 0.0 || x == 1.0)
                               ? 0.0
                               : std::exp(gammln(a + b) - gammln(a) - gammln(b) + a * std::log(x) + b * std::log(1.0 - x));
  if (x < (a + 1.0) / (a + b + 2.0)) return prefactor * betacf(a, b, x) / a;
  return 1.0 - prefactor * betacf(b, a, 1.0 - x) / b;
}

namespace {

// The x in (0, 1) where the increasing function I_x(a, b) reaches `target`, by bisection.
// A secant or Newton step from a fixed start can leave (0, 1) for few degrees of freedom,
// and a step tolerance in the quantile's own units gives too few digits; bisection in x is
// always inside and reaches the accuracy of betai after about 60 halvings.
double beta_inverse(double a, double b, double target) {
  double low = 0.0, high = 1.0;
  for (int k = 0; k < 200 && high - low > 1e-17 * high; ++k) {
    const double middle = 0.5 * (low + high);
    if (betai(a, b, middle) < target)
      low = middle;
    else
      high = middle;
  }
  return 0.5 * (low + high);
}

constexpr double kUnboundedQuantile = 1e6;

}  // namespace

double f_quantile(double f1, double f2, double alpha) {
  if (alpha >= 1.0) return 0.0;
  if (alpha <= 0.0 || f1 <= 0.0 || f2 <= 0.0) return kUnboundedQuantile;
  // P(F > q) = I_x(f2/2, f1/2) with x = f2 / (f1·q + f2).
  const double x = beta_inverse(0.5 * f2, 0.5 * f1, alpha);
  if (x <= 0.0) return kUnboundedQuantile;
  return f2 * (1.0 - x) / (f1 * x);
}

double t_quantile(double f, double alpha) {
  if (f == 0.0) return kUnboundedQuantile;
  if (alpha == 0.5) return 0.0;
  if (alpha > 0.5) return -t_quantile(f, 1.0 - alpha);
  if (alpha <= 0.0) return kUnboundedQuantile;
  // P(T > t) = ½·I_x(f/2, 1/2) with x = f / (t² + f).
  const double x = beta_inverse(0.5 * f, 0.5, 2.0 * alpha);
  if (x <= 0.0) return kUnboundedQuantile;
  return std::sqrt(f * (1.0 - x) / x);
}

double gammp(double a, double x) {
  if (!(a > 0.0) || !(x > 0.0)) return 0.0;
  if (std::isinf(x)) return 1.0;
  // Relative accuracy of both expansions and their step limit; large degrees of freedom need
  // about sqrt(a) steps near the median.
  constexpr double kAccuracy = 1e-15;
  constexpr int kMaxSteps = 100000;
  constexpr double kTiny = 1e-300;
  const double prefactor = std::exp(-x + a * std::log(x) - gammln(a));
  if (x < a + 1.0) {
    // Series: P = e^-x x^a / Γ(a+1) · Σ x^n / ((a+1)…(a+n)).
    double ap = a, term = 1.0 / a, sum = term;
    for (int n = 0; n < kMaxSteps && std::fabs(term) >= std::fabs(sum) * kAccuracy; ++n) {
      ap += 1.0;
      term *= x / ap;
      sum += term;
    }
    return std::min(1.0, sum * prefactor);
  }
  // Continued fraction for Q = 1 − P by the modified Lentz method.
  double b = x + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
  for (int i = 1; i <= kMaxSteps; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < kAccuracy) break;
  }
  return std::max(0.0, 1.0 - prefactor * h);
}

double chi2_quantile(double f, double p) {
  if (!(f > 0.0) || !(p > 0.0)) return 0.0;
  if (p >= 1.0) return kUnboundedQuantile;
  // P(χ²_f <= x) = P(f/2, x/2), increasing in x: bracket, then bisect to full precision.
  double low = 0.0, high = f + 10.0 * std::sqrt(2.0 * f) + 10.0;
  for (int k = 0; k < 1000 && gammp(0.5 * f, 0.5 * high) < p; ++k) high *= 2.0;
  for (int k = 0; k < 200 && high - low > 1e-15 * high; ++k) {
    const double middle = 0.5 * (low + high);
    if (gammp(0.5 * f, 0.5 * middle) < p)
      low = middle;
    else
      high = middle;
  }
  return 0.5 * (low + high);
}

GlobalTest global_test(double s0_squared, double sigma_scale, int redundancy, double alpha) {
  GlobalTest g;
  g.redundancy = redundancy;
  g.sigma0_hat = std::sqrt(s0_squared) * sigma_scale;
  g.alpha = alpha;
  if (redundancy <= 0) return g;
  g.pvv = g.sigma0_hat * g.sigma0_hat * redundancy;
  g.tested = true;
  g.lower = chi2_quantile(redundancy, 0.5 * alpha);
  g.upper = chi2_quantile(redundancy, 1.0 - 0.5 * alpha);
  g.verdict = g.pvv > g.upper ? 1 : g.pvv < g.lower ? -1 : 0;
  return g;
}

GlobalTest current_global_test(const Run& run) {
  const EngineState& state = run.engine;
  return global_test(state.s0_squared, state.sigma_scale, state.redundancy, run.settings.ftest_alpha);
}

}  // namespace quavi
