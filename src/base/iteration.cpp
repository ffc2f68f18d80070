// The iteration control of the pre- and final adjustment.
#include "base/iteration.h"

#include <cmath>

#include "base/messages.h"
#include "base/timer.h"

namespace quavi {

void iteration_loop(IterationRecord& record, const char* stage,
                    const std::function<IterationStep(bool first)>& step) {
  // Counting from zero means only the first call of step sees true, and the record then counts
  // this run's iterations alone.
  record.done = 0;
  double mean_square = 0.0;
  do {
    Stopwatch watch;
    IterationStep result = step(record.done == 0);
    // No unknowns give 0, which meets any bound of 0 or more; e.g. increments summing 0.0004 over
    // 4 unknowns give 1e-4.
    mean_square = result.unknowns > 0 ? result.sum_squared_increments / static_cast<double>(result.unknowns) : 0.0;
    ++record.done;
    const double s0 = std::sqrt(result.variance_factor) * result.sigma_scale;
    warning(52, record.done, stage, mean_square, watch.lap_seconds(), s0);
    record.last_sigma0 = s0;
  } while (record.done < record.max_iterations && mean_square > record.bound);
  // The last iteration may still have met the bound; the '<' or '>' shows which.
  if (record.done == record.max_iterations)
    warning(1, record.done, stage, mean_square, mean_square <= record.bound ? '<' : '>', record.bound);
  record.last_mean_square = mean_square;
}

}  // namespace quavi
