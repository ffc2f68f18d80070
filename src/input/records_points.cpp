// Readers of the point-like records: 2D points 'P', heights 'H', 3D points 'K' (globally or in
// the current local system), instrument set-ups 'S', ellipsoids 'e' and local systems 'y'.
#include <cmath>

#include "base/messages.h"
#include "input/loading.h"
#include "input/records.h"
#include "input/records_common.h"
#include "input/settings.h"
#include "input/value_checks.h"
#include "model/units.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// Reads the name and the flags field; returns how many of the two were present.
int read_head(FieldScanner& in, std::string& name, std::string& flags) {
  if (!in.word(name)) return 0;
  return in.word(flags) ? 2 : 1;
}

// The point code of a point record: the quoted text at the start of `tail` (quotes included),
// else its first blank-free word; at most 64 characters are kept.
int point_code(Loading& load, const std::string& tail) {
  std::string code;
  std::size_t close = tail.size() > 1 && tail[0] == '"' ? tail.find('"', 1) : std::string::npos;
  if (close != std::string::npos) {
    code = tail.substr(0, close + 1);
  } else {
    FieldScanner words(tail);
    words.word(code);
  }
  if (code.size() > static_cast<std::size_t>(kMaxCodeLength)) code.resize(kMaxCodeLength);
  return intern_point_code(load.tables, code.c_str());
}

// Reads "name flags v1 ... vn [code]"; fatal 51 with `expected` when a value is missing.
struct PointFields {
  std::string name, flags;
  double value[3] = {0.0, 0.0, 0.0};
  int code = -1;
};
PointFields read_point_fields(Loading& load, const std::string& rest, int values, int expected, bool with_code) {
  FieldScanner in(rest);
  PointFields p;
  int fields = read_head(in, p.name, p.flags);
  if (fields == 2) fields += in.numbers(p.value, values);
  if (fields < 2 + values) fields_expected(expected);
  check_values(p.value, values, ValueClass::coordinate);
  if (with_code) {
    std::string tail = in.rest();
    if (!tail.empty()) p.code = point_code(load, tail);
  }
  return p;
}

// A name given twice for the same kind of object ends the run with the object named as the
// surveyor wrote it (fatal 171), not with the key of the table that holds it. The look-up
// overwrites the table's record buffer, so it comes before the new record is put there.
void refuse_duplicate(Table& table, int id, const char* what, const std::string& name) {
  if (table_find(table, id)) fatal(171, what, name.c_str());
}

}  // namespace

void read_point(Loading& load, const std::string& rest) {
  PointFields p = read_point_fields(load, rest, 2, 5, true);
  NetworkTables& t = load.tables;
  PointRecord r{};
  r.id = point_name_id(load, p.name);
  UnknownFlags flags(p.flags);
  r.fixed = flags.fixed() ? 1 : 0;
  r.north = r.north0 = p.value[0];
  r.east = r.east0 = p.value[1];
  int made = assign_unknowns(load, flags, 2, r.unknown, &t.counters.point_unknowns, true);
  r.datum = datum_flag(load, flags, made);
  r.code = p.code;
  r.noprint = load.context.noprint ? 1 : 0;
  refuse_duplicate(t.PUNKT, r.id, "Lagepunkt", p.name);
  t.PUNKT.record = r;
  table_insert_id(t.PUNKT, r.id);
}

void read_height(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  std::string name, flags_text;
  double value[2] = {0.0, 0.0};
  int fields = read_head(in, name, flags_text);
  if (fields == 2) fields += in.numbers(value, 2);
  if (fields < 3) fields_expected(4);
  check_values(value, 2, ValueClass::coordinate);
  NetworkTables& t = load.tables;
  HeightRecord r{};
  r.id = point_name_id(load, name);
  UnknownFlags flags(flags_text);
  warn_unread_text(in);
  r.fixed = flags.fixed() ? 1 : 0;
  r.height = r.height0 = value[0];
  r.height2 = r.height2_0 = value[1];
  int made = assign_unknowns(load, flags, 1, r.unknown, &t.counters.height_unknowns, true);
  r.unknown[1] = -1;
  r.datum = datum_flag(load, flags, made);
  r.code = -1;
  r.noprint = load.context.noprint ? 1 : 0;
  refuse_duplicate(t.HOEHEN, r.id, "H\xF6henpunkt", name);
  t.HOEHEN.record = r;
  table_insert_id(t.HOEHEN, r.id);
}

void read_point3d(Loading& load, const std::string& rest) {
  PointFields p = read_point_fields(load, rest, 3, 6, true);
  NetworkTables& t = load.tables;
  const int system = load.context.system;
  Point3dRecord r{};
  r.id = point_name_id(load, p.name);
  UnknownFlags flags(p.flags);
  r.x = r.x0 = p.value[0];
  r.y = r.y0 = p.value[1];
  r.z = r.z0 = p.value[2];
  r.code = p.code;
  r.noprint = load.context.noprint ? 1 : 0;
  if (system == -1) {
    int made = assign_unknowns(load, flags, 3, r.unknown, &t.counters.point3d_unknowns, true);
    r.datum = datum_flag(load, flags, made);
    refuse_duplicate(t.PKTXY, r.id, "3D-Punkt", p.name);
    t.PKTXY.record = r;
    table_insert_id(t.PKTXY, r.id);
    return;
  }
  // A point of a local system is no datum point: its unknowns are numbered with all others
  // but belong to the system's transformation, not to the global 3D points.
  assign_unknowns(load, flags, 3, r.unknown, nullptr, false);
  r.datum = 0;
  table_find_or_fail(t.SYSTEM, system);
  Table& points = system_point_table(load.tables, t.SYSTEM.record.point_table);
  refuse_duplicate(points, r.id, "3D-Punkt des lokalen Systems", p.name);
  t.PKTXY.record = r;
  table_insert_id(points, r.id);
  table_put(t.SYSTEM);
}

void read_setup(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  std::string name, flags_text;
  double orientation = 0.0, instrument_height = 0.0;
  int fields = read_head(in, name, flags_text);
  if (fields == 2 && in.number(orientation)) ++fields;
  if (fields < 3) fields_expected(2);
  NetworkTables& t = load.tables;
  StationRecord r{};
  r.point = point_name_id(load, name);
  r.axis_errors = -1;
  if (in.number(instrument_height)) {
    std::string set;
    if (in.word(set)) {
      r.axis_errors = existing_parameter(load, t.ACHSFEHLER, set);
      t.ACHSFEHLER.record.use = t.ACHSFEHLER.record.count == 5 ? 2 : 1;
      table_put(t.ACHSFEHLER);
    }
  } else {
    warn_unread_text(in);  // neither an instrument height nor an axis-error set
  }
  check_value(orientation, ValueClass::angle);
  check_value(instrument_height, ValueClass::length);
  r.orientation = r.orientation0 = angle_in_gon(orientation, load.settings.angle_unit);
  r.instrument_height = r.instrument_height0 = instrument_height;
  UnknownFlags flags(flags_text);
  assign_unknowns(load, flags, 2, r.unknown, &t.counters.station_unknowns, false);
  r.orientation_fixed = r.unknown[0] == -1 ? 1 : 0;
  r.system = load.context.system;
  int number = t.STDPKTE.count;
  t.STDPKTE.record = r;
  table_insert_id(t.STDPKTE, number);
  load.context.setup = number;
}

void read_ellipsoid(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  std::string name, flags_text;
  double axes[2] = {0.0, 0.0};
  double projection[4] = {3.0, 500000.0, 1.0, 0.0};
  int fields = read_head(in, name, flags_text);
  if (fields == 2) fields += in.numbers(axes, 2);
  if (fields < 4) fields_expected(5);
  if (!in.at_end() && in.numbers(projection, 4) != 4) fields_expected(9);
  check_values(axes, 2, ValueClass::parameter);
  check_values(projection, 4, ValueClass::parameter);
  // The reference-system formulas need a >= b > 0, a positive zone width and scale; other
  // values would fill the blocks with non-finite numbers that every later conversion inherits.
  if (!(axes[1] > 0.0 && axes[0] >= axes[1] && projection[0] > 0.0 && projection[2] > 0.0))
    error_unnumbered("Ellipsoid '%s': Halbachsen (a >= b > 0), Zonenbreite und Massstab (> 0) erwartet",
                     name.c_str());
  warn_unread_text(in);
  NetworkTables& t = load.tables;
  EllipsoidRecord r{};
  r.name = point_name_id(load, name);
  UnknownFlags flags(flags_text);
  assign_unknowns(load, flags, 2, r.unknown, &t.counters.ellipsoid_unknowns, false);
  compute_ellipsoid_parameters(axes[0], axes[1], r.ellipsoid);
  set_projection(kGaussKruegerKind, projection[0], projection[1], projection[2], projection[3], r.projection);
  refuse_duplicate(t.ELLI, r.name, "Ellipsoid", name);
  t.ELLI.record = r;
  table_insert_id(t.ELLI, r.name);
}

void read_system(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  std::string name;
  if (!in.word(name)) fields_expected(2);
  warn_unread_text(in);
  ReadingContext& context = load.context;
  if (name == "global" || name == "default" || name == "(default)") {
    context.system = -1;
    return;
  }
  NetworkTables& t = load.tables;
  int id = point_name_id(load, name);
  if (!table_find(t.SYSTEM, id)) {
    t.SYSTEM.record = SystemRecord{id, create_system_point_table(load.tables)};
    table_insert_id(t.SYSTEM, id);
  }
  context.system = id;
}

}  // namespace quavi
