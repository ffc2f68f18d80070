// The parameter sections: general parameters by their kind's printer, distance-meter sets,
// axis-error sets, cyclic error sets, transformations and cameras. Each is one block: name and
// values, and after an adjustment the standard deviations (+/-), the changes (@), the
// significance marks and the correlation matrix of its values.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/options.h"
#include "matrix/sparse.h"
#include "model/geometry.h"
#include "model/observation_types.h"
#include "model/rotation.h"
#include "report/report_services.h"
#include "report/report_writer.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

// Row i of the correlation matrix: the upper triangle of the estimated values, "." elsewhere.
void write_correlation_matrix(const ReportWriter& w, const char* label_format, const char* number_format, int n,
                              const int* indices) {
  if (n <= 1) return;
  std::string label = text(label_format, "Korrelation [%]");
  std::string blank = text("%s%ds", "%", static_cast<int>(text(number_format, 0.0).size()));
  for (int i = 0; i < n; ++i) {
    w.put("%s", label.c_str());
    for (int j = 0; j < n; ++j) {
      if (j >= i && indices[i] != -1 && indices[j] != -1)
        w.put(number_format, unknown_correlation(w.accuracy, indices[i], indices[j]) * 100.0);
      else
        w.put(blank.c_str(), ".");
    }
    w.put("\n");
  }
}

namespace {

// How one kind of parameter block prints: value k uses the first format and factor for
// k < split, the second ones from there on.
struct BlockFormat {
  const char* header;        // report form, nullptr none
  const char* name_label;    // applied to the name
  const char* label_format;  // of the labels ("%14s")
  bool label_newline;        // the name label begins a new line
  const char* value_format[2];
  double value_factor[2];
  int split;
  bool scale_ppm;  // values printed as (m - 1) 10^6
  const char* sd_label;
  const char* sd_format[2];
  double sd_factor[2];
  const char* change_label;
  double change_factor[2];
  const char* correlation_format;  // nullptr: none
};

constexpr double kPpm = 1e6;

// By parameter kind: default, EDM, radius, plane, uv, camerarot, circle3d, line, cylinder,
// ellipse, superellipsoid, scale factor, eccentricity. A camera rotation is held in radians and
// shown in gon; the angles of an eccentricity are held in gon already.
constexpr BlockFormat kParameterFormats[kParameterKindCount] = {
    {nullptr, "%s", "%14s ", false, {"%16.9E ", "%16.9E "}, {1, 1}, 5, false, "+/-", {"%16.9E ", "%16.9E "}, {1, 1}, "@", {1, 1}, "%16.1lf "},
    {nullptr, "%s", "%14s ", false, {"%16.9E ", "%16.9E "}, {1, 1}, 5, false, "+/-", {"%16.9E ", "%16.9E "}, {1, 1}, "@", {1, 1}, "%16.1lf "},
    {";--- radius  ---", "%s [m]", "%14s ", false, {"%12.6lf ", "%12.6lf "}, {1, 1}, 5, false, "+/- [mm]", {"%12.6lf ", "%12.6lf "}, {1000, 1000}, "@ [mm]", {1000, 1000}, nullptr},
    {";--- Ebene ---", "%s [m]", "%14s ", false, {"%16.9E ", "%16.9E "}, {1, 1}, 5, false, "+/-", {"%16.9E ", "%16.9E "}, {1, 1}, "@", {1, 1}, "%16.1lf "},
    {nullptr, "%s", "%14s ", false, {"%16.9E ", "%16.9E "}, {1, 1}, 5, false, "+/-", {"%16.9E ", "%16.9E "}, {1, 1}, "@", {1, 1}, "%16.1lf "},
    {";--- Camera Rotation  ---", "%s [gon]", "%14s ", false, {"%10.5lf ", "%10.5lf "}, {kRhoGon, kRhoGon}, 5, false, "+/- [mgon]", {"%6.1lf%4s ", "%6.1lf%4s "}, {1000 * kRhoGon, 1000 * kRhoGon}, "@ [gon]", {kRhoGon, kRhoGon}, "%10.1lf "},
    {";--- Circle 3D  ---", "%s [m] [gon] [gon]", "%24s ", true, {"%12.6lf ", "%10.5lf "}, {1, kRhoGon}, 1, false, "+/- [mm] [mgon] [mgon]", {"%6.1lf%4s ", "%6.1lf%4s "}, {1000, 1000 * kRhoGon}, "@ [mm] [mgon] [mgon]", {1000, 1000}, "%10.1lf "},
    {";--- Gerade ---", "%s [gon]", "%14s ", false, {"%16.9lf ", "%16.9lf "}, {kRhoGon, kRhoGon}, 5, false, "+/- [mgon]", {"%16.9lf ", "%16.9lf "}, {1000 * kRhoGon, 1000 * kRhoGon}, "@ [gon]", {kRhoGon, kRhoGon}, "%10.1lf "},
    {";--- Zylinder --- Radius, Startpunkt in Re/Ho-Ebene, Drehung", "%s [m][gon]", "%14s ", false, {"%12.6lf ", "%12.6lf "}, {1, 1}, 5, false, "+/- [mm][mgon]", {"%12.6lf ", "%12.6lf "}, {1000, 1000}, "@ [gon]", {1, 1}, "%12.1lf "},
    {";--- Ellipse         gr. Halbachse A [m]   kl. Halbachse B [m]   Orientierung Phi [gon]  ---", "%s [m,m,gon]", "%20s ", true, {"%12.6lf ", "%12.6lf "}, {1, kRhoGon}, 2, false, "+/- [mm,mm,mgon]", {"%12.6lf ", "%12.6lf "}, {1000, 1000 * kRhoGon}, "@ [mm,mm,mgon]", {1000, 1000 * kRhoGon}, "%12.1lf "},
    {";--- Superellipsoid --- Achsl\xE4ngen A [m],  B [m], C [m] und Abrundungen eps_1 [], eps_2 []", "%s", "%14s ", false, {"%12.4lf ", "%12.6lf "}, {1, 1}, 3, false, "+/- [mm][]", {"%12.4lf ", "%12.6lf "}, {1000, 1000}, "@ [m][]", {1, 1}, "%12.1lf "},
    {";--- Massstab         Massstab ---", "%s [ppm]", "%20s ", true, {"%12.3lf ", "%12.3lf "}, {kPpm, kPpm}, 5, true, "+/- [ppm*10^3]", {"%12.3lf ", "%12.3lf "}, {kPpm * 1000, kPpm * 1000}, "@ [ppm*10^3]", {kPpm * 1000, kPpm * 1000}, "%12.1lf "},
    {";--- Exzentrizit\xE4t  Drehwinkel ---", "%s [gon]", "%14s ", false, {"%12.6lf ", "%12.6lf "}, {1, 1}, 5, false, "+/- [mgon]", {"%12.3lf ", "%12.3lf "}, {1000, 1000}, "@ [gon]", {1, 1}, "%12.1lf "},
};

std::string blank_of(const char* format) {
  return text("%s%ds ", "%", static_cast<int>(text(format, 0.0, "").size()) - 1);
}

struct Block {
  const char* letter;  // input form
  int name;
  int n;
  const int* unknown;
  const double* value;
  const double* value0;
};

constexpr BlockFormat kEdmFormat = {nullptr, "%s", "%14s ", false, {"%12.4lf ", "%12.4lf "}, {1, 1}, 1, false, "+/-", {"%12.4lf ", "%12.4lf "}, {1, 1}, "@", {1, 1}, "%12.1lf "};
constexpr BlockFormat kAxisFormat = {nullptr, "%s", "%20s ", false, {"%16.6lf ", "%16.6lf "}, {1, 1}, 5, false, "+/- [mgon]", {"%16.6lf ", "%16.6lf "}, {1000, 1000}, "@  [mgon]", {1000, 1000}, "%16.1lf "};
constexpr BlockFormat kCyclicFormat = {nullptr, "%s", "%20s ", false, {"%12.3lf ", "%12.3lf "}, {1000, 1000}, 7, false, "+/- [mm]", {"%12.3lf ", "%12.3lf "}, {1000, 1000}, "@ [mm]", {1000, 1000}, "%12.1lf "};

// The derived form of a parameter or transformation by name id; none for a plane whose vector
// is 0.
template <typename Form>
const Form* find_form(const std::map<int, Form>& forms, int name) {
  auto found = forms.find(name);
  return found == forms.end() ? nullptr : &found->second;
}

enum ParameterClass { kShift, kAngle, kScale, kPlain };

ParameterClass transformation_class(int kind, int k) {
  if (kind == 0) return k < 3 ? kShift : (k < 6 ? kAngle : kScale);
  if (kind == 1) return k < 3 ? kShift : (k < 9 ? kAngle : kScale);
  return kPlain;
}

int transformation_count(int kind) { return kind == 0 ? 7 : (kind == 1 ? 12 : 8); }

// The shifts were estimated between the centroid-reduced coordinate observations: the global
// ("X", "Y", "Z", the target) and the local ones ("X'", "Y'", "Z'", the source). The shift of
// the unreduced coordinates differs by the two reductions.
double centroid_shift(const CentroidReduction& c, int component) {
  return c.offset[0][component] - c.offset[1][component];
}

// Debug mode: values, standard deviations and correlations of the parameters into "xerg.m"
// under "t<name>x", "t<name>s" and "t<name>k".
void dump_transformation(const ReportWriter& w, const TransformationRecord& r, int n) {
  SPARSE x("t.mat"), s("ts.mat"), k("tk.mat");
  s_define(x, S_FULL, n, 1, 1.0);
  s_define(s, S_FULL, n, 1, 1.0);
  s_define(k, S_FULL, n, n, 1.0);
  for (int i = 0; i < n; ++i) {
    x.s_set(x, i, 0, r.value[i]);
    s.s_set(s, i, 0, unknown_sigma(w.accuracy, r.unknown[i]));
    for (int j = 0; j < n; ++j)
      if (r.unknown[i] != -1 && r.unknown[j] != -1)
        k.s_set(k, i, j, unknown_correlation(w.accuracy, r.unknown[i], r.unknown[j]));
  }
  std::string prefix = text("t%s", point_name_text(w.run->tables, r.name));
  s_dump_xerg(prefix.c_str(), x, s, k);
}

double gon_in_range(double gon) {
  double r = std::remainder(gon, 400.0);
  return r;
}

int parameter_kind(const ParameterRecord& p) { return p.kind >= 0 && p.kind < kParameterKindCount ? p.kind : 0; }

int axis_error_count(const AxisErrorRecord& a) { return a.count == 5 ? 5 : 3; }

int cyclic_count(const CyclicErrorRecord& z) { return z.count > 0 ? z.count : 7; }

int distance_meter_count(const DistanceMeterRecord& d) { return d.count > 0 ? d.count : 3; }

// A scale of a 7-parameter transformation shown as the factor itself rather than in ppm.
bool metric_scale(const TransformationRecord& r, int n) {
  for (int k = 0; k < n; ++k)
    if (transformation_class(r.kind, k) == kScale && std::fabs(r.value[k] - 1.0) > 0.001) return true;
  return false;
}

// A transformation parameter's value: shifts of the unreduced coordinates, angles in gon
// within +-200, a scale as the factor or in ppm.
// The input form (`read_back`) gives every value with the digits that read back: to the last bit,
// angles (held in radians) to the rounding of their conversion.
void transformation_value(const ReportWriter& w, ParameterClass c, int k, double value, bool scale_as_factor,
                          bool read_back) {
  auto put = [&](const char* format, double shown) {
    if (read_back)
      w.put("%s", (c == kAngle ? read_back_text(format, shown) : exact_text(format, shown)).c_str());
    else
      w.put(format, shown);
  };
  switch (c) {
    case kShift: put("%15.4lf ", value + centroid_shift(w.run->centroid, k)); break;
    case kAngle: {
      double gon = value * kRhoGon;
      put("%15.9lf ", gon > 200.0 ? gon - 400.0 : gon);
      break;
    }
    case kScale:
      // In ppm the deviation m - 1: the sign of the change column and of every other scale.
      put("%15.6lf ", scale_as_factor ? value : (value - 1.0) * 1e6);
      break;
    case kPlain: put("%15.9lf ", value); break;
  }
}

// A camera's twelve values, in both forms; the input form with the digits that read back.
void camera_values(const ReportWriter& w, const CameraRecord& c, bool read_back) {
  for (int k = 0; k < 12; ++k) {
    const char* format = k < 4 ? "%12.3lf " : "%12.4le ";
    if (read_back)
      w.put("%s", exact_text(format, c.value[k]).c_str());
    else
      w.put(format, c.value[k]);
  }
  w.put("\n");
}

}  // namespace

// How a form lays out the parameter sections: a header before each table (empty in the input
// form) and one row writer per record; the walk over the tables is shared.
struct ParameterRows {
  const char* parameter_header;
  void (*parameter)(const ReportWriter& w, const ParameterRecord& p);
  const char* cyclic_header;
  void (*cyclic)(const ReportWriter& w, const CyclicErrorRecord& z);
  const char* distance_meter_header;
  void (*distance_meter)(const ReportWriter& w, const DistanceMeterRecord& d);
  const char* axis_error_header;
  void (*axis_error)(const ReportWriter& w, const AxisErrorRecord& a);
  void (*transformation)(const ReportWriter& w, const TransformationRecord& r);
  void (*camera_header)(const ReportWriter& w);
  void (*camera)(const ReportWriter& w, const CameraRecord& c);
};

namespace {

// Report form: a block per record, with results the +/-, @ and significance rows and the
// correlations, and the derived forms of planes and rotations.

void report_block(const ReportWriter& w, const BlockFormat& f, const Block& b) {
  auto part = [&](int k) { return k < f.split ? 0 : 1; };
  auto shown = [&](int k, double v) { return f.scale_ppm ? (v - 1.0) * f.value_factor[part(k)] : v * f.value_factor[part(k)]; };
  if (f.header) w.put("%s\n", f.header);
  std::string name = text(f.name_label, parameter_name_text(w.run->tables, b.name));
  if (f.label_newline) w.put("\n");
  w.put(f.label_format, name.c_str());
  for (int k = 0; k < b.n; ++k) w.put(f.value_format[part(k)], shown(k, b.value[k]), "");
  w.put("\n");
  if (w.results) {
    w.put(f.label_format, f.sd_label);
    for (int k = 0; k < b.n; ++k) {
      if (b.unknown[k] == -1)
        w.put(blank_of(f.sd_format[part(k)]).c_str(), "");
      else
        w.put(f.sd_format[part(k)], unknown_sigma(w.accuracy, b.unknown[k]) * f.sd_factor[part(k)], "");
    }
    w.put("\n");
    w.put(f.label_format, f.change_label);
    for (int k = 0; k < b.n; ++k) {
      if (b.unknown[k] == -1)
        w.put(blank_of(f.value_format[part(k)]).c_str(), "");
      else
        w.put(f.value_format[part(k)], (b.value[k] - b.value0[k]) * f.change_factor[part(k)], "");
    }
    w.put("\n");
    w.put(f.label_format, "Signifikanz");
    for (int k = 0; k < b.n; ++k) {
      const char* mark = b.unknown[k] == -1 ? ""
                                            : significance_mark(w.accuracy, w.figures->t_quantile, b.value[k],
                                                                b.value0[k], b.unknown[k]);
      w.put(blank_of(f.value_format[part(k)]).c_str(), mark);
    }
    w.put("\n");
    if (f.correlation_format) {
      std::string label = f.label_format;
      if (!label.empty() && label.back() == ' ') label.pop_back();
      write_correlation_matrix(w, label.c_str(), f.correlation_format, b.n, b.unknown);
    }
  }
  w.put("\n");
}

void report_parameter(const ReportWriter& w, const ParameterRecord& p) {
  int kind = parameter_kind(p);
  report_block(w, kParameterFormats[kind], Block{"p", p.name, p.count, p.unknown, p.value, p.value0});
  if (kind == param_plane)
    write_plane_normal_form(w, parameter_name_text(w.run->tables, p.name), find_form(w.figures->planes, p.name));
  if (w.results && kind == param_camerarot)
    write_rotation_forms(w, parameter_name_text(w.run->tables, p.name), find_form(w.figures->camera_rotations, p.name));
}

void report_cyclic(const ReportWriter& w, const CyclicErrorRecord& z) {
  w.put("%20s %12s %12s %12s %12s %12s %12s %12s %s %s\n", "", "Feinma\xDFstab", "a1", "b1", "a2", "b2", "a3", "b3",
        z.reduce ? "yes" : "no", z.nominal ? "yes" : "no");
  report_block(w, kCyclicFormat, Block{"z", z.name, cyclic_count(z), z.unknown, z.value, z.value0});
  double c[7] = {};
  for (int k = 0; k < 7 && k < 10; ++k) c[k] = z.value[k];
  double f = c[0];
  w.put("[gnuplot] [mm]: plot %.3lf*sin(2*pi*x/%lf)%+.3lf*cos(2*pi*x/%lf)%+.3lf*sin(4*pi*x/%lf)%+.3lf*cos(4*pi*x/%lf)"
        "%+.3lf*sin(6*pi*x/%lf)%+.3lf*cos(6*pi*x/%lf)\n",
        -c[1] * 1000, f, -c[2] * 1000, f, -c[3] * 1000, f, -c[4] * 1000, f, -c[5] * 1000, f, -c[6] * 1000, f);
}

// A scale near 1 is shown in ppm, its accuracy and change scaled alike.
void report_distance_meter(const ReportWriter& w, const DistanceMeterRecord& d) {
  bool ppm = std::fabs(d.value[0] - 1.0) < 0.001;
  std::string scale_label = text("Masstab[%s]", ppm ? "ppm" : "");
  w.put("%14s %12s %12s %12s\n", "", scale_label.c_str(), "Add.k. [m]", "Refrakt.K []");
  BlockFormat f = kEdmFormat;
  double shown[5], shown0[5];
  for (int k = 0; k < 5; ++k) shown[k] = d.value[k], shown0[k] = d.value0[k];
  f.value_format[0] = ppm ? "%12.4lf " : "%12.9lf ";
  f.sd_format[0] = f.value_format[0];
  if (ppm) {
    shown[0] = (d.value[0] - 1.0) * 1e6;
    shown0[0] = (d.value0[0] - 1.0) * 1e6;
    // The values are in ppm already; only the standard deviation, taken from the cofactors,
    // needs the factor.
    f.sd_factor[0] = 1e6;
    f.change_factor[0] = 1.0;
  }
  report_block(w, f, Block{"a", d.name, distance_meter_count(d), d.unknown, shown, shown0});
  if (d.cyclic != -1) w.put("%14s \n", parameter_name_text(w.run->tables, d.cyclic));
}

void report_axis_error(const ReportWriter& w, const AxisErrorRecord& a) {
  int n = axis_error_count(a);
  if (n == 5)
    w.put("%20s %16s %16s %16s %16s %16s\n", "", "Zielachf.", "Kippachsf.", "H\xF6henidx.",
          "max. Kreisteilungsexzentrizit\xE4t", "Richtung d. KrTeilExz.");
  else
    w.put("%20s %16s %16s %16s\n", "", "Zielachf.", "Kippachsf.", "H\xF6henidx.");
  report_block(w, kAxisFormat, Block{"c", a.name, n, a.unknown, a.value, a.value0});
}

// One line per parameter: value, standard deviation, significance, change and correlations.
void report_transformation(const ReportWriter& w, const TransformationRecord& r) {
  int n = transformation_count(r.kind);
  bool metric = metric_scale(r, n);
  const char* unit = metric ? "m/m" : "ppm";
  w.put(";\n;%14s %-15s %-15s %2s %-15s %s\n", "Transformation", "Parameter", "Std.awb.", "", "Zuschlag", "Korrelation");
  w.put(";%14s [m,gon,%3s]     [mm,mgon,ppm]      [m,gon,%3s]     [Prozent]\n", "", unit, unit);
  w.put("%14s ", point_name_text(w.run->tables, r.name));
  for (int k = 0; k < n; ++k) {
    ParameterClass c = transformation_class(r.kind, k);
    double value = r.value[k], value0 = r.value0[k];
    transformation_value(w, c, k, value, metric, false);
    if (w.adjusted) {
      int index = r.unknown[k];
      double factor = c == kShift ? 1000.0 : (c == kAngle ? 1000.0 * kRhoGon : (c == kScale ? 1e6 : 1000.0));
      if (index != -1)
        w.put("%15.2lf ", unknown_sigma(w.accuracy, index) * factor);
      else
        w.put("%15s ", ".");
    }
    if (!w.robust_only) {
      const char* mark = "";
      if (r.unknown[k] != -1)
        mark = c == kAngle
                   ? significance_mark_gon(w.accuracy, w.figures->t_quantile, value, value0, r.unknown[k],
                                           kRhoGon)
                   : significance_mark(w.accuracy, w.figures->t_quantile, value, value0, r.unknown[k]);
      w.put("%2s ", mark);
    }
    switch (c) {
      case kShift:
        w.put("%15.4lf ", value - value0);
        break;
      case kAngle:
        w.put("%15.9lf ", gon_in_range(value * kRhoGon) - gon_in_range(value0 * kRhoGon));
        break;
      case kScale:
        w.put("%15.6lf ", metric ? value - value0 : (value - value0) * 1e6);
        break;
      case kPlain:
        w.put("%15.9lf ", value - value0);
        break;
    }
    if (w.adjusted) {
      for (int j = 0; j < n; ++j) {
        if (j < k || r.unknown[k] == -1 || r.unknown[j] == -1)
          w.put("%3s ", ".");
        else
          w.put("%3d ", unknown_correlation_percent(w.accuracy, r.unknown[k], r.unknown[j]));
      }
    }
    w.put("\n%14s ", "");
  }
  w.put("\n");
  if (w.results && w.run->options.debug) dump_transformation(w, r, n);
  if (!w.robust_only && r.kind == 0)
    write_rotation_forms(w, point_name_text(w.run->tables, r.name), find_form(w.figures->transformation_rotations, r.name));
}

void report_camera_header(const ReportWriter& w) {
  w.put("%-18s %-25s %-25s %-50s %-25s %-12s %-12s\n", ";Cameras", "Brennweiten", "Bildhauptpunkt",
        "radial-symmetrisch = px*(K1*r+K2*r^2+K3*r^3+K4*r^4)", "asym+tangential", "Affinit\xE4t", "Scherung");
  w.put("%-18s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s\n", "", "cx [pixel]", "cy [pixel]",
        "px0 [pixel]", "py0 [pixel]", "K1", "K2", "K3", "K4", "P1", "P2", "C1", "C2");
}

void report_camera(const ReportWriter& w, const CameraRecord& c) {
  w.put("%18s ", parameter_name_text(w.run->tables, c.name));
  camera_values(w, c, false);
  if (!w.results) return;
  w.put("%18s ", "+/- [pixel*10-3]");
  for (int k = 0; k < 12; ++k) {
    if (c.unknown[k] == -1)
      w.put("%12s ", "");
    else if (k < 4)
      w.put("%10.1lf%2s ", unknown_sigma(w.accuracy, c.unknown[k]) * 1000.0, "");
    else
      w.put("%12.4le ", unknown_sigma(w.accuracy, c.unknown[k]));
  }
  w.put("\n");
  w.put("%18s ", "@ [pixel]");
  for (int k = 0; k < 12; ++k) {
    if (c.unknown[k] == -1)
      w.put("%12s ", "");
    else
      w.put(k < 4 ? "%12.3lf " : "%12.4le ", c.value[k] - c.value0[k]);
  }
  w.put("\n");
  for (int k = 0; k < 12; ++k)
    w.put("%12s ", c.unknown[k] == -1 ? ""
                                      : significance_mark(w.accuracy, w.figures->t_quantile, c.value[k],
                                                          c.value0[k], c.unknown[k]));
  w.put("\n");
  write_correlation_matrix(w, "%18s", "%12.1lf", 12, c.unknown);
}

// Input form: record word, name, fix mask and the values, which read back as they are held.

// `chained`: the name of a set the record refers to after its values ("" none).
void input_block(const ReportWriter& w, const BlockFormat& f, const Block& b,
                 const std::string& chained = "") {
  auto part = [&](int k) { return k < f.split ? 0 : 1; };
  w.put("%s ", b.letter);
  w.put("%14s ", parameter_name_text(w.run->tables, b.name));
  w.put("%6s ", fix_mask(b.n, b.unknown).c_str());
  for (int k = 0; k < b.n; ++k) {
    // The input form must give back the value itself: a scale as m, not as ppm.
    if (f.scale_ppm)
      w.put("%s", exact_text("%12.9lf ", b.value[k]).c_str());
    else if (f.value_factor[part(k)] == 1.0)
      w.put("%s", exact_text(f.value_format[part(k)], b.value[k]).c_str());
    else  // angles held in radians, written in gon
      w.put("%s", read_back_text(f.value_format[part(k)], b.value[k] * f.value_factor[part(k)]).c_str());
  }
  w.put("%s\n\n", chained.c_str());
}

void input_parameter(const ReportWriter& w, const ParameterRecord& p) {
  // The loader creates the default network scale itself; writing it into the input form
  // would define it twice when the file is read again.
  if (std::strcmp(parameter_name_text(w.run->tables, p.name), "(default)") == 0) return;
  input_block(w, kParameterFormats[parameter_kind(p)], Block{"p", p.name, p.count, p.unknown, p.value, p.value0});
}

// A cyclic set takes its two flags from the settings in force when it is read, under the keys
// the loader knows. A set it chains, or a distance-meter set's cyclic set, is named after all
// its values: the name stands where the next value would, so every value is written then.
void input_cyclic(const ReportWriter& w, const CyclicErrorRecord& z) {
  w.put("ReduktionAufReststrecke=%s\n", z.reduce ? "yes" : "no");
  w.put("BezugAufSollstrecke=%s\n", z.nominal ? "yes" : "no");
  BlockFormat f = kCyclicFormat;
  f.value_factor[0] = f.value_factor[1] = 1.0;
  f.value_format[0] = f.value_format[1] = "%.9lf ";
  const int n = z.next != -1 ? 7 : cyclic_count(z);
  // Name look-ups share one buffer: the name is copied before the block looks up its own.
  const std::string next = z.next != -1 ? parameter_name_text(w.run->tables, z.next) : "";
  input_block(w, f, Block{"z", z.name, n, z.unknown, z.value, z.value0}, next);
}

void input_distance_meter(const ReportWriter& w, const DistanceMeterRecord& d) {
  BlockFormat f = kEdmFormat;
  f.value_format[0] = "%12.9lf ";
  const int n = d.cyclic != -1 ? 3 : distance_meter_count(d);
  const std::string cyclic = d.cyclic != -1 ? parameter_name_text(w.run->tables, d.cyclic) : "";
  input_block(w, f, Block{"a", d.name, n, d.unknown, d.value, d.value0}, cyclic);
}

void input_axis_error(const ReportWriter& w, const AxisErrorRecord& a) {
  input_block(w, kAxisFormat, Block{"c", a.name, axis_error_count(a), a.unknown, a.value, a.value0});
}

void input_transformation(const ReportWriter& w, const TransformationRecord& r) {
  int n = transformation_count(r.kind);
  w.put("%s ", r.kind == 0 ? "T" : (r.kind == 1 ? "TA" : "TH"));
  w.put("%14s ", point_name_text(w.run->tables, r.name));
  w.put("%s ", fix_mask(n, r.unknown).c_str());
  for (int k = 0; k < n; ++k)
    transformation_value(w, transformation_class(r.kind, k), k, r.value[k], true, true);
  w.put("\n");
}

void input_camera_header(const ReportWriter&) {}

void input_camera(const ReportWriter& w, const CameraRecord& c) {
  w.put("C ");
  w.put("%18s ", parameter_name_text(w.run->tables, c.name));
  w.put("%6s ", fix_mask(12, c.unknown).c_str());
  camera_values(w, c, true);
}

}  // namespace

const ParameterRows kReportParameterRows = {
    .parameter_header = ";Parameter\n",
    .parameter = report_parameter,
    .cyclic_header = "; zyklische Parameter\n",
    .cyclic = report_cyclic,
    .distance_meter_header = ";EDM-Parameter\n",
    .distance_meter = report_distance_meter,
    .axis_error_header = "; Achsfehler\n",
    .axis_error = report_axis_error,
    .transformation = report_transformation,
    .camera_header = report_camera_header,
    .camera = report_camera,
};

const ParameterRows kInputParameterRows = {
    .parameter_header = "",
    .parameter = input_parameter,
    .cyclic_header = "",
    .cyclic = input_cyclic,
    .distance_meter_header = "",
    .distance_meter = input_distance_meter,
    .axis_error_header = "",
    .axis_error = input_axis_error,
    .transformation = input_transformation,
    .camera_header = input_camera_header,
    .camera = input_camera,
};

void write_parameters(ReportWriter& w) {
  NetworkTables& t = w.run->tables;
  const ParameterRows& rows = *w.rows->parameters;
  write_rows(w, t.PARAM, rows.parameter_header, rows.parameter);
  write_rows(w, t.ZYKLAP, rows.cyclic_header, rows.cyclic);
  write_rows(w, t.PAPPROX, rows.distance_meter_header, rows.distance_meter);
  write_rows(w, t.ACHSFEHLER, rows.axis_error_header, rows.axis_error);
}

void write_transformations(ReportWriter& w) {
  write_rows(w, w.run->tables.TRANS, "", w.rows->parameters->transformation);
}

void write_cameras(ReportWriter& w) {
  NetworkTables& t = w.run->tables;
  if (t.CAM.count == 0) return;
  const ParameterRows& rows = *w.rows->parameters;
  rows.camera_header(w);
  write_rows(w, t.CAM, "", rows.camera);
}

}  // namespace quavi
