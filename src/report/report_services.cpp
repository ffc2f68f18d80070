// Name look-ups, fix masks and the result figures printed beside each unknown.
#include "report/report_services.h"

#include <cmath>
#include <cstring>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "input/settings.h"
#include "matrix/eps.h"
#include "run/messages.h"
#include "store/network_tables.h"

namespace quavi {

const char* PointName(int id) { return id < 0 ? "" : point_name(id); }

const char* ParameterName(int id) { return id < 0 ? "" : parameter_name(id); }

std::string PointCodeText(int id) {
  if (id < 0) return "";
  NetworkTables& t = network_tables();
  if (!table_find(t.PCODE, id)) return "";
  std::string text = t.PCODE.record.text;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

const char* FixMask(int n, const int* indices) {
  static char mask[32];
  int length = 0;
  for (int k = 0; k < n && k < static_cast<int>(sizeof mask) - 1; ++k) mask[length++] = indices[k] != -1 ? '1' : '0';
  mask[length] = '\0';
  return mask;
}

double Cofactor(int i, int j) {
  const SPARSE& q = matrix_set().qxx;
  if (i < 0 || j < 0 || q.s_get == nullptr || i >= q.rows || j >= q.cols || i >= q.cols || j >= q.rows) return 0.0;
  if (q.kind == S_SYMMETRIC || q.kind == S_SYMSPARSE) {
    if (i > j) std::swap(i, j);
  }
  if (q.kind == S_DIAGONAL && i != j) return 0.0;
  return q.s_get(q, i, j) * q.scale;
}

bool CofactorsComplete() { return matrix_set().qxx.kind == S_SYMMETRIC; }

double StdDev(int index) {
  if (index < 0) return 0.0;
  double q = Cofactor(index, index);
  if (std::fabs(q) < eps()) q = 0.0;
  double variance = engine_state().s0_squared * q;
  return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

double Correlation(int i, int j) {
  double product = StdDev(i) * StdDev(j);
  double covariance = engine_state().s0_squared * Cofactor(i, j);
  if (product < eps()) {
    if (covariance == 0.0) return 0.0;
    return covariance > 0.0 ? 1.0 : -1.0;
  }
  return covariance / product;
}

int CorrelationPercent(int i, int j) { return static_cast<int>(Correlation(i, j) * 100.0); }

namespace {

// ln Gamma(x) by the six-term Lanczos series (Numerical Recipes, gammln).
double gammln(double x) {
  static constexpr double kCoefficients[6] = {76.18009172947146,   -86.50532032941677,    24.01409824083091,
                                              -1.231739572450155,  0.1208650973866179e-2, -0.5395239384953e-5};
  double y = x;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double series = 1.000000000190015;
  for (double c : kCoefficients) series += c / ++y;
  return -tmp + std::log(2.5066282746310005 * series / x);
}

// Continued fraction of the incomplete beta function (Numerical Recipes, betacf).
double betacf(double a, double b, double x) {
  constexpr int kMaxIterations = 100;
  constexpr double kAccuracy = 3.0e-7;
  constexpr double kTiny = 1.0e-30;
  double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0, d = 1.0 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= kMaxIterations; ++m) {
    int m2 = 2 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < kAccuracy) return h;
  }
  error_unnumbered("a or b too big, or ITMAX too small in BETACF");
}

double betai(double a, double b, double x) {
  if (x < 0.0 || x > 1.0) error_unnumbered("Bad x in routine BETAI");
  double front = (x == 0.0 || x == 1.0)
                     ? 0.0
                     : std::exp(gammln(a + b) - gammln(a) - gammln(b) + a * std::log(x) + b * std::log(1.0 - x));
  if (x < (a + 1.0) / (a + b + 2.0)) return front * betacf(a, b, x) / a;
  return 1.0 - front * betacf(b, a, 1.0 - x) / b;
}

}  // namespace

double TQuantile(int f, double alpha) {
  if (f <= 0) return 1e6;
  auto g = [&](double t) { return 0.5 * betai(f / 2.0, 0.5, f / (t * t + f)) - alpha; };
  constexpr double kTolerance = 0.01;
  constexpr double kStep = 1e-6;
  double x = 1.0;
  for (int guard = 0; guard < 1000; ++guard) {
    double f0 = g(x);
    double f1 = g(x + kStep);
    double slope = (f1 - f0) / kStep;
    if (slope == 0.0) break;
    double delta = f0 / slope;
    x -= delta;
    if (std::fabs(delta) <= kTolerance) break;
  }
  return x;
}

namespace {

double run_quantile() {
  static int cached_f = -1;
  static double cached_alpha = -1.0, cached = 0.0;
  int f = engine_state().redundancy;
  double alpha = settings().ttest_alpha;
  if (f != cached_f || alpha != cached_alpha) {
    cached = TQuantile(f, alpha);
    cached_f = f;
    cached_alpha = alpha;
  }
  return cached;
}

const char* mark_of(double change, int index) {
  double sigma = StdDev(index);
  double T = sigma == 0.0 ? 0.0 : std::fabs(change) / sigma;
  return T > run_quantile() ? "<>" : "==";
}

}  // namespace

const char* SignificanceMark(double x, double x0, int index) { return mark_of(x - x0, index); }

const char* SignificanceMarkGon(double x, double x0, int index, double factor_to_gon) {
  double change_gon = std::remainder((x - x0) * factor_to_gon, 400.0);
  return mark_of(change_gon / factor_to_gon, index);
}

int ReportRedundancy() {
  NetworkTables& t = network_tables();
  int assembled = 0;
  table_for_each(t.MWERT, [&] {
    const ObservationRecord& o = t.MWERT.record;
    if (!o.inactive && o.eliminated == 0) ++assembled;
  });
  return assembled - t.counters.unknowns + engine_state().datum_conditions + t.counters.condition_equations;
}

}  // namespace quavi
