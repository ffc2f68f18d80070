// Readers of observations: station-based 'M' records, typed observation lines (whose first
// word is a type code, with every kind of name, observed unknowns "b" and area corner lists),
// and the rows of a given observation covariance ('q').
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "input/loading.h"
#include "input/records.h"
#include "input/records_common.h"
#include "input/settings.h"
#include "input/value_checks.h"
#include "model/observation_types.h"
#include "model/units.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

bool kind_of(int type, int reference) { return observation_type(type).kind == observation_type(reference).kind; }

// The held unit per entered unit of an angle (gon per degree, 1 for gon).
double gon_per_entered_angle(const Loading& load) { return angle_in_gon(1.0, load.settings.angle_unit); }

// The held unit per entered unit of an 'M' line's value and sigma.
double station_unit_factor(const Loading& load, int type) {
  if (is_angle_type(type)) return gon_per_entered_angle(load);
  if (is_distance_type(type)) return kDistanceUnitFactor;
  return 1.0;
}

// Angles of 'M' lines into gon and into their ranges (warnings 74 to 79 when a value moves).
void convert_station_value(Loading& load, int type, double& value, double& sigma) {
  if (is_angle_type(type)) {
    int unit = load.settings.angle_unit;
    value = angle_in_gon(value, unit);
    sigma = angle_in_gon(sigma, unit);
  } else if (is_distance_type(type)) {
    value *= kDistanceUnitFactor;
    sigma *= kDistanceUnitFactor;
  }
  if (type == type_H || type == type_H2) value = normalise_direction(value, false);
  if (type == type_H2) value = second_face_direction(value);
  if (type == type_V) value = normalise_zenith_angle(value);
}

// The parameter kind a '1' name gets from its type and position; -1 leaves the kind alone.
int parameter_kind_for(int type, int position) {
  switch (type) {
    case type_Kreis: case type_Kugel: return param_radius;
    case type_Kreis3D: return position == 0 ? param_radius : param_plane;
    // The differences of two planes and of two photos' rotations read their parameters as
    // the planes and the rotations themselves do.
    case type_Ebene: case type_dEbene: case type_dNormale: return param_plane;
    case type_dAzimuth: case type_dTilt: case type_dSwing: return param_camerarot;
    case type_XKugel: case type_YKugel: case type_ZKugel:
      return position == 0 ? param_radius : position == 2 ? param_uv : -1;
    case type_Gerade: return param_line;
    case type_Zylinder: return param_cylinder;
    case type_Ellipse: return param_ellipse;
    case type_Superellipsoid: return param_superellipsoid;
    case type_Hexz: case type_Vexz: case type_Dexz: return position == 3 ? param_eccentricity : -1;
    default: return -1;
  }
}

// Gives the parameter in PARAM's buffer the kind its type reads it as (ending the run when
// another use gave it another kind).
void give_parameter_kind(Loading& load, int type, int position) {
  int kind = parameter_kind_for(type, position);
  if (kind >= 0) claim_parameter_kind(load, kind, observation_type(type).code);
}

// The corner list of an area: the count, then that many point names, kept as an IDX list.
void read_area(Loading& load, FieldScanner& in, ObservationRecord& o) {
  std::string word;
  long corners = in.word(word) ? std::strtol(word.c_str(), nullptr, 10) : 0;
  if (corners < 3) fatal(59);
  NetworkTables& t = load.tables;
  int head = -1;
  for (long i = 0; i < corners && in.word(word); ++i) list_append(t.IDX, point_name_id(load, word), head);
  o.names[0] = head;
}

// Names by the type's name kinds; stops early when the line has no more fields. Returns the
// observed unknown of a "b" line (kind -1 otherwise).
ObservedUnknown read_names(Loading& load, FieldScanner& in, const std::string& first, int type, ObservationRecord& o) {
  const ObservationType& ot = observation_type(type);
  const ReadingContext& context = load.context;
  NetworkTables& t = load.tables;
  // Types without name kinds ("trp") name points only.
  const int kinds = static_cast<int>(std::strlen(ot.name_kinds));
  auto kind_at = [&](int i) { return i < kinds ? ot.name_kinds[i] : static_cast<char>(name_point); };
  ObservedUnknown observed{-1, -1};
  for (int i = 0; i < ot.name_count && i < 6; ++i) {
    char kind = kind_at(i);
    if (kind == name_current_photo) {
      if (context.photo < 0) fatal(223, ot.code);
      o.names[i] = context.photo;
      continue;
    }
    if (kind == name_current_setup) { o.names[i] = context.setup; continue; }
    if (kind == name_current_line) {
      // Without a line the observation would be stored with nothing to measure along.
      if (context.measurement_line < 0) fatal(228, ot.code);
      o.names[i] = context.measurement_line;
      if (i + 1 < ot.name_count && kind_at(i + 1) == name_foot_point) o.names[++i] = load.settings.foot_point;
      continue;
    }
    std::string word;
    if (!in.word(word)) break;
    switch (kind) {
      case name_parameter:
        o.names[i] = existing_parameter(load, t.PARAM, word);
        give_parameter_kind(load, type, i);
        break;
      case name_axis_errors: o.names[i] = existing_parameter(load, t.ACHSFEHLER, word); break;
      case name_observed_unknown: {
        observed = parse_observed_unknown(first);
        bool points = unknown_kind(observed.kind).name_space == NameSpace::point;
        o.names[0] = observed.kind;
        o.names[1] = observed.component;
        o.names[2] = points ? point_name_id(load, word) : parameter_name_id(load, word);
        break;
      }
      default: o.names[i] = point_name_id(load, word); break;
    }
  }
  return observed;
}

std::string point_text(Loading& load, int id) { return point_name(load.tables, id); }

// Names that make a measurement-line observation meaningless: warned, the observation stays.
void check_measurement_line(Loading& load, int type, const ObservationRecord& o) {
  NetworkTables& t = load.tables;
  if (o.names[0] < 0 || !table_find(t.MESSLINIE, o.names[0])) return;
  const MeasurementLineRecord line = t.MESSLINIE.record;
  std::string line_name = parameter_name(load.tables, line.name);
  switch (type) {
    case type_Abszisse:
      if (o.names[1] == line.start) warning(140, point_text(load, o.names[1]).c_str(), line_name.c_str());
      break;
    case type_Ordinate:
      if (o.names[2] == o.names[1]) warning(141, point_text(load, o.names[2]).c_str(), line_name.c_str());
      break;
    case type_Fluchtung:
      if (o.names[1] == line.start || o.names[1] == line.end)
        warning(142, point_text(load, o.names[1]).c_str(), line_name.c_str());
      break;
    case type_Strebe: case type_StrebePythagoras:
      if (o.names[1] == o.names[2]) warning(143, point_text(load, o.names[1]).c_str(), line_name.c_str());
      break;
    default: break;
  }
}

bool uses_line_scale(int type) {
  return type == type_Abszisse || type == type_Ordinate || type == type_Strebe || type == type_StrebePythagoras ||
         type == type_Messband;
}

}  // namespace

void read_station_observation(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  std::string target, group_text;
  double value = 0.0, sigma = 0.0;
  int fields = in.word(target) ? 1 : 0;
  if (fields == 1 && in.word(group_text)) ++fields;
  if (fields == 2 && in.number(value)) ++fields;
  if (fields < 3) fields_expected(4);
  in.number(sigma);
  warn_unread_text(in);

  std::size_t dot = group_text.find('.');
  std::string group_name = group_text.substr(0, dot);
  NetworkTables& t = load.tables;
  int group = existing_parameter(load, t.KLASS, group_name);
  int type = t.KLASS.record.type;
  // An 'M' line names a set-up and a target; a group of another type would give the
  // observation a set-up number where its equation expects a point.
  if (!observation_type(type).station_based) fatal(8, group_name.c_str());
  check_observation_values(type, ObservedUnknown{-1, -1}, value, sigma);

  ObservationRecord o = new_observation(load, group);
  o.names[0] = load.context.setup;
  o.names[1] = point_name_id(load, target);
  convert_station_value(load, type, value, sigma);
  o.value = value;
  o.sigma = sigma;
  if (is_distance_type(type)) o.scale = network_scale_parameter(load);
  bool set_type = kind_of(type, type_S) || kind_of(type, type_D) || kind_of(type, type_V) || kind_of(type, type_h);
  if (dot != std::string::npos && set_type) {
    o.parameter_set = existing_parameter(load, t.PAPPROX, group_text.substr(dot + 1));
    t.PAPPROX.record.use = 2;
    table_put(t.PAPPROX);
  }
  store_observation(load, o, type, station_unit_factor(load, type));
}

bool read_typed_observation(Loading& load, const std::string& line) {
  FieldScanner in(line);
  std::string first;
  if (!in.word(first) || in.at_end()) return false;
  int type = find_free_type(type_code_token(first));
  if (type < 0) return false;
  NetworkTables& t = load.tables;
  int group = existing_parameter(load, t.KLASS, first);
  ObservationRecord o = new_observation(load, group);
  std::size_t dot = first.find('.');
  if (dot != std::string::npos) {
    // The set is named, its values are not read: the parameter keeps the kind (and the
    // converted angles) its other uses gave it, and a later use converts nothing twice.
    o.parameter_set = existing_parameter(load, t.PARAM, first.substr(dot + 1));
  }
  if (uses_line_scale(type)) o.scale = network_scale_parameter(load);

  ObservedUnknown observed{-1, -1};
  if (type == type_F) read_area(load, in, o);
  else observed = read_names(load, in, first, type, o);

  double value = 0.0, sigma = 0.0;
  if (!in.number(value)) fatal(10);
  in.number(sigma);
  check_observation_values(type, observed, value, sigma);
  warn_unread_text(in);
  double held_per_entered = 1.0;
  if (observed.kind >= 0) {
    double factor = observed_unknown_factor(observed);
    held_per_entered = factor;
    value *= factor;
    sigma *= factor;
  } else if (is_angle_type(type)) {
    // Angles are held in gon; a typed angle ("dT", "Hexz", "Vexz") is entered in the same unit
    // as the angles of 'M' lines and the accuracies of its group.
    const int unit = load.settings.angle_unit;
    value = angle_in_gon(value, unit);
    sigma = angle_in_gon(sigma, unit);
    held_per_entered = gon_per_entered_angle(load);
  }
  o.value = value;
  o.sigma = sigma;
  if (type == type_pr) o.attribute = load.settings.carrier_wavelength;
  check_measurement_line(load, type, o);
  store_observation(load, o, type, held_per_entered);
  return true;
}

// Row k holds (k,k), (k,k+1), ... Its values are kept even when the observations they belong
// to come later in the file; after the last line each row is checked against the active
// observations (message 173). Columns beyond the first-pass count have no place at all.
void read_covariance_row(Loading& load, const std::string& rest) {
  ObservationCovariance& covariance = load.covariance;
  const long row = covariance.rows_read++;
  FieldScanner in(rest);
  double value = 0.0;
  long column = row - 1;
  while (in.number(value)) {
    check_value(value, ValueClass::parameter);
    ++column;
    if (column >= covariance.observation_count || covariance.qq.s_set == nullptr) fatal(57);
    covariance.qq.s_set(covariance.qq, static_cast<int32_t>(row), static_cast<int32_t>(column), value);
  }
  warn_unread_text(in);
  long line = current_line();
  covariance.row_extents.push_back({line > INT_MAX ? INT_MAX : static_cast<int>(line), column});
}

}  // namespace quavi
