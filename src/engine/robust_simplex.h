// Internal to the two simplex solvers of the robust estimates (engine/robust_l1.cpp and
// engine/robust_linf.cpp); the stage's interface is engine/robust.h.
#pragma once

#include <cstdint>

#include "base/messages.h"
#include "matrix/sparse.h"

namespace quavi::robust_simplex {

// Element (i, j) of m with m's scale.
inline double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

// The running pivot count on the console: "%5d" and five backspaces, so the next count
// overwrites it.
inline void show_iteration(int iterations) { console("%5d\b\b\b\b\b", iterations); }

}  // namespace quavi::robust_simplex
