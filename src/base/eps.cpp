// The zero threshold and the inversion clock.
#include "base/eps.h"

#include "base/run_state.h"
#include "base/util.h"

namespace quavi {

namespace {
// 2^-52, the machine epsilon of IEEE doubles, until the driver sets the run's value.
double zero_threshold = 2.220446049250313e-16;
}  // namespace

double eps() { return zero_threshold; }
void set_eps(double value) { zero_threshold = value; }

double eps_twice() {
  static const double twice = 2.0 * machine_epsilon();
  return twice;
}

void add_inversion_seconds(double seconds) { run_state().inversion_microseconds += seconds * 1e6; }

}  // namespace quavi
