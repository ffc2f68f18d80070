// The XML document of a run: meta data, project, options, statistics, the unknowns with their
// results, the observation groups and the observations with their result lines.
#include "export/xml_export.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/messages.h"
#include "base/options.h"
#include "base/output_file.h"
#include "base/timer.h"
#include "engine/derived_figures.h"
#include "engine/run.h"
#include "engine/unknown_accuracy.h"
#include "model/observation_types.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += (u < 0x20 && c != '\t' && c != '\n') ? '?' : c;
    }
  }
  return out;
}

namespace {

constexpr double kGonPerRadian = 63.66197723675813;  // 200/pi

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// One document being written: the stream, the form and the run it describes.
class XmlWriter {
 public:
  XmlWriter(std::FILE* out, Run& run, const DerivedFigures& figures, const XmlExport& what, bool attributes)
      : out_(out), run_(run), t_(run.tables), figures_(figures), what_(what), attributes_(attributes),
        accuracy_(run.accuracy()) {}

  void document(const std::string& file_name);

 private:
  void put(const std::string& text) { check_written(out_, std::fputs(text.c_str(), out_)); }
  // The value writer: `text` is already formatted; it is escaped here.
  void value(const char* name, const std::string& text) {
    const std::string escaped = xml_escaped(text);
    if (attributes_)
      put(format("%s=\"%s\" ", name, escaped.c_str()));
    else
      put(format("<%s>%s</%s>\n", name, escaped.c_str(), name));
  }
  // A number with `number_format` ("%.6lf" ...) in either form.
  void number(const char* name, const char* number_format, double x) { value(name, format(number_format, x)); }

  void meta(const std::string& file_name);
  void project();
  void options();
  void statistics();
  void unknowns();
  void classes();
  void observations();

  // One unknown element: `names`/`values`/`indices` of n values printed with `value_format`,
  // results with `sd_format` and `change_format`; `changes` are value - value0.
  struct Values {
    int n = 0;
    const char* const* names = nullptr;
    const double* values = nullptr;
    const double* changes = nullptr;
    const int* indices = nullptr;
    const char* value_format = "%.6lf";
    const char* sd_format = "%.6lf";
    const char* change_format = "%.6lf";
    // Per value: a format of its own (transformations: shifts, angles, scales); nullptr = above.
    const char* const* own_formats = nullptr;
    const double* sd_factors = nullptr;  // per value, nullptr = 1
  };
  void open_unknown(const char* element);
  void results_and_close(const char* element, const char* results, const Values& v, bool correlation);
  void values(const Values& v);
  void correlation(const Values& v);

  std::string point_name_text(int id) { return id < 0 ? "" : point_name(t_, id); }
  std::string parameter_name_text(int id) { return id < 0 ? "" : parameter_name(t_, id); }

  void observation(const ObservationRecord& o, int record);
  void observation_names(const ObservationType& type, int type_index, const ObservationRecord& o);
  void result_line(const ObservationRecord& o, int record);

  std::FILE* out_;
  Run& run_;
  NetworkTables& t_;
  const DerivedFigures& figures_;
  XmlExport what_;
  bool attributes_;
  UnknownAccuracy accuracy_;
};

std::string local_time_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

// A settings text without its enclosing double quotes.
std::string unquoted(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

void XmlWriter::document(const std::string& file_name) {
  const RunIdentity& id = run_.identity;
  put("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
  if (attributes_)
    put(format("<?xml-stylesheet type=\"text/xsl\" href=\"%s\"?>\n", xml_escaped(run_.options.xsl_name).c_str()));
  else
    put("<?xml-stylesheet type=\"text/css\" href=\"xmlquavi.css\"?>\n");
  // A comment may not hold "--".
  std::string maker = id.maker_line;
  for (std::size_t k; (k = maker.find("--")) != std::string::npos;) maker.replace(k, 2, "- ");
  put("<!-- created by Quavi " + maker + " -->\n");
  const char* root = attributes_ ? "XMLquavi" : "XMLquavie";
  put(format("<!DOCTYPE %s SYSTEM \"%s\">\n", root, attributes_ ? "xmlquavi.dtd" : "xmlquavie.dtd"));
  put(format("<%s>\n", root));
  meta(file_name);
  project();
  options();
  statistics();
  unknowns();
  classes();
  observations();
  put(format("</%s>\n", root));
}

// Meta, options and statistics are attributes in both forms.
void XmlWriter::meta(const std::string& file_name) {
  const RunIdentity& id = run_.identity;
  const std::string now = local_time_text();
  put("<Meta ");
  put("author=\"Quavi\" ");
  put(format("created=\"%s\" ", now.c_str()));
  put(format("modified=\"%s\" ", now.c_str()));
  put("version=\"1.0.0\" ");
  put(format("processor=\"%s\" ", xml_escaped(id.program + " " + id.maker_line).c_str()));
  put(format("filename=\"%s\" ", xml_escaped(file_name).c_str()));
  put("/>\n");
}

void XmlWriter::project() {
  const Settings& s = run_.settings;
  put("<Project>\n");
  if (!s.project.empty()) put(xml_escaped(unquoted(s.project)) + " \n");
  if (!s.editor.empty()) put("  <Editor>\n" + xml_escaped(unquoted(s.editor)) + " \n  </Editor>\n");
  if (!s.source.empty()) put("  <Source>\n" + xml_escaped(unquoted(s.source)) + " \n  </Source>\n");
  put("  <File>\n" + xml_escaped(run_.identity.input_name) + " ");
  put("  </File>\n");
  put("</Project>\n");
}

void XmlWriter::options() {
  const RunOptions& o = run_.options;
  put("<Options ");
  put(format("testL1=\"%lf\" ", o.l1_bound));
  put(format("testDataSnooping=\"%lf,%d,%d\" ", o.snooping_bound, o.snooping_max_rounds, o.snooping_per_round));
  put(format("freeNet=\"%s\" ", !o.free_network ? "none" : (o.partial_trace ? "tracePart" : "traceWhole")));
  put(format("Outliers=\"%s\" ", o.l1 ? "L1" : (o.snooping ? "DataSnooping" : "none")));
  const int plot_format = o.plot_format >= 1 && o.plot_format < kPlotFormatCount ? o.plot_format : 0;
  put(format("PlotFormat=\"%s\" ", plot_format == 0 ? "undefiend" : kPlotFormats[plot_format]));
  put(format("PlotFileName=\"%s\" ", xml_escaped(o.plot_name).c_str()));
  put(format("calculateInitialValues=\"%s\" ",
             !o.approximate ? "none" : (o.prefer_traverses ? "polygons" : "standard")));
  put(format("maxIteration_Pre_L2 =\"%d\" ", o.iterations[kPreAdjustment].max_iterations));
  put(format("maxIteration_Post_L2=\"%d\" ", o.iterations[kFinalAdjustment].max_iterations));
  put(format("thresholdIteration_Pre_L2 =\"%le\" ", o.iterations[kPreAdjustment].bound));
  put(format("thresholdIteration_Post_L2=\"%le\" ", o.iterations[kFinalAdjustment].bound));
  put(format("estimateVariance=\"%s\" ", o.variance_components ? "true" : "false"));
  put(">\n");
  put(xml_escaped(run_.identity.run_line) + "\n");
  put("</Options>\n");
}

void XmlWriter::statistics() {
  const RunOptions& o = run_.options;
  put("<Statistics ");
  put(format("cntIteration_Pre_L2 =\"%d\" ", o.iterations[kPreAdjustment].done));
  put(format("cntIteration_Post_L2=\"%d\" ", o.iterations[kFinalAdjustment].done));
  put(format("cntIteration_Post_L1=\"%d\" ", run_.robust.l1_iterations));
  put(format("cntIteration_Post_LI=\"%d\" ", run_.robust.linf_iterations));
  put(format("thresholdIteration_Pre_L2 =\"%le\" ", o.iterations[kPreAdjustment].last_mean_square));
  put(format("thresholdIteration_Post_L2=\"%le\" ", o.iterations[kFinalAdjustment].last_mean_square));
  put(format("observations_count=\"%d\" ", figures_.assembled_observations));
  put(format("unknowns_count=\"%d\" ", t_.counters.unknowns));
  put(format("outliers_count=\"%d\" ", figures_.outliers));
  put("s0_apriori =\"1.0\" ");
  put(format("s0_aposterior_Pre =\"%le\" ", o.iterations[kPreAdjustment].last_sigma0));
  put(format("s0_aposterior_Post =\"%le\" ", run_.engine.sigma0_hat));
  put("/>\n");
}

void XmlWriter::open_unknown(const char* element) {
  put(attributes_ ? format("<%s ", element) : format("<%s>\n", element));
}

void XmlWriter::values(const Values& v) {
  for (int k = 0; k < v.n; ++k)
    number(v.names[k], v.own_formats && v.own_formats[k] ? v.own_formats[k] : v.value_format, v.values[k]);
}

// The correlation matrix of the estimated values in percent: row i holds the upper triangle
// from column i, "." elsewhere; every row starts with an empty label of 14 blanks.
void XmlWriter::correlation(const Values& v) {
  put("<Correlation>\n");
  if (v.n > 1) {
    for (int i = 0; i < v.n; ++i) {
      put(format("%14s", ""));
      for (int j = 0; j < v.n; ++j) {
        if (j >= i && v.indices[i] != -1 && v.indices[j] != -1)
          put(format("%7.2lf", unknown_correlation(accuracy_, v.indices[i], v.indices[j]) * 100.0));
        else
          put(format("%7s", "."));
      }
      put("\n");
    }
  }
  put("</Correlation>\n");
}

void XmlWriter::results_and_close(const char* element, const char* results, const Values& v, bool with_correlation) {
  bool estimated = false;
  for (int k = 0; k < v.n; ++k) estimated = estimated || v.indices[k] != -1;
  if (!what_.adjusted || !estimated) {
    put(attributes_ ? std::string("/>\n") : format("</%s>\n", element));
    return;
  }
  if (attributes_) put(">\n");
  put(attributes_ ? format("<%s ", results) : format("<%s>\n", results));
  for (int k = 0; k < v.n; ++k) {
    if (v.indices[k] == -1) continue;
    const double factor = v.sd_factors ? v.sd_factors[k] : 1.0;
    const std::string s_name = std::string("s") + v.names[k];
    const std::string d_name = std::string("d") + v.names[k];
    const char* own = v.own_formats && v.own_formats[k] ? v.own_formats[k] : nullptr;
    number(s_name.c_str(), own ? own : v.sd_format, unknown_sigma(accuracy_, v.indices[k]) * factor);
    number(d_name.c_str(), own ? own : v.change_format, v.changes[k]);
  }
  put(attributes_ ? std::string("/>\n") : format("</%s>\n", results));
  if (with_correlation) correlation(v);
  put(format("</%s>\n", element));
}

void XmlWriter::unknowns() {
  put("<Unknowns>\n");
  static const char* const kPlaneAttributes[] = {"North", "East"};
  static const char* const kPlaneElements[] = {"N", "E"};
  static const char* const kHeightAttributes[] = {"Up", "Undulation"};
  static const char* const kHeightElements[] = {"U", "Undulation"};
  static const char* const kXyz[] = {"X", "Y", "Z"};
  static const char* const kTransformation7[] = {"X0", "Y0", "Z0", "Alpha", "Beta", "Gamma", "Scale"};
  static const char* const kTransformation12[] = {"X0",     "Y0",     "Z0",     "AlphaY", "AlphaZ", "BetaX",
                                                  "BetaZ",  "GammaX", "GammaY", "ScaleX", "ScaleY", "ScaleZ"};
  static const char* const kParameter[] = {"a", "b", "c", "d", "e"};
  static const char* const kEdm[] = {"m", "a0", "rk", "a3", "a4"};
  static const char* const kCamera[] = {"fx", "fy_add", "px0", "py0", "K1", "K2", "K3", "K4", "P1", "P2", "C1", "C2"};

  auto point_frame = [&](const char* element, int id, int n, const int* indices, bool datum) {
    open_unknown(element);
    value("Name", point_name_text(id));
    value("Unknown", fix_mask(n, indices));
    value("isDatum", datum ? "true" : "false");
  };
  auto point_code = [&](int code) {
    if (code != -1) value("pc", point_code_text(t_, code));
  };

  table_for_each(t_.PUNKT, [&] {
    const PointRecord p = t_.PUNKT.record;
    point_frame("CoordsGK", p.id, 2, p.unknown, p.datum);
    const double v[2] = {p.north, p.east};
    const double d[2] = {p.north - p.north0, p.east - p.east0};
    Values vs{.n = 2, .names = attributes_ ? kPlaneAttributes : kPlaneElements, .values = v, .changes = d,
              .indices = p.unknown};
    values(vs);
    point_code(p.code);
    results_and_close("CoordsGK", "resultsGK", vs, false);
  });
  table_for_each(t_.HOEHEN, [&] {
    const HeightRecord h = t_.HOEHEN.record;
    point_frame("CoordsH", h.id, 2, h.unknown, h.datum);
    const double v[2] = {h.height, h.height2};
    const double d[2] = {h.height - h.height0, h.height2 - h.height2_0};
    Values vs{.n = 2, .names = attributes_ ? kHeightAttributes : kHeightElements, .values = v, .changes = d,
              .indices = h.unknown};
    values(vs);
    point_code(h.code);
    results_and_close("CoordsH", "resultsH", vs, false);
  });
  table_for_each(t_.PKTXY, [&] {
    const Point3dRecord p = t_.PKTXY.record;
    point_frame("CoordsXYZ", p.id, 3, p.unknown, p.datum);
    const double v[3] = {p.x, p.y, p.z};
    const double d[3] = {p.x - p.x0, p.y - p.y0, p.z - p.z0};
    Values vs{.n = 3, .names = kXyz, .values = v, .changes = d, .indices = p.unknown};
    values(vs);
    point_code(p.code);
    results_and_close("CoordsXYZ", "resultsXYZ", vs, false);
  });
  table_for_each(t_.TRANS, [&] {
    const TransformationRecord r = t_.TRANS.record;
    const int n = r.kind == 0 ? 7 : 12;
    double v[12], d[12], factor[12];
    const char* formats[12];
    for (int k = 0; k < n; ++k) {
      const bool shift = k < 3;
      const bool angle = !shift && (r.kind == 0 ? k < 6 : k < 9);
      if (shift) {
        // The shifts were estimated between centroid-reduced coordinates (target minus source).
        v[k] = r.value[k] + run_.centroid.offset[0][k] - run_.centroid.offset[1][k];
        formats[k] = "%.6lf";
        factor[k] = 1.0;
        d[k] = r.value[k] - r.value0[k];
      } else if (angle) {
        const double gon = r.value[k] * kGonPerRadian;
        v[k] = gon > 200.0 ? gon - 400.0 : gon;
        formats[k] = "%.9lf";
        factor[k] = kGonPerRadian;
        d[k] = std::remainder((r.value[k] - r.value0[k]) * kGonPerRadian, 400.0);
      } else {
        v[k] = r.value[k];
        formats[k] = "%.12lf";
        factor[k] = 1.0;
        d[k] = r.value[k] - r.value0[k];
      }
    }
    open_unknown("Transformation");
    value("Name", point_name_text(r.name));
    value("Unknown", fix_mask(n, r.unknown));
    Values vs{.n = n, .names = r.kind == 0 ? kTransformation7 : kTransformation12, .values = v, .changes = d,
              .indices = r.unknown, .own_formats = formats, .sd_factors = factor};
    values(vs);
    results_and_close("Transformation", "resultsTransformation", vs, false);
  });
  table_for_each(t_.PARAM, [&] {
    const ParameterRecord p = t_.PARAM.record;
    const int n = p.count < 0 ? 0 : (p.count > 5 ? 5 : p.count);
    double d[5];
    for (int k = 0; k < n; ++k) d[k] = p.value[k] - p.value0[k];
    open_unknown("Parameter");
    value("Name", parameter_name_text(p.name));
    value("type", parameter_kind_name(p.kind >= 0 && p.kind < kParameterKindCount ? p.kind : 0));
    value("Unknown", fix_mask(n, p.unknown));
    Values vs{.n = n, .names = kParameter, .values = p.value, .changes = d, .indices = p.unknown};
    values(vs);
    results_and_close("Parameter", "resultsParameter", vs, true);
  });
  table_for_each(t_.PAPPROX, [&] {
    const DistanceMeterRecord m = t_.PAPPROX.record;
    const int n = m.count > 0 ? (m.count > 5 ? 5 : m.count) : 3;
    double d[5];
    for (int k = 0; k < n; ++k) d[k] = m.value[k] - m.value0[k];
    open_unknown("EDMParameter");
    value("Name", parameter_name_text(m.name));
    value("type", parameter_kind_name(param_edm));
    value("Unknown", fix_mask(n, m.unknown));
    Values vs{.n = n, .names = kEdm, .values = m.value, .changes = d, .indices = m.unknown,
              .value_format = "%.9lf", .sd_format = "%.9lf", .change_format = "%.9lf"};
    values(vs);
    results_and_close("EDMParameter", "resultsEDMParameter", vs, true);
  });
  table_for_each(t_.CAM, [&] {
    const CameraRecord c = t_.CAM.record;
    open_unknown("Camera");
    value("Name", parameter_name_text(c.name));
    value("Unknown", fix_mask(12, c.unknown));
    static const char* const kLabels[4] = {"XFocalLength", "YFocalLengthAdd", "XPrincipalPoint", "YPrincipalPoint"};
    for (int k = 0; k < 4; ++k) number(kLabels[k], "%.6lf", c.value[k]);
    for (int k = 4; k < 12; ++k) {
      std::string label = k < 8   ? format("SymRadialDistortionK%d", k - 3)
                           : k < 10 ? format("AsymTangentialDistortionP%d", k - 7)
                                    : format("AffinSherDistortionC%d", k - 9);
      number(label.c_str(), "%.6le", c.value[k]);
    }
    double d[12];
    for (int k = 0; k < 12; ++k) d[k] = c.value[k] - c.value0[k];
    Values vs{.n = 12, .names = kCamera, .values = c.value, .changes = d, .indices = c.unknown,
              .sd_format = "%.6le", .change_format = "%.6lf"};
    results_and_close("Camera", "resultsCamera", vs, false);
  });
  table_for_each(t_.FOTO, [&] {
    const PhotoRecord f = t_.FOTO.record;
    open_unknown("Photo");
    value("StationN", point_name_text(f.name));
    value("CameraN", parameter_name_text(f.camera));
    value("ParaN", parameter_name_text(f.rotation));
    value("Unknown", "0");
    put(attributes_ ? std::string("/>\n") : std::string("</Photo>\n"));
  });
  for (bool on = table_first(t_.STDPKTE); on; on = table_next(t_.STDPKTE)) {
    const long setup = table_get(t_.STDPKTE);
    const StationRecord st = t_.STDPKTE.record;
    open_unknown("Occupation");
    value("ID", format("%ld", setup));
    value("StationN", point_name_text(st.point));
    value("Unknown", fix_mask(st.unknown[1] != -1 ? 2 : 1, st.unknown));
    static const char* const kOrientation[] = {"o"};
    // Orientations are held in gon.
    const double d = st.orientation - st.orientation0;
    Values vs{.n = 1, .names = kOrientation, .values = &st.orientation, .changes = &d, .indices = st.unknown};
    values(vs);
    results_and_close("Occupation", "resultsOccupation", vs, false);
  }
  put("</Unknowns>\n");
}

void XmlWriter::classes() {
  if (t_.KLASS.count == 0) return;
  put("<ObservationClasses>\n");
  table_for_each(t_.KLASS, [&] {
    const GroupRecord g = t_.KLASS.record;
    if (g.count == 0) return;
    const std::string name = xml_escaped(parameter_name_text(g.name));
    const char* hypothesis = g.test_ok ? "true" : "false";
    if (attributes_) {
      put(format("<ObservationClass Name=\"%s\" count=\"%d\" bias_prior=\"%lf\" drift_prior=\"%lf\" bias_post=\"%lf\"> ",
                 name.c_str(), g.count, g.sigma0[0], g.sigma0[1], g.sigma[0]));
      put(format("<Test critical_value=\"%lf\" test_value=\"%lf\" hypothesis_is=\"%s\"/>", g.f_quantile,
                 g.test_value, hypothesis));
    } else {
      put(format("<ObservationClass>\n<Name>%s</Name>\n<count>%d</count>\n<bias_prior>%lf</bias_prior>\n"
                 "<drift_prior>%lf</drift_prior>\n<bias_post>%lf</bias_post>\n",
                 name.c_str(), g.count, g.sigma0[0], g.sigma0[1], g.sigma[0]));
      put(format("<Test><critical_value>%lf</critical_value>\n<test_value>%lf</test_value>\n\n"
                 "<hypothesis_is>%s</hypothesis_is></Test>",
                 g.f_quantile, g.test_value, hypothesis));
    }
    put("</ObservationClass>\n");
  });
  put("</ObservationClasses>\n");
}

void XmlWriter::observations() {
  put("<Observations>\n");
  for (bool on = table_first(t_.MWERT); on; on = table_next(t_.MWERT)) {
    const int record = static_cast<int>(table_get(t_.MWERT));
    const ObservationRecord o = t_.MWERT.record;
    // Function records are inactive and not deleted: the functions and the copies an
    // eliminated observation leaves behind; the eliminated observation itself keeps its place
    // among the observations, as do the ones the user deleted.
    const bool function = o.inactive && !o.deleted;
    if (what_.functions_only != function) continue;
    observation(o, record);
  }
  put("</Observations>\n");
}

void XmlWriter::observation_names(const ObservationType& type, int type_index, const ObservationRecord& o) {
  auto point = [&](const char* label, int k) { value(label, point_name_text(o.names[k])); };
  auto setup_point = [&]() -> std::string {
    return table_find(t_.STDPKTE, o.names[0]) ? point_name_text(t_.STDPKTE.record.point) : std::string();
  };
  switch (type_index) {
    case type_H: case type_H2: case type_S: case type_V: case type_D: case type_h:
    case type_Hexz: case type_Vexz: case type_Dexz: {
      value("OccupationID", format("%d", o.names[0]));
      value("StationN", setup_point());
      point("TargetN", 1);
      if (o.parameter_set != -1) value("ParaN", parameter_name_text(o.parameter_set));
      if (type.attribute_count > 0 && type.attributes[0] == kTargetHeightKey) number("t", "%lf", o.attribute);
      break;
    }
    case type_Re: case type_Ho: case type_hoe: case type_X: case type_Y: case type_Z:
      point("StationN", 0);
      break;
    case type_dX: case type_dY: case type_dZ:
      value("StationN", setup_point());
      point("TargetN", 1);
      break;
    case type_Xt: case type_Yt: case type_Zt:
      point("StationN", 0);
      point("TransN", 1);
      break;
    case type_Xg: case type_Yg: case type_Zg:
      point("StationN", 0);
      point("TransN", 1);
      point("DatumN", 2);
      break;
    case type_dXg: case type_dYg: case type_dZg:
      // Input order: the two points, the transformation, the ellipsoid.
      point("StationN", 0);
      point("TargetN", 1);
      point("DatumN", 3);
      point("TransN", 2);
      break;
    case type_dXt: case type_dYt: case type_dZt:
      point("StationN", 0);
      point("TargetN", 1);
      point("TransN", 2);
      break;
    case type_px: case type_py:
      value("PhotoN", table_find(t_.FOTO, o.names[0]) ? point_name_text(t_.FOTO.record.name) : "");
      point("TargetN", 1);
      break;
    case type_Ebene:
      value("ParaN", parameter_name_text(o.names[0]));
      point("StationN", 1);
      break;
    case type_XKugel: case type_YKugel: case type_ZKugel:
      value("ParaN", parameter_name_text(o.names[0]));
      point("CenterN", 1);
      value("StationN", parameter_name_text(o.names[2]));
      break;
    case type_dRe: case type_dHo:
      point("StationN", 0);
      point("TargetN", 1);
      break;
    default:
      break;
  }
}

void XmlWriter::observation(const ObservationRecord& held, int record) {
  if (!table_find(t_.KLASS, held.group)) return;
  const GroupRecord group = t_.KLASS.record;
  const int type_index = group.type;
  const ObservationType& type = observation_type(type_index);
  ObservationRecord o = held;
  // Observed angle unknowns are held in radians; they are written in gon like every angle.
  if (type_index == type_b && o.names[0] >= 0 && o.names[0] < kUnknownKindCount) {
    const UnknownKind& kind = unknown_kind(o.names[0]);
    if (o.names[1] >= 0 && o.names[1] < kind.component_count &&
        kind.components[o.names[1]].unit == UnitClass::angle) {
      o.value *= kGonPerRadian;
      o.sigma *= kGonPerRadian;
      o.residual *= kGonPerRadian;
      o.residual_sigma *= kGonPerRadian;
    }
  }
  const char* element = type.name_en && type.name_en[0] ? type.name_en : "Observation";
  put(attributes_ ? format("<%s ", element) : format("<%s>\n", element));
  observation_names(type, type_index, o);
  number("val", "%.9lf", o.value);
  number("std", "%.9lf", o.sigma);
  value("grp", parameter_name_text(group.name));
  const bool with_results = what_.functions_only || what_.adjusted || held.eliminated != 0;
  if (!with_results || held.deleted) {
    put(attributes_ ? std::string("/>\n") : format("</%s>\n", element));
    return;
  }
  if (attributes_) put(">\n");
  result_line(o, record);
  put(format("</%s>\n", element));
}

void XmlWriter::result_line(const ObservationRecord& o, int record) {
  std::string rd, std, nrd, r, nab;
  if (what_.functions_only) {
    const double q = figures_.t_quantile;
    rd = format("%.9lf", o.residual);
    std = format("%.9lf", o.residual_sigma);
    nrd = format("%.9lf", o.normalized_residual);
    r = format("%.9lf", q);
    nab = q <= o.normalized_residual ? "H0 not excepted" : "H0 excepted";
  } else if (o.eliminated != 0) {
    rd = format("%.9lf", o.residual);
    std = "deleted";
    r = "check";
    // The test value that eliminated it is kept in thousandths in the accuracy field.
    nrd = format("%.9lf", o.residual_sigma * 1000.0);
    nab = format("%2s(%d)", o.eliminated < 0 ? "data snopping" : "L1", std::abs(o.eliminated));
  } else {
    rd = format("%.9lf", o.residual);
    std = format("%.9lf", o.residual_sigma);
    nrd = o.normalized_residual == -1.0 ? "infinity" : format("%.9lf", o.normalized_residual);
    r = format("%.9lf", o.redundancy * 100.0);
    auto found = figures_.detectable_error_factors.find(record);
    const double factor = found == figures_.detectable_error_factors.end() ? 0.0 : found->second;
    nab = o.redundancy <= run_.options.eps ? "infinity" : format("%.9lf", factor * o.residual_sigma);
  }
  if (attributes_)
    put(format("<obsresults rd=\"%s\" std=\"%s\" nrd=\"%s\" r=\"%s\" nab=\"%s\"/>\n", rd.c_str(), std.c_str(),
               nrd.c_str(), r.c_str(), nab.c_str()));
  else
    put(format("<obsresults>\n<rd>%s</rd>\n<std>%s</std>\n<nrd>%s</nrd>\n<r>%s</r>\n<nab>%s</nab>\n</obsresults>\n",
               rd.c_str(), std.c_str(), nrd.c_str(), r.c_str(), nab.c_str()));
}

}  // namespace

void write_xml_document(std::FILE* out, const std::string& file_name, Run& run, const DerivedFigures& figures,
                        const XmlExport& what) {
  XmlWriter(out, run, figures, what, run.options.xml_attributes).document(file_name);
}

void write_xml_export(Run& run, const DerivedFigures& figures, const XmlExport& what) {
  Stopwatch io;
  const std::string& name = run.options.xml_name;
  OutputFile file(name);
  console("%-25s'%s'...", "\nXMLquavi-Output on", name.c_str());
  write_xml_document(file.stream(), name, run, figures, what);
  file.close();
  run.state.io_microseconds += io.lap();
}

}  // namespace quavi
