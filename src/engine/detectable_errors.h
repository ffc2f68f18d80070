// The error of one observation that data snooping with the run's bound k would just detect:
// k / sqrt(r) times the standard deviation of its residual.
#pragma once

#include <map>

namespace quavi {

struct NetworkTables;

// k / sqrt(r) (k the data-snooping bound) of every observation record (by MWERT record number) whose
// redundancy number r is not <= 0; the residual's standard deviation, in the unit it is shown in, turns it
// into the error.
std::map<int, double> compute_detectable_error_factors(NetworkTables& tables, double k);

}  // namespace quavi
