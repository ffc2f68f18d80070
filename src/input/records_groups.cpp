// Readers of the records about groups of observations and conditions: group accuracies 's',
// outlier groups 'g' and condition equations 'B'.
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

// The type of a group created by 's': from its text up to the first "(" or ":".
int group_type(const std::string& group_text) {
  std::string code(type_code_token(group_text));
  int type = find_observation_type(code);
  if (type < 0) {
    warning(56, type_code_list().c_str());
    fatal(8, code.c_str());
  }
  return type;
}

GroupRecord new_group(Loading& load, int name, int type) {
  GroupRecord g{};
  g.name = name;
  g.type = type;
  g.count = 0;
  g.index = load.tables.KLASS.count;
  g.sigma_model = load.settings.sight_length_model;
  g.outlier_group = -1;
  return g;
}

// The accuracy components in the units of the group type's values.
void convert_accuracy(Loading& load, const std::string& group_text, int type, double* abc) {
  double factor = 1.0;
  if (type == type_b) factor = observed_unknown_factor(parse_observed_unknown(group_text));
  else if (is_distance_type(type)) factor = kDistanceUnitFactor;
  for (int i = 0; i < 3; ++i)
    abc[i] = is_angle_type(type) ? angle_in_gon(abc[i], load.settings.angle_unit) : abc[i] * factor;
}

}  // namespace

void read_group_accuracy(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  std::string group_text;
  double abc[3] = {0.0, 0.0, 0.0};
  int fields = in.word(group_text) ? 1 : 0;
  if (fields == 1) fields += in.numbers(abc, 3);
  if (fields < 2) fields_expected(3);
  check_values(abc, 3, ValueClass::sigma);
  warn_unread_text(in);
  NetworkTables& t = load.tables;
  int name = parameter_name_id(load, group_text);
  const auto [earlier, first_accuracy] = load.accuracy_lines.try_emplace(name, current_line());
  if (!first_accuracy) warning(235, group_text.c_str(), earlier->second);
  const bool exists = table_find(t.KLASS, name);
  GroupRecord g = exists ? t.KLASS.record : new_group(load, name, group_type(group_text));
  if (observation_type(g.type).kind == observation_type(type_h).kind) {
    int model = load.settings.sight_length_model;
    // The "Standardabweichung" model takes a alone, the other models scale b with the
    // sight length; either way the part that carries the accuracy must not be zero.
    if (model != model_sigma ? abc[1] == 0.0 : abc[0] == 0.0) fatal(121);
    g.sigma_model = model;
  } else if (abc[0] == 0.0) {
    fatal(121);
  }
  convert_accuracy(load, group_text, g.type, abc);
  for (int i = 0; i < 3; ++i) g.sigma[i] = g.sigma0[i] = abc[i];
  t.KLASS.record = g;
  if (exists) table_put(t.KLASS);
  else table_insert_id(t.KLASS, name);
}

void read_outlier_group(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  NetworkTables& t = load.tables;
  OutlierGroup outliers;
  const int index = static_cast<int>(t.outlier_groups.size());
  std::string name;
  while (in.word(name)) {
    int group = parameter_name_id(load, name);
    if (!table_find(t.KLASS, group) || t.KLASS.record.outlier_group != -1) fields_expected(1);
    t.KLASS.record.outlier_group = index;
    table_put(t.KLASS);
    outliers.groups.push_back(group);
  }
  if (outliers.groups.empty()) fields_expected(1);
  outliers.members = static_cast<int>(outliers.groups.size());
  outliers.slots.assign(outliers.groups.size(), -1);
  t.outlier_groups.push_back(std::move(outliers));
}

void read_condition(Loading& load, const std::string& rest) {
  FieldScanner in(rest);
  NetworkTables& t = load.tables;
  std::string code;
  // Without its type the equation has no function; it is refused instead of counted empty.
  if (!in.word(code)) fields_expected(1);
  int id = parameter_name_id(load, code);
  if (!table_find(t.BKLASS, id)) fatal(9, code.c_str());
  const ConditionType& type = condition_type(t.BKLASS.record.type);
  const char* kinds = type.name_kinds;
  const int wanted = static_cast<int>(std::strlen(kinds));
  const int required = wanted - type.optional_names;
  ConditionEquation condition{id, {}, current_line()};
  std::string word;
  for (int i = 0; i < wanted; ++i) {
    // A condition function reads every name its kinds promise, the optional ones when the line
    // has them; a line short of the others is refused.
    if (i >= required && in.at_end()) break;
    if (!in.word(word)) fields_expected(1 + required);
    condition.names.push_back(kinds[i] == name_parameter ? parameter_name_id(load, word) : point_name_id(load, word));
  }
  warn_unread_text(in);
  if (static_cast<int>(t.conditions.size()) >= kConditionEquationsPlanned)
    error_unnumbered("mehr als %d Bedingungsgleichungen", kConditionEquationsPlanned);
  t.conditions.push_back(std::move(condition));
  ++t.counters.condition_equations;
}

}  // namespace quavi
