// Cofactors, standard deviations and correlations of the unknowns.
#include "engine/unknown_accuracy.h"

#include <algorithm>
#include <cmath>

#include "base/eps.h"

namespace quavi {

double unknown_cofactor(const UnknownAccuracy& a, int i, int j) { return a.cofactors->at(i, j); }

bool cofactors_complete(const UnknownAccuracy& a) { return a.cofactors->complete(); }

// A variance this small beside the largest one of Qxx is what is left of a zero by rounding: a
// coordinate that a free network's datum fixes (two datum points across their line) comes out
// of N+·N·N+ as some 1e-17 of the largest variance, in units that depend on the scaling of the
// weights, so that the absolute zero threshold alone keeps some of them. 1e-15 keeps every real
// variance: it is a standard deviation 3e-8 of the largest, a scale factor's 1 ppm beside a
// point known to 30 m.
constexpr double kRoundingVariance = 1e-15;

double unknown_sigma(const UnknownAccuracy& a, int index) {
  if (index < 0) return 0.0;
  double q = unknown_cofactor(a, index, index);
  if (std::fabs(q) < eps() || std::fabs(q) <= kRoundingVariance * a.cofactors->largest_variance()) q = 0.0;
  double variance = a.s0_squared * q;
  return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// |q_ij| <= sqrt(q_ii q_jj) holds for every cofactor matrix, so a covariance with an unknown that
// has no variance (a coordinate a free network's datum fixes, such as those of two datum points
// across their line) is rounding, and so is a quotient beyond +-1: neither may reach the report
// as a correlation.
double correlation_of(double covariance, double sigma_i, double sigma_j) {
  if (sigma_i == 0.0 || sigma_j == 0.0) return 0.0;
  return std::clamp(covariance / (sigma_i * sigma_j), -1.0, 1.0);
}

double unknown_correlation(const UnknownAccuracy& a, int i, int j) {
  return correlation_of(a.s0_squared * unknown_cofactor(a, i, j), unknown_sigma(a, i), unknown_sigma(a, j));
}

// Two unknowns that move only together (two datum points of a free network, whose datum leaves
// them a single common motion) are correlated by exactly +-1, which the cofactors give as
// 1 - 1e-15 or 1 - 1e-13 depending on how they were computed; truncated, that would print 99
// from one way of inverting N and 100 from the other. A correlation within 1e-9 of +-1, the
// agreement of cofactors computed different ways, is +-1.
constexpr double kWholeCorrelation = 1e-9;

int unknown_correlation_percent(const UnknownAccuracy& a, int i, int j) {
  double correlation = unknown_correlation(a, i, j);
  if (1.0 - std::fabs(correlation) <= kWholeCorrelation) correlation = std::copysign(1.0, correlation);
  return static_cast<int>(correlation * 100.0);
}

}  // namespace quavi
