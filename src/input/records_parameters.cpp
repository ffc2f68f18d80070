// Readers of the parameter-like records: general parameters 'p', distance-meter sets 'a',
// axis-error sets 'c', cyclic-error sets 'z', transformations 'T'/'TA'/'TH', cameras 'C',
// photos 'I' and measurement lines 'L'.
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

// "name flags v1 [v2 ...]": at least one number, else fatal 51 with `expected`.
struct ValueFields {
  std::string name, flags;
  int count = 0;  // numbers read
};
ValueFields read_values(FieldScanner& in, double* values, int max, int expected) {
  ValueFields f;
  int fields = 0;
  if (in.word(f.name)) ++fields;
  if (fields == 1 && in.word(f.flags)) ++fields;
  if (fields == 2) f.count = in.numbers(values, max);
  if (fields + f.count < 3) fields_expected(expected);
  check_values(values, f.count, ValueClass::parameter);
  return f;
}

void copy_values(const double* from, double* to, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

// A transformation reads up to twelve numbers but its kind uses only `count` of them; what
// follows those (further numbers included) is warned as unread.
void warn_text_after_values(const std::string& rest, int count) {
  FieldScanner in(rest);
  std::string word;
  in.word(word);
  in.word(word);
  double unused[12];
  in.numbers(unused, count);
  warn_unread_text(in);
}

// A name given twice for the same kind of object ends the run with the object named as the
// surveyor wrote it (fatal 171), not with the key of the table that holds it. The look-up
// overwrites the table's record buffer, so it comes before the new record is put there.
void refuse_duplicate(Table& table, int id, const char* what, const std::string& name) {
  if (table_find(table, id)) fatal(171, what, name.c_str());
}

}  // namespace

void read_parameter(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  NetworkTables& t = load.tables;
  ParameterRecord r{};
  ValueFields f = read_values(in, r.value, 5, 4);
  r.name = parameter_name_id(load, f.name);
  warn_unread_text(in);
  r.count = f.count;
  copy_values(r.value, r.value0, 5);
  UnknownFlags flags(f.flags);
  r.fixed = flags.fixed() ? 1 : 0;
  assign_unknowns(load, flags, f.count, r.unknown, &t.counters.parameter_unknowns, false);
  for (int i = f.count; i < 5; ++i) r.unknown[i] = -1;
  r.kind = param_default;
  refuse_duplicate(t.PARAM, r.name, "Parameter", f.name);
  t.PARAM.record = r;
  table_insert_id(t.PARAM, r.name);
}

void read_distance_meter_set(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  NetworkTables& t = load.tables;
  DistanceMeterRecord r{};
  double values[3] = {1.0, 0.0, 0.0};
  ValueFields f = read_values(in, values, 3, 4);
  r.name = parameter_name_id(load, f.name);
  r.cyclic = -1;
  std::string cyclic;
  if (f.count == 3 && in.word(cyclic)) r.cyclic = existing_parameter(load, t.ZYKLAP, cyclic);
  else warn_unread_text(in);
  if (values[0] == 0.0) fatal(120, f.name.c_str());
  copy_values(values, r.value, 3);
  copy_values(values, r.value0, 3);
  r.count = f.count;
  UnknownFlags flags(f.flags);
  r.fixed = flags.fixed() ? 1 : 0;
  assign_unknowns(load, flags, f.count, r.unknown, &t.counters.distance_meter_unknowns, false);
  for (int i = f.count; i < 5; ++i) r.unknown[i] = -1;
  r.use = 0;
  refuse_duplicate(t.PAPPROX, r.name, "EDM-Parameter", f.name);
  t.PAPPROX.record = r;
  table_insert_id(t.PAPPROX, r.name);
}

void read_axis_error_set(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  NetworkTables& t = load.tables;
  AxisErrorRecord r{};
  ValueFields f = read_values(in, r.value, 5, 4);
  r.name = parameter_name_id(load, f.name);
  warn_unread_text(in);
  copy_values(r.value, r.value0, 5);
  r.count = f.count;
  UnknownFlags flags(f.flags);
  r.fixed = flags.fixed() ? 1 : 0;
  assign_unknowns(load, flags, f.count, r.unknown, &t.counters.axis_cyclic_unknowns, false);
  for (int i = f.count; i < 5; ++i) r.unknown[i] = -1;
  r.use = 0;
  refuse_duplicate(t.ACHSFEHLER, r.name, "Achsfehler-Parameter", f.name);
  t.ACHSFEHLER.record = r;
  table_insert_id(t.ACHSFEHLER, r.name);
}

void read_cyclic_error_set(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  NetworkTables& t = load.tables;
  CyclicErrorRecord r{};
  ValueFields f = read_values(in, r.value, 7, 4);
  r.name = parameter_name_id(load, f.name);
  copy_values(r.value, r.value0, 10);
  r.count = f.count;
  r.next = -1;
  r.reduce = load.settings.reduce_to_rest ? 1 : 0;
  r.nominal = load.settings.refer_to_nominal ? 1 : 0;
  r.use = 1;
  UnknownFlags flags(f.flags);
  r.fixed = flags.fixed() ? 1 : 0;
  assign_unknowns(load, flags, f.count, r.unknown, &t.counters.axis_cyclic_unknowns, false);
  for (int i = f.count; i < 10; ++i) r.unknown[i] = -1;
  refuse_duplicate(t.ZYKLAP, r.name, "Parameter zyklischer Fehler", f.name);
  t.ZYKLAP.record = r;
  table_insert_id(t.ZYKLAP, r.name);
  // The chained set may be this one itself, so it is looked up after the insertion.
  std::string next;
  if (f.count == 7 && in.word(next)) {
    int id = existing_parameter(load, t.ZYKLAP, next);
    table_find_or_fail(t.ZYKLAP, r.name);
    t.ZYKLAP.record.next = id;
    table_put(t.ZYKLAP);
  } else {
    warn_unread_text(in);
  }
}

void read_transformation(Loading& load, const std::string& word, const std::string& rest) {
  // Kinds: "T" similarity, "TA" affine, "TH" eight plain values.
  const int kind = word == "T" ? 0 : word == "TA" ? 1 : 2;
  constexpr int kCounts[3] = {7, 12, 8};
  const int count = kCounts[kind];
  FieldScanner in(rest);
  NetworkTables& t = load.tables;
  TransformationRecord r{};
  std::string name, flags_text;
  int fields = in.word(name) ? 1 : 0;
  if (fields == 1 && in.word(flags_text)) ++fields;
  if (fields == 2) fields += in.numbers(r.value, 12);
  // A transformation missing some of its values (a zero scale) is refused, not adjusted.
  if (fields < 2 + count) fields_expected(2 + count);
  check_values(r.value, 12, ValueClass::parameter);
  for (int i = count; i < 12; ++i) r.value[i] = 0.0;
  if (kind != 2) {
    const UnknownKind& components = unknown_kind(find_unknown_kind(kind == 0 ? "T" : "A"));
    for (int i = 0; i < count; ++i)
      if (components.components[i].unit == UnitClass::angle) r.value[i] /= kRhoInverse;
  }
  copy_values(r.value, r.value0, 12);
  r.name = point_name_id(load, name);
  r.kind = kind;
  UnknownFlags flags(flags_text);
  assign_unknowns(load, flags, count, r.unknown, &t.counters.transformation_unknowns, false);
  for (int i = count; i < 12; ++i) r.unknown[i] = -1;
  warn_text_after_values(rest, count);
  refuse_duplicate(t.TRANS, r.name, "Transformation", name);
  t.TRANS.record = r;
  table_insert_id(t.TRANS, r.name);
}

void read_camera(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  NetworkTables& t = load.tables;
  CameraRecord r{};
  std::string name, flags_text;
  int fields = in.word(name) ? 1 : 0;
  if (fields == 1 && in.word(flags_text)) ++fields;
  if (fields == 2) fields += in.numbers(r.value, 12);
  if (fields < 14) fields_expected(14);
  check_values(r.value, 12, ValueClass::parameter);
  copy_values(r.value, r.value0, 12);
  r.name = parameter_name_id(load, name);
  warn_unread_text(in);
  UnknownFlags flags(flags_text);
  assign_unknowns(load, flags, 12, r.unknown, &t.counters.camera_unknowns, false);
  refuse_duplicate(t.CAM, r.name, "Kamera", name);
  t.CAM.record = r;
  table_insert_id(t.CAM, r.name);
}

void read_photo(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  std::string name, camera, rotation;
  if (!(in.word(name) && in.word(camera) && in.word(rotation))) fields_expected(3);
  warn_unread_text(in);
  NetworkTables& t = load.tables;
  PhotoRecord r{point_name_id(load, name), parameter_name_id(load, camera), parameter_name_id(load, rotation)};
  table_find_or_fail(t.PARAM, r.rotation);
  // A camera named before it is defined would leave every image coordinate of the photo
  // without its interior orientation.
  if (!table_find(t.CAM, r.camera)) fatal(222, camera.c_str(), name.c_str());
  // The angles are entered in gon and held in radians.
  claim_parameter_kind(load, param_camerarot, ("Foto '" + name + "'").c_str());
  int number = t.FOTO.count;
  t.FOTO.record = r;
  table_insert_id(t.FOTO, number);
  load.context.photo = number;
}

void read_measurement_line(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  std::string name, start, end, scale;
  if (!(in.word(name) && in.word(start) && in.word(end) && in.word(scale))) fields_expected(3);
  double length = 0.0;
  in.number(length);
  check_value(length, ValueClass::length);
  warn_unread_text(in);
  // The alignments along the line take its direction from start to end.
  if (start == end) fatal(226, name.c_str(), start.c_str());
  NetworkTables& t = load.tables;
  MeasurementLineRecord r{parameter_name_id(load, name), point_name_id(load, start), point_name_id(load, end),
                          parameter_name_id(load, scale), length};
  table_find_or_fail(t.PARAM, r.scale);
  claim_parameter_kind(load, param_scale_factor, ("Messungslinie '" + name + "'").c_str());
  int number = t.MESSLINIE.count;
  t.MESSLINIE.record = r;
  table_insert_id(t.MESSLINIE, number);
  load.context.measurement_line = number;
}

}  // namespace quavi
