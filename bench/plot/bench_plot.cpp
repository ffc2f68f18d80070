// The 2D plot stage alone on an adjusted network: the network is loaded and adjusted once as
// the driver does it, then each format's plot is written three times and the shortest time
// printed with the file size. The machine's other load does not enter the plot's figure the
// way it enters a whole run's seconds.
//
//   bench_plot <network file> [program options...]      (e.g. net.mka -a,ldl -i3)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/option_scan.h"
#include "base/eps.h"
#include "base/messages.h"
#include "base/temp_files.h"
#include "base/timer.h"
#include "base/util.h"
#include "engine/run.h"
#include "input/loader.h"
#include "input/program_patterns.h"
#include "plot/network_plot.h"

using namespace quavi;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_plot <network file> [program options...]\n");
    return 2;
  }
  std::string dir = "/tmp";
  if (const char* tmp = std::getenv("TMP")) dir = tmp;
  reset_messages();
  choose_time_source();
  set_temp_base_directory(dir);
  set_error_stream(std::fopen((dir + "/bench_plot.err").c_str(), "w"));
  set_eps(machine_epsilon());
  set_quiet(true);
  compile_program_patterns();
  std::vector<std::string> words{"quavi"};
  for (int k = 1; k < argc; ++k) words.push_back(argv[k]);
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  RunInput loaded;
  loaded.options.eps = eps();
  try {
    if (!scan_options(static_cast<int>(args.size()), args.data(), 0, loaded.options, loaded.identity)) fatal(29, "Quavi");
    set_table_settings({.cache_size = loaded.options.cache_size, .trace = false});
    load_input(loaded.identity.input_name, loaded.network, loaded.covariance, loaded.options);
    Run run = make_run(loaded);
    Stopwatch watch;
    adjustment_stage(run);
    std::printf("%s: %d unknowns, %ld observations; adjustment %.2f s\n", argv[1], run.tables.counters.unknowns,
                static_cast<long>(run.tables.MWERT.count), watch.lap_seconds());
    std::printf("%-8s %12s %10s\n", "format", "size [KB]", "plot [s]");
    const char* names[] = {"", "hpgl", "svg", "ps"};
    for (int format : {3, 2, 1}) {
      const std::string file = dir + "/bench_plot." + names[format];
      double best = 1e300;
      for (int k = 0; k < 3; ++k) {
        watch.start();
        plot_network(run, file, format);
        best = std::min(best, watch.lap_seconds());
      }
      struct stat info {};
      stat(file.c_str(), &info);
      std::printf("%-8s %12ld %10.3f\n", names[format], static_cast<long>(info.st_size / 1024), best);
    }
  } catch (const RunEnd& end) {
    std::fprintf(stderr, "run ended with %d\n", end.exit_code);
    return end.exit_code;
  }
  close_network_tables(loaded.network.tables);
  remove_run_temp_files();
  return 0;
}
