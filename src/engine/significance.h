// The t test of a change against its standard deviation: the quantile of the run's redundancy
// and the verdict.
#pragma once

namespace quavi {

// One-sided upper alpha-quantile of Student's t with f degrees of freedom; 10^6 for f <= 0.
double test_quantile(int f, double alpha);
// Whether |change| / sigma exceeds the quantile (T = 0 for a zero sigma).
bool change_significant(double change, double sigma, double quantile);

}  // namespace quavi
