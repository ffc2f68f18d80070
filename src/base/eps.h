// The engine's zero threshold `eps` and the inversion clock.
//
// `eps` is one process-wide value: the driver sets it once, from the machine epsilon or from
// option -e, through `set_eps`; everything else only reads it. Until then it holds 2^-52.
// `eps_twice` is twice the machine epsilon, the threshold of the geometry helpers; -e does not
// change it.
#pragma once

namespace quavi {

double eps();
void set_eps(double value);
double eps_twice();

// Adds seconds spent in an inversion or a sparse solver to the run's inversion clock,
// `run_state().inversion_microseconds`, which the driver's summary line prints.
void add_inversion_seconds(double seconds);

}  // namespace quavi
