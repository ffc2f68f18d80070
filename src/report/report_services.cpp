// Name look-ups, fix masks and the significance marks printed beside each unknown.
#include "report/report_services.h"

#include <cmath>
#include <cstring>

#include "engine/significance.h"
#include "engine/unknown_accuracy.h"
#include "store/network_tables.h"

namespace quavi {

const char* point_name_text(NetworkTables& tables, int id) { return id < 0 ? "" : point_name(tables, id); }

const char* parameter_name_text(NetworkTables& tables, int id) { return id < 0 ? "" : parameter_name(tables, id); }

namespace {

const char* mark(bool significant) { return significant ? "<>" : "=="; }

}  // namespace

const char* significance_mark_sigma(double quantile, double change, double sigma) {
  return mark(change_significant(change, sigma, quantile));
}

const char* significance_mark(const UnknownAccuracy& accuracy, double quantile, double x, double x0,
                              int index) {
  return mark(change_significant(x - x0, unknown_sigma(accuracy, index), quantile));
}

const char* significance_mark_gon(const UnknownAccuracy& accuracy, double quantile, double x, double x0,
                                  int index, double factor_to_gon) {
  double change_gon = std::remainder((x - x0) * factor_to_gon, 400.0);
  return mark(change_significant(change_gon / factor_to_gon, unknown_sigma(accuracy, index), quantile));
}

}  // namespace quavi
