// Name look-ups, fix masks and the result figures printed beside each unknown.
#include "report/report_services.h"

#include <cmath>
#include <cstring>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "engine/statistics.h"
#include "input/settings.h"
#include "matrix/eps.h"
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

double ReportTQuantile(int f, double alpha) {
  // A network without redundancy (or an inconsistent count) has no test: the quantile is
  // unbounded, as the engine gives it for f = 0.
  return t_quantile(f > 0 ? f : 0, alpha);
}

namespace {

double run_quantile() {
  static int cached_f = -1;
  static double cached_alpha = -1.0, cached = 0.0;
  int f = engine_state().redundancy;
  double alpha = settings().ttest_alpha;
  if (f != cached_f || alpha != cached_alpha) {
    cached = ReportTQuantile(f, alpha);
    cached_f = f;
    cached_alpha = alpha;
  }
  return cached;
}

const char* mark_of_sigma(double change, double sigma) {
  double T = sigma == 0.0 ? 0.0 : std::fabs(change) / sigma;
  return T > run_quantile() ? "<>" : "==";
}

const char* mark_of(double change, int index) { return mark_of_sigma(change, StdDev(index)); }

}  // namespace

const char* SignificanceMarkSigma(double change, double sigma) { return mark_of_sigma(change, sigma); }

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
