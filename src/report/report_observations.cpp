// The observation listing of the report (observations and deleted observations) and the
// function listing (functions, deleted observations and outliers): context lines for systems,
// remarks, scale parameters, set-ups, photos and measurement lines, then one line per record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/options.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "input/records.h"
#include "model/angle_wrap.h"
#include "model/geometry.h"
#include "model/observation_types.h"
#include "model/units.h"
#include "report/report_services.h"
#include "report/report_writer.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

// How a form lays out the lines of the listings; the walk over the records is shared.
struct ObservationRows {
  // Before the records of the observation (functions false) or the function listing.
  void (*listing_header)(const ReportWriter& w, bool functions);
  // Whether a function record is listed (the walk has chosen the inactive records already).
  bool (*lists_function)(const ObservationRecord& o);
  // The functions stand in the observation listing, in input order, rather than in a listing
  // of their own.
  bool functions_in_place;
  void (*remark)(const ReportWriter& w, const std::string& text);
  const char* system_line;  // "%s": the system's name
  const char* scale_line;   // "%s": "Netzmassstab", then the scale's name
  void (*setup)(const ReportWriter& w, const StationRecord& st, bool functions);
  void (*target_height)(const ReportWriter& w, double height);
  const char* photo_word;
  void (*measurement_line)(const ReportWriter& w, const MeasurementLineRecord& m);
  const char* foot_point_line;  // "%s": "Fusspunkt", then the foot point's name
  // Before each settings or context line of a listing (system, remark, scale, set-up, target
  // height, photo, measurement line, foot point): these stand outside the block open around the
  // records (`open_block`), which holds only deleted observations or functions.
  void (*before_setting)(const ReportWriter& w, int& open_block);
  // Opens or closes a block (".delete", ".Funktionen") before a record where the form has them.
  void (*record_block)(const ReportWriter& w, int& open_block, const ObservationRecord& o);
  // The start of a station-based record; `same_target` when the previous record aimed there.
  void (*station_record)(const ReportWriter& w, const ObservationRecord& o, bool same_target, const char* group_name);
  // The start of any other record: its names as the input line gives them and its group.
  void (*free_record)(const ReportWriter& w, const ObservationType& type, const std::string& names,
                      const char* group_name);
  // After the value: the result columns or the individual standard deviation.
  void (*record_tail)(const ReportWriter& w, const ObservationType& type, const ObservationRecord& o, int record,
                      bool functions, double quantile);
  // After the observation listing.
  void (*after_observations)(const ReportWriter& w);
  // The observed value is written with as many decimals as it needs to read back as the same
  // number (at least the type's own), since the form is read again as input; the report form
  // rounds to the type's format for reading.
  bool values_read_back = false;
};

namespace {

constexpr double kFullCircle = 399.9999999999918;

struct ListingState {
  int system = -1;
  int setup = std::numeric_limits<int>::min();
  int target = std::numeric_limits<int>::min();
  int photo = std::numeric_limits<int>::min();
  int line = std::numeric_limits<int>::min();
  int scale = std::numeric_limits<int>::min();
  int foot_point = std::numeric_limits<int>::min();
  double target_height = std::numeric_limits<double>::quiet_NaN();
  std::size_t remark = 0;
  int last_remark = -1;  // the remark written last
  int open_block = 0;    // input form: kNoBlock, kDeleteBlock or kFunctionBlock
};

constexpr int kNoBlock = 0, kDeleteBlock = 1, kFunctionBlock = 2;

// An "H2" direction as observed, from the direction turned by 200 gon that the loader holds
// (second_face_direction): the inverse of that turn, not a wrap at a full circle a hair below
// 400 gon, which would add 8e-12 gon to every value it wraps.
double second_face_as_read(double held) { return held > 200.0 ? held - 200.0 : held + 200.0; }

// "X", "Y", "Z" (set 0) and "X'", "Y'", "Z'" (set 1) are held reduced to a centroid.
bool centroid_component(int type, int& set, int& component) {
  constexpr int kReduced[2][3] = {{type_X, type_Y, type_Z}, {type_Xt, type_Yt, type_Zt}};
  for (set = 0; set < 2; ++set)
    for (component = 0; component < 3; ++component)
      if (kReduced[set][component] == type) return true;
  return false;
}

bool has_attribute(const ObservationType& type, int key) {
  for (int k = 0; k < type.attribute_count && k < 2; ++k)
    if (type.attributes[k] == key) return true;
  return false;
}

void write_remarks(ReportWriter& w, ListingState& s, bool functions, long before_line) {
  const std::vector<Remark>& remarks = w.run->tables.remarks;
  while (s.remark < remarks.size() && (before_line < 0 || remarks[s.remark].line < before_line)) {
    std::size_t k = s.remark++;
    if (functions && !w.remark_deleted_followed[k] && !w.remark_outliers_followed[k]) continue;
    const ObservationRows& rows = *w.rows->observations;
    rows.before_setting(w, s.open_block);
    rows.remark(w, remarks[k].text);
    s.last_remark = static_cast<int>(k);
  }
}

void write_setup(ReportWriter& w, const ObservationRecord& o, bool functions) {
  NetworkTables& t = w.run->tables;
  if (!table_find(t.STDPKTE, o.names[0])) return;
  StationRecord st = t.STDPKTE.record;
  w.rows->observations->setup(w, st, functions);
}

void write_photo(ReportWriter& w, int photo) {
  NetworkTables& t = w.run->tables;
  if (!table_find(t.FOTO, photo)) return;
  PhotoRecord p = t.FOTO.record;
  w.put("%s", w.rows->observations->photo_word);
  w.put("%s ", point_name_text(w.run->tables, p.name));
  w.put("%s ", parameter_name_text(w.run->tables, p.camera));
  w.put("%s ", parameter_name_text(w.run->tables, p.rotation));
  w.put("\n");
}

void write_measurement_line(ReportWriter& w, int line) {
  NetworkTables& t = w.run->tables;
  if (!table_find(t.MESSLINIE, line)) return;
  w.rows->observations->measurement_line(w, t.MESSLINIE.record);
}

struct ResultFields {
  std::string v, s, red, nv, nabla;
};

// k / sqrt(r) of a record, which the engine holds for every redundancy number above 0.
double detectable_error_factor(const ReportWriter& w, int record) {
  auto found = w.figures->detectable_error_factors.find(record);
  return found == w.figures->detectable_error_factors.end() ? 0.0 : found->second;
}

ResultFields result_fields(const ReportWriter& w, const ObservationRecord& o, int record, bool functions,
                           double quantile) {
  ResultFields f;
  if (functions) {
    f.v = text("%7.1lf", o.residual * 1000.0);
    f.s = text("%8.1lf", o.residual_sigma * 1000.0);
    f.red = text("%5.1lf", o.normalized_residual);
    f.nv = text("%5.2lf", quantile);
    f.nabla = o.normalized_residual < quantile ? "==" : "<>";
    return f;
  }
  if (o.deleted) {
    f.v = text("%7s", "deleted");
    f.s = text("%8s", "by user");
    return f;
  }
  if (o.eliminated != 0) {
    f.v = text("%7.1lf", o.residual * 1000.0);
    f.s = text("%8s", "--------");
    f.red = text("%5s", "check");
    f.nv = text("%6.1lf", o.residual_sigma * 1000.0);
    f.nabla = text("%2s(%d)", o.eliminated < 0 ? "DS" : "L1", std::abs(o.eliminated));
    return f;
  }
  double k = w.run->options.snooping_bound;
  if (w.adjusted) f.s = text("%8.1lf", o.residual_sigma * 1000.0);
  // Without an adjustment there are no redundancy numbers or tests to show.
  if (w.adjusted && !w.robust_only) {
    f.nv = o.normalized_residual == -1.0 ? "." : text("%6.1lf%c", o.normalized_residual, o.normalized_residual > k ? '>' : ' ');
    f.nabla = o.redundancy <= 0.0 ? "." : text("%6.1lf", detectable_error_factor(w, record) * o.residual_sigma * 1000.0);
    f.red = text("%5.1lf", o.redundancy * 100.0);
  }
  f.v = text("%7.1lf", o.residual * 1000.0);
  return f;
}

// The names of a type that is not station-based, as the input line gives them.
std::string free_names(const ReportWriter& w, const ObservationType& type, const ObservationRecord& o) {
  std::string names;
  int count = type.name_count;
  const char* kinds = type.name_kinds ? type.name_kinds : "";
  NetworkTables& t = w.run->tables;
  if (count < 0) {
    for (int id = o.names[0]; id != -1 && table_find(t.IDX, id);) {
      ListRecord element = t.IDX.record;
      names += text("%s ", point_name_text(w.run->tables, element.value));
      id = element.next;
    }
    return names;
  }
  for (int k = 0; k < count && k < 6; ++k) {
    char kind = k < static_cast<int>(std::strlen(kinds)) ? kinds[k] : '0';
    if (kind == name_point)
      names += text("%s ", point_name_text(w.run->tables, o.names[k]));
    else if (kind == name_parameter || kind == name_axis_errors)
      names += text("%s ", parameter_name_text(w.run->tables, o.names[k]));
    else if (kind == name_observed_unknown && o.names[0] >= 0 && o.names[0] < kUnknownKindCount) {
      // The key and component stand in the group name ("b:S:ori"); the line names the object.
      bool points = unknown_kind(o.names[0]).name_space == NameSpace::point;
      names += text("%s ", points ? point_name_text(w.run->tables, o.names[2]) : parameter_name_text(w.run->tables, o.names[2]));
    }
  }
  return names;
}

// Observed unknowns of angle components are held in radians; value, v and s (and, in the
// input form, the individual standard deviation) are shown in gon.
ObservationRecord in_display_units(const ObservationRecord& held, int type) {
  ObservationRecord o = held;
  if (type != type_b) return o;
  double factor = observed_unknown_display_factor(held.names[0], held.names[1]);
  o.value *= factor;
  o.sigma *= factor;
  o.residual *= factor;
  o.residual_sigma *= factor;
  return o;
}

void write_record(ReportWriter& w, ListingState& s, const ObservationRecord& held, int record, bool functions,
                  double quantile) {
  NetworkTables& t = w.run->tables;
  if (!table_find(t.KLASS, held.group)) return;
  GroupRecord group = t.KLASS.record;
  const ObservationType& type = observation_type(group.type);
  const ObservationRecord o = in_display_units(held, group.type);
  // Name look-ups share one buffer, so the group's name is copied before the next one.
  const std::string group_text = parameter_name_text(w.run->tables, group.name);
  const char* group_name = group_text.c_str();
  const ObservationRows& rows = *w.rows->observations;

  if (o.system != s.system) {
    rows.before_setting(w, s.open_block);
    const char* name = o.system == -1 ? "global" : point_name_text(w.run->tables, o.system);
    w.put(rows.system_line, name);
    s.system = o.system;
  }
  write_remarks(w, s, functions, o.line);
  if (!functions && s.last_remark >= 0) {
    if (o.deleted) w.remark_deleted_followed[static_cast<std::size_t>(s.last_remark)] = true;
    if (o.eliminated != 0) w.remark_outliers_followed[static_cast<std::size_t>(s.last_remark)] = true;
  }
  if (has_attribute(type, kScaleKey) && o.scale != s.scale) {
    rows.before_setting(w, s.open_block);
    w.put(rows.scale_line, "Netzmassstab", parameter_name_text(w.run->tables, o.scale));
    s.scale = o.scale;
  }
  if (type.station_based && o.names[0] != s.setup) {
    rows.before_setting(w, s.open_block);
    write_setup(w, o, functions);
    s.setup = o.names[0];
    s.target = std::numeric_limits<int>::min();
  }
  if (has_attribute(type, kTargetHeightKey) && !(o.attribute == s.target_height)) {
    rows.before_setting(w, s.open_block);
    rows.target_height(w, o.attribute);
    s.target_height = o.attribute;
  }
  const char* kinds = type.name_kinds ? type.name_kinds : "";
  if (kinds[0] == name_current_photo && o.names[0] != s.photo) {
    rows.before_setting(w, s.open_block);
    write_photo(w, o.names[0]);
    s.photo = o.names[0];
  }
  if (kinds[0] == name_current_line && o.names[0] != s.line) {
    rows.before_setting(w, s.open_block);
    write_measurement_line(w, o.names[0]);
    s.line = o.names[0];
  }
  // The foot point is a setting that holds until the next one, across lines: it is written
  // where it changes, or the abscissae of two foot points on one line read back as one.
  if (has_attribute(type, kFootPointKey) && o.names[1] != s.foot_point) {
    rows.before_setting(w, s.open_block);
    w.put(rows.foot_point_line, "Fusspunkt", point_name_text(w.run->tables, o.names[1]));
    s.foot_point = o.names[1];
  }

  rows.record_block(w, s.open_block, o);
  if (type.station_based) {
    rows.station_record(w, o, o.names[1] == s.target, group_name);
    s.target = o.names[1];
  } else {
    rows.free_record(w, type, free_names(w, type, o), group_name);
  }

  double value = o.value;
  int set = -1, component = 0;
  if (centroid_component(group.type, set, component))
    value = w.run->centroid.true_value(set, component, value);
  if (group.type == type_H2)
    value = rows.values_read_back ? second_face_as_read(value) : wrap_half_open(value + 200.0, kFullCircle);
  if (!rows.values_read_back) {
    w.put(type.value_format, value);
  } else if (group.type == type_b && observed_unknown_display_factor(held.names[0], held.names[1]) != 1.0) {
    // An observed angle unknown is shown in gon from the radians it is held in: it reads back
    // to within the rounding of that conversion, every other value to the last bit.
    w.put("%s", read_back_text(type.value_format, value).c_str());
  } else {
    double (*as_held)(double) = group.type == type_H2 ? second_face_direction : nullptr;
    w.put("%s", exact_text(type.value_format, value, as_held).c_str());
  }
  rows.record_tail(w, type, o, record, functions, quantile);
  w.put("\n");
}

bool left_uncomputed(const ReportWriter& w, long record) {
  const std::vector<long>& keys = w.run->engine.uncomputed_deleted;
  return std::find(keys.begin(), keys.end(), record) != keys.end();
}

}  // namespace

void write_observations(ReportWriter& w, bool functions) {
  NetworkTables& t = w.run->tables;
  if (!functions) {
    w.remark_deleted_followed.assign(t.remarks.size(), false);
    w.remark_outliers_followed.assign(t.remarks.size(), false);
  }
  const ObservationRows& rows = *w.rows->observations;
  rows.listing_header(w, functions);
  double quantile = functions ? w.figures->t_quantile : 0.0;
  ListingState s;
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    int record = static_cast<int>(table_get(t.MWERT));
    ObservationRecord o = t.MWERT.record;
    const bool function = o.inactive && !o.deleted;
    bool listed = functions ? o.inactive != 0 : (!function || rows.functions_in_place);
    if (function && listed) listed = rows.lists_function(o);
    // A deleted observation the function pass could not compute (warning 229) has no value to
    // show; the observation listing still gives it as the user's deletion.
    if (functions && o.deleted && listed) listed = !left_uncomputed(w, record);
    if (!listed) continue;
    write_record(w, s, o, record, functions, quantile);
  }
  write_remarks(w, s, functions, -1);
  rows.before_setting(w, s.open_block);
  if (!functions) rows.after_observations(w);
}

namespace {

// Report form: comment lines for the context, one line per record with its result columns.

void report_listing_header(const ReportWriter& w, bool functions) {
  w.put(";                   [gon]/[m]          [mgon]/[mm]       ");
  if (w.robust_only)
    w.put("\n;Beobachtungen            Wert        v           T\n");
  else if (functions)
    w.put(
        "\n;Funktionen u.(Ausrei\xDF"
        "er) Wert        d           s     T     T-Quantil (%.1lf%%)\n",
        w.run->settings.ttest_alpha * 100.0);
  else
    w.put("\n;Beobachtungen            Wert        v           s     Red    nv    Nabla L\n");
}

bool report_lists_function(const ObservationRecord&) { return true; }

void report_remark(const ReportWriter& w, const std::string& remark) {
  w.put("%-80s", ";");
  w.put("%s= %s\n", "Bemerkung", remark.c_str());
}

// Orientation, instrument height and axis-error set of a station, in both forms; the input
// form writes the values with the digits that read back (a given orientation is not rounded).
void setup_values(const ReportWriter& w, const StationRecord& st, bool read_back) {
  if (read_back) {
    w.put("%s", exact_text("%11.5lf ", st.orientation).c_str());
    w.put("%s", exact_text("%9.5lf ", st.instrument_height).c_str());
  } else {
    w.put("%11.5lf ", st.orientation);
    w.put("%9.5lf ", st.instrument_height);
  }
  if (st.axis_errors != -1) w.put("%s ", parameter_name_text(w.run->tables, st.axis_errors));
}

void report_setup(const ReportWriter& w, const StationRecord& st, bool functions) {
  w.put(";Standpunkt ");
  w.put("%14s ", point_name_text(w.run->tables, st.point));
  setup_values(w, st, false);
  if (w.results && !functions) {
    for (int k = 0; k < 2; ++k) {
      if (st.unknown[k] != -1)
        w.put("%5.1lf ", unknown_sigma(w.accuracy, st.unknown[k]) * 1000.0);
      else
        w.put("%5s ", "");
    }
    if (st.unknown[0] != -1)
      w.put("%11.5lf ", st.orientation - st.orientation0);
    else
      w.put("%11s ", "");
    if (st.unknown[1] != -1)
      w.put("%5.1lf ", (st.instrument_height - st.instrument_height0) * 1000.0);
    else
      w.put("%5s ", "");
  }
  w.put("\n");
}

void report_target_height(const ReportWriter& w, double height) {
  w.put("%-11s %14s %11.4lf\n", ";", "Tafelh\xF6he", height);
}

// Start point, end point and scale of a measurement line, in both forms.
void line_points(const ReportWriter& w, const MeasurementLineRecord& m) {
  w.put("%14s ", point_name_text(w.run->tables, m.start));
  w.put("%14s ", point_name_text(w.run->tables, m.end));
  w.put("%14s ", parameter_name_text(w.run->tables, m.scale));
}

void report_measurement_line(const ReportWriter& w, const MeasurementLineRecord& m) {
  w.put("%-15s %-14s%10.4lf ", ";Messungslinie", parameter_name_text(w.run->tables, m.name), m.length);
  line_points(w, m);
  w.put("\n");
}

void report_record_block(const ReportWriter&, int&, const ObservationRecord&) {}

void report_before_setting(const ReportWriter&, int&) {}

void report_station_record(const ReportWriter& w, const ObservationRecord& o, bool same_target,
                           const char* group_name) {
  w.put("%14s ", same_target ? "" : point_name_text(w.run->tables, o.names[1]));
  w.put("%7s ", group_name);
  w.put("%c ", o.parameter_set != -1 ? '+' : ' ');
}

void report_free_record(const ReportWriter& w, const ObservationType& type, const std::string& names,
                        const char* group_name) {
  if (names.size() > 14)
    w.put("%s\n%17s", names.c_str(), "");
  else
    w.put("%-14s", names.c_str());
  w.put(type.code_format, group_name);
  w.put(" ");
}

void report_record_tail(const ReportWriter& w, const ObservationType&, const ObservationRecord& o, int record,
                        bool functions, double quantile) {
  ResultFields f = result_fields(w, o, record, functions, quantile);
  w.put(" %7s %8s %5s %7s %6s", f.v.c_str(), f.s.c_str(), f.red.c_str(), f.nv.c_str(), f.nabla.c_str());
  w.put(" %6d", o.tuple);
}

// Input form: the records as the input file gives them, context as record lines.

void input_listing_header(const ReportWriter&, bool) {}

// The input form gives the deleted observations once, in their ".delete" blocks, and leaves
// out the function copies of outliers: the run that reads it makes those itself. Its functions
// stand where they were read, in ".Funktionen" blocks among the observations: a listing of their
// own would have to give their set-ups again, and each 'S' line makes a new set-up (an
// orientation unknown no observation determines).
bool input_lists_function(const ObservationRecord& o) { return !o.deleted && o.eliminated == 0; }

void input_remark(const ReportWriter& w, const std::string& remark) {
  w.put("%s= %s\n", "Bemerkung", remark.c_str());
}

void input_setup(const ReportWriter& w, const StationRecord& st, bool) {
  w.put("S ");
  w.put("%14s ", point_name_text(w.run->tables, st.point));
  // The instrument height's flag is kept when it is an unknown, so that reading the file
  // again gives the same unknowns.
  w.put("%1s ", fix_mask(st.unknown[1] != -1 ? 2 : 1, st.unknown).c_str());
  setup_values(w, st, true);
  w.put("\n");
}

void input_target_height(const ReportWriter& w, double height) {
  w.put("t = %s\n", exact_text("%.6lf", height).c_str());
}

void input_measurement_line(const ReportWriter& w, const MeasurementLineRecord& m) {
  w.put("L ");
  w.put("%14s ", parameter_name_text(w.run->tables, m.name));
  line_points(w, m);
  w.put("%s\n", exact_text("%.6lf", m.length).c_str());
}

// Settings are read only in the settings section, which the input form keeps open around its
// records: an open ".delete" or ".Funktionen" block is closed before a settings line (the next
// record opens another). Read inside either, the line would end the run (163).
void input_before_setting(const ReportWriter& w, int& open_block) {
  if (open_block == kDeleteBlock) w.put(".end\n");
  if (open_block == kFunctionBlock) w.put(".End\n");
  open_block = kNoBlock;
}

void input_record_block(const ReportWriter& w, int& open_block, const ObservationRecord& o) {
  const int wanted = o.deleted ? kDeleteBlock : (o.inactive ? kFunctionBlock : kNoBlock);
  if (wanted == open_block) return;
  input_before_setting(w, open_block);
  if (wanted == kDeleteBlock) w.put(".delete\n");
  if (wanted == kFunctionBlock) w.put(".Funktionen\n");
  open_block = wanted;
}

void input_station_record(const ReportWriter& w, const ObservationRecord& o, bool, const char* group_name) {
  w.put("M ");
  w.put("%14s ", point_name_text(w.run->tables, o.names[1]));
  w.put("%s", group_name);
  if (o.parameter_set != -1) w.put(".%s", parameter_name_text(w.run->tables, o.parameter_set));
  // A value wider than the format's column would run into the group name.
  w.put(" ");
}

void input_free_record(const ReportWriter& w, const ObservationType& type, const std::string& names,
                       const char* group_name) {
  w.put(type.code_format, group_name);
  w.put(" %s", names.c_str());
}

void input_record_tail(const ReportWriter& w, const ObservationType& type, const ObservationRecord& o, int, bool,
                       double) {
  if (o.sigma == 0.0) return;
  // A value format without a trailing blank would run the two numbers together.
  std::size_t length = std::strlen(type.value_format);
  bool blank = length > 0 && type.value_format[length - 1] == ' ';
  w.put("%s%s", blank ? "" : " ", accuracy_text("%.6lf", o.sigma).c_str());
}

// The 'q' records as read, after the observations they pair: row k belongs to the k-th active
// observation, from its diagonal to the last column the record reached. The form writes every
// value in the unit it holds (angles in gon, with "EinheitWinkel=gon"), observed unknowns in
// their display unit, so the rows go in the same units and read back to the same covariance.
void input_covariance_rows(const ReportWriter& w) {
  const ObservationCovariance& cov = w.run->covariance;
  if (!cov.given || cov.row_extents.empty()) return;
  NetworkTables& t = w.run->tables;
  std::vector<double> display;  // per row: display unit per held unit of its observation
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    table_get(t.MWERT);
    const ObservationRecord& o = t.MWERT.record;
    if (o.inactive) continue;
    double factor = 1.0;
    if (table_find(t.KLASS, o.group) && t.KLASS.record.type == type_b)
      factor = observed_unknown_display_factor(o.names[0], o.names[1]);
    display.push_back(factor);
  }
  for (std::size_t k = 0; k < cov.row_extents.size(); ++k) {
    w.put("q");
    const int32_t i = static_cast<int32_t>(k);
    for (long j = i; j <= cov.row_extents[k].last_column && j < static_cast<long>(display.size()); ++j) {
      const int32_t column = static_cast<int32_t>(j);
      const double held = cov.qq.s_get(cov.qq, i, column) * cov.qq.scale;
      w.put(" %s", shortest_exact(held * display[k] * display[static_cast<std::size_t>(j)]).c_str());
    }
    w.put("\n");
  }
}

}  // namespace

const ObservationRows kReportObservationRows = {
    .listing_header = report_listing_header,
    .lists_function = report_lists_function,
    .functions_in_place = false,
    .remark = report_remark,
    .system_line = ";\n; Beobachtungen im System %s\n;\n",
    .scale_line = "%-14s = %-14s\n",
    .setup = report_setup,
    .target_height = report_target_height,
    .photo_word = "Image ",
    .measurement_line = report_measurement_line,
    .foot_point_line = "%-14s = %-14s\n",
    .before_setting = report_before_setting,
    .record_block = report_record_block,
    .station_record = report_station_record,
    .free_record = report_free_record,
    .record_tail = report_record_tail,
    .after_observations = write_variance_components,
};

const ObservationRows kInputObservationRows = {
    .listing_header = input_listing_header,
    .lists_function = input_lists_function,
    .functions_in_place = true,
    .remark = input_remark,
    .system_line = "y %s\n",
    .scale_line = "%s = %s\n",
    .setup = input_setup,
    .target_height = input_target_height,
    .photo_word = "I ",
    .measurement_line = input_measurement_line,
    .foot_point_line = "%s = %s\n",
    .before_setting = input_before_setting,
    .record_block = input_record_block,
    .station_record = input_station_record,
    .free_record = input_free_record,
    .record_tail = input_record_tail,
    .after_observations = input_covariance_rows,
    .values_read_back = true,
};

}  // namespace quavi
