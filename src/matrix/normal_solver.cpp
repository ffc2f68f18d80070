// The choice of solver and covariance method for the normal equations.
#include "matrix/normal_solver.h"

#include "matrix/convert2sparse.h"

namespace quavi {

namespace {

// x := N·n for a symmetric sparse N, which the general product refuses: every stored element
// (i,j), i < j, also stands for (j,i).
void symsparse_times_vector(const SPARSE& N, const SPARSE& n, SPARSE& x) {
  s_define(x, S_FULL, N.rows, 1, N.scale * n.scale);
  for (int32_t i = 0; i < N.rows; ++i) {
    const SparseEntry* e = sparse_entries(N, i);
    for (int32_t q = 0; q < N.row_table[i].count; ++q) {
      const int32_t j = e[q].column;
      dense_row(x, i)[0] += e[q].value * n.s_get(n, j, 0);
      if (j != i) dense_row(x, j)[0] += e[q].value * n.s_get(n, i, 0);
    }
  }
}

}  // namespace

NormalSolver choose_normal_solver(bool ldl, bool cg) {
  if (ldl) return NormalSolver::ldl;
  if (cg) return NormalSolver::cg;
  return NormalSolver::inverse;
}

int32_t normal_matrix_kind(NormalSolver solver, bool need_covariance) {
  return solver != NormalSolver::inverse && !need_covariance ? S_SYMSPARSE : S_SYMMETRIC;
}

bool solve_normal_equations(NormalSolver solver, SPARSE& N, const SPARSE& n, SPARSE& x, bool debug) {
  switch (solver) {
    case NormalSolver::ldl:
      return ldl_solve(N, n, x, debug);
    case NormalSolver::cg:
      return cg_solve(N, n, x);
    case NormalSolver::inverse:
      break;
  }
  if (!invert_normal_matrix(N)) return false;
  if (N.kind == S_SYMSPARSE)
    symsparse_times_vector(N, n, x);
  else
    s_a_mal_b(N, n, x, S_FULL);
  return true;
}

bool invert_normal_matrix(SPARSE& N) { return s_inv(N); }

}  // namespace quavi
