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

namespace {

// One printf conversion of a floating value: "%[width][.decimals][l](f|e|E)" and the text
// after it.
struct FloatFormat {
  int width = 0;
  int decimals = 6;
  char conversion = 'f';
  const char* tail = "";
};

bool parse_float_format(const char* format, FloatFormat& f) {
  const char* c = format;
  if (*c++ != '%') return false;
  f.width = 0;
  while (*c >= '0' && *c <= '9') f.width = f.width * 10 + (*c++ - '0');
  if (*c == '.') {
    ++c;
    f.decimals = 0;
    while (*c >= '0' && *c <= '9') f.decimals = f.decimals * 10 + (*c++ - '0');
  }
  if (*c == 'l') ++c;
  if (*c != 'f' && *c != 'e' && *c != 'E') return false;
  f.conversion = *c++;
  f.tail = c;
  return true;
}

std::string formatted(const FloatFormat& f, int decimals, double value) {
  const char conversion_format[] = {'%', '*', '.', '*', f.conversion, '\0'};
  // The largest double has 309 digits before the point, and no more than 40 decimals are asked.
  char text[400];
  std::snprintf(text, sizeof text, conversion_format, f.width, decimals, value);
  return text;
}

// The format's text of `value` with as many more decimals as `reads_back` asks for, at most
// `most` decimals.
template <typename Test>
std::string widened(const FloatFormat& f, double value, int most, Test&& reads_back) {
  std::string text;
  for (int d = f.decimals;; ++d) {
    text = formatted(f, d, value);
    if (d >= std::max(most, f.decimals) || !std::isfinite(value) ||
        reads_back(std::strtod(text.c_str(), nullptr)))
      break;
  }
  return text + f.tail;
}

}  // namespace

std::string shortest_exact(double value) {
  char text[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string read_back_text(const char* format, double value) {
  FloatFormat f;
  if (!parse_float_format(format, f)) return shortest_exact(value);
  // Values converted for printing (radians to gon) carry rounding of their own: closer than
  // 1e-12 of themselves they read back as what they were. A fixed-point text stops at 12
  // decimals; an exponent text at 16, the digits a double holds.
  const bool exponent = f.conversion != 'f';
  const double closeness = 1e-12 * (exponent ? std::fabs(value) : std::max(1.0, std::fabs(value)));
  return widened(f, value, exponent ? 16 : 12,
                 [&](double read) { return std::fabs(read - value) <= closeness; });
}

namespace {

// `value` by the format, widened until `reads_back`; a fixed-point text stops at 17
// significant digits, which always read back as the same double, and below 1e-20, where
// that would take too many zeros, the exponent form takes over.
template <typename Test>
std::string widened_to_the_last_digit(const FloatFormat& f, double value, Test&& reads_back) {
  if (f.conversion != 'f') return widened(f, value, 16, reads_back);
  const double magnitude = std::fabs(value);
  const int most = magnitude == 0.0 ? f.decimals : 16 - static_cast<int>(std::floor(std::log10(magnitude)));
  if (most <= 36) return widened(f, value, most, reads_back);
  FloatFormat exponent = f;
  exponent.conversion = 'e';
  exponent.decimals = 0;
  return widened(exponent, value, 16, reads_back);
}

}  // namespace

std::string exact_text(const char* format, double value, double (*as_held)(double)) {
  FloatFormat f;
  if (!parse_float_format(format, f)) return shortest_exact(value);
  if (as_held == nullptr)
    return widened_to_the_last_digit(f, value, [&](double read) { return read == value; });
  const double held = as_held(value);
  return widened_to_the_last_digit(f, value, [&](double read) { return as_held(read) == held; });
}

std::string accuracy_text(const char* format, double value) {
  FloatFormat f;
  if (!parse_float_format(format, f)) return shortest_exact(value);
  const double closeness = 1e-12 * std::fabs(value);
  return widened_to_the_last_digit(f, value,
                                   [&](double read) { return std::fabs(read - value) <= closeness; });
}

}  // namespace quavi
