// The accuracy of single unknowns after a solve: cofactors, standard deviations and
// correlations read from a run's Qxx (dense or from the sparse factor) and the variance factor
// of its last solve. Before a solve Qxx is empty and every figure is 0.
#pragma once

#include "engine/cofactors.h"

namespace quavi {

struct UnknownAccuracy {
  const Cofactors* cofactors = nullptr;  // never null when the functions below read it
  double s0_squared = 0.0;
};

// The cofactor q_ij of the unknowns (0 outside Qxx or for index -1).
double unknown_cofactor(const UnknownAccuracy& a, int i, int j);
// sqrt(s0² q_ii); a q_ii below the zero threshold, or below 1e-15 of the largest q_jj (rounding),
// counts as 0; 0 for index -1.
double unknown_sigma(const UnknownAccuracy& a, int index);
// s0² q_ij / (unknown_sigma(i) unknown_sigma(j)), held within [-1, 1]; 0 when either
// standard deviation is 0 (an unknown without variance varies with nothing).
// The correlation covariance / (sigma_i sigma_j): 0 beside a quantity without variance, and held
// within [-1, 1], since |q_ij| <= sqrt(q_ii q_jj) and anything else is rounding.
double correlation_of(double covariance, double sigma_i, double sigma_j);
double unknown_correlation(const UnknownAccuracy& a, int i, int j);
// The correlation in percent truncated towards zero; within 1e-9 of +-1 it is +-100.
int unknown_correlation_percent(const UnknownAccuracy& a, int i, int j);
// Whether every entry of Qxx can be read (not the diagonal default), which correlations
// between arbitrary unknowns need.
bool cofactors_complete(const UnknownAccuracy& a);

}  // namespace quavi
