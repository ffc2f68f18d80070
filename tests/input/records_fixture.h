// Fixture for the record readers: open network tables with what the loader creates before the
// first line (the scale-factor parameter "(default)", the foot point "(auto)", a default group
// per type code and per observed-unknown component, the condition types), the settings at
// their defaults, the error file in a temporary stream, and helpers that hand single lines to
// the readers and catch the end of the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/options.h"
#include "input/records.h"
#include "input/settings.h"
#include "model/observation_types.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/test_network.h"
#include "base/temp_files.h"
#include "support/test_options.h"

namespace quavi::testing {

struct RunResult {
  int exit_code = 0;      // 0 when the line was read
  std::string error_file; // everything written to the error file
};

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_messages();
    set_quiet(true);
    errors_ = std::tmpfile();
    set_error_stream(errors_);
    reset_options(options().eps);
    temp_dir_ = scratch_dir("records");
    set_temp_base_directory(temp_dir_);
    open_network_tables();
    reset_settings(0.05, 0.05);
    reset_type_use_counts();
    prepare_tables();
    reset_reading_context(section_Unbekannte);
  }

  void TearDown() override {
    close_network_tables();
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir_, ignored);
    set_temp_base_directory("");
    set_error_stream(nullptr);
    std::fclose(errors_);
    reset_messages();
    reset_options(options().eps);
  }

  std::string temp_dir_;

  // A record line "word rest" (the text from ';' on is a comment, as the loader cuts it).
  static void record(const std::string& line) {
    std::string text = line.substr(0, line.find(';'));
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_first_of(" \t", start);
    std::string word = text.substr(start, end - start);
    std::string rest = end == std::string::npos ? std::string() : text.substr(end);
    read_record(word, rest);
  }

  // Runs `lines` numbered from 1, as the loader hands them on: a line whose first word is a
  // record word to its reader, any other to the typed observation lines. Reports how the run
  // ended.
  RunResult run_lines(const std::vector<std::string>& lines) {
    RunResult result;
    try {
      long number = 0;
      for (const std::string& line : lines) {
        set_current_line(++number);
        std::size_t start = line.find_first_not_of(" \t");
        std::string word = line.substr(start, line.find_first_of(" \t", start) - start);
        if (is_record_word(word)) record(line);
        else read_typed_observation(line);
      }
    } catch (const RunEnd& end) {
      result.exit_code = end.exit_code;
    }
    result.error_file = read_stream(errors_);
    return result;
  }

  std::string error_file() { return read_stream(errors_); }

  // True when `line` is one whole line of `text`.
  static bool has_line(const std::string& text, const std::string& line) {
    std::size_t at = 0;
    while (at <= text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (text.compare(at, end - at, line) == 0) return true;
      at = end + 1;
    }
    return false;
  }

  // The observation with number `n` (input order).
  static ObservationRecord observation(int n) {
    NetworkTables& t = network_tables();
    EXPECT_TRUE(table_find(t.MWERT, n));
    return t.MWERT.record;
  }
  static GroupRecord group(const char* name) {
    NetworkTables& t = network_tables();
    EXPECT_TRUE(table_find(t.KLASS, intern_parameter_name(name)));
    return t.KLASS.record;
  }
  static ParameterRecord parameter(const char* name) {
    NetworkTables& t = network_tables();
    EXPECT_TRUE(table_find(t.PARAM, intern_parameter_name(name)));
    return t.PARAM.record;
  }

 private:
  static void insert_group(const char* name, int type) {
    NetworkTables& t = network_tables();
    int id = intern_parameter_name(name);
    if (table_find(t.KLASS, id)) return;
    GroupRecord g{};
    g.name = id;
    g.type = type;
    g.sigma[0] = g.sigma0[0] = 1.0;
    g.index = t.KLASS.count;
    g.sigma_model = settings().sight_length_model;
    g.outlier_group = -1;
    t.KLASS.record = g;
    table_insert_id(t.KLASS, id);
  }

  static void prepare_tables() {
    NetworkTables& t = network_tables();
    settings().foot_point = intern_point_name("(auto)");
    int scale = intern_parameter_name("(default)");
    settings().scale_parameter = scale;
    ParameterRecord p{};
    p.name = scale;
    p.count = 1;
    for (int& u : p.unknown) u = -1;
    p.value[0] = p.value0[0] = 1.0;
    p.kind = param_scale_factor;
    t.PARAM.record = p;
    table_insert_id(t.PARAM, scale);
    for (int type = 1; type < kObservationTypeCount; ++type)
      if (type != type_b) insert_group(observation_type(type).code, type);
    for (int k = 0; k < kUnknownKindCount; ++k) {
      const UnknownKind& kind = unknown_kind(k);
      for (int c = 0; c < kind.component_count; ++c) {
        insert_group(("b:" + std::string(1, kind.key) + ":" + std::to_string(c + 1)).c_str(), type_b);
        insert_group(("b:" + std::string(1, kind.key) + ":" + kind.components[c].name).c_str(), type_b);
      }
    }
    for (int index = 1; index < kConditionTypeCount; ++index) {
      int id = intern_parameter_name(condition_type(index).code);
      t.BKLASS.record = ConditionTypeRecord{id, index};
      table_insert_id(t.BKLASS, id);
    }
  }

  std::FILE* errors_ = nullptr;
};

}  // namespace quavi::testing
