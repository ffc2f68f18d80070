// The result report's frame: destination, run line, settings, group or statistics block, and
// the order of the sections; relative ellipses and conditions at the end.
#include "report/report.h"

#include <cstdarg>
#include <cstring>

#include "base/messages.h"
#include "base/options.h"
#include "base/output_file.h"
#include "base/timer.h"
#include "base/util.h"
#include "engine/run.h"
#include "engine/statistics.h"
#include "engine/variance_components.h"
#include "model/observation_types.h"
#include "report/report_services.h"
#include "report/report_writer.h"
#include "store/directives.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

void ReportWriter::put(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  const int written = std::vfprintf(out, format, args);
  va_end(args);
  // A full disk ends the run at the line that failed, not after the rest of a long report.
  check_written(out, written);
}

void ReportWriter::close_datum() {
  if (datum_open) put(".End\n");
  datum_open = false;
}

void ReportWriter::datum_block(bool datum_point) {
  if (datum_point && !datum_open) put(".Datumspunkte\n");
  if (!datum_point && datum_open) put(".End\n");
  datum_open = datum_point;
}

std::string text(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The lines of the frame around the sections: settings, the block after them, conditions.
struct FrameRows {
  const char* settings_section;  // before the settings
  const char* prefix;        // before each setting
  const char* block_prefix;  // before each line inside ".Plot" and ".VRML"
  // An enumerated setting: its choice, in the report form also the words it may take.
  void (*enumeration)(const ReportWriter& w, const char* key, const char* const* words, int count, int choice);
  // An error probability in percent; the report form says which quantile it sets.
  void (*percent)(const ReportWriter& w, const char* key, double percent, const char* quantile);
  // The angle unit to name for the unit read (an index into the unit words).
  int (*angle_unit)(int read_unit);
  // What follows the settings: the observation statistics or the group records.
  void (*summary)(const ReportWriter& w);
  const char* conditions_header;
  const char* condition_lead;  // before the group name of each condition
  // The function listing stands after the observations, even without functions; the input
  // form gives its functions in place among the observations instead.
  bool function_listing;
};

namespace {

// The choices of the enumerated settings, as the input file spells them.
constexpr const char* kAngleUnits[] = {"gon", "deg", "altgrad"};
constexpr const char* kDistanceUnits[] = {"m"};
constexpr const char* kRotationTypes[] = {"OmegaPhiKappa", "AzimuthTiltSwing", "AxisAngle"};
constexpr const char* kSightLengthModels[] = {"Standardabweichung", "km", "m", "Gewicht", "GewichtQuadrat"};
constexpr const char* kCovarianceModes[] = {"Original", "VarianzenAusBeobachtungsgruppe"};

template <std::size_t N>
void enumeration(const ReportWriter& w, const char* key, const char* const (&words)[N], int choice) {
  w.rows->frame->enumeration(w, key, words, static_cast<int>(N), choice);
}

const char* word_of(const char* const* words, int count, int choice) {
  return choice >= 0 && choice < count ? words[choice] : "";
}

const char* yes_no(bool flag) { return flag ? "yes" : "no"; }
const char* true_false(bool flag) { return flag ? "true" : "false"; }

void write_settings(const ReportWriter& w) {
  const Settings& s = w.run->settings;
  const FrameRows& rows = *w.rows->frame;
  const char* prefix = rows.prefix;
  w.put("%s%-20s=%s\n", prefix, "Projekt", s.project.c_str());
  w.put("%s%-20s=%s\n", prefix, "Bearbeiter", s.editor.c_str());
  w.put("%s%-20s=%s\n", prefix, "Quelle", s.source.c_str());
  enumeration(w, "EinheitWinkel", kAngleUnits, rows.angle_unit(s.angle_unit));
  enumeration(w, "EinheitStrecke", kDistanceUnits, s.distance_unit);
  w.put("%s%s=%.4lf\n", prefix, "Erdradius", s.earth_radius);
  enumeration(w, "RotationsMatrixTyp", kRotationTypes, s.rotation_matrix_type);
  w.put("%s%s=%.4lf\n", prefix, "KonfidenzBereichAzimut", s.confidence_azimuth);
  enumeration(w, "ZielweitenTyp", kSightLengthModels, s.sight_length_model);
  w.put("%s%s=%s\n", prefix, "ReduktionAufReststrecke", yes_no(s.reduce_to_rest));
  enumeration(w, "Kovarianzmatrix", kCovarianceModes, s.covariance_matrix);
  rows.percent(w, "FTestAlpha", s.ftest_alpha * 100.0, "F");
  rows.percent(w, "TTestAlpha", s.ttest_alpha * 100.0, "T");

  const PlotSettings& p = w.run->plot;
  const char* inner = rows.block_prefix;
  w.put("%s.Plot\n", prefix);
  w.put("%s%s = ", inner, "Selection");
  for (int id : p.selection) w.put("%s ", point_name_text(w.run->tables, id));
  w.put("\n");
  w.put("%s%s = %s\n", inner, "SelectionWithBorder", true_false(p.selection_with_border));
  w.put("%s%s = %d\n", inner, "TextSize", p.text_size);
  w.put("%s%s = %d\n", inner, "TextColor", p.text_color);
  w.put("%s%s = %f\n", inner, "StrokeWidth", static_cast<double>(p.stroke_width));
  w.put("%s%s = %f\n", inner, "ScaleResiduum", static_cast<double>(p.scale_residual));
  w.put("%s%s = %f\n", inner, "ScaleOutlier", static_cast<double>(p.scale_outlier));
  w.put("%s%s = %s\n", inner, "Symbols", true_false(p.symbols));
  w.put("%s%s = %d\n", inner, "EllipseColor", p.ellipse_color);
  w.put("%s%s = %d\n", inner, "RelEllipseColor", p.rel_ellipse_color);
  w.put("%s.end\n", prefix);
  w.put("%s.VRML\n", prefix);
  w.put("%s%s = ", inner, "Scale");
  for (double factor : w.run->scene.scale) w.put("%lf ", factor);
  w.put("\n");
  w.put("%s.end\n\n", prefix);
}

void write_groups(const ReportWriter& w) {
  NetworkTables& t = w.run->tables;
  table_for_each(t.KLASS, [&] {
    const GroupRecord& g = t.KLASS.record;
    // The group of the global variance test is made by the estimation, never read.
    const char* name = parameter_name_text(w.run->tables, g.name);
    if (g.count == 0 || std::strcmp(name, kGlobalGroupName) == 0) return;
    // Accuracies of observed angle unknowns are held in radians and read in gon.
    double factor = g.type == type_b ? observed_unknown_group_factor(name) : 1.0;
    // The accuracies with every digit they hold: they weigh the observations, so a rounded
    // one changes s0 and every standard deviation of the network read back.
    w.put("s %s %s %s", name, accuracy_text("%lf", g.sigma[0] * factor).c_str(),
          accuracy_text("%lf", g.sigma[1] * factor).c_str());
    if (g.sigma[2] != 0.0) w.put(" %s", accuracy_text("%lf", g.sigma[2] * factor).c_str());
    w.put("\n");
  });
}

void iteration_line(const ReportWriter& w, const IterationRecord& r, const char* stage) {
  w.put("; %4d/%4d Iterationen fuer L2Norm-%s (%le%c%le)\n", r.done, r.max_iterations, stage, r.last_mean_square,
        r.last_mean_square <= r.bound ? '<' : '>', r.bound);
}

// s0, [pvv] and the global test after an adjustment with results; the engine made the figures.
void write_global_test(const ReportWriter& w) {
  const GlobalTest g = current_global_test(*w.run);
  w.put("; s0    = %10.4lf  Standardabweichung der Gewichtseinheit a posteriori (a priori 1)\n", g.sigma0_hat);
  w.put("; [pvv] = %10.4lf  gewichtete Quadratsumme der Verbesserungen v'Pv\n", g.pvv);
  if (!g.tested) {
    w.put("; Globaltest s0 gegen 1: ohne Freiheitsgrade nicht m\xF6glich\n");
    return;
  }
  w.put("; Globaltest s0 gegen 1 (Chi-Quadrat, FTestAlpha %g %%): ", g.alpha * 100.0);
  if (g.verdict == 0)
    w.put("%.4lf <= [pvv] <= %.4lf angenommen\n", g.lower, g.upper);
  else if (g.verdict > 0)
    w.put("[pvv] > %.4lf abgelehnt, s0 zu gro\xDF\n", g.upper);
  else
    w.put("[pvv] < %.4lf abgelehnt, s0 zu klein\n", g.lower);
}

void write_statistics(const ReportWriter& w) {
  w.put("; Beobachtungen -\xDC" "bersicht-\n");
  for (int index = 0; index < kObservationTypeCount; ++index) {
    const ObservationType& type = observation_type(index);
    if (type_use_count(index) == 0 && !w.run->options.debug) continue;
    std::string line = text("%4d %-14s (%s)", type_use_count(index), type.code ? type.code : "",
                            type.name_en ? type.name_en : "");
    w.put("; %s\n", line.c_str());
  }
  w.put("\n");

  NetworkTables& t = w.run->tables;
  int records = t.MWERT.count;
  int functions = t.counters.inactive_records;
  int assembled = 0;
  table_for_each(t.MWERT, [&] {
    if (!t.MWERT.record.inactive && t.MWERT.record.eliminated == 0) ++assembled;
  });
  int outliers = records - assembled - functions;
  int datum = w.run->engine.datum_conditions;
  int conditions = t.counters.condition_equations;
  w.put(";  %4d Beobachtungen\n", records - functions);
  if (outliers != 0) w.put("; -%4d Ausreisser\n", outliers);
  w.put("; -%4d Unbekannte\n", t.counters.unknowns);
  if (datum != 0) w.put("; +%4d Datumsverf\xFCgungen\n", datum);
  if (conditions != 0) w.put("; +%4d Bedingungen\n", conditions);
  w.put("; =%4d Freiheitsgrade\n", assembled - t.counters.unknowns + datum + conditions);
  if (w.results) write_global_test(w);
  w.put("\n");
  const RunOptions& o = w.run->options;
  iteration_line(w, o.iterations[kPreAdjustment], "Vorausgleichung");
  w.put("; %4d %4s Iterationen fuer L1Norm                      \n", w.run->robust.l1_iterations, "");
  iteration_line(w, o.iterations[kFinalAdjustment], "Endausgleichung");
  if (outliers != 0)
    w.put("; %3ld Ausreisser,Testschranke %5.3lf (L1Norm)  %5.3lf (Data-Snooping)\n", static_cast<long>(outliers),
          o.l1_bound, o.snooping_bound);
}

// Report form: comment lines that name the choices and say what a probability sets, the
// settings as read, then the observation statistics.
void report_enumeration(const ReportWriter& w, const char* key, const char* const* words, int count, int choice) {
  w.put("; %s=%s (", key, word_of(words, count, choice));
  for (int k = 0; k < count; ++k) w.put("%s%s", k ? ", " : "", words[k]);
  w.put(")\n");
}

void report_percent(const ReportWriter& w, const char* key, double percent, const char* quantile) {
  w.put("; %s=%8.4lf (%% Irrtumswahrscheinlichkeit %s-Quantil)\n", key, percent, quantile);
}

int angle_unit_as_read(int read_unit) { return read_unit; }

constexpr FrameRows kReportFrameRows = {
    .settings_section = "",
    .prefix = "; ",
    .block_prefix = ";\t",
    .enumeration = report_enumeration,
    .percent = report_percent,
    .angle_unit = angle_unit_as_read,
    .summary = write_statistics,
    .conditions_header = ";Bedingungen\n",
    .condition_lead = "",
    .function_listing = true,
};

// Input form: records that read back, with the group records in place of the statistics.
void input_enumeration(const ReportWriter& w, const char* key, const char* const* words, int count, int choice) {
  w.put("%s=%s\n", key, word_of(words, count, choice));
}

void input_percent(const ReportWriter& w, const char* key, double percent, const char*) {
  w.put("%s=%8.4lf\n", key, percent);
}

// Observations are held in gon whatever unit they were read in, so the input form, which
// writes the held values, must say gon or a second reading would convert them again.
int angle_unit_held(int) { return 0; }

// The records stand in the settings section, which the input form opens and never closes:
// a file without a ".Datumspunkte" line starts in that section, which would make every point
// a datum point; only the ".Datumspunkte" blocks around the datum points may do that.
constexpr FrameRows kInputFrameRows = {
    .settings_section = ".Ausgleichung\n",
    .prefix = "",
    .block_prefix = "",
    .enumeration = input_enumeration,
    .percent = input_percent,
    .angle_unit = angle_unit_held,
    .summary = write_groups,
    .conditions_header = "",
    .condition_lead = "B ",
    .function_listing = false,
};

constexpr ReportRows kReportRows = {&kReportFrameRows, &kReportPointRows, &kReportParameterRows,
                                    &kReportObservationRows};
constexpr ReportRows kInputRows = {&kInputFrameRows, &kInputPointRows, &kInputParameterRows,
                                   &kInputObservationRows};

}  // namespace

void write_relative_ellipses(ReportWriter& w) {
  const std::vector<RelativeEllipse>& pairs = w.run->directives.relative_ellipses;
  if (pairs.empty()) return;
  if (w.adjusted) {
    w.put("; relative Konfidenzellipsen\n");
    w.put("                        %-12s %-12s %-12s ", "dRe[mm]", "dHo[mm]", "dhoe[mm]");
    w.put("%-7s %-8s %-8s ", "|A|[mm]", "Hz [gon]", "V [gon]");
    w.put("%-7s %-8s %-8s ", "|B|[mm]", "Hz [gon]", "V [gon]");
    w.put("%-7s %-8s %-8s ", "|C|[mm]", "Hz [gon]", "V [gon]");
    w.put("\n");
  }
  for (const RelativeEllipse& e : pairs) {
    if (!w.adjusted) {
      w.put("%s %10s %10s ", "RelativeKonfidenzellipse", e.first_name.c_str(), e.second_name.c_str());
      w.put("\n");
      continue;
    }
    w.put("%s %10s %10s ", "", e.first_name.c_str(), e.second_name.c_str());
    // The difference is held in the coordinate vector's order (north, east, height); the
    // columns are headed east first, as Re before Ho.
    const double east_mm = e.difference[1] * 1000.0, north_mm = e.difference[0] * 1000.0;
    w.put("%12.4lf %12.4lf %12.4lf ", east_mm, north_mm, e.difference[2] * 1000.0);
    for (const double* axis : {e.axis_a, e.axis_b, e.axis_c})
      w.put("%7.2lf %8.4lf %8.4lf ", axis[0] * 1000.0, axis[1], axis[2]);
    w.put("\n");
  }
}

void write_conditions(ReportWriter& w) {
  NetworkTables& t = w.run->tables;
  if (t.counters.condition_equations <= 0) return;
  const FrameRows& rows = *w.rows->frame;
  w.put("%s", rows.conditions_header);
  for (const ConditionEquation& c : t.conditions) {
    w.put("%s", rows.condition_lead);
    w.put("%8s ", parameter_name_text(w.run->tables, c.type));
    int kind_index = table_find(t.BKLASS, c.type) ? t.BKLASS.record.type : 0;
    const char* kinds = condition_type(kind_index).name_kinds;
    std::size_t kinds_length = kinds ? std::strlen(kinds) : 0;
    for (std::size_t k = 0; k < c.names.size(); ++k) {
      bool parameter = k < kinds_length && kinds[k] == '1';
      w.put("%s ", parameter ? parameter_name_text(w.run->tables, c.names[k]) : point_name_text(w.run->tables, c.names[k]));
    }
    w.put("\n");
  }
}

void write_report(const Run& run, std::FILE* out, const ReportForm& form, const DerivedFigures& figures) {
  ReportWriter w;
  w.run = &run;
  w.accuracy = run.accuracy();
  w.out = out;
  w.figures = &figures;
  w.rows = form.report_form ? &kReportRows : &kInputRows;
  w.adjusted = form.adjusted;
  w.robust_only = form.robust_only;
  w.results = form.adjusted && !form.robust_only;
  w.with_var_comp = form.with_variance_components;

  w.put("%s\n", run.identity.run_line.c_str());
  w.put("%s", w.rows->frame->settings_section);
  write_settings(w);
  w.rows->frame->summary(w);
  write_points(w);
  write_heights(w);
  write_points3d(w);
  write_parameters(w);
  write_transformations(w);
  write_systems(w);
  write_ellipsoids(w);
  write_cameras(w);
  write_observations(w, false);
  if (w.rows->frame->function_listing) write_observations(w, true);
  write_relative_ellipses(w);
  write_conditions(w);
}

void write_result_report(const Run& run, const ReportForm& form, const DerivedFigures& figures) {
  Stopwatch io;
  const RunOptions& o = run.options;
  if (o.output) {
    OutputFile file(o.output_name);
    console("%-25s'%s'...", "\nOutput on", o.output_name.c_str());
    write_report(run, file.stream(), form, figures);
    file.close();
  } else {
    write_report(run, stdout, form, figures);
    check_standard_output();
  }
  run.state.io_microseconds += io.lap();
}

}  // namespace quavi
