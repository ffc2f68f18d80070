// The observations of the XML document: names by type, values and the result line.
#include <cstdlib>
#include <string>

#include "export/xml_writer.h"
#include "store/network_tables.h"

namespace quavi::xml {

void XmlWriter::observations() {
  put("<Observations>\n");
  for (bool on = table_first(t_.MWERT); on; on = table_next(t_.MWERT)) {
    // The table position is passed down as the key for the detectable-error factors in
    // result_line.
    const int record = static_cast<int>(table_get(t_.MWERT));
    const ObservationRecord o = t_.MWERT.record;
    // Function records are inactive and not deleted: the functions and the copies an
    // eliminated observation leaves behind; the eliminated observation itself keeps its place
    // among the observations, as do the ones the user deleted.
    const bool function = o.inactive && !o.deleted;
    // Functions-only mode lists just the function records, and every other mode lists just the
    // others. For example, a record both inactive and deleted counts as no function, so it appears
    // in the normal listing.
    if (what_.functions_only != function) continue;
    observation(o, record);
  }
  put("</Observations>\n");
}

void XmlWriter::observation_names(const ObservationType& type, int type_index, const ObservationRecord& o) {
  auto point = [&](const char* label, int k) { value(label, point_name_text(o.names[k])); };
  auto setup_point = [&]() -> std::string {
    // For the occupation types the first name slot is a set-up id, not a point. It is resolved
    // through STDPKTE, giving an empty name when there is no set-up record.
    return table_find(t_.STDPKTE, o.names[0]) ? point_name_text(t_.STDPKTE.record.point) : std::string();
  };
  switch (type_index) {
    case type_H: case type_H2: case type_S: case type_V: case type_D: case type_h:
    case type_Hexz: case type_Vexz: case type_Dexz: {
      value("OccupationID", format("%d", o.names[0]));
      value("StationN", setup_point());
      point("TargetN", 1);
      if (o.parameter_set != -1) value("ParaN", parameter_name_text(o.parameter_set));
      // The target height is written only when the type's first attribute is the target-height
      // key.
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
      // The photo name comes from the FOTO table, and is empty when the id has no photo record.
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
      // For the sphere types the third slot holds a parameter name, written as StationN.
      value("StationN", parameter_name_text(o.names[2]));
      break;
    case type_dRe: case type_dHo:
      point("StationN", 0);
      point("TargetN", 1);
      break;
    // Types not listed get no name elements, only value, accuracy and group.
    default:
      break;
  }
}

void XmlWriter::observation(const ObservationRecord& held, int record) {
  // An observation whose group has no KLASS record is left out without a message.
  if (!table_find(t_.KLASS, held.group)) return;
  const GroupRecord group = t_.KLASS.record;
  const int type_index = group.type;
  const ObservationType& type = observation_type(type_index);
  // Works on a copy, so the gon conversion never changes the table record. The deleted and
  // eliminated flags are still read from `held`.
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
  // Eliminated observations get their result line even without -a, and deleted ones never get it.
  // The element is then closed at once: self-closed in the attribute form, or by its end tag in
  // the element form.
  const bool with_results = what_.functions_only || what_.adjusted || held.eliminated != 0;
  if (!with_results || held.deleted) {
    put(attributes_ ? std::string("/>\n") : format("</%s>\n", element));
    return;
  }
  // The attribute form's start tag was left open after the names and values.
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
    // The quantile is compared with the normalized residual: the "not excepted" text is written
    // when the quantile is at most the residual.
    nab = q <= o.normalized_residual ? "H0 not excepted" : "H0 excepted";
  } else if (o.eliminated != 0) {
    rd = format("%.9lf", o.residual);
    std = "deleted";
    r = "check";
    // The test value that eliminated it is kept in thousandths in the accuracy field.
    nrd = format("%.9lf", o.residual_sigma * 1000.0);
    // A negative code selects the data-snooping text and a positive one "L1", with the absolute
    // value in brackets. For example -3 gives "(3)". The %2s width only pads texts shorter than
    // two characters.
    nab = format("%2s(%d)", o.eliminated < 0 ? "data snopping" : "L1", std::abs(o.eliminated));
  } else {
    rd = format("%.9lf", o.residual);
    std = format("%.9lf", o.residual_sigma);
    // A normalized residual of exactly -1.0 is written as "infinity".
    nrd = o.normalized_residual == -1.0 ? "infinity" : format("%.9lf", o.normalized_residual);
    // Redundancy is written in percent: 0.42 gives "42.000000000".
    r = format("%.9lf", o.redundancy * 100.0);
    auto found = figures_.detectable_error_factors.find(record);
    // A record without an entry in the factor map gets factor 0, so its nab prints as zero unless
    // its redundancy is at or below eps, which prints "infinity".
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

}  // namespace quavi::xml
