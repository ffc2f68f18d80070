// Conjugate gradients for the normal equations N·x = n, the iterative choice of -a,cg.
#pragma once

#include "matrix/sparse.h"

namespace quavi {

// Conjugate gradients in the least-squares formulation (it minimises |N·x - n|).
//   N  in: u × u, read through its stored elements (kinds 4 and 12; kind 12 in time
//      proportional to its nonzeros), with its scale.
//   n  in: u × 1, with its scale.
//   x  out: defined as kind 1, u × 1, scale 1, before the iteration starts.
// Always true; a breakdown leaves x = 0. Ends with warning 131 (squared residual, iterations)
// and adds its time to the inversion clock (`add_inversion_seconds`).
bool cg_solve(const SPARSE& N, const SPARSE& n, SPARSE& x);

}  // namespace quavi
