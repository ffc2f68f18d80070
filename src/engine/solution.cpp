// Least-squares solution with datum and constraints. Formulas: the Gauss-Markov model with
// normal equations N = A'PA, n = A'Pl; free networks by N⁺ = (N + BB')^-1 and
// Qxx = N⁺·N·N⁺; constraints A2·x + w2 = 0 by the bordered inverse written out with
// Q00 = N^-1, Q22 = (A2·Q00·A2')^-1, Q12 = Q00·A2'·Q22 (Koch, Parameter Estimation and
// Hypothesis Testing in Linear Models, ch. 3.4). On the sparse path N is factored instead
// (engine/cofactors.h): x̂ by solves and Qxx from the selected inverse of the factor.
#include "engine/solution.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/iteration.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/timer.h"
#include "engine/assembly.h"
#include "engine/cofactors.h"
#include "engine/datum.h"
#include "engine/run.h"
#include "matrix/normal_solver.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

// x̂ = Qxx·n − Q12·w2 with Qxx = Q00 − Q00·A2'·Q12'; N holds Q00 on entry and Qxx on return.
void solve_constrained(const SPARSE& A2, const SPARSE& w2, SPARSE& N, const SPARSE& kn, SPARSE& x) {
  SPARSE q22("q22.mat"), w("w.mat"), q12("q12.mat"), xm("x.mat"), y("y.mat"), z("z.mat");
  console("%-25s", "\n       A2*Q00*A2'  ");
  s_h_p_ht(A2, &N, nullptr, q22, nullptr, S_SYMMETRIC, true);
  console("%-25s", "\nQ22 = (A2*Q00*A2')^");
  if (!s_inv(q22)) fatal(2);
  console("%-25s", "\nQ12 = Q00*A2'*Q22");
  s_a_mal_bt(N, A2, w, S_FULL);
  s_a_mal_b(w, q22, q12, S_FULL);
  console("%-25s", "\nQxx = Q00-Q00*A2'*Q12'");
  s_a_mal_bt(w, q12, xm, S_SYMMETRIC);
  s_sub_into(N, xm);
  console("%-25s", "\nx~ = Qxx*n - Q12*w2");
  s_a_mal_b(N, kn, y, S_FULL);
  s_a_mal_b(q12, w2, z, S_FULL);
  s_sub(y, z, x, S_FULL);
}

// diag(A·Qxx·A') from the cofactors of the pairs of unknowns within each observation's row
// (a: rows = observations), which lie on the pattern of the factor.
void adjusted_cofactors(const SPARSE& a, const Cofactors& cofactors, SPARSE& qlldach) {
  s_define(qlldach, S_DIAGONAL, a.rows, a.rows, 1.0);
  std::vector<std::pair<int, double>> row;
  for (int32_t k = 0; k < a.rows; ++k) {
    row.clear();
    SparseIterator it;
    for (int32_t j = s_first(a, k, it, 0); j != -1; j = s_next(it)) row.emplace_back(j, *it.value * a.scale);
    qlldach.s_set(qlldach, k, k, cofactors.quadratic_form(row));
  }
}

// v = A·x̂ − l, v'P, s0² = v'Pv / r and the diagonal of A·Qxx·A' (from `sparse` when given).
double residuals(const SPARSE& A, const SPARSE& P, const SPARSE& l, const SPARSE& Qxx, const Cofactors* sparse,
                 const SPARSE& x, SPARSE& v, SPARSE& qlldach, SPARSE& vtp, int r, bool debug) {
  SPARSE a("a.mat"), ax("ax.mat"), s0("s0.mat");
  console("%-25s", "\nv = A * x~ - l");
  s_transpose(A, a);
  s_a_mal_b(a, x, ax, S_FULL);
  s_sub(ax, l, v, S_FULL);
  console("%-25s", "\ns0\xFD = v' * P * v");
  s_at_mal_b(v, P, vtp, S_FULL);
  s_a_mal_b(vtp, v, s0, S_FULL);
  const double s0_squared = r == 0 ? 0.0 : std::fabs(value_of(s0, 0, 0) / r);
  s0.s_set(s0, 0, 0, s0_squared / s0.scale);
  console("%-25s", "\nQl^l^ = A *Qxx* A'");
  if (sparse != nullptr)
    adjusted_cofactors(a, *sparse, qlldach);
  else
    s_h_p_ht(a, &Qxx, nullptr, qlldach, nullptr, S_DIAGONAL, true);
  if (debug) {
    s_dump(a, false);
    s_dump(ax, false);
    s_dump(v, false);
    s_dump(s0, false);
  }
  return s0_squared;
}

// s0² from l'Pl − x̂'n, without forming v (iterations only).
double fast_variance_factor(const SPARSE& P, const SPARSE& l, const SPARSE& x, const SPARSE& kn, int r,
                            bool debug) {
  SPARSE ltpl("ltPl.mat"), xn("xn.mat");
  s_ht_p_h(l, &P, ltpl, S_FULL);
  s_at_mal_b(x, kn, xn, S_FULL);
  if (debug) {
    s_dump(ltpl, false);
    s_dump(xn, false);
  }
  return r == 0 ? 0.0 : std::fabs((value_of(ltpl, 0, 0) - value_of(xn, 0, 0)) / r);
}

// Steps of iterative refinement of x against the symmetric sparse N: a long chain (a levelling
// line of thousands of points) has a condition number near the square of its length, and the
// plain solve then falls short of the digits the report prints.
void refine(const SPARSE& N, const NormalFactor& factor, const std::vector<double>& b, std::vector<double>& x) {
  constexpr int kRefinementSteps = 2;
  const std::size_t u = x.size();
  std::vector<double> r(u), dx(u);
  for (int step = 0; step < kRefinementSteps; ++step) {
    r = b;
    for (int32_t i = 0; i < N.rows; ++i) {
      const SparseEntry* e = sparse_entries(N, i);
      for (int32_t q = 0; q < N.row_table[i].count; ++q) {
        const int32_t j = e[q].column;
        const double value = e[q].value * N.scale;
        r[static_cast<std::size_t>(i)] -= value * x[static_cast<std::size_t>(j)];
        if (j != i) r[static_cast<std::size_t>(j)] -= value * x[static_cast<std::size_t>(i)];
      }
    }
    factor.solve(r.data(), dx.data());
    for (std::size_t i = 0; i < u; ++i) x[i] += dx[i];
  }
}

// A dense vector of row i of a sparse matrix (values with its scale).
std::vector<double> dense_row_of(const SPARSE& m, int32_t i, int u) {
  std::vector<double> row(static_cast<std::size_t>(u), 0.0);
  SparseIterator it;
  for (int32_t j = s_first(m, i, it, 0); j != -1; j = s_next(it))
    if (j < u) row[static_cast<std::size_t>(j)] = *it.value * m.scale;
  return row;
}

// x̂ = N^-1·n by the sparse factor of N (kept in the run's cofactors, refactored on the same
// pattern); unless in fast mode its selected inverse becomes the run's Qxx. With conditions
// A2·x + w2 = 0 (c rows) W = N^-1·A2' costs c solves, Q22 = (A2·W)^-1, and then
// x̂ = x0 − W·Q22·(A2·x0 + w2) with x0 = N^-1·n, Qxx = N^-1 − W·Q22·W'. N is released
// afterwards. False when N is singular; fatal 2 when A2·N^-1·A2' is.
bool solve_by_factor(Run& run, SPARSE& N, const SPARSE& kn, const SPARSE* A2, const SPARSE* w2, SPARSE& x) {
  NormalFactor& factor = run.cofactors.factor();
  const int u = N.rows;
  if (factor.factor(N) != FactorStatus::ok) {
    s_free(N);
    return false;
  }
  std::vector<double> b(static_cast<std::size_t>(u)), solution(static_cast<std::size_t>(u));
  for (int i = 0; i < u; ++i) b[static_cast<std::size_t>(i)] = value_of(kn, i, 0);
  factor.solve(b.data(), solution.data());
  refine(N, factor, b, solution);
  const int c = A2 != nullptr ? A2->rows : 0;
  std::vector<double> W, q22;
  if (c > 0) {
    console("%-25s", "\nQ22 = (A2*Q00*A2')^");
    std::vector<std::vector<double>> a2(static_cast<std::size_t>(c));
    W.assign(static_cast<std::size_t>(u) * c, 0.0);
    std::vector<double> column(static_cast<std::size_t>(u));
    for (int k = 0; k < c; ++k) {
      a2[static_cast<std::size_t>(k)] = dense_row_of(*A2, k, u);
      factor.solve(a2[static_cast<std::size_t>(k)].data(), column.data());
      refine(N, factor, a2[static_cast<std::size_t>(k)], column);
      std::copy(column.begin(), column.end(), W.begin() + static_cast<std::ptrdiff_t>(k) * u);
    }
    auto dot = [&](const std::vector<double>& row, const double* v) {
      double sum = 0.0;
      for (int i = 0; i < u; ++i) sum += row[static_cast<std::size_t>(i)] * v[i];
      return sum;
    };
    SPARSE s22("q22.mat");
    s_define(s22, S_SYMMETRIC, c, c, 1.0);
    for (int k = 0; k < c; ++k)
      for (int l = k; l < c; ++l)
        s22.s_set(s22, k, l,
                  0.5 * (dot(a2[static_cast<std::size_t>(k)], W.data() + static_cast<std::ptrdiff_t>(l) * u) +
                         dot(a2[static_cast<std::size_t>(l)], W.data() + static_cast<std::ptrdiff_t>(k) * u)));
    if (!s_inv(s22)) fatal(2);
    q22.assign(static_cast<std::size_t>(c) * c, 0.0);
    for (int k = 0; k < c; ++k)
      for (int l = 0; l < c; ++l)
        q22[static_cast<std::size_t>(k) * c + l] = value_of(s22, std::min(k, l), std::max(k, l));
    // x̂ = x0 − W·Q22·(A2·x0 + w2)
    std::vector<double> misclosure(static_cast<std::size_t>(c));
    for (int k = 0; k < c; ++k)
      misclosure[static_cast<std::size_t>(k)] = dot(a2[static_cast<std::size_t>(k)], solution.data()) + value_of(*w2, k, 0);
    for (int k = 0; k < c; ++k) {
      double m = 0.0;
      for (int l = 0; l < c; ++l) m += q22[static_cast<std::size_t>(k) * c + l] * misclosure[static_cast<std::size_t>(l)];
      for (int i = 0; i < u; ++i) solution[static_cast<std::size_t>(i)] -= W[static_cast<std::size_t>(k) * u + i] * m;
    }
  }
  s_free(N);
  s_define(x, S_FULL, u, 1, 1.0);
  for (int i = 0; i < u; ++i) x.s_set(x, i, 0, solution[static_cast<std::size_t>(i)]);
  if (!run.engine.fast_mode) {
    console("%-25s", "\nQxx = (L*L')^ (selektiv)");
    if (!factor.select_inverse()) return false;
    run.cofactors.use_factor();
    if (c > 0) run.cofactors.set_correction(std::move(W), std::move(q22), c);
  }
  return true;
}

}  // namespace

CofactorPath resolve_cofactor_path(Run& run) {
  if (run.cofactor_path == CofactorPath::automatic)
    run.cofactor_path = run.tables.counters.unknowns < kSparseCofactorUnknowns || run.options.debug
                            ? CofactorPath::dense
                            : CofactorPath::sparse;
  return run.cofactor_path;
}

double solve(Run& run, const SPARSE& A, const SPARSE& P, const SPARSE& l, const SPARSE* B, const SPARSE* A2,
             const SPARSE* w2, SPARSE& N, SPARSE& x, SPARSE& v, SPARSE& qlldach, SPARSE& vtp) {
  Stopwatch watch;
  EngineState& state = run.engine;
  const bool debug = run.options.debug;
  const bool constrained = A2 != nullptr && w2 != nullptr;
  const bool free = B != nullptr;
  const int n = A.cols, u = A.rows;
  const int d = free ? B->cols : 0;
  const int c = constrained ? A2->rows : 0;
  const int r = n - u + d + c;

  if (debug) {
    s_dump(P, false);
    s_dump(A, true);
    if (free) s_dump(*B, false);
    if (constrained) s_dump(*A2, false), s_dump(*w2, false);
  }
  const NormalSolver solver = state.fast_mode && !constrained
                                  ? choose_normal_solver(run.options.solve_ldl, run.options.solve_cg)
                                  : NormalSolver::inverse;
  const bool sparse_solver = solver != NormalSolver::inverse;
  // The factor replaces the inversion where the sparse path covers the solution; -D dumps the
  // dense Qxx whole.
  const bool by_factor = !sparse_solver && !free && !debug &&
                         resolve_cofactor_path(run) == CofactorPath::sparse;

  SPARSE kn("kn.mat"), NN("NN.mat");
  console("%-25s", "\nN = A' * P * A");
  console("%-25s", "\nn = A' * P * l");
  s_h_p_ht(A, &P, &l, N, &kn, by_factor ? S_SYMSPARSE : normal_matrix_kind(solver, !sparse_solver), true);
  if (debug) {
    s_dump(kn, false);
    s_dump_as(N, "n.mat");
  }
  if (free) {
    s_copy(N, NN);
    if (debug) s_dump_as(NN, "nn.mat");
    s_add_bbt(N, *B, true);
  }
  console("%-25s", constrained ? "\nQ00 = N^" : (free ? "\nN+ = (N + B*B')^" : "\nQxx = N^"));

  bool solved;
  if (by_factor) {
    console("%-25s", "\nx~ = (L*L')^ * n");
    solved = solve_by_factor(run, N, kn, constrained ? A2 : nullptr, constrained ? w2 : nullptr, x);
  } else if (constrained) {
    solved = invert_normal_matrix(N);
  } else {
    console("%-25s", free ? "\nx~ = N+ * n" : "\nx~ = Qxx * n");
    solved = solve_normal_equations(solver, N, kn, x, debug);
  }
  if (!solved) report_rank_defect(A, debug);
  if (!by_factor && !state.fast_mode) run.cofactors.use_dense(&N);

  if (free && debug) {
    console("%-25s", "\n0 = B * B' * n (bei Gesamtspurminimierung)");
    SPARSE bbt("BBt.mat"), bbtn("BBtn.mat");
    s_a_mal_bt(*B, *B, bbt, S_SYMMETRIC);
    s_a_mal_b(bbt, kn, bbtn, S_FULL);
    s_dump(bbt, false);
    s_dump(bbtn, false);
    if (!sparse_solver) s_dump_as(N, "n_plus.mat");
  }
  if (constrained && !by_factor) {
    solve_constrained(*A2, *w2, N, kn, x);
  } else if (free && !sparse_solver) {
    console("%-25s", "\nQxx = (N + B*B')^ *N* (N + B*B')^");
    SPARSE qxx("QXX.mat");
    s_h_p_ht(N, &NN, nullptr, qxx, nullptr, S_SYMMETRIC, true);
    s_copy(qxx, N);
  }
  if (debug) {
    s_dump(x, false);
    if (!sparse_solver) s_dump(N, false);
  }

  double s0_squared;
  if (!state.fast_mode)
    s0_squared = residuals(A, P, l, N, by_factor ? &run.cofactors : nullptr, x, v, qlldach, vtp, r, debug);
  else
    s0_squared = fast_variance_factor(P, l, x, kn, r, debug);
  state.s0_squared = s0_squared;
  state.redundancy = r;
  console("(%.3lf sec)", watch.lap_seconds());
  return s0_squared;
}

double solve_network(Run& run) {
  MatrixSet& m = run.matrices;
  const bool free = run.options.free_network;
  const bool constrained = !run.tables.conditions.empty();
  return solve(run, m.a, m.p, m.kl, free ? &m.B : nullptr, constrained ? &m.a2 : nullptr,
               constrained ? &m.w2 : nullptr, m.qxx, m.xdach, m.v, m.qlldach, m.vtp);
}

void iterate(Run& run, int stage) {
  EngineState& state = run.engine;
  state.fast_mode = true;
  iteration_loop(run.options.iterations[stage], stage == 0 ? "Vor" : "End", [&](bool first) {
    build_a_matrix(run, false, first);
    IterationStep step;
    step.variance_factor = solve_network(run);
    step.sigma_scale = run.engine.sigma_scale;
    apply_corrections(run);
    const SPARSE& x = run.matrices.xdach;
    for (int32_t i = 0; i < x.rows; ++i) step.sum_squared_increments += value_of(x, i, 0) * value_of(x, i, 0);
    step.unknowns = x.rows;
    return step;
  });
  state.fast_mode = false;
}

}  // namespace quavi
