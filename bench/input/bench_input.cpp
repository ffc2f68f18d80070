// Loader timing on a generated network: points on a grid, set-ups on every point with
// directions and distances to the following points. One storage mode per process, so that the
// peak memory printed belongs to that mode alone.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/temp_files.h"
#include "base/timer.h"
#include "base/util.h"
#include "input/loader.h"
#include "input/program_patterns.h"
#include "store/network_tables.h"

namespace {

// Writes points numbered from 0 on a 300-column grid 10 m apart, then set-ups in point order with
// per_setup observations each until the total is reached: 100,000 points and 1,000,000
// observations give 11 per set-up, so 90,909 full set-ups and one more with a single observation.
// Odd k writes a direction and even k a distance, to point (s + k) mod points; the values are not
// derived from the coordinates.
void write_network(const std::string& path, long points, long observations) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  // Exits with code 2 when the file cannot be created.
  if (!out) std::exit(2);
  std::fprintf(out, "Projekt = \"Benchmark\"\n.Unbekannte\n");
  for (long p = 0; p < points; ++p)
    std::fprintf(out, "P %ld 11 %.3f %.3f\n", p, 1000.0 + 10.0 * static_cast<double>(p / 300),
                 2000.0 + 10.0 * static_cast<double>(p % 300));
  std::fprintf(out, ".End\n.Beobachtungen\n");
  long per_setup = observations / points + 1;
  long written = 0;
  for (long s = 0; s < points && written < observations; ++s) {
    std::fprintf(out, "S %ld 0 0.0000\n", s);
    for (long k = 1; k <= per_setup && written < observations; ++k, ++written) {
      long target = (s + k) % points;
      if (k % 2) std::fprintf(out, "M %ld H %.4f\n", target, static_cast<double>(k) * 7.123);
      else std::fprintf(out, "M %ld S %.4f\n", target, 10.0 * static_cast<double>(k));
    }
  }
  std::fprintf(out, ".End\n");
  std::fclose(out);
}

// getrusage reports the process's high-water resident size, in kilobytes on Linux.
long peak_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quavi;
  const char* mode = argc > 1 ? argv[1] : "memory";
  long points = argc > 2 ? std::atol(argv[2]) : 100000;
  long observations = argc > 3 ? std::atol(argv[3]) : 1000000;
  std::string dir = "/tmp";
  if (const char* tmp = std::getenv("TMP")) dir = tmp;
  std::string path = dir + "/bench_input.mka";
  write_network(path, points, observations);

  reset_messages();
  set_temp_base_directory(dir);
  set_eps(machine_epsilon());
  RunOptions options;
  options.eps = eps();
  set_quiet(true);
  compile_program_patterns();
  // Only the mode name "memory" changes the options, by setting memory_limit; any other name loads
  // with the default limit and is just printed.
  if (std::strcmp(mode, "memory") == 0) options.memory_limit = 2000000000;
  // Taken after the file is written, so "before" shows the high-water mark the load starts from;
  // ru_maxrss never drops, so the later figure is at least this value.
  long before = peak_kilobytes();
  int exit_code = 0;
  Stopwatch watch;
  NetworkData data;
  ObservationCovariance covariance;
  try {
    load_input(path, data, covariance, options);
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
  }
  double seconds = watch.lap_seconds();
  // The observation count printed is what the tables hold after loading, not the number requested.
  std::printf("%s mode: %ld points, %ld observations loaded in %.3f s (exit %d); peak RSS %.1f MB (%.1f MB before)\n",
              mode, points, static_cast<long>(data.tables.MWERT.count), seconds, exit_code,
              static_cast<double>(peak_kilobytes()) / 1024.0, static_cast<double>(before) / 1024.0);
  reset_input_state(data, covariance, options);
  release_program_patterns();
  std::remove(path.c_str());
  return exit_code;
}
