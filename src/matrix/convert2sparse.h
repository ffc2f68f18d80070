// The sparse solvers of the normal equations N·x = n (module `convert2sparse`): the bridge to
// SuiteSparse AMD ordering and LDL' factorisation, and conjugate gradients.
//
// Both solvers read N through its stored elements (kinds 4 and 12; kind 12 in time
// proportional to its nonzeros), honour the scales of N and n, define x as kind 1, u × 1,
// scale 1, and add their time to `s_inv_time`.
#pragma once

#include <cstdint>
#include <vector>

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

// Conjugate gradients in the least-squares formulation (it minimises |N·x - n|). Always true;
// a breakdown leaves x = 0. Ends with warning 131 (squared residual, iterations).
bool cg_solve(const SPARSE& N, const SPARSE& n, SPARSE& x);

// The debug pattern plot of a square pattern given by compressed columns: '.' none, 'X' an
// element, '#' the diagonal. `permuted` selects the title and the tens header of the permuted
// plot. Columns of `Ap`/`Ai` may hold one triangle only (the factor L): the plot mirrors
// nothing and shows what is stored.
void write_pattern_plot(const char* file_name, int64_t size, const int64_t* Ap, const int64_t* Ai, bool permuted);

}  // namespace quavi
