// The network data one test program loads into and reads back: the program's own network
// data, covariance and loading state, with shortcuts that name them the way the library's
// functions take them, so that a test reads "network_tables()" for the tables of the network
// it is building. Each test resets what it uses first.
#pragma once

#include <string>

#include "base/options.h"
#include "input/loader.h"
#include "input/loading.h"
#include "input/records.h"
#include "input/settings.h"
#include "input/directives.h"
#include "store/network_data.h"
#include "support/test_options.h"

namespace quavi::testing {

// The members are built in declaration order, so data and covariance already exist when loading is
// constructed from them; moving loading above them would hand it unconstructed objects.
struct TestNetwork {
  NetworkData data;
  ObservationCovariance covariance;
  Loading loading{data, covariance, options()};
};

// One instance per test program, made on the first call and kept until exit; every shortcut below
// reaches it, so state stays from one test to the next unless a test resets it.
inline TestNetwork& test_network() {
  static TestNetwork network;
  return network;
}

// These return references into the one shared network, so writes through them change what every
// later caller sees.
inline Loading& test_loading() { return test_network().loading; }
inline NetworkTables& network_tables() { return test_network().data.tables; }
inline Settings& settings() { return test_network().data.settings; }
inline PlotSettings& plot_settings() { return test_network().data.plot; }
inline SceneSettings& scene_settings() { return test_network().data.scene; }
inline Directives& directives() { return test_network().data.directives; }
inline ObservationCovariance& observation_covariance() { return test_network().covariance; }
// The reading context and section stack live inside the loading state, not in the network data.
inline ReadingContext& reading_context() { return test_loading().context; }
inline SectionStack& section_stack() { return test_loading().sections; }

// The quavi:: qualification sends each call to the library function on the shared tables rather
// than back to the shortcut of the same name.
inline int intern_point_name(const char* name) { return quavi::intern_point_name(network_tables(), name); }
inline int intern_parameter_name(const char* name) { return quavi::intern_parameter_name(network_tables(), name); }
inline int intern_point_code(const char* code) { return quavi::intern_point_code(network_tables(), code); }
inline const char* point_name(int id) { return quavi::point_name(network_tables(), id); }
inline const char* parameter_name(int id) { return quavi::parameter_name(network_tables(), id); }
inline Table& system_point_table(int handle) { return quavi::system_point_table(network_tables(), handle); }
inline int create_system_point_table() { return quavi::create_system_point_table(network_tables()); }
// With no argument the tables open with default-constructed storage modes.
inline void open_network_tables(const StorageModes& modes = StorageModes{}) {
  quavi::open_network_tables(network_tables(), modes);
}
inline void close_network_tables() { quavi::close_network_tables(network_tables()); }

// Settings come from the two test levels; plot and scene settings go back to their defaults.
inline void reset_settings(double ftest_alpha, double ttest_alpha) {
  settings() = default_settings(ftest_alpha, ttest_alpha);
  plot_settings() = PlotSettings{};
  scene_settings() = SceneSettings{};
}
inline void reset_directives() { directives() = Directives{}; }
inline void reset_reading_context(int initial_section) { test_loading().reset(initial_section); }
// The library resets data and covariance first, then the loading state restarts in
// section_Datumspunkte.
inline void reset_input_state() {
  quavi::reset_input_state(test_network().data, test_network().covariance, options());
  test_loading().reset(section_Datumspunkte);
}
inline void load_input(const std::string& file_name) { quavi::load_input(test_loading(), file_name); }

// The a priori accuracy a of group `name`, 1.0 when the file defines no such group.
inline double group_sigma_or_one(const char* name) {
  // The id of the name is the key into KLASS; a successful find leaves the group in the record
  // buffer, whose first sigma is returned, so an undefined group gives 1.0.
  NetworkTables& t = network_tables();
  if (!table_find(t.KLASS, intern_parameter_name(name))) return 1.0;
  return t.KLASS.record.sigma[0];
}

// The readers on the test's loading state.
inline void read_record(const std::string& word, const std::string& rest) {
  // Every reader works on the shared loading state, so it continues from whatever earlier calls in
  // the same test left there.
  quavi::read_record(test_loading(), word, rest);
}
inline bool read_typed_observation(const std::string& line) {
  return quavi::read_typed_observation(test_loading(), line);
}
inline void build_outlier_tuples() { quavi::build_outlier_tuples(test_loading()); }
inline void read_input_line_content(const std::string& line) { quavi::read_input_line_content(test_loading(), line); }
inline void apply_general_setting(int key, const std::string& value, long line) {
  quavi::apply_general_setting(test_loading(), key, value, line);
}
inline void apply_plot_setting(const std::string& key, const std::string& value) {
  quavi::apply_plot_setting(test_loading(), key, value);
}
inline void apply_scene_setting(const std::string& key, const std::string& value) {
  quavi::apply_scene_setting(test_loading(), key, value);
}
inline void add_template_output(const std::string& text) { quavi::add_template_output(test_loading(), text); }
inline void add_residual_list(const std::string& text) { quavi::add_residual_list(test_loading(), text); }
inline void apply_correlation_setting(const std::string& key, const std::string& value) {
  quavi::apply_correlation_setting(test_loading(), key, value);
}
inline void apply_command_setting(const std::string& key, const std::string& value) {
  quavi::apply_command_setting(test_loading(), key, value);
}
inline void add_relative_ellipse(const std::string& value) { quavi::add_relative_ellipse(test_loading(), value); }

}  // namespace quavi::testing
