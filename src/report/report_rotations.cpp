// Derived forms of parameters in the report: a plane in normal form with the rotation that
// turns the z-axis into its normal, and a rotation (camera or 7-parameter transformation) as
// azimuth/tilt/swing and as axis/angle. The engine derives the forms and their accuracies; they
// are printed like a parameter block: values, +/-, @, significance and correlations.
#include <cmath>
#include <string>

#include "base/options.h"
#include "engine/rotation_accuracy.h"
#include "model/geometry.h"
#include "model/observation_types.h"
#include "report/report_services.h"
#include "report/report_writer.h"

namespace quavi {

namespace {

// The change of a value against its approximate value in printed units; angles within
// +-200 gon.
double printed_change(const DerivedForm& d, int i) {
  double change = d.value[i] - d.value0[i];
  return d.angle[i] ? std::remainder(change * kRhoGon, 400.0) : change;
}

// Angles other than a tilt or a rotation angle come from atan2 in (-200, 200] gon; surveyors
// read directions in [0, 400).
double full_circle_gon(double radians) {
  double gon = radians * kRhoGon;
  return gon < 0.0 ? gon + 400.0 : gon;
}

void write_values(const ReportWriter& w, const std::string& label, const DerivedForm& d, const double* shown) {
  w.put("%14s", label.c_str());
  for (int i = 0; i < d.n; ++i) w.put(" %10.6lf", shown[i]);
  w.put("\n");
}

// The +/-, @, significance rows and the correlation matrix of a derived block.
void write_result_rows(const ReportWriter& w, const DerivedForm& d, const char* sigma_label, const char* change_label) {
  w.put("%14s ", sigma_label);
  for (int i = 0; i < d.n; ++i) {
    if (d.estimated)
      w.put("%6.1lf%4s ", derived_sigma(d, i, w.accuracy.s0_squared) * 1000.0 * (d.angle[i] ? kRhoGon : 1.0),
            "");
    else
      w.put("%10s ", "");
  }
  w.put("\n");
  w.put("%14s ", change_label);
  for (int i = 0; i < d.n; ++i) {
    if (d.estimated)
      w.put("%10.6lf ", printed_change(d, i));
    else
      w.put("%10s ", "");
  }
  w.put("\n");
  w.put("%14s ", "Signifikanz");
  for (int i = 0; i < d.n; ++i) {
    double change = d.value[i] - d.value0[i];
    if (d.angle[i]) change = std::remainder(change, kTwoPi);
    w.put("%10s ", d.estimated ? significance_mark_sigma(w.figures->t_quantile, change,
                                                         derived_sigma(d, i, w.accuracy.s0_squared))
                               : "");
  }
  w.put("\n");
  if (d.n <= 1) return;
  for (int i = 0; i < d.n; ++i) {
    w.put("%14s", "Korrelation [%]");
    for (int j = 0; j < d.n; ++j) {
      if (j >= i && d.estimated)
        w.put("%10.1lf ", derived_correlation(d, i, j, w.accuracy.s0_squared) * 100.0);
      else
        w.put("%11s", ".");
    }
    w.put("\n");
  }
}

void write_rotation_values(const ReportWriter& w, const std::string& name, const double* ats, const double* aa) {
  w.put("; Azi/Tilt/Swing\n");
  DerivedForm d;
  d.n = 3;
  const double shown[3] = {full_circle_gon(ats[0]), ats[1] * kRhoGon, full_circle_gon(ats[2])};
  write_values(w, text("%s [gon]", name.c_str()), d, shown);
  w.put("; Axis/Angle\n");
  d.n = 4;
  const double shown_axis[4] = {aa[0], aa[1], aa[2], aa[3] * kRhoGon};
  write_values(w, text("%s [m]/[gon]", name.c_str()), d, shown_axis);
}

}  // namespace

void write_plane_normal_form(const ReportWriter& w, const std::string& name, const PlaneForm* plane) {
  if (plane == nullptr) return;
  const DerivedForm& d = plane->normal;
  w.put("; Normalenvektor/Abstand\n");
  write_values(w, text("%s  [m]", name.c_str()), d, d.value);
  if (w.results) write_result_rows(w, d, "+/- [mm]", "@ [mm]");
  if (w.run->options.debug)
    for (int i = 0; i < 3; ++i) {
      w.put("%14s ", "[Rot.Matrix]");
      for (int j = 0; j < 3; ++j) w.put("%12.9lf ", plane->rotation[i * 3 + j]);
      w.put("\n");
    }
  write_rotation_values(w, name, plane->azimuth_tilt_swing, plane->axis_angle);
  w.put("\n");
}

void write_rotation_forms(const ReportWriter& w, const std::string& name, const RotationForms* found) {
  if (found == nullptr) return;
  const RotationForms& forms = *found;
  const DerivedForm& ats = forms.azimuth_tilt_swing;
  w.put("; Azi/Tilt/Swing\n");
  const double shown[3] = {full_circle_gon(ats.value[0]), ats.value[1] * kRhoGon, full_circle_gon(ats.value[2])};
  write_values(w, text("%s [gon]", name.c_str()), ats, shown);
  if (w.results) write_result_rows(w, ats, "+/- [mgon]", "@ [gon]");

  const DerivedForm& aa = forms.axis_angle;
  w.put("; Axis/Angle\n");
  const double shown_axis[4] = {aa.value[0], aa.value[1], aa.value[2], aa.value[3] * kRhoGon};
  write_values(w, text("%s [m]/[gon]", name.c_str()), aa, shown_axis);
  if (w.results) write_result_rows(w, aa, "+/- [mm][mgon]", "@ [m][gon]");
  w.put("\n");
}

double observed_unknown_display_factor(int kind_index, int component) {
  if (kind_index < 0 || kind_index >= kUnknownKindCount) return 1.0;
  const UnknownKind& kind = unknown_kind(kind_index);
  if (component < 0 || component >= kind.component_count) return 1.0;
  // Angle components are held in radians from the moment they are read.
  return kind.components[component].unit == UnitClass::angle ? kRhoGon : 1.0;
}

double observed_unknown_group_factor(const char* group_name) {
  return observed_unknown_factor(parse_observed_unknown(group_name)) != 1.0 ? kRhoGon : 1.0;
}

}  // namespace quavi
