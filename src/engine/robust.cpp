// The L1 and L-infinity steps of the run: assembly, whitening, the simplex, and what the
// statistics pass needs afterwards (x̂, v, Ql̂l̂ and s0² in the run's matrix set).
//
// Both estimates work on the whitened system Ã = P^½·A, b̃ = P^½·l, so that every observation
// counts by its residual in units of its own standard deviation. With observation correlations
// the whitening is S^-½·Uᵀ from Qll = U·S·Uᵀ: that is what makes Ãᵀ·Ã equal Aᵀ·P·A (taking
// U·S^½ instead would weight with Qll rather than P).
//
// The L1 solution fits u basis observations exactly: x̂ = Ãu⁻¹·b̃u, so Qxx = (Ãuᵀ·Ãu)⁻¹ and the
// residual of any other observation, v = a·x̂ − l, has the cofactor Qll(i,i) + a·Qxx·aᵀ (l and
// the basis observations are independent). Those cofactors go into Ql̂l̂, the basis
// observations keep Qll(i,i) (their residual is zero), and s0² = 1/sigma_scale² makes the
// statistics pass divide each residual by its own standard deviation in the observation's unit.
#include "engine/robust.h"

#include <cmath>
#include <vector>

#include "base/eps.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/timer.h"
#include "engine/assembly.h"
#include "engine/run.h"
#include "engine/snooping.h"
#include "engine/statistics.h"
#include "matrix/dense.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

// atpht := A·phᵀ (u × n) and bs := ph·l. Without correlations ph is the diagonal 1/σ (0 for a
// zero cofactor), applied column by column to the transposed design.
void whiten(const SPARSE& A, const SPARSE& qll, const SPARSE& l, SPARSE& atpht, SPARSE& bs) {
  const int u = A.rows, n = A.cols;
  s_define(atpht, S_GENERAL, u, n, 1.0);
  s_define(bs, S_FULL, n, 1, 1.0);
  if (qll.kind == S_DIAGONAL) {
    SPARSE sq("sq.mat"), ph("ph.mat");
    s_define(sq, S_DIAGONAL, n, n, 1.0);
    s_define(ph, S_DIAGONAL, n, n, 1.0);
    for (int i = 0; i < n; ++i) {
      const double q = std::fabs(value_of(qll, i, i));
      sq.s_set(sq, i, i, std::sqrt(q));
      ph.s_set(ph, i, i, q < eps() ? 0.0 : 1.0 / std::sqrt(q));
    }
    for (int j = 0; j < u; ++j) {
      SparseIterator it;
      for (int32_t i = s_first(A, j, it, 0); i >= 0; i = s_next(it)) {
        const double w = *it.value * A.scale * ph.s_get(ph, i, i);
        if (w != 0.0) s_append(atpht, j, i, w);
      }
    }
    for (int i = 0; i < n; ++i) bs.s_set(bs, i, 0, ph.s_get(ph, i, i) * value_of(l, i, 0));
    return;
  }
  // Correlated: Qll = V·S·Vᵀ (symmetric, so U = V), ph = S^-½·Vᵀ, dense n × n.
  DenseMatrix q(n, n), v(n, n);
  DenseVector s;
  for (int i = 0; i < n; ++i)
    for (int k = i; k < n; ++k) q[i][k] = q[k][i] = value_of(qll, i, k);
  svd(q, n, n, s, v);
  DenseMatrix ph(n, n);
  for (int r = 0; r < n; ++r) {
    const double w = std::fabs(s[r]) < eps() ? 0.0 : 1.0 / std::sqrt(std::fabs(s[r]));
    for (int i = 0; i < n; ++i) ph[r][i] = w * v[i][r];
  }
  std::vector<double> dense_row(static_cast<std::size_t>(n));
  for (int j = 0; j < u; ++j) {
    std::fill(dense_row.begin(), dense_row.end(), 0.0);
    SparseIterator it;
    for (int32_t i = s_first(A, j, it, 0); i >= 0; i = s_next(it)) dense_row[i] = *it.value * A.scale;
    for (int r = 0; r < n; ++r) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += dense_row[i] * ph[r][i];
      if (std::fabs(sum) >= eps()) s_append(atpht, j, r, sum);
    }
  }
  for (int r = 0; r < n; ++r) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += ph[r][i] * value_of(l, i, 0);
    bs.s_set(bs, r, 0, sum);
  }
}

// v := A·x̂ − l, from the transposed design.
void residuals(const SPARSE& A, const SPARSE& l, const std::vector<double>& x, SPARSE& v) {
  const int n = A.cols;
  s_define(v, S_FULL, n, 1, 1.0);
  std::vector<double> ax(static_cast<std::size_t>(n), 0.0);
  for (int j = 0; j < A.rows; ++j) {
    SparseIterator it;
    for (int32_t i = s_first(A, j, it, 0); i >= 0; i = s_next(it)) ax[i] += *it.value * A.scale * x[j];
  }
  for (int i = 0; i < n; ++i) v.s_set(v, i, 0, ax[i] - value_of(l, i, 0));
}

void store_solution(const std::vector<double>& x, SPARSE& xdach) {
  s_define(xdach, S_FULL, static_cast<int>(x.size()), 1, 1.0);
  for (int j = 0; j < static_cast<int>(x.size()); ++j) xdach.s_set(xdach, j, 0, x[j]);
}

// Ql̂l̂ of the L1 solution (see the file comment). `atpht` is the whitened design, whose
// columns of the basis observations form Ãu.
void l1_cofactors(const SPARSE& A, const SPARSE& atpht, const SPARSE& qll,
                  const std::vector<unsigned char>& basis, SPARSE& qlldach, bool debug) {
  const int u = A.rows, n = A.cols;
  std::vector<int> column(static_cast<std::size_t>(n), -1);
  int nu = 0, nr = 0;
  for (int i = 0; i < n; ++i) column[i] = basis[i] ? nu++ : nr++;
  SPARSE aut("aut.mat"), ar("ar.mat"), qlluu("qlluu.mat"), qllrr("qllrr.mat");
  s_define(aut, S_GENERAL, u, nu, 1.0);
  s_define(ar, S_GENERAL, nr, u, 1.0);
  for (int j = 0; j < u; ++j) {
    SparseIterator it;
    for (int32_t i = s_first(atpht, j, it, 0); i >= 0; i = s_next(it))
      if (basis[i]) s_append(aut, j, column[i], *it.value * atpht.scale);
    for (int32_t i = s_first(A, j, it, 0); i >= 0; i = s_next(it))
      if (!basis[i]) s_append(ar, column[i], j, *it.value * A.scale);
  }
  console("%-25s", "\nAu'*Au = Au' * Au");
  s_h_p_ht(aut, nullptr, nullptr, qlluu, nullptr, S_SYMMETRIC, false);
  console("%-25s", "\nQLLu = (Au'*Au)^");
  Stopwatch watch;
  if (!s_inv(qlluu)) fatal(2);
  add_inversion_seconds(watch.lap_seconds());
  console("%-25s", "\nQLLr = Ar *QLLu* Ar + E");
  s_h_p_ht(ar, &qlluu, nullptr, qllrr, nullptr, S_DIAGONAL, false);
  s_define(qlldach, S_DIAGONAL, n, n, 1.0);
  for (int i = 0; i < n; ++i) {
    const double q = value_of(qll, i, i);
    qlldach.s_set(qlldach, i, i, basis[i] ? q : q + value_of(qllrr, column[i], column[i]));
  }
  if (debug) {
    s_dump(aut, false);
    s_dump(ar, false);
    s_dump(qlluu, false);
    s_dump(qllrr, false);
  }
}

// s0² such that σ_l̂ = sqrt(Ql̂l̂·s0²) is in the observation's own unit. Formed in single
// precision so that the σ figures of an L1 report match, digit for digit, the stored reports
// users compare them with.
double unit_variance(double sigma_scale) {
  return static_cast<double>(1.0f / static_cast<float>(sigma_scale) / static_cast<float>(sigma_scale));
}

}  // namespace

int l1_estimate(Run& run) {
  if (run.options.free_network) fatal(6);
  MatrixSet& m = run.matrices;
  EngineState& engine = run.engine;
  console("%-25s", "\nprepare L1-Norm");
  ++run.outliers.robust_iteration;
  build_a_matrix(run, false, true);
  const int u = m.a.rows, n = m.a.cols;

  SPARSE atpht("atpht.mat"), bs("bs.mat");
  whiten(m.a, m.qll, m.kl, atpht, bs);
  SPARSE tableau("a.mat"), b("b.mat");
  s_define(tableau, S_GENERAL, n + 3, u + 3, 1.0);
  s_define(b, S_FULL, 1, n + 3, 1.0);
  for (int j = 0; j < u; ++j) {
    SparseIterator it;
    for (int32_t i = s_first(atpht, j, it, 0); i >= 0; i = s_next(it)) s_append(tableau, i + 1, j + 1, *it.value * atpht.scale);
  }
  for (int i = 0; i < n; ++i) b.s_set(b, 0, i + 1, value_of(bs, i, 0));

  // The design waits aside while the simplex needs the memory.
  SPARSE saved("a_copy.mat");
  s_copy_rows(m.a, saved);
  s_free(m.a);

  console("%-25s", "\nL1-Norm");
  int rank = 0, status = 0, iterations = 0;
  std::vector<double> x, e;
  std::vector<unsigned char> basis;
  l1_simplex(tableau, n, u, b, eps(), rank, status, iterations, x, e, basis);
  if (rank != u || (status != 0 && status != 1)) fatal(5, status, iterations, rank);
  const double objective = value_of(tableau, n + 2, u + 2);
  s_free(tableau);
  console("solution after %d iterations (%d: Rang=%d,z=%.3lf)", iterations, status, rank, objective);
  run.robust.l1_iterations = iterations;
  console("%-25s", "\nCopyMatrix ...");
  s_copy_rows(saved, m.a);
  s_free(saved);
  console(" done.");

  store_solution(x, m.xdach);
  residuals(m.a, m.kl, x, m.v);
  l1_cofactors(m.a, atpht, m.qll, basis, m.qlldach, run.options.debug);
  engine.s0_squared = unit_variance(engine.sigma_scale);
  if (run.options.debug) {
    s_dump(m.xdach, false);
    s_dump(m.v, false);
  }
  apply_corrections(run);
  const int eliminated = test_residuals(run, true, kThresholdTest);
  console("%-25s %d. Ausreisser", "", eliminated);
  return eliminated;
}

void linf_estimate(Run& run) {
  if (run.options.free_network) fatal(6);
  MatrixSet& m = run.matrices;
  EngineState& engine = run.engine;
  ++run.outliers.robust_iteration;
  build_a_matrix(run, false, true);
  const int u = m.a.rows, n = m.a.cols;

  SPARSE tableau("a.mat"), b("b.mat");
  s_define(tableau, S_GENERAL, u + 3, n + 1, 1.0);
  s_define(b, S_FULL, n + 1, 1, 1.0);
  std::vector<double> sigma(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    sigma[i] = std::sqrt(std::fabs(value_of(m.qll, i, i)));
    b.s_set(b, i, 0, sigma[i] > 0.0 ? value_of(m.kl, i, 0) / sigma[i] : 0.0);
  }
  for (int j = 0; j < u; ++j) {
    SparseIterator it;
    for (int32_t i = s_first(m.a, j, it, 0); i >= 0; i = s_next(it))
      if (sigma[i] > 0.0) s_append(tableau, j, i, *it.value * m.a.scale / sigma[i]);
  }
  // Qll stays: the statistics pass after the estimate reads its diagonal.
  s_free(m.a);
  s_define(m.v, S_FULL, n, 1, 1.0);

  console("%-25s", "\nL(inf)-Norm");
  int rank = 0, status = 0, iterations = 0;
  std::vector<double> x;
  double z = 0.0;
  linf_simplex(tableau, n, u, b, eps(), rank, status, iterations, x, z);
  if (rank != u || (status != 0 && status != 1)) fatal(5, status, iterations, rank);
  console("solution after %d iterations (%d: Rang=%d,z=%.3lf)", iterations, status, rank, z);
  run.robust.linf_iterations = iterations;
  for (int i = 0; i < n; ++i) m.v.s_set(m.v, i, 0, value_of(b, i, 0) * sigma[i]);
  store_solution(x, m.xdach);
  engine.s0_squared = unit_variance(engine.sigma_scale);
  s_define(m.qlldach, S_DIAGONAL, n, n, 1.0);
  for (int i = 0; i < n; ++i) m.qlldach.s_set(m.qlldach, i, i, 1.0);
  apply_corrections(run);
  test_residuals(run, true, 0);
  run.robust.linf_value = std::sqrt(engine.s0_squared) * engine.sigma_scale;
  run.robust.l1_follows = true;
}

}  // namespace quavi
