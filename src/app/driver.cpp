// The run driver. Its stages are strictly sequential: start, load, preparation, adjustment
// loop, ending, outputs, commands, release, summary. A fatal message anywhere ends the run by
// the `RunEnd` exception, caught here only, whose number becomes the exit code.
#include "app/driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>

#include "app/datum_check.h"
#include "app/option_scan.h"
#include "approx/approximate.h"
#include "approx/simulation.h"
#include "base/eps.h"
#include "base/message_table.h"
#include "base/messages.h"
#include "base/output_file.h"
#include "base/run_state.h"
#include "base/temp_files.h"
#include "base/timer.h"
#include "base/util.h"
#include "engine/assembly.h"
#include "engine/derived_figures.h"
#include "engine/relative_ellipses.h"
#include "engine/robust.h"
#include "engine/run.h"
#include "engine/snooping.h"
#include "engine/solution.h"
#include "engine/statistics.h"
#include "engine/variance_components.h"
#include "export/lists.h"
#include "export/templates.h"
#include "export/xml_export.h"
#include "input/loader.h"
#include "input/program_patterns.h"
#include "input/records.h"
#include "plot/network_plot.h"
#include "report/report.h"
#include "scene/scene.h"
#include "store/directives.h"
#include "store/network_tables.h"
#include "store/settings.h"

namespace quavi {

namespace {

// Longest error-file name the environment may give.
constexpr std::size_t kErrorFileNameLimit = 259;

void read_environment(RunState& state) {
  if (const char* tmp = std::getenv("TMP"))
    state.temp_dir = tmp;
  else if (const char* temp = std::getenv("TEMP"))
    state.temp_dir = temp;
  if (const char* name = std::getenv("QUAVIERR")) {
    state.error_file_name = name;
    if (state.error_file_name.size() > kErrorFileNameLimit) state.error_file_name.resize(kErrorFileNameLimit);
  }
}

// The summary line's prefix: after an adjustment the unit-free s0, the first figure a
// surveyor looks at.
std::string summary_prefix(const Run& run) {
  if (!run.options.adjust || !run.state.final_solution) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "s0=%.2lf ", run.engine.sigma0_hat);
  return text;
}

void end_of_run(const RunState& state, const std::string& prefix) {
  const double total_microseconds = now_microseconds() - state.start_microseconds;
  warning(30, prefix.c_str(), total_microseconds * 1e-6, inversion_seconds(),
          state.io_microseconds * 1e-6);
}

void load_stage(RunInput& input) {
  Stopwatch io;
  load_input(input.identity.input_name, input.network, input.covariance, input.options);
  input.state.io_microseconds += io.lap();
}

// Records that are not assembled as observations: function records and deleted observations.
int not_assembled_records(const Run& run) { return run.tables.counters.inactive_records; }
int deleted_observations(const Run& run) { return run.tables.counters.deleted_observations; }

// Without -a: after outlier stages that end in a least-squares or L1 solution (data snooping,
// L1, or L-infinity followed by L1) the functions get the cofactors of that last solution,
// otherwise the default accuracies.
void ending_without_adjustment(Run& run, bool after_l1_or_snooping) {
  if (after_l1_or_snooping) {
    if (not_assembled_records(run) != 0) build_functions(run, true);
    run.state.final_solution = true;
    compute_relative_ellipses(run);
  } else if (not_assembled_records(run) != deleted_observations(run)) {
    build_functions(run, false);
    compute_relative_ellipses(run);
  }
}

}  // namespace

Run make_run(RunInput& input) {
  NetworkData& data = input.network;
  return Run(input.options, input.identity, input.state, data.tables, data.settings, data.plot, data.scene,
             data.directives, input.covariance);
}

void adjustment_stage(Run& run) {
  const RunOptions& o = run.options;
  RunState& state = run.state;
  if (o.adjust || o.l1 || o.linf || o.snooping) check_datum(run);
  run.outliers = OutlierState{};
  run.pending_copies.clear();
  run.robust = RobustState{};
  run.variance_passes = 0;
  state.final_solution = false;
  EngineState& engine = run.engine;
  for (int pass = 1;; ++pass) {
    if (o.l1 || o.linf || o.snooping) {
      if (o.iterate) iterate(run, kPreAdjustment);
      if (o.l1 || run.robust.l1_follows) l1_estimate(run);
      if (o.linf) linf_estimate(run);
      if (o.snooping) data_snooping(run);
    }
    if (!o.adjust) {
      ending_without_adjustment(run, o.snooping || o.l1 || run.robust.l1_follows);
      return;
    }
    if (o.iterate) iterate(run, kFinalAdjustment);
    build_a_matrix(run, false, true);
    solve_network(run);
    apply_corrections(run);
    test_residuals(run, false, 0);
    engine.sigma0_hat = std::sqrt(engine.s0_squared) * engine.sigma_scale;
    if (!o.variance_components || variance_components(run, false)) break;
    if (pass >= kMaxVariancePasses) {
      warning(1, pass, "VKS", worst_test_ratio(run.tables), '>', 1.0);
      break;
    }
    update_classes(run);
  }

  if (not_assembled_records(run) != 0) build_functions(run, true);
  compute_relative_ellipses(run);
  state.final_solution = true;
}

// The result report of the ending the run took: every result column after an adjustment; no
// accuracies after outlier stages alone; the functions' values when only they were computed;
// otherwise the network as read, in input form. Verbosity 0 writes it only into an -o file.
void report_stage(Run& run) {
  const RunOptions& o = run.options;
  if (!(o.verbosity == 1 || (o.verbosity == 0 && o.output))) return;
  const DerivedFigures figures = compute_derived_figures(run);
  if (o.adjust)
    write_result_report(run, {.report_form = true, .adjusted = true, .with_variance_components = true},
                        figures);
  else if (o.l1 || o.linf || o.snooping)
    write_result_report(
        run, {.report_form = true, .adjusted = true, .with_variance_components = true, .robust_only = true},
        figures);
  else if (not_assembled_records(run) != deleted_observations(run))
    write_result_report(run, {.report_form = true}, figures);
  else
    write_result_report(run, {.report_form = false}, figures);
}

// The files written after the report, in their order, timed into the IO time.
void output_stage(Run& run) {
  const RunOptions& o = run.options;
  Stopwatch io;
  write_template_outputs(run);
  write_list_files(run);
  if (o.plot) plot_network(run, o.plot_name, o.plot_format);
  if (o.scene) write_scene(run, o.scene_name, "control.skel", run.state.final_solution);
  if (o.xml) {
    // Without -a the observations of an outlier stage have no result lines, so the functions
    // take their place (-8 goes on with L1, as -l does).
    const bool functions_only = !o.adjust && (o.l1 || o.linf);
    write_xml_export(run, compute_derived_figures(run), {.adjusted = o.adjust, .functions_only = functions_only});
  }
  // The coordinate list is the last output file of a run: every other output comes before it.
  if (o.second_report_asked) write_coordinate_list(run, o.second_report_name, run.state.final_solution);
  run.state.io_microseconds += io.lap();
}

namespace {

// Ends the run with 233 when an output named on the command line or in the input file would
// replace the input file, before any of them is written. The outputs with fixed names, and
// names made while the run goes on, are checked as they are opened.
void refuse_outputs_replacing_input(const RunInput& input) {
  const RunOptions& o = input.options;
  if (o.output) refuse_replacing_input(o.output_name);
  if (o.second_report_asked) refuse_replacing_input(o.second_report_name);
  if (o.plot) refuse_replacing_input(o.plot_name);
  if (o.xml) refuse_replacing_input(o.xml_name);
  if (o.scene) refuse_replacing_input(o.scene_name);
  const Directives& directives = input.network.directives;
  for (const TemplateOutput& t : directives.templates) refuse_replacing_input(t.output_name);
  for (const ResidualList& list : directives.residual_lists) refuse_replacing_input(list.file_name);
  for (const CorrelationList& list : directives.correlation_lists) refuse_replacing_input(list.file_name);
}

}  // namespace

void start_run(int argc, char** argv, RunInput& input) {
  set_current_line(-1);
  input.state = RunState{};
  RunState& state = input.state;
  read_environment(state);
  set_temp_base_directory(state.temp_dir);
  install_temp_cleanup_handlers();

  // The error file is the record of a run that is killed as much as of one that ends: it is
  // written under its own name from the start, and its writes are checked at the end.
  set_error_stream(open_checked(state.error_file_name, "wt"));

  const char* time_source = choose_time_source();
  state.start_microseconds = now_microseconds();
  reset_inversion_clock();

  set_eps(machine_epsilon());
  RunOptions& o = input.options;
  o = RunOptions{};
  o.eps = eps();
  input.identity = RunIdentity{};
  compile_program_patterns();

  if (!scan_options(argc, argv, std::time(nullptr), o, input.identity)) fatal(29, "Quavi");
  if (o.eps_given) set_eps(o.eps);
  set_table_settings({.cache_size = o.cache_size, .trace = o.debug});
  if (o.debug) console("use time counter '%s'\n", time_source);
  start_memory_accounting(true);
  load_stage(input);
  refuse_outputs_replacing_input(input);
  // A simulation replaces the observations by values from the coordinates, which then need
  // no approximate values.
  NetworkTables& tables = input.network.tables;
  if (o.simulate) {
    simulate(tables, EquationContext{tables, input.network.settings.earth_radius, nullptr,
                                     input.network.settings.rotation_matrix_type});
  } else if (o.approximate) {
    approximate(tables, {o.prefer_traverses, o.no_traverses, o.approx_p});
    if (o.free_network) copy_approximations_to_datum_references(tables);
  }
}

void release_run(RunInput& input) {
  // Closes the network tables, which also removes the files of disk tables.
  reset_input_state(input.network, input.covariance, input.options);
  release_program_patterns();
}

namespace {

int run_program(int argc, char** argv, RunInput& input) {
  start_run(argc, argv, input);
  std::string summary;
  {
    Run run = make_run(input);
    adjustment_stage(run);
    report_stage(run);
    // The final check overwrites the misclosures with l + v, so it comes after the report.
    if (run.options.adjust && run.options.final_check) build_a_matrix(run, true, false);
    output_stage(run);
    summary = summary_prefix(run);
  }
  release_run(input);
  end_of_run(input.state, summary);
  check_message_files(input.state.error_file_name);
  return 0;
}

}  // namespace

namespace {

// "-h" or "--help" anywhere before "--" asks for the usage text instead of a run.
bool help_asked(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--") == 0) return false;
    if (std::strcmp(argv[k], "-h") == 0 || std::strcmp(argv[k], "--help") == 0) return true;
  }
  return false;
}

// Runs `step` and turns every way a run can end early into its exit code, so that no failure
// leaves the process without a message: fatal messages have printed theirs; memory exhaustion
// gets message 18; any other exception an unnumbered error naming it.
template <class Step>
int guarded(Step&& step) {
  try {
    return step();
  } catch (const RunEnd& end) {
    return end.exit_code;
  } catch (const std::bad_alloc&) {
    print_fatal(18, memory_usage_text().c_str());
    return 18;
  } catch (const std::exception& e) {
    print_error("interner Fehler: %s", e.what());
    return 1;
  } catch (...) {
    print_error("interner Fehler");
    return 1;
  }
}

}  // namespace

int run_main(int argc, char** argv) {
  make_standard_descriptors_safe();
  RunInput input;
  return run_main(argc, argv, input);
}

int run_main(int argc, char** argv, RunInput& input) {
  if (help_asked(argc, argv)) {
    std::printf(message_entry(29).text, "Quavi");
    std::fflush(stdout);
    return 0;
  }
  reset_messages();
  // The run's input outlives a failed run, so that the release below still closes its tables.
  int exit_code = guarded([&] { return run_program(argc, argv, input); });
  // Releasing closes the disk tables, which can fail too; the first failure gives the code.
  const int release_code = guarded([&] {
    release_run(input);
    return 0;
  });
  if (exit_code == 0) exit_code = release_code;
  // Whatever a failed release left of the table files goes with the run's folder.
  remove_run_temp_files();
  reset_messages();
  return exit_code;
}

}  // namespace quavi
