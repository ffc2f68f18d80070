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

// The inversion clock: seconds spent in inversions and solvers, which the driver's summary line
// prints. Process-wide like `eps`, since the matrix routines that add to it know no run; the
// driver resets it at the start of each run.
void add_inversion_seconds(double seconds);
double inversion_seconds();
void reset_inversion_clock();

}  // namespace quavi
