// The unknowns of the XML document: points, transformations, parameters, EDM sets, cameras,
// photos and set-ups, each with its results after an adjustment.
#include <cmath>
#include <string>

#include "export/xml_writer.h"
#include "store/network_tables.h"

namespace quavi::xml {

// In attribute form the start tag is left open so that value() can append name="..." pairs to it,
// and results_and_close() later ends it. In element form the tag is closed at once and each value
// becomes a child element.
void XmlWriter::open_unknown(const char* element) {
  put(attributes_ ? format("<%s ", element) : format("<%s>\n", element));
}

void XmlWriter::values(const Values& v) {
  // A value whose own_formats entry is set uses that format; all others use value_format.
  for (int k = 0; k < v.n; ++k)
    number(v.names[k], v.own_formats && v.own_formats[k] ? v.own_formats[k] : v.value_format, v.values[k]);
}

// The correlation matrix of the estimated values in percent: row i holds the upper triangle
// from column i, "." elsewhere; every row starts with an empty label of 14 blanks.
void XmlWriter::correlation(const Values& v) {
  put("<Correlation>\n");
  // With one value or none, an empty Correlation element is written.
  if (v.n > 1) {
    for (int i = 0; i < v.n; ++i) {
      // Each row is padded with 14 blanks so that the 7-wide columns line up.
      put(format("%14s", ""));
      for (int j = 0; j < v.n; ++j) {
        // Cells below the diagonal, and any cell whose row or column value is fixed (index -1),
        // print ".". With three values where the second is fixed, row 0 prints a number, ".", a
        // number; row 1 prints only dots; row 2 prints ".", ".", a number.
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
  // Set when at least one value is an unknown of the adjustment.
  for (int k = 0; k < v.n; ++k) estimated = estimated || v.indices[k] != -1;
  // Without an adjusted run, or when every value is fixed, no results are written. "/>" ends the
  // still-open start tag in attribute form.
  if (!what_.adjusted || !estimated) {
    put(attributes_ ? std::string("/>\n") : format("</%s>\n", element));
    return;
  }
  // In attribute form the start tag is still open from open_unknown(), so it is ended here before
  // the results child is written.
  if (attributes_) put(">\n");
  put(attributes_ ? format("<%s ", results) : format("<%s>\n", results));
  for (int k = 0; k < v.n; ++k) {
    // A fixed value has no sigma and no change to report.
    if (v.indices[k] == -1) continue;
    // A factor converts the sigma into the unit the value is printed in. A transformation angle
    // sigma of 1e-6 rad prints as about 6.366e-5 gon.
    const double factor = v.sd_factors ? v.sd_factors[k] : 1.0;
    const std::string s_name = std::string("s") + v.names[k];
    const std::string d_name = std::string("d") + v.names[k];
    // A value's own format replaces both sd_format and change_format.
    const char* own = v.own_formats && v.own_formats[k] ? v.own_formats[k] : nullptr;
    number(s_name.c_str(), own ? own : v.sd_format, unknown_sigma(accuracy_, v.indices[k]) * factor);
    number(d_name.c_str(), own ? own : v.change_format, v.changes[k]);
  }
  put(attributes_ ? std::string("/>\n") : format("</%s>\n", results));
  // The matrix is written after the results and inside the element, which is closed only
  // afterwards.
  if (with_correlation) correlation(v);
  put(format("</%s>\n", element));
}

// The tables are written in this fixed order: plane points, heights, 3D points, transformations,
// parameters, EDM sets, cameras, photos and set-ups.
void XmlWriter::unknowns() {
  put("<Unknowns>\n");
  // Attribute form uses the long value names, and element form uses the short ones.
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

  // The coordinates of one point record: its name, fix mask and datum flag, the values, its
  // point code, then the results.
  auto coordinates = [&](const char* element, const char* results, int id, bool datum, int code, const Values& vs) {
    open_unknown(element);
    value("Name", point_name_text(id));
    value("Unknown", fix_mask(vs.n, vs.indices));
    value("isDatum", datum ? "true" : "false");
    values(vs);
    // A code of -1 means the point has none, so "pc" is left out.
    if (code != -1) value("pc", point_code_text(t_, code));
    results_and_close(element, results, vs, false);
  };

  table_for_each(t_.PUNKT, [&] {
    const PointRecord p = t_.PUNKT.record;
    const double v[2] = {p.north, p.east};
    // Changes are always the current value minus value0, so a value that did not move prints 0.
    const double d[2] = {p.north - p.north0, p.east - p.east0};
    coordinates("CoordsGK", "resultsGK", p.id, p.datum, p.code,
                {.n = 2, .names = attributes_ ? kPlaneAttributes : kPlaneElements, .values = v, .changes = d,
                 .indices = p.unknown});
  });
  table_for_each(t_.HOEHEN, [&] {
    const HeightRecord h = t_.HOEHEN.record;
    const double v[2] = {h.height, h.height2};
    const double d[2] = {h.height - h.height0, h.height2 - h.height2_0};
    coordinates("CoordsH", "resultsH", h.id, h.datum, h.code,
                {.n = 2, .names = attributes_ ? kHeightAttributes : kHeightElements, .values = v, .changes = d,
                 .indices = h.unknown});
  });
  table_for_each(t_.PKTXY, [&] {
    const Point3dRecord p = t_.PKTXY.record;
    const double v[3] = {p.x, p.y, p.z};
    const double d[3] = {p.x - p.x0, p.y - p.y0, p.z - p.z0};
    coordinates("CoordsXYZ", "resultsXYZ", p.id, p.datum, p.code,
                {.n = 3, .names = kXyz, .values = v, .changes = d, .indices = p.unknown});
  });
  table_for_each(t_.TRANS, [&] {
    const TransformationRecord r = t_.TRANS.record;
    // Kind 0 has 7 values (3 shifts, 3 angles, 1 scale); any other kind has 12 (3 shifts, 6
    // angles, 3 scales). The arrays are sized for the larger case.
    const int n = r.kind == 0 ? 7 : 12;
    double v[12], d[12], factor[12];
    const char* formats[12];
    for (int k = 0; k < n; ++k) {
      const bool shift = k < 3;
      // Angles are indices 3–5 for kind 0 and 3–8 otherwise; the remaining indices are scales.
      const bool angle = !shift && (r.kind == 0 ? k < 6 : k < 9);
      if (shift) {
        // The shifts were estimated between centroid-reduced coordinates (target minus source).
        v[k] = r.value[k] + run_.centroid.offset[0][k] - run_.centroid.offset[1][k];
        formats[k] = "%.6lf";
        factor[k] = 1.0;
        d[k] = r.value[k] - r.value0[k];
      } else if (angle) {
        const double gon = r.value[k] * kGonPerRadian;
        // This keeps printed angles in (-200, 200] gon: 350 gon prints as -50.
        v[k] = gon > 200.0 ? gon - 400.0 : gon;
        formats[k] = "%.9lf";
        factor[k] = kGonPerRadian;
        // The change is wrapped into [-200, 200] gon, so a change of 399 gon prints as -1.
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
    // The count is clamped to 0..5, the size of the value arrays. For example, 7 becomes 5 and -1
    // becomes 0.
    const int n = p.count < 0 ? 0 : (p.count > 5 ? 5 : p.count);
    double d[5];
    for (int k = 0; k < n; ++k) d[k] = p.value[k] - p.value0[k];
    open_unknown("Parameter");
    value("Name", parameter_name_text(p.name));
    // A kind outside the known range is written with the name of kind 0.
    value("type", parameter_kind_name(p.kind >= 0 && p.kind < kParameterKindCount ? p.kind : 0));
    value("Unknown", fix_mask(n, p.unknown));
    Values vs{.n = n, .names = kParameter, .values = p.value, .changes = d, .indices = p.unknown};
    values(vs);
    results_and_close("Parameter", "resultsParameter", vs, true);
  });
  table_for_each(t_.PAPPROX, [&] {
    const DistanceMeterRecord m = t_.PAPPROX.record;
    // A count of zero or below means three values (m, a0, rk); a count above 5 is cut to 5.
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
    // The value elements are written here with their long labels, not with values(). The kCamera
    // names below are used only for the s/d results.
    for (int k = 0; k < 4; ++k) number(kLabels[k], "%.6lf", c.value[k]);
    for (int k = 4; k < 12; ++k) {
      // k = 4..7 gives K1..K4, k = 8..9 gives P1..P2, and k = 10..11 gives C1..C2.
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
    // A photo is written with Unknown "0" and closed at once, without results.
    value("Unknown", "0");
    put(attributes_ ? std::string("/>\n") : std::string("</Photo>\n"));
  });
  // This loop walks the table with table_first/table_next because table_get() supplies the
  // set-up's id, which is written as "ID".
  for (bool on = table_first(t_.STDPKTE); on; on = table_next(t_.STDPKTE)) {
    const long setup = table_get(t_.STDPKTE);
    const StationRecord st = t_.STDPKTE.record;
    open_unknown("Occupation");
    value("ID", format("%ld", setup));
    value("StationN", point_name_text(st.point));
    // The mask covers two indices when unknown[1] is set, but only the one orientation value below
    // is written.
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

}  // namespace quavi::xml
