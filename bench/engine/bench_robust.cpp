// L1 outlier search on a generated plane network: a jittered grid of points, each a set-up
// with an unknown orientation and directions and distances to its 4 nearest neighbours, two
// fixed corner points, normal noise of 0.5 mgon and 2 mm, and gross errors planted into every
// 97th observation (alternately 5 cm on a distance and 10 mgon on a direction). The program's
// option -l runs in-process after one pre-adjustment iteration; the run prints the time of each
// stage and compares what L1 eliminated with what was planted.
//
//   bench_robust [points]        (default 1000)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/option_scan.h"
#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/temp_files.h"
#include "base/timer.h"
#include "base/util.h"
#include "engine/assembly.h"
#include "engine/robust.h"
#include "engine/run.h"
#include "engine/snooping.h"
#include "engine/solution.h"
#include "input/loader.h"
#include "input/program_patterns.h"
#include "store/network_tables.h"

namespace {

using namespace quavi;

// Grid spacing and the largest shift of a point off its grid node, both in metres; the coordinates
// written to the file are the exact ones, so only the observations carry noise.
constexpr double kSpacing = 100.0, kJitter = 25.0;
// Standard deviations of the normal noise, in gon and metres; the same values go into the file's
// "s H" and "s S" lines.
constexpr double kSigmaDirection = 0.0005, kSigmaDistance = 0.002;
// Observations are numbered over directions and distances together, the direction first for each
// neighbour, so odd numbers are directions: 97 gets 0.01 gon, 194 gets 0.05 m on a distance, and
// 291 is a direction again.
constexpr int kErrorEvery = 97;

struct Point {
  double north, east;
};

// Converts radians to gon and folds the result into [0, 400): -π/2 gives fmod(-100, 400) = -100,
// then 300.
double gon(double radians) {
  const double g = std::fmod(radians * 200.0 / M_PI, 400.0);
  return g < 0.0 ? g + 400.0 : g;
}

// Writes the network; returns the input lines of the planted errors.
std::set<int> write_network(int count, const std::string& path) {
  // The seed is fixed, so every run with the same count writes the same file and plants its errors
  // on the same lines.
  std::mt19937_64 random(4711);
  std::uniform_real_distribution<double> jitter(-kJitter, kJitter);
  std::normal_distribution<double> direction_noise(0.0, kSigmaDirection), distance_noise(0.0, kSigmaDistance);
  // Points fill a side x side grid row by row: count 1000 gives side 32, so point k sits in row
  // k/32, column k%32, and the last row is only partly filled.
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  std::vector<Point> p(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k)
    p[k] = {10000.0 + kSpacing * (k / side) + jitter(random), 20000.0 + kSpacing * (k % side) + jitter(random)};
  std::FILE* out = std::fopen(path.c_str(), "w");
  // Every line goes through put, so line always equals the number of lines written and line + 1 is
  // the 1-based number of the line about to be written; the planted set depends on this.
  int line = 0;
  auto put = [&](const std::string& text) {
    std::fprintf(out, "%s\n", text.c_str());
    ++line;
  };
  char buffer[128];
  put(".Unbekannte");
  for (int k = 0; k < count; ++k) {
    const bool fixed = k == 0 || k == count - 1;
    std::snprintf(buffer, sizeof buffer, "P %d %s %.4f %.4f", k + 1, fixed ? "00" : "11", p[k].north, p[k].east);
    put(buffer);
  }
  put(".End");
  put(".Beobachtungen");
  std::snprintf(buffer, sizeof buffer, "s H %.4f", kSigmaDirection);
  put(buffer);
  std::snprintf(buffer, sizeof buffer, "s S %.3f", kSigmaDistance);
  put(buffer);
  std::set<int> planted;
  int observation = 0;
  for (int k = 0; k < count; ++k) {
    // Each set-up's orientation is written as 0.0, and the directions below are whole-circle
    // bearings with no orientation subtracted, which matches an orientation of zero.
    std::snprintf(buffer, sizeof buffer, "S %d 1 0.0", k + 1);
    put(buffer);
    std::vector<std::pair<double, int>> near;
    // Candidates are the points in the 3 x 3 block of grid cells around k, found by scanning every
    // point, so the search costs count² in all; a corner point has only 3 candidates, and the m <
    // near.size() guard then takes fewer than 4.
    for (int q = 0; q < count; ++q) {
      if (q == k || std::abs(q / side - k / side) > 1 || std::abs(q % side - k % side) > 1) continue;
      near.push_back({std::hypot(p[q].north - p[k].north, p[q].east - p[k].east), q});
    }
    std::sort(near.begin(), near.end());
    for (int m = 0; m < 4 && m < static_cast<int>(near.size()); ++m) {
      const int q = near[m].second;
      for (int kind = 0; kind < 2; ++kind) {
        const bool distance = kind == 1;
        double value = distance ? near[m].first + distance_noise(random)
                                : gon(std::atan2(p[q].east - p[k].east, p[q].north - p[k].north)) + direction_noise(random);
        ++observation;
        // Recorded before put, so line + 1 is the line this observation is about to occupy in the
        // file.
        if (observation % kErrorEvery == 0) {
          value += distance ? 0.05 : 0.01;
          planted.insert(line + 1);
        }
        std::snprintf(buffer, sizeof buffer, "M %d %s %.5f", q + 1, distance ? "S" : "H", value);
        put(buffer);
      }
    }
  }
  put(".End");
  std::fclose(out);
  return planted;
}

}  // namespace

int main(int argc, char** argv) {
  // The point count comes from the first argument, 1000 if it is absent.
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const std::string dir = "/tmp";
  const std::string file = dir + "/bench_robust.mka";
  const std::set<int> planted = write_network(count, file);
  // The arguments are laid out as the program's command line takes them, with the program name
  // first; args points into words, which must outlive the scan.
  std::vector<std::string> words{"quavi", file, "-v", "-l", "-i1"};
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());

  reset_messages();
  set_temp_base_directory(dir);
  set_eps(machine_epsilon());
  compile_program_patterns();
  int eliminated = 0;
  std::set<int> found;
  RunInput loaded;
  loaded.options.eps = eps();
  try {
    scan_options(static_cast<int>(args.size()), args.data(), 0, loaded.options, loaded.identity);
    Stopwatch watch;
    load_input(loaded.identity.input_name, loaded.network, loaded.covariance, loaded.options);
    const double load = watch.lap_seconds();
    Run run = make_run(loaded);
    iterate(run, kPreAdjustment);
    const double pre = watch.lap_seconds();
    // l1_estimate runs after the single pre-adjustment iteration, and its return value is printed
    // as the number eliminated.
    eliminated = l1_estimate(run);
    const double l1 = watch.lap_seconds();
    NetworkTables& t = run.tables;
    // Collects the input lines of records that carry an elimination round and are not inactive, so
    // that they can be compared with planted by line number.
    table_for_each(t.MWERT, [&] {
      if (!t.MWERT.record.inactive && t.MWERT.record.eliminated != 0) found.insert(t.MWERT.record.line);
    });
    std::printf("\npoints %d, unknowns %d, observations %d\n", count, t.counters.unknowns, static_cast<int>(t.MWERT.count));
    std::printf("load %.2f s, one pre-adjustment iteration %.2f s, L1 %.2f s (%d simplex iterations)\n", load,
                pre, l1, run.robust.l1_iterations);
  } catch (const RunEnd& end) {
    std::printf("run ended with %d\n", end.exit_code);
    return 1;
  }
  int hit = 0;
  // hit counts planted lines that L1 eliminated; every other line in found is reported as not
  // planted.
  for (int line : planted) hit += found.count(line) ? 1 : 0;
  std::printf("planted %zu gross errors, L1 eliminated %d: %d of them planted, %zu others\n", planted.size(),
              eliminated, hit, found.size() - static_cast<std::size_t>(hit));
  std::printf("eliminated lines:");
  // A star marks eliminated lines that carry a planted error.
  for (int line : found) std::printf(" %d%s", line, planted.count(line) ? "*" : "");
  std::printf("\n");
  reset_input_state(loaded.network, loaded.covariance, loaded.options);
  release_program_patterns();
  return 0;
}
