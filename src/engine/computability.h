// Checks that keep numbers the adjustment cannot use from turning into NaN coordinates or a
// silent "success": every observation's row of one linearisation, and every solution before
// it is added to the unknowns. The observation equations stay pure; they are checked here,
// once, for all types.
#pragma once

#include "matrix/sparse.h"

namespace quavi {

struct Run;

// After the observation pass of `build_a_matrix`: every active row must have finite partial
// derivatives (A), a finite misclosure (l) and, when the weights were built in this pass
// (`weights_built`), a cofactor (σ·sigma_scale)² that is a positive normal double, so that its
// weight is finite; and, checked when the weights are built, no direction ("H", "H2") may aim
// from a set-up at its own point. The first row in walk order that fails ends the run with
// fatal 160 citing that observation's input line and the reason (coincident points make
// partials 0/0, a zero standard deviation an infinite weight).
void require_computable_rows(Run& run, bool weights_built);

// Before x̂ is added to the unknowns: every element must be finite. Otherwise warning 73 names
// the first such unknown index and the run ends with fatal 2, before any unknown is changed.
void require_finite_solution(const SPARSE& x);

}  // namespace quavi
