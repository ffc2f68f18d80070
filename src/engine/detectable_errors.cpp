// Detectable errors of the observations.
#include "engine/detectable_errors.h"

#include <cmath>

#include "store/network_tables.h"

namespace quavi {

std::map<int, double> compute_detectable_error_factors(NetworkTables& t, double k) {
  std::map<int, double> factors;
  for (bool on = table_first(t.MWERT); on; on = table_next(t.MWERT)) {
    int record = static_cast<int>(table_get(t.MWERT));
    const double r = t.MWERT.record.redundancy;
    // An undefined redundancy number is -1; a NaN one gives a NaN error, shown as such.
    if (!(r <= 0.0)) factors[record] = k / std::sqrt(r);
  }
  return factors;
}

}  // namespace quavi
