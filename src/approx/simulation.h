// Network simulation (option -s): the observed values of directions, horizontal and slope
// distances and zenith angles are replaced by the values computed from the given coordinates,
// heights and orientations plus normally distributed noise with each observation's a priori
// standard deviation. A network can so be planned and its accuracy studied before it is
// measured; the run then adjusts the simulated values as if they had been read.
#pragma once

#include <cstdint>

#include "model/equation_row.h"
#include "store/network_tables.h"

namespace quavi {

// The program's own sequence of standard normal numbers: a fixed linear congruential
// generator of 15-bit numbers and the polar method, so that every run, on every platform,
// draws the same numbers and two simulations of one network give identical files.
class NormalDeviates {
 public:
  // Standard normal, N(0, 1). Draws pairs: every second call returns the pair's kept value.
  double next();
  // The generator's next number in [0, 32767].
  int next_uniform15();

 private:
  std::uint32_t state_ = 1;
  bool has_spare_ = false;
  double spare_ = 0.0;
};

// Replaces the values of the active observations of the kinds "H", "S", "D" and "V", in table
// order, by computed value + noise (horizontal directions into [0, 400) gon, distances as
// absolute values), logging each change with message 46 or 47 (old minus new value, noise).
// The computed value and the standard deviation are those of the observation's own equation
// with `context`, so the simulated network is consistent with the model it is adjusted in.
// Observations between coincident points, in local systems, or naming a point without the
// record they need keep their values. Returns the number of values replaced.
int simulate(NetworkTables& tables, const EquationContext& context);

}  // namespace quavi
