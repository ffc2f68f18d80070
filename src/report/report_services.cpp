// Name look-ups, fix masks and the significance marks printed beside each unknown.
#include "report/report_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

std::string read_back_text(const char* format, double value) {
  int width = 0, decimals = 0, consumed = 0;
  if (std::sscanf(format, "%%%d.%dlf%n", &width, &decimals, &consumed) != 2 || consumed == 0) {
    char text[128];
    std::snprintf(text, sizeof text, "%.12f", value);
    return text;
  }
  char text[128];
  for (int d = decimals;; ++d) {
    std::snprintf(text, sizeof text, "%*.*f", width, d, value);
    // Values converted for printing (radians to gon) carry rounding of their own: closer than
    // 1e-12 of themselves they read back as what they were.
    if (d >= 12 || !std::isfinite(value) ||
        std::fabs(std::strtod(text, nullptr) - value) <= 1e-12 * std::max(1.0, std::fabs(value)))
      break;
  }
  return std::string(text) + (format + consumed);
}

}  // namespace quavi
