// Least-squares solution with datum and constraints. Formulas: the Gauss-Markov model with
// normal equations N = A'PA, n = A'Pl; free networks by N⁺ = (N + BB')^-1 and
// Qxx = N⁺·N·N⁺; constraints A2·x + w2 = 0 by the bordered inverse written out with
// Q00 = N^-1, Q22 = (A2·Q00·A2')^-1, Q12 = Q00·A2'·Q22 (Koch, Parameter Estimation and
// Hypothesis Testing in Linear Models, ch. 3.4).
#include "engine/solution.h"

#include <cmath>

#include "base/iteration.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/timer.h"
#include "engine/assembly.h"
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

// v = A·x̂ − l, v'P, s0² = v'Pv / r and the diagonal of A·Qxx·A'.
double residuals(const SPARSE& A, const SPARSE& P, const SPARSE& l, const SPARSE& Qxx, const SPARSE& x,
                 SPARSE& v, SPARSE& qlldach, SPARSE& vtp, int r, bool debug) {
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

}  // namespace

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

  SPARSE kn("kn.mat"), NN("NN.mat");
  console("%-25s", "\nN = A' * P * A");
  console("%-25s", "\nn = A' * P * l");
  s_h_p_ht(A, &P, &l, N, &kn, normal_matrix_kind(solver, !sparse_solver), true);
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
  if (constrained) {
    solved = invert_normal_matrix(N);
  } else {
    console("%-25s", free ? "\nx~ = N+ * n" : "\nx~ = Qxx * n");
    solved = solve_normal_equations(solver, N, kn, x, debug);
  }
  if (!solved) report_rank_defect(A, debug);

  if (free && debug) {
    console("%-25s", "\n0 = B * B' * n (bei Gesamtspurminimierung)");
    SPARSE bbt("BBt.mat"), bbtn("BBtn.mat");
    s_a_mal_bt(*B, *B, bbt, S_SYMMETRIC);
    s_a_mal_b(bbt, kn, bbtn, S_FULL);
    s_dump(bbt, false);
    s_dump(bbtn, false);
    if (!sparse_solver) s_dump_as(N, "n_plus.mat");
  }
  if (constrained) {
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
    s0_squared = residuals(A, P, l, N, x, v, qlldach, vtp, r, debug);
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
