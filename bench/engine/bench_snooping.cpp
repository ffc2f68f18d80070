// Data snooping on a generated plane network of 2,025 points (45 × 45 grid, directions and
// distances to the neighbours within 1.6 spacings) with 5 planted gross errors: prints the
// time of the whole adjustment stage (pre-adjustment iterations, snooping passes, final
// solution) and which observations were eliminated.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/timer.h"
#include "support/files.h"
#include "test_snooping_network.h"

using namespace quavi;
using namespace quavi::testing;

int main() {
  std::string dir = scratch_dir("bench-snooping");
  GeneratedNetwork g;
  g.side = 45;
  std::vector<PlannedObservation> planned = write_network(g, dir + "/net.mka");
  const int step = static_cast<int>(planned.size()) / 6;
  for (int k = 1; k <= 5; ++k) {
    const int index = k * step + (planned[static_cast<std::size_t>(k * step)].distance ? 0 : 1);
    g.errors.push_back({index, 0.05});
  }
  planned = write_network(g, dir + "/net.mka");
  std::printf("points %d, observations %zu, planted errors at", g.side * g.side, planned.size());
  for (const auto& e : g.errors) std::printf(" %d (line %d)", e.first, planned[static_cast<std::size_t>(e.first)].line);
  std::printf("\n");
  Stopwatch watch;
  RunResult r = run_adjustment(dir + "/net.mka", {"-a,ldl", "-i3", "-d"});
  const double seconds = watch.lap_seconds();
  std::printf("exit code %d, %.2f s\neliminated:", r.exit_code, seconds);
  int hits = 0;
  for (int line : eliminated_lines(r)) {
    bool planted = false;
    for (const auto& e : g.errors) planted = planted || planned[static_cast<std::size_t>(e.first)].line == line;
    hits += planted ? 1 : 0;
    std::printf(" line %d%s", line, planted ? "" : " (not planted)");
  }
  std::printf("\nfound %d of %zu planted errors\n", hits, g.errors.size());
  std::filesystem::remove_all(dir);
  return r.exit_code;
}
