// Cofactors, standard deviations and correlations of the unknowns.
#include "engine/unknown_accuracy.h"

#include <cmath>

#include "base/eps.h"

namespace quavi {

double unknown_cofactor(const UnknownAccuracy& a, int i, int j) { return a.cofactors->at(i, j); }

bool cofactors_complete(const UnknownAccuracy& a) { return a.cofactors->complete(); }

double unknown_sigma(const UnknownAccuracy& a, int index) {
  if (index < 0) return 0.0;
  double q = unknown_cofactor(a, index, index);
  if (std::fabs(q) < eps()) q = 0.0;
  double variance = a.s0_squared * q;
  return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

double unknown_correlation(const UnknownAccuracy& a, int i, int j) {
  double product = unknown_sigma(a, i) * unknown_sigma(a, j);
  double covariance = a.s0_squared * unknown_cofactor(a, i, j);
  if (product < eps()) {
    if (covariance == 0.0) return 0.0;
    return covariance > 0.0 ? 1.0 : -1.0;
  }
  return covariance / product;
}

int unknown_correlation_percent(const UnknownAccuracy& a, int i, int j) {
  return static_cast<int>(unknown_correlation(a, i, j) * 100.0);
}

}  // namespace quavi
