// The choice of solver and covariance method for the normal equations.
#include "matrix/normal_solver.h"

#include "matrix/convert2sparse.h"

namespace quavi {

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
  s_a_mal_b(N, n, x, S_FULL);
  return true;
}

bool invert_normal_matrix(SPARSE& N) { return s_inv(N); }

}  // namespace quavi
