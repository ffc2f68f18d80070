// The centroid reduction of coordinate observations, held by the run (engine/run.h).
#pragma once

namespace quavi {

// The offsets by which "X", "Y", "Z" (set 0) and "X'", "Y'", "Z'" (set 1) observations were
// reduced when read; the true value is the stored value plus the offset.
struct CentroidReduction {
  double offset[2][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  void reset() { *this = CentroidReduction{}; }
  double true_value(int set, int component, double stored) const { return stored + offset[set][component]; }
};

}  // namespace quavi
