// The run driver. Its stages are strictly sequential: start, load, preparation, adjustment
// loop, ending, outputs, commands, release, summary. A fatal message anywhere ends the run by
// the `RunEnd` exception, caught here only, whose number becomes the exit code.
#include "run/driver.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>

#include "input/loader.h"
#include "input/program_patterns.h"
#include "matrix/eps.h"
#include "run/messages.h"
#include "run/run_state.h"
#include "run/timer.h"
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

void end_of_run(double total_microseconds) {
  const RunState& state = run_state();
  warning(30, "", total_microseconds * 1e-6, state.inversion_microseconds * 1e-6, state.io_microseconds * 1e-6);
}

// Releases what a run holds; also called when a run ends early, so that nothing of it leaks
// into the next run of the same process.
void release_run() {
  // Closes the network tables, which also removes the files of disk tables.
  reset_input_state();
  release_program_patterns();
}

void load_stage(RunState& state) {
  Stopwatch io;
  load_input(identity().input_name);
  state.io_microseconds += io.lap();
}

int run(int argc, char** argv) {
  set_current_line(-1);
  RunState& state = run_state();
  read_environment(state);

  set_error_stream(open_checked(state.error_file_name, "wt"));

  const char* time_source = choose_time_source();
  Stopwatch total;

  set_eps(machine_epsilon());
  reset_options(eps());
  RunContext context;
  context.status = 0;
  compile_program_patterns();

  if (!scan_options(argc, argv, std::time(nullptr))) fatal(29, "Quavi");
  if (options().eps_given) set_eps(options().eps);
  if (options().debug) console("use time counter '%s'\n", time_source);
  start_memory_accounting(true);
  load_stage(state);

  release_run();
  end_of_run(total.lap());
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

void iteration_loop(IterationRecord& record, const char* stage,
                    const std::function<IterationStep(bool first)>& step) {
  RunState& state = run_state();
  record.done = 0;
  state.iterating = true;
  double mean_square = 0.0;
  do {
    Stopwatch watch;
    IterationStep result = step(record.done == 0);
    mean_square = result.unknowns > 0 ? result.sum_squared_increments / static_cast<double>(result.unknowns) : 0.0;
    ++record.done;
    double s0 = std::sqrt(result.variance_factor);
    warning(52, record.done, stage, mean_square, watch.lap_seconds(), s0);
  } while (record.done < record.max_iterations && mean_square > record.bound);
  if (record.done == record.max_iterations)
    warning(1, record.done, stage, mean_square, mean_square <= record.bound ? '<' : '>', record.bound);
  record.last_mean_square = mean_square;
  state.iterating = false;
}

}  // namespace quavi
