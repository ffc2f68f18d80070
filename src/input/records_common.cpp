// Shared pieces of the record readers: field scanning, names, unknown flags and indices, the
// datum flag, and the observation fields that come from the reading context.
#include "input/records_common.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/messages.h"
#include "base/options.h"
#include "input/loading.h"
#include "input/records.h"
#include "input/settings.h"
#include "model/observation_types.h"
#include "model/units.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A name longer than the name tables hold would be cut and could then equal another name, so
// it ends the run (fatal 169). The message cites at most 80 characters of a very long name.
int checked_name(NetworkTables& tables, const std::string& name, int (*intern)(NetworkTables&, const char*)) {
  if (name.size() > static_cast<std::size_t>(kMaxNameLength)) {
    constexpr std::size_t kCited = 80;
    const std::string cited = name.size() > kCited ? name.substr(0, kCited - 3) + "..." : name;
    fatal(169, cited.c_str(), kMaxNameLength);
  }
  return intern(tables, name.c_str());
}

}  // namespace

void FieldScanner::refuse_broken() const {
  if (broken_) fatal(10);
}

void FieldScanner::skip_blanks() {
  while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
}

bool FieldScanner::at_end() const {
  refuse_broken();
  std::size_t at = at_;
  while (at < text_.size() && is_blank(text_[at])) ++at;
  return at >= text_.size();
}

bool FieldScanner::word(std::string& out) {
  refuse_broken();
  skip_blanks();
  std::size_t start = at_;
  while (at_ < text_.size() && !is_blank(text_[at_])) ++at_;
  if (at_ == start) return false;
  out.assign(text_, start, at_ - start);
  return true;
}

namespace {

// True when `field` is a plain decimal number: an optional sign, digits with at most one
// decimal point (at least one digit), and an optional exponent with its own digits. strtod
// also reads hexadecimal ("0x2EE"), "inf" and "nan", and stops at a second point, so that
// "750.0043.3" would read as 750.0043 and leave ".3" to be taken as the next field.
bool is_decimal_number(std::string_view field) {
  std::size_t at = 0;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < field.size() && std::isdigit(static_cast<unsigned char>(field[at]))) ++at, ++digits;
  if (at < field.size() && field[at] == '.') {
    ++at;
    while (at < field.size() && std::isdigit(static_cast<unsigned char>(field[at]))) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < field.size() && (field[at] == 'e' || field[at] == 'E')) {
    ++at;
    if (at < field.size() && (field[at] == '+' || field[at] == '-')) ++at;
    std::size_t exponent_digits = 0;
    while (at < field.size() && std::isdigit(static_cast<unsigned char>(field[at]))) ++at, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return at == field.size();
}

}  // namespace

bool FieldScanner::number(double& out) {
  skip_blanks();
  if (at_ >= text_.size()) return false;
  const char* start = text_.c_str() + at_;
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(start, &end);
  if (end == start) return false;
  // "179,5267" would read as 179 and leave ",5267" behind: a decimal comma is refused.
  if (end[0] == ',' && std::isdigit(static_cast<unsigned char>(end[1])) &&
      std::isdigit(static_cast<unsigned char>(end[-1]))) {
    std::size_t field_end = at_;
    while (field_end < text_.size() && !is_blank(text_[field_end])) ++field_end;
    fatal(161, text_.substr(at_, field_end - at_).c_str());
  }
  // Refused without moving: a non-finite number must not reach the tables or the matrices.
  if (!std::isfinite(value)) return false;
  // A number ends at a blank, the line end or a ';' comment. Text that begins as a number but
  // is none ("750.0043.3", "7.50.0043", "0x2EE", "86.24o5") ends the run: read as far as it
  // converts, its tail would become the next field or be dropped.
  std::size_t field_end = at_;
  while (field_end < text_.size() && !is_blank(text_[field_end]) && text_[field_end] != ';') ++field_end;
  if (!is_decimal_number(std::string_view(text_).substr(at_, field_end - at_))) {
    // Not read, as a field that does not begin as a number: a record missing this value ends
    // with its own message; one that goes on past it ends with message 10 (refuse_broken).
    broken_ = true;
    return false;
  }
  at_ = field_end;
  out = value;
  return true;
}

int FieldScanner::numbers(double* values, int max) {
  int read = 0;
  while (read < max && number(values[read])) ++read;
  return read;
}

std::string FieldScanner::rest() const {
  refuse_broken();
  std::size_t at = at_;
  while (at < text_.size() && is_blank(text_[at])) ++at;
  return text_.substr(at);
}

void fields_expected(int count) { fatal(51, count); }

void warn_unread_text(const FieldScanner& in) {
  if (in.at_end()) return;
  // A typed observation line reaches its reader with its trailing ";" comment.
  std::string text = in.rest();
  text.erase(std::min(text.find(';'), text.size()));
  while (!text.empty() && is_blank(text.back())) text.pop_back();
  if (!text.empty()) warning(162, text.c_str());
}

int point_name_id(Loading& load, const std::string& name) { return checked_name(load.tables, name, intern_point_name); }
int parameter_name_id(Loading& load, const std::string& name) { return checked_name(load.tables, name, intern_parameter_name); }

int existing_parameter(Loading& load, Table& table, const std::string& name) {
  int id = parameter_name_id(load, name);
  if (!table_find(table, id)) fatal(9, name.c_str());
  return id;
}

UnknownFlags::UnknownFlags(const std::string& field) : text(field) {
  errno = 0;
  as_integer = std::strtol(field.c_str(), nullptr, 10);  // saturates on overflow
}

bool UnknownFlags::marks(int component) const {
  if (as_integer < 0) {
    unsigned long mask = as_integer == LONG_MIN ? ULONG_MAX : static_cast<unsigned long>(-as_integer);
    return component < static_cast<int>(sizeof mask * CHAR_BIT) && ((mask >> component) & 1UL) != 0;
  }
  return static_cast<std::size_t>(component) < text.size() && text[static_cast<std::size_t>(component)] == '1';
}

namespace {

bool free_datum_point(Loading& load, bool point_record) {
  return load.options.free_network && point_record && load.context.section == section_Datumspunkte;
}

}  // namespace

int assign_unknowns(Loading& load, const UnknownFlags& flags, int n, int* unknown, int* kind_counter, bool point_record) {
  NetworkCounters& counters = load.tables.counters;
  bool every = free_datum_point(load, point_record);
  int made = 0;
  for (int component = 0; component < n; ++component) {
    unknown[component] = -1;
    if (!every && !flags.marks(component)) continue;
    unknown[component] = counters.unknowns++;
    if (kind_counter != nullptr) ++*kind_counter;
    ++made;
  }
  return made;
}

Flag datum_flag(Loading& load, const UnknownFlags& flags, int made) {
  bool in_datum_section = load.context.section == section_Datumspunkte;
  if (load.options.free_network && load.options.partial_trace && in_datum_section) {
    // With -f every datum point became unknown; partial trace minimisation takes as datum
    // points those whose flags said "given".
    if (free_datum_point(load, true)) return flags.fixed() ? 1 : 0;
    return made == 0 ? 1 : 0;
  }
  return in_datum_section ? 1 : 0;
}

ObservationRecord new_observation(Loading& load, int group) {
  const ReadingContext& context = load.context;
  ObservationRecord o{};
  for (int& name : o.names) name = -1;
  o.deleted = context.section == section_del ? 1 : 0;
  o.inactive = context.section == section_Funktionen || o.deleted ? 1 : 0;
  o.deletable = context.deletable ? 1 : 0;
  o.parameter_set = -1;
  o.scale = -1;
  o.group = group;
  o.system = context.system;
  long line = current_line();
  o.line = line > INT_MAX ? INT_MAX : static_cast<int>(line);
  o.eliminated = 0;
  o.redundancy = -1.0;
  o.normalized_residual = -1.0;
  o.attribute = load.settings.target_height;
  o.tuple = -1;
  return o;
}

void store_observation(Loading& load, ObservationRecord& observation, int type, double held_per_entered) {
  NetworkTables& t = load.tables;
  if (!observation.inactive) {
    table_find_or_fail(t.KLASS, observation.group);
    ++t.KLASS.record.count;
    table_put(t.KLASS);
    ++type_use_count(type);
    ++t.counters.active_observations;
    // The covariance row of this observation is the next one.
    load.covariance.records.push_back(static_cast<int>(t.MWERT.count));
    load.covariance.unit_factors.push_back(held_per_entered);
  } else {
    ++t.counters.inactive_records;
    if (observation.deleted) ++t.counters.deleted_observations;
  }
  observation.tuple = -1;
  t.MWERT.record = observation;
  table_insert_id(t.MWERT, t.MWERT.count);
}

namespace {

// The values a kind holds in radians although they are entered in gon; -1 ends the list.
const int* angles_held_in_radians(int kind) {
  static constexpr int kCameraRotation[] = {0, 1, 2, -1};
  static constexpr int kLine[] = {0, 1, -1};  // azimuth and elevation of the direction
  static constexpr int kEllipse[] = {2, -1};  // rotation of the axes
  static constexpr int kNone[] = {-1};
  switch (kind) {
    case param_camerarot: return kCameraRotation;
    case param_line: return kLine;
    case param_ellipse: return kEllipse;
    default: return kNone;
  }
}

}  // namespace

void claim_parameter_kind(Loading& load, int kind, const char* use) {
  NetworkTables& t = load.tables;
  ParameterRecord& p = t.PARAM.record;
  if (p.kind == kind) return;
  // Every kind differs from every other in the unit, the number or the meaning of the values
  // its equations read (a camera rotation's angles in radians, an eccentricity's in gon, a
  // radius in metres, a scale factor without unit): a parameter can serve one kind only. A
  // parameter no use has claimed yet holds kind 0.
  if (p.kind != param_default)
    fatal(232, parameter_name(t, p.name), parameter_kind_name(p.kind), use, parameter_kind_name(kind));
  // Converted once, when the parameter gets its kind, however many uses name it afterwards.
  for (const int* i = angles_held_in_radians(kind); *i >= 0; ++i) {
    p.value[*i] /= kRhoInverse;
    p.value0[*i] /= kRhoInverse;
  }
  p.kind = kind;
  table_put(t.PARAM);
}

int network_scale_parameter(Loading& load) {
  int id = load.settings.scale_parameter;
  if (id == -1) return id;
  NetworkTables& t = load.tables;
  if (!table_find(t.PARAM, id)) fatal(9, parameter_name(t, id));
  claim_parameter_kind(load, param_scale_factor, "Netzmassstab");
  return id;
}

bool is_angle_type(int type) {
  int kind = observation_type(type).kind;
  return kind == observation_type(type_H).kind || kind == observation_type(type_dT).kind ||
         kind == observation_type(type_V).kind;
}

bool is_distance_type(int type) {
  int kind = observation_type(type).kind;
  return kind == observation_type(type_S).kind || kind == observation_type(type_D).kind ||
         kind == observation_type(type_Lot).kind;
}

}  // namespace quavi
