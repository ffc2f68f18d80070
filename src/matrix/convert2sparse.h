// The bridge from the normal equations N·x = n to SuiteSparse (module `convert2sparse`): AMD
// ordering and LDL' factorisation, the direct choice of -a,ldl.
//
// The solve reads N through its stored elements (kinds 4 and 12; kind 12 in time proportional
// to its nonzeros), honours the scales of N and n, defines x as kind 1, u × 1, scale 1, and
// adds its time to the inversion clock (`add_inversion_seconds`).
#pragma once

#include <cstdint>
#include <vector>

// Conjugate gradients, the other sparse solver, has its own file; it comes along here so that
// whoever chooses between the two sparse solvers includes one header.
#include "matrix/conjugate_gradient.h"
#include "matrix/sparse.h"

namespace quavi {

// Figures of the last LDL solve, for the benchmark and the tests.
struct LdlStatistics {
  int64_t nonzeros_l = 0;       // Lp[u] + u, the factor with its diagonal
  double fill_percent = 0.0;    // as printed in warning 129
  double ordering_seconds = 0.0;
  double factor_seconds = 0.0;  // symbolic + numeric factorisation and the solves
  int64_t zero_pivot = -1;      // permuted index of the failed pivot, -1 = none
};

// Compressed columns of the symmetric N with both triangles: Ap (size+1), Ai and Ax (one
// entry per element with |value| > threshold), rows sorted within each column. Values are the
// stored ones (without N's scale). Kinds other than 4 and 12: fatal 70.
void MATRIX_S_to_sparse(const SPARSE& N, int32_t size, std::vector<int64_t>& Ap, std::vector<int64_t>& Ai,
                        std::vector<double>& Ax, double threshold);

// AMD + LDL'. False after warning 128 (ordering failed) or warning 130 (zero pivot in D),
// then warning 129 with the size of L and the times. A pivot counts as zero when it is below
// kLdlPivotShare of its diagonal element, since the library itself flags only exact zeros.
// In debug mode writes the pattern plots "a_symbolic.txt", "a_permuted_symbolic" and
// "L_symbolic" and prints AMD's control parameters and statistics.
inline constexpr double kLdlPivotShare = 1e-10;
bool ldl_solve(const SPARSE& N, const SPARSE& n, SPARSE& x, bool debug, LdlStatistics* statistics = nullptr);

}  // namespace quavi
