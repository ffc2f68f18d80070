// One linearisation of the network: the design matrix A (stored transposed, u × n), the
// misclosures l, the cofactors Qll and weights P, the constraint rows A2 and w2, and after the
// adjustment the functions' cofactors Qff. Also applies a solution to the unknowns.
//
// Observation rows are numbered 0 … n−1 in the walk order of MWERT over active records
// (neither inactive nor eliminated); every later pass that relates a row to a record walks the
// table the same way, so the table must not be reordered between assembly and use.
#pragma once

#include <vector>

#include "model/observation_types.h"

namespace quavi {

struct Run;

// The engine's scalars of one run (held by the run, engine/run.h).
struct EngineState {
  double sigma_scale = 1.0;   // power of ten: smallest a priori sigma times it lies in [1, 10)
  bool weights_built = false; // cleared when an observation is eliminated
  bool sigma_depends_on_coordinates = false;  // raised by the standard-deviation models
  int datum_conditions = 0;   // d, the columns of B
  double s0_squared = 0.0;    // variance factor of the last solve
  int redundancy = 0;         // r = n − u + d + c of the last solve
  bool fast_mode = false;     // on only inside `iterate`
  double sigma0_hat = 0.0;    // sqrt(s0²)·sigma_scale, set by the driver after the final solve
  std::vector<int> record_rows;  // per MWERT record in walk order: its row, or −1
  // MWERT keys of the deleted observations the function pass left out: a point they name is
  // not in the network.
  std::vector<long> uncomputed_deleted;
};

// Where the assembly finds the equation of an observation type and the function of a
// condition type (the run's `equation_lookup` and `condition_lookup`).
using EquationLookup = ObservationEquation (*)(int type_index);
using ConditionLookup = ConditionFunction (*)(int condition_type_index);

// One linearisation into the run's matrices. final_check is the -S mode (misclosures l + v of the
// adjusted network, dumped to kl.m); build_weights asks for Qll and P (rebuilt only when
// `weights_built` is clear or a sigma depends on coordinates). Fatal 54 (u = 0), 55 (n = 0),
// 32 (n + c < u − d), 135 (Qll not invertible), 160 (an observation whose row is not finite or
// whose weight is not, computability.h). Free network (-f): builds B (datum.h).
void build_a_matrix(Run& run, bool final_check, bool build_weights);

// P := Qll^-1; fatal 135 on failure.
void invert_weights(Run& run);

// Adds x̂(index)·step factor (-a) to every unknown component of every table of unknowns; a
// non-finite x̂ ends the run (fatal 2) before anything changes.
void apply_corrections(Run& run);

// F (into a.mat, u × f) and Qff = F·Qxx·F' over the function records and the deleted
// observations, in table order; stores each one's value (residual field: the given value
// minus the one computed from the unknowns), its standard deviation (residual_sigma) and
// |value|/sigma (normalized_residual). A deleted observation naming a point the network does
// not hold is left out with warning 229 and its key kept in `uncomputed_deleted`; a function
// naming one ends the run with the point's message.
// Without a preceding adjustment Qxx is the diagonal of the default accuracies (1 m²).
void build_functions(Run& run, bool after_adjustment);

}  // namespace quavi
