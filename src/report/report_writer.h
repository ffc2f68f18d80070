// The state of one report call, shared by the files that write its sections, and the rows of
// the form it writes.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/derived_figures.h"
#include "engine/run.h"
#include "report/report.h"
#include "store/table.h"

namespace quavi {

struct ReportRows;

struct ReportWriter {
  std::FILE* out = nullptr;
  const Run* run = nullptr;                 // never null while a report is written
  UnknownAccuracy accuracy;                 // the run's, for the standard deviations
  const DerivedFigures* figures = nullptr;  // never null while a report is written
  const ReportRows* rows = nullptr;         // the lines of the form being written; never null then
  bool adjusted = false;
  bool results = false;  // adjusted and not robust-only: standard deviations, tests, correlations
  bool robust_only = false;
  bool with_var_comp = false;
  bool datum_open = false;  // input form: inside ".Datumspunkte"
  // Remarks stand between records; the observation listing marks each one by what followed it,
  // the function listing repeats only those followed by deleted observations or outliers.
  std::vector<bool> remark_deleted_followed;
  std::vector<bool> remark_outliers_followed;

  void put(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Closes a datum block left open by a point list (only the input form opens one).
  void close_datum();
  // Input form: opens or closes the datum block around the next point.
  void datum_block(bool datum_point);
};

// How each form lays out its lines, section by section: headers and one row writer per record.
// Each section file defines its rows and both forms' values; the walk over the tables is shared.
struct FrameRows;
struct PointRows;
struct ParameterRows;
struct ObservationRows;
extern const PointRows kReportPointRows;
extern const PointRows kInputPointRows;
extern const ParameterRows kReportParameterRows;
extern const ParameterRows kInputParameterRows;
extern const ObservationRows kReportObservationRows;
extern const ObservationRows kInputObservationRows;

// The rows of one form, chosen once when the report starts; the walk over the tables is the
// same for both.
struct ReportRows {
  const FrameRows* frame;
  const PointRows* points;
  const ParameterRows* parameters;
  const ObservationRows* observations;
};

// A section of one record per row: nothing for an empty table, else the header (empty in the
// input form) and a row for each record, copied out of the table's buffer first.
template <typename Record, typename Row>
void write_rows(ReportWriter& w, KeyedTable<Record>& table, const char* header, Row&& row) {
  if (table.count == 0) return;
  w.put("%s", header);
  table_for_each(table, [&] {
    const Record record = table.record;
    row(w, record);
  });
}

// snprintf into a std::string.
std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr double kRhoGon = 63.66197723675813;  // 200/pi

// Sections, in report order.
void write_points(ReportWriter& w);
void write_heights(ReportWriter& w);
void write_points3d(ReportWriter& w);
void write_parameters(ReportWriter& w);
void write_transformations(ReportWriter& w);
void write_systems(ReportWriter& w);
void write_ellipsoids(ReportWriter& w);
void write_cameras(ReportWriter& w);
void write_observations(ReportWriter& w, bool functions);
// Report form: the variance component table, when the run estimated them.
void write_variance_components(const ReportWriter& w);
void write_relative_ellipses(ReportWriter& w);
void write_conditions(ReportWriter& w);

// The common parameter block: name, values and, with results, the +/-, @, significance rows and
// the correlation matrix.
void write_correlation_matrix(const ReportWriter& w, const char* label_format, const char* number_format, int n,
                              const int* indices);

// Report form: a plane parameter v (v·p = 1) in normal form with the rotation that turns the
// z-axis into its normal; with results also the accuracies of the normal form. Nothing for a
// plane without a normal form.
void write_plane_normal_form(const ReportWriter& w, const std::string& name, const PlaneForm* plane);
// Report form: a rotation as azimuth/tilt/swing and as axis/angle; with results their
// accuracies and correlations. Nothing for a rotation the engine has not derived.
void write_rotation_forms(const ReportWriter& w, const std::string& name, const RotationForms* forms);
// The factor from an observed unknown's held unit to its display unit: 200/π for angle
// components (held in radians, shown in gon), else 1. By kind index and component, or by the
// name of a group of observed unknowns ("b:S:ori").
double observed_unknown_display_factor(int kind_index, int component);
double observed_unknown_group_factor(const char* group_name);

}  // namespace quavi
