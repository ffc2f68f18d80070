// The iteration control of the pre- and final adjustment: repeat an assemble-solve-apply step
// until the mean square of the solution increments is at most the stage's bound or the stage's
// maximum of iterations is reached, reporting each iteration (warning 52) and a stop at the
// maximum (warning 1).
#pragma once

#include <functional>

#include "base/options.h"

namespace quavi {

// What one assemble-solve-apply step of an iteration reports back.
struct IterationStep {
  double sum_squared_increments = 0.0;
  long unknowns = 0;
  double variance_factor = 0.0;
  // The power of ten the a priori sigmas were scaled by: sqrt(variance_factor)·sigma_scale is
  // the unit-free s0 that warning 52 shows.
  double sigma_scale = 1.0;
};

// Iterates `step` (its argument: is this the first iteration) until the mean square increment
// is at most the record's bound or the maximum is reached; gives warning 52 per iteration and
// warning 1 when the maximum is reached. `stage` is "Vor" or "End".
void iteration_loop(IterationRecord& record, const char* stage,
                    const std::function<IterationStep(bool first)>& step);

}  // namespace quavi
