// Robust estimation: the L1 estimate (-l), which fits the network to its best u observations
// and hands the residual test to the statistics pass, and the L-infinity (Chebyshev) estimate
// (-8), which minimises the largest weighted residual. Both are linear programmes on the
// linearised system of the last assembly, solved by simplex algorithms that work on the sparse
// store (Barrodale and Roberts 1973 for L1, the dual simplex of Barrodale and Phillips 1975 for
// L-infinity). Neither supports a free network.
#pragma once

#include <vector>

#include "matrix/sparse.h"

namespace quavi {

struct Run;

// What the report shows of the robust estimates of the run (held by the run).
struct RobustState {
  int l1_iterations = 0;    // simplex iterations of the last L1 estimate
  int linf_iterations = 0;  // of the last L-infinity estimate
  double linf_value = 0.0;  // sqrt(s0²)·sigma_scale after the last L-infinity estimate
  // Set by the L-infinity step: its solution is a start, so every later pass of the robust
  // steps begins with L1 whether or not -l was given.
  bool l1_follows = false;
};

// The -l step: assembles, whitens, solves the L1 problem, applies it to the unknowns, forms
// the residuals v and the cofactors Ql̂l̂ of the L1 solution and runs the threshold test of
// the statistics pass (-l bound). Fatal 6 with -f, fatal 5 when the simplex stops without an
// optimum or the design has a rank below u, fatal 2 when Au'·Au cannot be inverted. Returns
// the number of eliminated observations.
int l1_estimate(Run& run);

// The -8 step: assembles, solves the Chebyshev problem, applies it to the unknowns and runs
// the statistics pass without a test; sets `l1_follows`. Fatal 6 with -f, fatal 5 as for L1.
void linf_estimate(Run& run);

// L1 solution of the overdetermined system Ã·x ≈ b̃ (n observations, u unknowns).
//   tableau    in: kind 8, (n + 3) × (u + 3); Ã(i, j) at (i + 1, j + 1). Destroyed (work
//              space); on return its corner (n + 2, u + 2) holds the objective Σ|e|.
//   b          in: kind 1, 1 × (n + 3); b̃(i) at (0, i + 1). Work space.
//   tolerance  in: entries below it (relative to the largest |Ã|) never serve as pivots.
//   rank       out: number of unknowns brought into the basis (u for a regular design).
//   status     out: 0 unique optimum, 1 optimum not unique, 2 stopped by rounding errors.
//   iterations out: simplex pivots.
//   x          out: u solution values (zeros for unknowns not in the basis).
//   e          out: n residuals b̃ − Ã·x.
//   basis      out: n marks, 1 for the observations the solution fits exactly (the basis
//              observations, whose residual is zero), else 0.
// Prints the running pivot count as "%5d" and five backspaces.
void l1_simplex(SPARSE& tableau, int n, int u, SPARSE& b, double tolerance, int& rank, int& status,
                int& iterations, std::vector<double>& x, std::vector<double>& e,
                std::vector<unsigned char>& basis);

// Chebyshev solution: x minimising max |Ã·x − b̃|.
//   tableau    in: kind 8, (u + 3) × (n + 1); Ã(i, j) at (j, i), i.e. one row per unknown.
//   b          in: kind 1, (n + 1) × 1; b̃(i) at (i, 0). On return (i, 0) holds the residual
//              Ã(i)·x − b̃(i).
//   rank, status, iterations as for `l1_simplex`; x out: u values; z out: the minimax value.
void linf_simplex(SPARSE& tableau, int n, int u, SPARSE& b, double tolerance, int& rank, int& status,
                  int& iterations, std::vector<double>& x, double& z);

}  // namespace quavi
