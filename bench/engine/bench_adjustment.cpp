// Whole-adjustment timing on generated 2D networks: a jittered grid of points, each point a
// set-up with an unknown orientation and directions and distances to its 4 to 8 nearest
// neighbours, two fixed points in opposite corners, approximate coordinates disturbed by a few
// centimetres. Three commands, one job per process so that the peak memory printed is that job's:
//
//   bench_adjustment write <points> <file>            writes the network as an input file
//   bench_adjustment stages <file> [--no-final] [--dense|--sparse] <options...>
//                                                     runs the driver's stages in-process with
//                                                     the program's options (e.g. -a,ldl -i3)
//                                                     and prints the time of every stage
//                                                     (--dense/--sparse: the cofactor path)
//   bench_adjustment whole <file> [--dense|--sparse] <options...>
//                                                     runs the driver's whole adjustment stage
//                                                     (data snooping with -d) on the chosen
//                                                     cofactor path and lists the observations
//                                                     it eliminated, by input line and round
//   bench_adjustment sweep <u>                        times the in-place inversion of a dense
//                                                     packed u x u normal matrix
//
// `stages` calls what the driver's adjustment calls, in its order (the iteration loop with
// assembly, solve and corrections; then the final assembly, solve with the full inversion of N
// and corrections), with a stopwatch around each call. --no-final stops after the iterations,
// for networks whose full inversion is out of reach.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/option_scan.h"
#include "base/eps.h"
#include "base/iteration.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/temp_files.h"
#include "base/timer.h"
#include "base/util.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "engine/solution.h"
#include "input/loader.h"
#include "input/program_patterns.h"
#include "store/network_tables.h"

namespace {

using namespace quavi;

constexpr double kSpacing = 100.0;         // grid spacing, m
constexpr double kJitter = 25.0;           // largest shift of a point off its grid node, m
constexpr double kDisturbance = 0.03;      // largest error of an approximate coordinate, m
constexpr double kSigmaDirection = 0.0005; // gon, the "s H" accuracy of the file
constexpr double kSigmaDistance = 0.002;   // m, the constant part of the "s S" accuracy
constexpr double kRhoGon = M_PI / 200.0;

struct Point {
  double north, east;
};

double reduce_gon(double angle) {
  angle = std::fmod(angle, 400.0);
  return angle < 0.0 ? angle + 400.0 : angle;
}

double bearing_gon(const Point& from, const Point& to) {
  return reduce_gon(std::atan2(to.east - from.east, to.north - from.north) / kRhoGon);
}

// The `count` nearest other points of point p, searched in the grid cells around it (jitter
// is a quarter of the spacing, so two rings of cells hold the eight nearest).
std::vector<long> nearest(const std::vector<Point>& points, long side, long p, int count) {
  const long row = p / side, col = p % side;
  std::vector<std::pair<double, long>> candidates;
  for (long r = row - 2; r <= row + 2; ++r)
    for (long c = col - 2; c <= col + 2; ++c) {
      const long q = r * side + c;
      if (r < 0 || c < 0 || c >= side || q >= static_cast<long>(points.size()) || q == p) continue;
      const double dn = points[q].north - points[p].north, de = points[q].east - points[p].east;
      candidates.push_back({dn * dn + de * de, q});
    }
  std::sort(candidates.begin(), candidates.end());
  std::vector<long> result;
  for (int k = 0; k < count && k < static_cast<int>(candidates.size()); ++k) result.push_back(candidates[k].second);
  return result;
}

int write_network(long count, const char* path) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> jitter(-kJitter, kJitter), disturbance(-kDisturbance, kDisturbance),
      circle(0.0, 400.0), orientation_error(-0.005, 0.005);
  std::normal_distribution<double> direction_noise(0.0, kSigmaDirection), distance_noise(0.0, kSigmaDistance);
  std::uniform_int_distribution<int> neighbours(4, 8);

  const long side = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(count))));
  std::vector<Point> points(static_cast<std::size_t>(count));
  for (long p = 0; p < count; ++p)
    points[p] = {10000.0 + kSpacing * static_cast<double>(p / side) + jitter(random),
                 20000.0 + kSpacing * static_cast<double>(p % side) + jitter(random)};

  std::FILE* out = std::fopen(path, "w");
  if (!out) return 2;
  std::fprintf(out, "; Benchmark-Lagenetz, %ld Punkte, Festpunkte 1 und %ld\n", count, count);
  std::fprintf(out, "Projekt = \"Benchmark Lage %ld\"\n.Unbekannte\n", count);
  for (long p = 0; p < count; ++p) {
    const bool fixed = p == 0 || p == count - 1;
    const double dn = fixed ? 0.0 : disturbance(random), de = fixed ? 0.0 : disturbance(random);
    std::fprintf(out, "P %ld %s %.4f %.4f\n", p + 1, fixed ? "00" : "11", points[p].north + dn, points[p].east + de);
  }
  std::fprintf(out, ".End\n.Beobachtungen\ns H %.4f\ns S %.3f 0.000002\n", kSigmaDirection, kSigmaDistance);
  long observations = 0;
  for (long p = 0; p < count; ++p) {
    const double orientation = circle(random);
    std::fprintf(out, "S %ld 1 %.4f\n", p + 1, reduce_gon(orientation + orientation_error(random)));
    for (long q : nearest(points, side, p, neighbours(random))) {
      const double dn = points[q].north - points[p].north, de = points[q].east - points[p].east;
      const double direction = reduce_gon(bearing_gon(points[p], points[q]) - orientation + direction_noise(random));
      std::fprintf(out, "M %ld H %.5f\n", q + 1, direction);
      std::fprintf(out, "M %ld S %.4f\n", q + 1, std::sqrt(dn * dn + de * de) + distance_noise(random));
      observations += 2;
    }
  }
  std::fprintf(out, ".End\n");
  std::fclose(out);
  std::printf("%s: %ld points, %ld set-ups, %ld observations, %ld unknowns\n", path, count, count, observations,
              3 * count - 4);
  return 0;
}

double peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void prepare_run(const std::string& dir) {
  reset_messages();
  choose_time_source();
  reset_inversion_clock();
  set_temp_base_directory(dir);
  set_error_stream(std::fopen((dir + "/bench_adjustment.err").c_str(), "w"));
  set_eps(machine_epsilon());
  set_quiet(true);
  compile_program_patterns();
}

// The sums of one kind of stage over the iterations.
struct IterationTimes {
  int count = 0;
  double assembly = 0.0, solve = 0.0, ldl = 0.0, corrections = 0.0;
};

// The final adjustment's iteration loop as the engine runs it, with a stopwatch per call.
IterationTimes timed_iterations(Run& run) {
  IterationTimes times;
  EngineState& state = run.engine;
  state.fast_mode = true;
  iteration_loop(run.options.iterations[kFinalAdjustment], "End", [&](bool first) {
    Stopwatch watch;
    build_a_matrix(run, false, first);
    const double assembly = watch.lap_seconds();
    const double ldl_before = inversion_seconds();
    IterationStep step;
    step.variance_factor = solve_network(run);
    const double solve = watch.lap_seconds();
    const double ldl = inversion_seconds() - ldl_before;
    apply_corrections(run);
    const double corrections = watch.lap_seconds();
    const SPARSE& x = run.matrices.xdach;
    for (int32_t i = 0; i < x.rows; ++i) {
      const double xi = x.s_get(x, i, 0) * x.scale;
      step.sum_squared_increments += xi * xi;
    }
    step.unknowns = x.rows;
    std::printf("  iteration %d: assembly %.3f s, solve %.3f s (LDL %.3f s), corrections %.3f s\n",
                times.count + 1, assembly, solve, ldl, corrections);
    times.count += 1;
    times.assembly += assembly;
    times.solve += solve;
    times.ldl += ldl;
    times.corrections += corrections;
    return step;
  });
  state.fast_mode = false;
  return times;
}

int run_stages(int argc, char** argv) {
  std::string dir = "/tmp";
  if (const char* tmp = std::getenv("TMP")) dir = tmp;
  bool final_solution = true;
  const bool whole = std::strcmp(argv[1], "whole") == 0;
  CofactorPath path = CofactorPath::automatic;
  std::vector<std::string> words{"quavi", argv[2]};
  for (int k = 3; k < argc; ++k) {
    if (std::strcmp(argv[k], "--no-final") == 0)
      final_solution = false;
    else if (std::strcmp(argv[k], "--dense") == 0)
      path = CofactorPath::dense;
    else if (std::strcmp(argv[k], "--sparse") == 0)
      path = CofactorPath::sparse;
    else
      words.push_back(argv[k]);
  }
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());

  prepare_run(dir);
  int exit_code = 0;
  Stopwatch total, watch;
  RunInput loaded;
  loaded.options.eps = eps();
  try {
    if (!scan_options(static_cast<int>(args.size()), args.data(), 0, loaded.options, loaded.identity)) fatal(29, "Quavi");
    set_table_settings({.cache_size = loaded.options.cache_size, .trace = loaded.options.debug});
    load_input(loaded.identity.input_name, loaded.network, loaded.covariance, loaded.options);
    const double load = watch.lap_seconds();
    const double load_peak = peak_megabytes();
    Run run = make_run(loaded);
    run.cofactor_path = path;
    const NetworkTables& t = run.tables;
    std::printf("%s: %d unknowns, %ld observations\n", argv[2], t.counters.unknowns,
                static_cast<long>(t.MWERT.count));
    std::printf("  load %.3f s (peak RSS %.1f MB)\n", load, load_peak);
    watch.start();
    if (whole) {
      adjustment_stage(run);
      std::printf("  adjustment stage %.3f s; s0 %.4f\n", watch.lap_seconds(), run.engine.sigma0_hat);
      NetworkTables& tables = run.tables;
      table_for_each(tables.MWERT, [&] {
        if (tables.MWERT.record.eliminated != 0)
          std::printf("  eliminated: line %ld, round %d\n", static_cast<long>(tables.MWERT.record.line),
                      tables.MWERT.record.eliminated);
      });
      final_solution = false;
    }
    IterationTimes it;
    if (run.options.iterate && !whole) it = timed_iterations(run);
    const double iterations = watch.lap_seconds();
    std::printf("  %d iterations %.3f s: assembly %.3f s, solve %.3f s (LDL %.3f s), corrections %.3f s; "
                "peak RSS %.1f MB\n",
                it.count, iterations, it.assembly, it.solve, it.ldl, it.corrections, peak_megabytes());
    if (final_solution) {
      build_a_matrix(run, false, true);
      const double assembly = watch.lap_seconds();
      const double inverted_before = inversion_seconds();
      solve_network(run);
      const double solve = watch.lap_seconds();
      const double inversion = inversion_seconds() - inverted_before;
      apply_corrections(run);
      const double corrections = watch.lap_seconds();
      std::printf(
          "  final: assembly %.3f s, solve %.3f s (inversion of N %.3f s, N, x and residuals %.3f s), "
          "corrections %.3f s; s0 %.4f\n",
          assembly, solve, inversion, solve - inversion, corrections,
          std::sqrt(run.engine.s0_squared) * run.engine.sigma_scale);
    }
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
  }
  std::printf("  total %.3f s, peak RSS %.1f MB, exit %d\n", total.lap_seconds(), peak_megabytes(), exit_code);
  reset_input_state(loaded.network, loaded.covariance, loaded.options);
  release_program_patterns();
  reset_messages();
  return exit_code;
}

// A dense symmetric positive definite u x u matrix (diagonally dominant, every element
// nonzero) swept in place as the final solution sweeps N: the full u^3 work, with no zero
// columns to skip.
int run_sweep(long u) {
  prepare_run("/tmp");
  SPARSE N("N.mat");
  s_define(N, S_SYMMETRIC, static_cast<int32_t>(u), static_cast<int32_t>(u), 1.0);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> element(-1.0, 1.0);
  for (int32_t i = 0; i < N.rows; ++i) {
    double* row = dense_row(N, i);
    row[0] = 2.0 * static_cast<double>(u);
    for (int32_t q = 1; q < N.cols - i; ++q) row[q] = element(random);
  }
  Stopwatch watch;
  const bool ok = s_inv(N);
  const double seconds = watch.lap_seconds();
  std::printf("sweep u=%ld: %.3f s (%s), %.2f G multiply-adds/s, peak RSS %.1f MB\n", u, seconds,
              ok ? "ok" : "singular", 0.5 * std::pow(static_cast<double>(u), 3.0) / seconds * 1e-9, peak_megabytes());
  s_free(N);
  release_program_patterns();
  reset_messages();
  return ok ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_adjustment write <points> <file>\n"
               "       bench_adjustment stages <file> [--no-final] <program options...>\n"
               "       bench_adjustment sweep <u>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "write") == 0) return write_network(std::atol(argv[2]), argv[3]);
  if (argc >= 3 && (std::strcmp(argv[1], "stages") == 0 || std::strcmp(argv[1], "whole") == 0))
    return run_stages(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "sweep") == 0) return run_sweep(std::atol(argv[2]));
  return usage();
}
