// The loader's frame: opening the input file, sizing and creating the tables from the first
// pass, the default groups and condition types, the observation covariance matrices, the
// reading loop, and what is done after the last line.
#include "input/loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/util.h"
#include "input/directives.h"
#include "input/records.h"
#include "input/settings.h"
#include "model/geometry.h"
#include "model/observation_types.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

int insert_group(Loading& load, const char* name, int type) {
  NetworkTables& t = load.tables;
  int id = intern_parameter_name(load.tables, name);
  if (table_find(t.KLASS, id)) return id;
  GroupRecord& group = t.KLASS.record;
  group = GroupRecord{};
  group.name = id;
  group.type = type;
  group.sigma[0] = group.sigma0[0] = 1.0;
  group.index = t.KLASS.count;
  group.sigma_model = load.settings.sight_length_model;
  group.outlier_group = -1;
  table_insert_id(t.KLASS, id);
  return id;
}

// One group per observation type, and two per component of every unknown kind for the
// observed unknowns ("b:P:1" and "b:P:ho" name the same component).
void create_default_groups(Loading& load) {
  for (int index = 1; index < kObservationTypeCount; ++index)
    if (index != type_b) insert_group(load, observation_type(index).code, index);
  char name[64];
  for (int k = 0; k < kUnknownKindCount; ++k) {
    const UnknownKind& kind = unknown_kind(k);
    for (int c = 0; c < kind.component_count; ++c) {
      std::snprintf(name, sizeof name, "b:%c:%d", kind.key, c + 1);
      insert_group(load, name, type_b);
      std::snprintf(name, sizeof name, "b:%c:%s", kind.key, kind.components[c].name);
      insert_group(load, name, type_b);
    }
  }
}

void create_condition_types(Loading& load) {
  NetworkTables& t = load.tables;
  for (int index = 1; index < kConditionTypeCount; ++index) {
    int id = intern_parameter_name(load.tables, condition_type(index).code);
    if (table_find(t.BKLASS, id)) continue;
    t.BKLASS.record = ConditionTypeRecord{id, index};
    table_insert_id(t.BKLASS, id);
  }
}

// The defaults of "Fusspunkt" and "Netzmassstab", and the scale-factor parameter the latter
// names: one value 1.0 that is no unknown.
void create_scale_parameter(Loading& load) {
  apply_general_setting(load, key_Fusspunkt, "(auto)", 0);
  apply_general_setting(load, key_Netzmassstab, "(default)", 0);
  NetworkTables& t = load.tables;
  int id = load.settings.scale_parameter;
  if (table_find(t.PARAM, id)) return;
  ParameterRecord& scale = t.PARAM.record;
  scale = ParameterRecord{};
  scale.name = id;
  scale.count = 1;
  for (int& unknown : scale.unknown) unknown = -1;
  scale.value[0] = scale.value0[0] = 1.0;
  scale.kind = param_scale_factor;
  table_insert_id(t.PARAM, id);
}

void define_covariance(SPARSE& m, const char* name, int32_t kind, int32_t size) {
  s_define(m, kind, size, size, 1.0);
  m.name = name;
}

void create_covariance(Loading& load, const FirstPass& pass) {
  ObservationCovariance& c = load.covariance;
  int32_t size = static_cast<int32_t>(pass.observations);
  c.given = pass.first_char_counts[static_cast<unsigned char>('q')] > 0;
  c.observation_count = size;
  c.rows_read = 0;
  c.records.clear();
  c.unit_factors.clear();
  c.row_extents.clear();
  define_covariance(c.qq, "qq.mat", S_SYMSPARSE, size);
}

// A 'q' record whose row or last column has no active observation would pair cofactors with
// observations the file does not have: the first such record ends the run, citing its line.
// A row's diagonal is a variance: zero or below gives no weight and no correlation, so it ends
// the run too (a record without values gives no row and is no variance).
void check_covariance_rows(const ObservationCovariance& c) {
  const long observations = static_cast<long>(c.records.size());
  for (std::size_t k = 0; k < c.row_extents.size(); ++k) {
    const ObservationCovariance::RowExtent& row = c.row_extents[k];
    const long reach = std::max(static_cast<long>(k), row.last_column);
    if (reach >= observations) {
      set_current_line(row.line);
      fatal(173, static_cast<long>(k) + 1, reach + 1, observations);
    }
    if (!c.has_own_row(static_cast<int>(k))) continue;
    const int32_t i = static_cast<int32_t>(k);
    const double variance = c.qq.s_get(c.qq, i, i);
    if (!(variance > 0.0)) {
      set_current_line(row.line);
      fatal(174, static_cast<long>(k) + 1, variance);
    }
  }
}

// The rows as entered into the units the observations are held in: q_ij times the factors of
// observations i and j.
void convert_covariance_units(ObservationCovariance& c) {
  const int32_t n = static_cast<int32_t>(c.row_extents.size());
  for (int32_t i = 0; i < n; ++i) {
    const double fi = c.unit_factors[static_cast<std::size_t>(i)];
    std::vector<std::pair<int32_t, double>> row;
    SparseIterator it;
    for (int32_t j = s_first(c.qq, i, it, i); j >= 0; j = s_next(it))
      if (j >= i) row.emplace_back(j, *it.value * c.qq.scale);
    for (const auto& [j, value] : row) c.qq.s_set(c.qq, i, j, value * fi * c.unit_factors[static_cast<std::size_t>(j)] / c.qq.scale);
  }
}

void complete_covariance(Loading& load) {
  ObservationCovariance& c = load.covariance;
  if (!c.given) return;
  check_covariance_rows(c);
  convert_covariance_units(c);
  if (load.options.debug) s_dump(c.qq, false);
}

void before_first_line(Loading& load, const FirstPass& pass) {
  progress_start(pass.lines);
  FirstPassCounts counts;
  auto lines = [&pass](char c) { return pass.first_char_counts[static_cast<unsigned char>(c)]; };
  counts.points = lines('P');
  counts.heights = lines('H');
  counts.points3d = lines('K');
  counts.observations = lines('M');
  counts.stations = lines('S');
  open_network_tables(load.tables, choose_storage_modes(counts, load.options.memory_limit));
  if (lines('B') > 0) load.tables.conditions.reserve(kConditionEquationsPlanned);
  reset_type_use_counts();
  create_scale_parameter(load);
  create_default_groups(load);
  create_condition_types(load);
  create_covariance(load, pass);
  load.reset(pass.initial_section);
  set_current_line(0);
}

void after_last_line(Loading& load) {
  complete_covariance(load);
  progress_step();
}

}  // namespace

void load_input(const std::string& file_name, NetworkData& data, ObservationCovariance& covariance,
                const RunOptions& options) {
  Loading load(data, covariance, options);
  load_input(load, file_name);
}

void load_input(Loading& load, const std::string& file_name) {
  // Settings start from their defaults, with the test probabilities of -V and -T, so that the
  // options hold unless the file sets "FTestAlpha" or "TTestAlpha".
  reset_input_state(load.data, load.covariance, load.options);
  std::string label = "\n'" + file_name + "'";
  console("%-25s", label.c_str());
  // A folder opens for reading on some systems and then reads as an empty file.
  std::error_code ignored;
  if (std::filesystem::is_directory(file_name, ignored)) fatal(28, file_name.c_str(), "ist ein Verzeichnis");
  std::FILE* file = open_checked(file_name, "rt");
  struct Closer {
    std::FILE* file;
    ~Closer() { std::fclose(file); }
  } closer{file};

  FirstPass pass = first_pass(file);
  if (pass.lines == 0) fatal(28, file_name.c_str(), "ist leer");
  if (pass.observations == 0) fatal(158);
  before_first_line(load, pass);

  std::string line;
  long number = 0;
  bool utf8_reported = false;
  while (read_whole_line(file, line, pass.utf8, number + 1)) {
    set_current_line(++number);
    progress_step();
    if (pass.utf8) {
      bool converted = false;
      long outside = utf8_to_latin1(line, number == 1, converted);
      // Said once, at the first line whose characters change.
      if (converted && !utf8_reported) {
        warning(166);
        utf8_reported = true;
      }
      if (outside >= 0) fatal(167, outside);
    }
    read_input_line_content(load, line);
  }
  after_last_line(load);
  build_outlier_tuples(load);
  // Later stages' messages belong to no input line.
  set_current_line(-1);
}

void reset_input_state(NetworkData& data, ObservationCovariance& covariance, const RunOptions& options) {
  reset_network_data(data, options.ftest_alpha, options.ttest_alpha);
  reset_type_use_counts();
  s_free(covariance.qq);
  covariance.given = false;
  covariance.observation_count = 0;
  covariance.rows_read = 0;
  covariance.records.clear();
  covariance.unit_factors.clear();
  covariance.row_extents.clear();
}

}  // namespace quavi
