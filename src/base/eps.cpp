// The zero threshold and the inversion clock.
#include "base/eps.h"

#include "base/util.h"

namespace quavi {

namespace {
// 2^-52, the machine epsilon of IEEE doubles, until the driver sets the run's value.
double zero_threshold = 2.220446049250313e-16;
double inversion_microseconds = 0.0;
}  // namespace

double eps() { return zero_threshold; }
void set_eps(double value) { zero_threshold = value; }

double eps_twice() {
  static const double twice = 2.0 * machine_epsilon();
  return twice;
}

void add_inversion_seconds(double seconds) { inversion_microseconds += seconds * 1e6; }
double inversion_seconds() { return inversion_microseconds * 1e-6; }
void reset_inversion_clock() { inversion_microseconds = 0.0; }

}  // namespace quavi
