// Look-ups and result figures that the result report shares with the other outputs: names of
// points, parameters and point codes, the fix mask of a record's unknowns, standard deviations
// and correlations from the cofactors of the unknowns, the significance mark of a change, and
// the t quantile of the tests.
//
// Standard deviations and correlations read the run's Qxx (matrix_set().qxx) and the variance
// factor of the last solve (engine_state().s0_squared); before a solve Qxx is empty and every
// figure is 0.
#pragma once

#include <string>

namespace quavi {

// The NAMEN text of a point id; "" for an id that is not found.
const char* PointName(int id);
// The NAMEP text of a parameter, camera, photo or group id; "" when not found.
const char* ParameterName(int id);
// The PCODE text without its enclosing double quotes; "" for -1.
std::string PointCodeText(int id);
// n characters, '1' for an index that is not -1 (estimated) and '0' for -1 (fixed); "" for
// n < 1. One static buffer, overwritten by the next call.
const char* FixMask(int n, const int* indices);

// Cofactor q_ij of the unknowns (0 outside Qxx or for index -1).
double Cofactor(int i, int j);
// sqrt(s0² q_ii); a q_ii below the zero threshold counts as 0; 0 for index -1.
double StdDev(int index);
// s0² q_ij / (StdDev(i) StdDev(j)); with a vanishing product 0 when the covariance is 0,
// else +1 or -1 by its sign.
double Correlation(int i, int j);
// The correlation in percent truncated towards zero.
int CorrelationPercent(int i, int j);
// Whether Qxx is held complete (symmetric packed), which the "k" column needs.
bool CofactorsComplete();

// One-sided upper alpha-quantile of Student's t with f degrees of freedom, the engine's
// t_quantile; 10^6 for f <= 0.
double ReportTQuantile(int f, double alpha);
// "<>" when |x - x0| / StdDev(index) exceeds the t quantile of the run's redundancy and
// "TTestAlpha", "==" otherwise (T = 0 for a zero standard deviation).
const char* SignificanceMark(double x, double x0, int index);
// The same for angles in gon: the change is taken in the range of +-200 gon first.
const char* SignificanceMarkGon(double x, double x0, int index, double factor_to_gon);

// The mark of a change against a standard deviation given directly, in the same unit (derived
// values whose accuracy is propagated, not read from Qxx).
const char* SignificanceMarkSigma(double change, double sigma);

// The redundancy f = assembled observations - u + d + c of the network as it stands.
int ReportRedundancy();

}  // namespace quavi
