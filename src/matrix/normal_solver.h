// The one place where the engine chooses how the normal equations N·x = n are solved and how
// the cofactors Qxx = N^-1 are obtained. Today the covariance comes from the in-place sweep of
// a packed N; a sparse covariance method for very large networks replaces
// `invert_normal_matrix` and `normal_matrix_kind` without touching the engine or the report.
#pragma once

#include <cstdint>

#include "matrix/sparse.h"

namespace quavi {

enum class NormalSolver { inverse, ldl, cg };

// The solver named by the second value of -a; "ldl" wins when both were named.
NormalSolver choose_normal_solver(bool ldl, bool cg);

// Kind in which to form N: symmetric sparse when a sparse solver gives x and no cofactors are
// needed (time and memory follow the nonzeros), else the packed triangle the sweep inverts.
int32_t normal_matrix_kind(NormalSolver solver, bool need_covariance);

// x := N^-1·n. With `inverse` N is inverted in place first (it then holds Qxx). False when N
// is singular (the warnings are given); the caller then reports the rank defect.
bool solve_normal_equations(NormalSolver solver, SPARSE& N, const SPARSE& n, SPARSE& x, bool debug);

// Qxx := N^-1 in place (scale 1/scale). False after warnings 123 and 124.
bool invert_normal_matrix(SPARSE& N);

}  // namespace quavi
