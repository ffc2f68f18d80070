// The least-squares solution of one linearised system (Gauss-Markov model): normal equations,
// free-network datum, linear constraints, x̂, residuals, s0², Qxx and the diagonal of Ql̂l̂; and
// the iteration of the non-linear adjustment.
#pragma once

#include "engine/cofactors.h"
#include "matrix/sparse.h"

namespace quavi {

struct Run;

// One solution. A is the design stored transposed (u × n), P the weights (n × n), l the
// misclosures (n × 1). B (u × d) is given for a free network (-f), A2 (c × u) and w2 (c × 1)
// when constraints exist; the solution then satisfies A2·x̂ + w2 = 0. Results: N becomes Qxx
// (kind 4; N⁺·N·N⁺ for a free network) and the run's cofactors read it, or on the sparse path
// (resolve_cofactor_path) N is released and they read the factor's selected inverse, with a
// low-rank correction for conditions and for a free network's datum; x̂
// (u × 1), and unless the run's engine.fast_mode: v = A·x̂ − l (n × 1), vtp = v'·P (1 × n),
// qlldach the diagonal of A·Qxx·A' (kind 5). Returns s0²
// (0 when the redundancy r = n − u + d + c is 0), also kept in the run's engine state with r.
//
// In fast mode an unconstrained system is solved by LDL or CG when -a named them, and N is not
// inverted; s0² then comes from l'·P·l − x̂'·n. A singular system ends the run with the
// rank-defect report (fatal 125); a singular A2·Q00·A2' with fatal 2.
double solve(Run& run, const SPARSE& A, const SPARSE& P, const SPARSE& l, const SPARSE* B, const SPARSE* A2,
             const SPARSE* w2, SPARSE& N, SPARSE& x, SPARSE& v, SPARSE& qlldach, SPARSE& vtp);

// The run's cofactor path, chosen on first use when still automatic: the dense sweep below
// kSparseCofactorUnknowns unknowns and with -D, the sparse factor otherwise.
CofactorPath resolve_cofactor_path(Run& run);

// `solve` on the run's matrices with B when -f and A2/w2 when constraints exist.
double solve_network(Run& run);

// The iteration loop of stage 0 ("Vor") or 1 ("End") with the record of -i/-I: fast mode on,
// each step assembles (weights on the first), solves, applies the corrections; warnings 52
// and 1 as the driver's loop gives them.
void iterate(Run& run, int stage);

}  // namespace quavi
