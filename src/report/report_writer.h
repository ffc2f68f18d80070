// The state of one report call, shared by the files that write its sections.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "report/report.h"

namespace quavi {

struct ReportWriter {
  std::FILE* out = nullptr;
  bool report = true;    // report form
  bool adjusted = false;
  bool results = false;  // adjusted and not robust-only: standard deviations, tests, correlations
  bool robust_only = false;
  bool with_var_comp = false;
  const char* prefix = "; ";  // "" in the input form
  bool datum_open = false;     // input form: inside ".Datumspunkte"

  void put(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Closes a datum block left open by a point list (input form).
  void close_datum();
  // Opens or closes the datum block around a point of the input form.
  void datum_block(bool datum_point);
};

// snprintf into a std::string.
std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr double kRhoGon = 63.66197723675813;  // 200/pi

// Sections, in report order.
void write_largest_point_effects(const ReportWriter& w);
void write_points(ReportWriter& w);
void write_heights(ReportWriter& w);
void write_points3d(ReportWriter& w);
void write_parameters(ReportWriter& w);
void write_transformations(ReportWriter& w);
void write_systems(ReportWriter& w);
void write_ellipsoids(ReportWriter& w);
void write_cameras(ReportWriter& w);
void write_observations(ReportWriter& w, bool functions);
void write_variance_components(const ReportWriter& w);
void write_relative_ellipses(ReportWriter& w);
void write_conditions(ReportWriter& w);

// The largest point effect of a point (report form after an adjustment), by point name id.
struct PointEffect {
  double value = 0.0;
  int record = -1;
};
PointEffect point_effect(int point_id, bool height);
void clear_point_effects();

// The common parameter block: name, values and, with results, the +/-, @, significance rows and
// the correlation matrix.
void write_correlation_matrix(const ReportWriter& w, const char* label_format, const char* number_format, int n,
                              const int* indices);

}  // namespace quavi
