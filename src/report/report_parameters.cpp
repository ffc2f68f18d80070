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
        w.put(number_format, unknown_correlation(indices[i], indices[j]) * 100.0);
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
// ellipse, superellipsoid, scale factor.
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

void write_block(const ReportWriter& w, const BlockFormat& f, const Block& b) {
  auto part = [&](int k) { return k < f.split ? 0 : 1; };
  auto shown = [&](int k, double v) { return f.scale_ppm ? (v - 1.0) * f.value_factor[part(k)] : v * f.value_factor[part(k)]; };
  if (!w.report) {
    w.put("%s ", b.letter);
    w.put("%14s ", parameter_name_text(b.name));
    w.put("%6s ", fix_mask(b.n, b.unknown).c_str());
    for (int k = 0; k < b.n; ++k) {
      // The input form must give back the value itself: a scale as m, not as ppm.
      if (f.scale_ppm)
        w.put("%12.9lf ", b.value[k]);
      else
        w.put(f.value_format[part(k)], shown(k, b.value[k]), "");
    }
    w.put("\n\n");
    return;
  }
  if (f.header) w.put("%s\n", f.header);
  std::string name = text(f.name_label, parameter_name_text(b.name));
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
        w.put(f.sd_format[part(k)], unknown_sigma(b.unknown[k]) * f.sd_factor[part(k)], "");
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
      const char* mark =
          b.unknown[k] == -1 ? "" : significance_mark(w.figures->t_quantile, b.value[k], b.value0[k], b.unknown[k]);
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

void write_param_table(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.PARAM.count == 0) return;
  if (w.report) w.put(";Parameter\n");
  table_for_each(t.PARAM, [&] {
    ParameterRecord p = t.PARAM.record;
    // The loader creates the default network scale itself; writing it into the input form
    // would define it twice when the file is read again.
    if (!w.report && std::strcmp(parameter_name_text(p.name), "(default)") == 0) return;
    int kind = p.kind >= 0 && p.kind < kParameterKindCount ? p.kind : 0;
    write_block(w, kParameterFormats[kind], Block{"p", p.name, p.count, p.unknown, p.value, p.value0});
    if (w.report && kind == param_plane)
      write_plane_normal_form(w, parameter_name_text(p.name), find_form(w.figures->planes, p.name));
    if (w.report && w.results && kind == param_camerarot)
      write_rotation_forms(w, parameter_name_text(p.name), find_form(w.figures->camera_rotations, p.name));
  });
}

void write_distance_meter_table(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.PAPPROX.count == 0) return;
  if (w.report) w.put(";EDM-Parameter\n");
  table_for_each(t.PAPPROX, [&] {
    DistanceMeterRecord d = t.PAPPROX.record;
    bool ppm = std::fabs(d.value[0] - 1.0) < 0.001;
    if (w.report) {
      std::string scale_label = text("Masstab[%s]", ppm ? "ppm" : "");
      w.put("%14s %12s %12s %12s\n", "", scale_label.c_str(), "Add.k. [m]", "Refrakt.K []");
    }
    BlockFormat f = kEdmFormat;
    double shown[5], shown0[5];
    for (int k = 0; k < 5; ++k) shown[k] = d.value[k], shown0[k] = d.value0[k];
    if (w.report) {
      f.value_format[0] = ppm ? "%12.4lf " : "%12.9lf ";
      f.sd_format[0] = f.value_format[0];
      if (ppm) {
        shown[0] = (d.value[0] - 1.0) * 1e6;
        shown0[0] = (d.value0[0] - 1.0) * 1e6;
        f.sd_factor[0] = f.change_factor[0] = 1e6;
      }
    } else {
      f.value_format[0] = "%12.9lf ";
    }
    int n = d.count > 0 ? d.count : 3;
    write_block(w, f, Block{"a", d.name, n, d.unknown, shown, shown0});
    if (d.cyclic != -1) w.put("%14s \n", parameter_name_text(d.cyclic));
  });
}

void write_axis_error_table(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.ACHSFEHLER.count == 0) return;
  if (w.report) w.put("; Achsfehler\n");
  table_for_each(t.ACHSFEHLER, [&] {
    AxisErrorRecord a = t.ACHSFEHLER.record;
    int n = a.count == 5 ? 5 : 3;
    if (w.report) {
      if (n == 5)
        w.put("%20s %16s %16s %16s %16s %16s\n", "", "Zielachf.", "Kippachsf.", "H\xF6henidx.",
              "max. Kreisteilungsexzentrizit\xE4t", "Richtung d. KrTeilExz.");
      else
        w.put("%20s %16s %16s %16s\n", "", "Zielachf.", "Kippachsf.", "H\xF6henidx.");
    }
    write_block(w, kAxisFormat, Block{"c", a.name, n, a.unknown, a.value, a.value0});
  });
}

void write_cyclic_table(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.ZYKLAP.count == 0) return;
  if (w.report) w.put("; zyklische Parameter\n");
  table_for_each(t.ZYKLAP, [&] {
    CyclicErrorRecord z = t.ZYKLAP.record;
    int n = z.count > 0 ? z.count : 7;
    if (!w.report) {
      w.put("IsReduktionAufReststrecke=%s\n", z.reduce ? "yes" : "no");
      w.put("BezugAufSollstrecke=%s\n", z.nominal ? "yes" : "no");
      BlockFormat f = kCyclicFormat;
      f.value_factor[0] = f.value_factor[1] = 1.0;
      f.value_format[0] = f.value_format[1] = "%.9lf ";
      write_block(w, f, Block{"z", z.name, n, z.unknown, z.value, z.value0});
      return;
    }
    w.put("%20s %12s %12s %12s %12s %12s %12s %12s %s %s\n", "", "Feinma\xDFstab", "a1", "b1", "a2", "b2", "a3", "b3",
          z.reduce ? "yes" : "no", z.nominal ? "yes" : "no");
    write_block(w, kCyclicFormat, Block{"z", z.name, n, z.unknown, z.value, z.value0});
    double c[7] = {};
    for (int k = 0; k < 7 && k < 10; ++k) c[k] = z.value[k];
    double f = c[0];
    w.put("[gnuplot] [mm]: plot %.3lf*sin(2*pi*x/%lf)%+.3lf*cos(2*pi*x/%lf)%+.3lf*sin(4*pi*x/%lf)%+.3lf*cos(4*pi*x/%lf)"
          "%+.3lf*sin(6*pi*x/%lf)%+.3lf*cos(6*pi*x/%lf)\n",
          -c[1] * 1000, f, -c[2] * 1000, f, -c[3] * 1000, f, -c[4] * 1000, f, -c[5] * 1000, f, -c[6] * 1000, f);
  });
}

}  // namespace

void write_parameters(ReportWriter& w) {
  write_param_table(w);
  write_cyclic_table(w);
  write_distance_meter_table(w);
  write_axis_error_table(w);
}

namespace {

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
double centroid_shift(int component) {
  const CentroidReduction& c = centroid_reduction();
  return c.offset[0][component] - c.offset[1][component];
}

// Debug mode: values, standard deviations and correlations of the parameters into "xerg.m"
// under "t<name>x", "t<name>s" and "t<name>k".
void dump_transformation(const TransformationRecord& r, int n) {
  SPARSE x("t.mat"), s("ts.mat"), k("tk.mat");
  s_define(x, S_FULL, n, 1, 1.0);
  s_define(s, S_FULL, n, 1, 1.0);
  s_define(k, S_FULL, n, n, 1.0);
  for (int i = 0; i < n; ++i) {
    x.s_set(x, i, 0, r.value[i]);
    s.s_set(s, i, 0, unknown_sigma(r.unknown[i]));
    for (int j = 0; j < n; ++j)
      if (r.unknown[i] != -1 && r.unknown[j] != -1) k.s_set(k, i, j, unknown_correlation(r.unknown[i], r.unknown[j]));
  }
  std::string prefix = text("t%s", point_name_text(r.name));
  s_dump_xerg(prefix.c_str(), x, s, k);
}

double gon_in_range(double gon) {
  double r = std::remainder(gon, 400.0);
  return r;
}

}  // namespace

void write_transformations(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.TRANS.count == 0) return;
  table_for_each(t.TRANS, [&] {
    TransformationRecord r = t.TRANS.record;
    int n = transformation_count(r.kind);
    bool metric = false;
    for (int k = 0; k < n; ++k)
      if (transformation_class(r.kind, k) == kScale && std::fabs(r.value[k] - 1.0) > 0.001) metric = true;
    const char* unit = metric ? "m/m" : "ppm";
    if (w.report) {
      w.put(";\n;%14s %-15s %-15s %2s %-15s %s\n", "Transformation", "Parameter", "Std.awb.", "", "Zuschlag", "Korrelation");
      w.put(";%14s [m,gon,%3s]     [mm,mgon,ppm]      [m,gon,%3s]     [Prozent]\n", "", unit, unit);
    } else {
      w.put("%s ", r.kind == 0 ? "T" : (r.kind == 1 ? "TA" : "TH"));
    }
    w.put("%14s ", point_name_text(r.name));
    if (!w.report) w.put("%s ", fix_mask(n, r.unknown).c_str());
    for (int k = 0; k < n; ++k) {
      ParameterClass c = transformation_class(r.kind, k);
      double value = r.value[k], value0 = r.value0[k];
      switch (c) {
        case kShift:
          w.put("%15.4lf ", value + centroid_shift(k));
          break;
        case kAngle: {
          double gon = value * kRhoGon;
          w.put("%15.9lf ", gon > 200.0 ? gon - 400.0 : gon);
          break;
        }
        case kScale:
          w.put("%15.6lf ", !w.report || metric ? value : (1.0 - value) * 1e6);
          break;
        case kPlain:
          w.put("%15.9lf ", value);
          break;
      }
      if (w.report) {
        if (w.adjusted) {
          int index = r.unknown[k];
          double factor = c == kShift ? 1000.0 : (c == kAngle ? 1000.0 * kRhoGon : (c == kScale ? 1e6 : 1000.0));
          if (index != -1)
            w.put("%15.2lf ", unknown_sigma(index) * factor);
          else
            w.put("%15s ", ".");
        }
        if (!w.robust_only) {
          const char* mark = "";
          if (r.unknown[k] != -1)
            mark = c == kAngle ? significance_mark_gon(w.figures->t_quantile, value, value0, r.unknown[k], kRhoGon)
                               : significance_mark(w.figures->t_quantile, value, value0, r.unknown[k]);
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
              w.put("%3d ", unknown_correlation_percent(r.unknown[k], r.unknown[j]));
          }
        }
        w.put("\n%14s ", "");
      }
    }
    w.put("\n");
    if (w.report && w.results && options().debug) dump_transformation(r, n);
    if (w.report && !w.robust_only && r.kind == 0)
      write_rotation_forms(w, point_name_text(r.name), find_form(w.figures->transformation_rotations, r.name));
  });
}

void write_cameras(ReportWriter& w) {
  NetworkTables& t = network_tables();
  if (t.CAM.count == 0) return;
  if (w.report) {
    w.put("%-18s %-25s %-25s %-50s %-25s %-12s %-12s\n", ";Cameras", "Brennweiten", "Bildhauptpunkt",
          "radial-symmetrisch = px*(K1*r+K2*r^2+K3*r^3+K4*r^4)", "asym+tangential", "Affinit\xE4t", "Scherung");
    w.put("%-18s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s\n", "", "cx [pixel]", "cy [pixel]",
          "px0 [pixel]", "py0 [pixel]", "K1", "K2", "K3", "K4", "P1", "P2", "C1", "C2");
  }
  table_for_each(t.CAM, [&] {
    CameraRecord c = t.CAM.record;
    if (!w.report) w.put("C ");
    w.put("%18s ", parameter_name_text(c.name));
    if (!w.report) w.put("%6s ", fix_mask(12, c.unknown).c_str());
    for (int k = 0; k < 12; ++k) w.put(k < 4 ? "%12.3lf " : "%12.4le ", c.value[k]);
    w.put("\n");
    if (!(w.report && w.results)) return;
    w.put("%18s ", "+/- [pixel*10-3]");
    for (int k = 0; k < 12; ++k) {
      if (c.unknown[k] == -1)
        w.put("%12s ", "");
      else if (k < 4)
        w.put("%10.1lf%2s ", unknown_sigma(c.unknown[k]) * 1000.0, "");
      else
        w.put("%12.4le ", unknown_sigma(c.unknown[k]));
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
      w.put("%12s ",
            c.unknown[k] == -1 ? "" : significance_mark(w.figures->t_quantile, c.value[k], c.value0[k], c.unknown[k]));
    w.put("\n");
    write_correlation_matrix(w, "%18s", "%12.1lf", 12, c.unknown);
  });
}

}  // namespace quavi
