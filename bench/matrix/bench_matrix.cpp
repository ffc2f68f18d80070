// Normal equations of generated 2D networks (directions and distances to the 4 to 8 nearest
// neighbours, an orientation unknown per station, 3 unknowns per point): forming N = A·P·A'
// and n = A·P·l, the AMD+LDL solve with the size of L, and the sweep inversion of the packed N.
//
//   bench_matrix --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "base/messages.h"
#include "matrix/convert2sparse.h"
#include "matrix/sparse.h"
#include "tests/matrix/network_design.h"

namespace quavi {
namespace {

// One network per size, generated once.
testing::NetworkDesign& network(int32_t points) {
  // Keyed by point count and never freed, so each size is generated once per process and shared by
  // every benchmark that asks for it; BM_SweepInverse asks for range/3 points and gets its own
  // entries.
  static std::map<int32_t, std::unique_ptr<testing::NetworkDesign>> cache;
  auto& slot = cache[points];
  if (!slot) {
    slot = std::make_unique<testing::NetworkDesign>();
    testing::make_network_design(points, false, 1, *slot);
  }
  return *slot;
}

void silence() {
  // Opened once, on the first call; every benchmark sends the error stream here and turns messages
  // off before timing.
  static std::FILE* sink = std::fopen("/dev/null", "w");
  set_error_stream(sink);
  set_quiet(true);
}

void BM_FormNormal(benchmark::State& state) {
  silence();
  auto& net = network(static_cast<int32_t>(state.range(0)));
  SPARSE N("qxx.mat"), n("kn.mat");
  // Each pass forms N and n again in the sparse symmetric storage; the counters after the loop
  // describe the last N formed.
  for (auto _ : state) s_h_p_ht(net.A, &net.P, &net.l, N, &n, S_SYMSPARSE, false);
  state.counters["unknowns"] = net.unknowns;
  state.counters["obs"] = net.observations;
  state.counters["nnz_N"] = static_cast<double>(s_stored(N));
}

void BM_LdlSolve(benchmark::State& state) {
  silence();
  auto& net = network(static_cast<int32_t>(state.range(0)));
  SPARSE N("qxx.mat"), n("kn.mat"), x("xdach.mat");
  // N and n are formed once, outside the loop, so only the solve is timed; figures holds the
  // statistics of the last solve.
  s_h_p_ht(net.A, &net.P, &net.l, N, &n, S_SYMSPARSE, false);
  LdlStatistics figures;
  for (auto _ : state)
    if (!ldl_solve(N, n, x, false, &figures)) state.SkipWithError("singular");
  state.counters["unknowns"] = net.unknowns;
  state.counters["nnz_L"] = static_cast<double>(figures.nonzeros_l);
  state.counters["fill_L_%"] = figures.fill_percent;
  state.counters["order_s"] = figures.ordering_seconds;
  state.counters["factor_s"] = figures.factor_seconds;
}

void BM_FormAndSolve(benchmark::State& state) {
  silence();
  auto& net = network(static_cast<int32_t>(state.range(0)));
  SPARSE N("qxx.mat"), n("kn.mat"), x("xdach.mat");
  // Forming and solving are timed together in each pass.
  for (auto _ : state) {
    s_h_p_ht(net.A, &net.P, &net.l, N, &n, S_SYMSPARSE, false);
    ldl_solve(N, n, x, false);
  }
  state.counters["unknowns"] = net.unknowns;
}

// The packed N of the inversion: u = 3·points unknowns.
void BM_SweepInverse(benchmark::State& state) {
  silence();
  // An argument of 1000 gives 333 points; the unknowns counter reports the exact size.
  auto& net = network(static_cast<int32_t>(state.range(0)) / 3);
  SPARSE N("qxx.mat"), n("kn.mat"), work("work.mat");
  // S_SYMMETRIC forms the packed storage that s_inv sweeps.
  s_h_p_ht(net.A, &net.P, &net.l, N, &n, S_SYMMETRIC, false);
  for (auto _ : state) {
    // The copy is left out of the time: s_inv overwrites its argument, so each pass needs a fresh
    // N.
    state.PauseTiming();
    s_copy(N, work);
    state.ResumeTiming();
    if (!s_inv(work)) state.SkipWithError("singular");
  }
  state.counters["unknowns"] = net.unknowns;
}

void BM_FormNormalPacked(benchmark::State& state) {
  silence();
  auto& net = network(static_cast<int32_t>(state.range(0)));
  SPARSE N("qxx.mat"), n("kn.mat");
  // The same forming as BM_FormNormal, but into the packed storage, so the two can be compared at
  // one size.
  for (auto _ : state) s_h_p_ht(net.A, &net.P, &net.l, N, &n, S_SYMMETRIC, false);
  state.counters["unknowns"] = net.unknowns;
}

BENCHMARK(BM_FormNormal)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LdlSolve)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormAndSolve)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormNormalPacked)->Arg(1000)->Unit(benchmark::kMillisecond);
// Each sweep size runs for a single iteration.
BENCHMARK(BM_SweepInverse)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quavi

// Supplies main, which parses the benchmark flags such as --benchmark_counters_tabular.
BENCHMARK_MAIN();
