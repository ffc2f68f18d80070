// The sparse Cholesky factor of the normal matrix and its selected inverse on generated 2D
// networks (3 unknowns per point, directions and distances to the 4 to 8 nearest neighbours)
// and on a levelling chain (one height per point, a height difference between neighbours,
// the first point observed), with AMD (ordering 0) or METIS (ordering 1).
//
//   bench_normal_factor --benchmark_counters_tabular=true
//
// peak_MB is what the library held at its peak plus the selected inverse; rss_MB the process's
// peak resident size so far (the generated networks included).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <memory>
#include <random>

#include "matrix/normal_factor.h"
#include "matrix/sparse.h"
#include "tests/matrix/network_design.h"

namespace quavi {
namespace {

// N of one network per size, formed once; points < 0 stands for the levelling chain of
// -points points.
SPARSE& normal_matrix(int32_t points) {
  static std::map<int32_t, std::unique_ptr<SPARSE>> cache;
  auto& slot = cache[points];
  if (slot) return *slot;
  slot = std::make_unique<SPARSE>("qxx.mat");
  if (points > 0) {
    testing::NetworkDesign net;
    testing::make_network_design(points, false, 1, net);
    s_h_p_ht(net.A, &net.P, nullptr, *slot, nullptr, S_SYMSPARSE, false);
  } else {
    const int32_t heights = -points, observations = heights;
    SPARSE A("a.mat"), P("p.mat");
    s_define(A, S_GENERAL, heights, observations, 1.0);
    s_define(P, S_DIAGONAL, observations, observations, 1.0);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> length(0.2, 2.0);  // km between benchmarks
    constexpr double kSigmaPerKm = 0.001;                     // m / sqrt(km)
    for (int32_t k = 0; k + 1 < heights; ++k) {
      A.s_set(A, k, k, -1.0);
      A.s_set(A, k + 1, k, 1.0);
      P.s_set(P, k, k, 1.0 / (kSigmaPerKm * kSigmaPerKm * length(rng)));
    }
    A.s_set(A, 0, observations - 1, 1.0);  // the first height, observed
    P.s_set(P, observations - 1, observations - 1, 1e6);
    s_h_p_ht(A, &P, nullptr, *slot, nullptr, S_SYMSPARSE, false);
  }
  return *slot;
}

FactorOrdering ordering_of(const benchmark::State& state) {
  return state.range(1) == 1 ? FactorOrdering::metis : FactorOrdering::amd;
}

double rss_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void figures(benchmark::State& state, const SPARSE& N, const NormalFactor& factor) {
  state.counters["unknowns"] = N.rows;
  state.counters["nnz_N"] = static_cast<double>(s_stored(N));
  state.counters["nnz_L"] = static_cast<double>(factor.factor_nonzeros());
  state.counters["nnz_Z"] = static_cast<double>(factor.selected_nonzeros());
  state.counters["peak_MB"] =
      (static_cast<double>(factor.peak_library_bytes()) +
       (factor.has_selected_inverse() ? 8.0 * static_cast<double>(factor.factor_nonzeros()) : 0.0)) /
      1048576.0;
  state.counters["rss_MB"] = rss_megabytes();
}

// Analysis (ordering, symbolic factor) and numeric factor.
void BM_Factor(benchmark::State& state) {
  SPARSE& N = normal_matrix(static_cast<int32_t>(state.range(0)));
  std::unique_ptr<NormalFactor> factor;
  for (auto _ : state) {
    factor = std::make_unique<NormalFactor>(ordering_of(state));
    if (factor->factor(N) != FactorStatus::ok) state.SkipWithError("not positive definite");
  }
  figures(state, N, *factor);
}

// New values on the analysed pattern.
void BM_Refactor(benchmark::State& state) {
  SPARSE& N = normal_matrix(static_cast<int32_t>(state.range(0)));
  NormalFactor factor(ordering_of(state));
  factor.factor(N);
  for (auto _ : state)
    if (factor.refactor(N) != FactorStatus::ok) state.SkipWithError("not positive definite");
  figures(state, N, factor);
}

// The selected inverse of a given factor.
void BM_SelectedInverse(benchmark::State& state) {
  SPARSE& N = normal_matrix(static_cast<int32_t>(state.range(0)));
  NormalFactor factor(ordering_of(state));
  factor.factor(N);
  for (auto _ : state)
    if (!factor.select_inverse()) state.SkipWithError("no factor");
  figures(state, N, factor);
}

// What a run pays for Qxx on the pattern: analysis, factor and selected inverse.
void BM_FactorAndSelect(benchmark::State& state) {
  SPARSE& N = normal_matrix(static_cast<int32_t>(state.range(0)));
  std::unique_ptr<NormalFactor> factor;
  for (auto _ : state) {
    factor = std::make_unique<NormalFactor>(ordering_of(state));
    if (factor->factor(N) != FactorStatus::ok || !factor->select_inverse()) state.SkipWithError("failed");
  }
  figures(state, N, *factor);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t points : {1000, 10000, 50000, -100000})
    for (int64_t ordering : {0, 1}) b->Args({points, ordering});
  b->ArgNames({"points", "metis"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Factor)->Apply(sizes);
BENCHMARK(BM_Refactor)->Apply(sizes);
BENCHMARK(BM_SelectedInverse)->Apply(sizes);
BENCHMARK(BM_FactorAndSelect)->Apply(sizes);

}  // namespace
}  // namespace quavi

BENCHMARK_MAIN();
