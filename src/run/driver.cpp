// The run driver. Its stages are strictly sequential: start, load, preparation, adjustment
// loop, ending, outputs, commands, release, summary. A fatal message anywhere ends the run by
// the `RunEnd` exception, caught here only, whose number becomes the exit code.
#include "run/driver.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "engine/relative_ellipses.h"
#include "engine/robust.h"
#include "engine/snooping.h"
#include "engine/solution.h"
#include "engine/statistics.h"
#include "engine/variance_components.h"
#include "input/loader.h"
#include "input/program_patterns.h"
#include "matrix/eps.h"
#include "report/report.h"
#include "run/messages.h"
#include "run/run_state.h"
#include "run/timer.h"
#include "store/network_tables.h"
#include "store/util.h"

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

void end_of_run() {
  const RunState& state = run_state();
  const double total_microseconds = now_microseconds() - state.start_microseconds;
  warning(30, "", total_microseconds * 1e-6, state.inversion_microseconds * 1e-6, state.io_microseconds * 1e-6);
}

void load_stage(RunState& state) {
  Stopwatch io;
  load_input(identity().input_name);
  state.io_microseconds += io.lap();
}

// Stages that this build of the program does not have yet end the run plainly instead of being
// skipped, so that no result pretends to include them.
[[noreturn]] void not_available(const char* stage) {
  error_unnumbered("%s ist in dieser Version nicht verf\xFCgbar.", stage);
}

void refuse_unavailable_stages(const RunOptions& o) {
  if (o.simulate) not_available("Netzsimulation (-s)");
  if (o.approximate) not_available("N\xE4herungswertberechnung (-n)");
}

// Records that are not assembled as observations: function records and deleted observations.
int not_assembled_records() { return network_tables().counters.inactive_records; }
int deleted_observations() { return network_tables().counters.deleted_observations; }

// Without -a: after outlier stages the functions get the cofactors of their last solution,
// otherwise the default accuracies.
void ending_without_adjustment(const RunOptions& o) {
  if (o.snooping || o.l1) {
    if (not_assembled_records() != 0) build_functions(true);
    run_state().final_solution = true;
    compute_relative_ellipses();
  } else if (not_assembled_records() != deleted_observations()) {
    build_functions(false);
    compute_relative_ellipses();
  }
}

}  // namespace

void adjustment_stage() {
  const RunOptions& o = options();
  RunState& state = run_state();
  refuse_unavailable_stages(o);
  reset_outlier_state();
  reset_robust_state();
  reset_variance_passes();
  state.final_solution = false;
  EngineState& engine = engine_state();
  for (int pass = 1;; ++pass) {
    if (o.l1 || o.linf || o.snooping) {
      if (o.iterate) iterate(kPreAdjustment);
      if (o.l1) l1_estimate();
      if (o.linf) {
        linf_estimate();
        options().l1 = true;  // a repetition of the robust steps starts with L1
      }
      if (o.snooping) data_snooping();
    }
    if (!o.adjust) {
      ending_without_adjustment(o);
      return;
    }
    if (o.iterate) iterate(kFinalAdjustment);
    build_a_matrix(false, true);
    solve_network();
    apply_corrections();
    test_residuals(false, 0);
    engine.sigma0_hat = std::sqrt(engine.s0_squared) * engine.sigma_scale;
    if (!o.variance_components || variance_components(false)) break;
    if (pass >= kMaxVariancePasses) {
      warning(1, pass, "VKS", worst_test_ratio(), '>', 1.0);
      break;
    }
    update_classes();
  }

  if (not_assembled_records() != 0) build_functions(true);
  compute_relative_ellipses();
  state.final_solution = true;
}

// The result report of the ending the run took: every result column after an adjustment; no
// accuracies after outlier stages alone; the functions' values when only they were computed;
// otherwise the network as read, in input form. Verbosity 0 writes it only into an -o file.
void report_stage() {
  const RunOptions& o = options();
  if (!(o.verbosity == 1 || (o.verbosity == 0 && o.output))) return;
  if (o.adjust)
    WriteResultReport(true, true, true, false);
  else if (o.l1 || o.linf || o.snooping)
    WriteResultReport(true, true, true, true);
  else if (not_assembled_records() != deleted_observations())
    WriteResultReport(true, false, false, false);
  else
    WriteResultReport(false, false, false, false);
}

void start_run(int argc, char** argv) {
  set_current_line(-1);
  RunState& state = run_state();
  read_environment(state);

  set_error_stream(open_checked(state.error_file_name, "wt"));

  const char* time_source = choose_time_source();
  state.start_microseconds = now_microseconds();

  set_eps(machine_epsilon());
  reset_options(eps());
  compile_program_patterns();

  if (!scan_options(argc, argv, std::time(nullptr))) fatal(29, "Quavi");
  if (options().eps_given) set_eps(options().eps);
  if (options().debug) console("use time counter '%s'\n", time_source);
  start_memory_accounting(true);
  load_stage(state);

  create_matrix_set();
  reset_engine_state();
}

void release_run() {
  // Closes the network tables, which also removes the files of disk tables.
  reset_input_state();
  release_matrix_set();
  release_program_patterns();
}

namespace {

int run(int argc, char** argv) {
  start_run(argc, argv);
  adjustment_stage();
  report_stage();
  // The final check overwrites the misclosures with l + v, so it comes after the report.
  if (options().adjust && options().final_check) build_a_matrix(true, false);
  release_run();
  end_of_run();
  return 0;
}

}  // namespace

int run_main(int argc, char** argv) {
  reset_messages();
  reset_run_state();
  int exit_code;
  try {
    exit_code = run(argc, argv);
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
  } catch (const std::bad_alloc&) {
    print_fatal(18, memory_usage_text().c_str());
    exit_code = 18;
  }
  release_run();
  reset_messages();
  return exit_code;
}

}  // namespace quavi
