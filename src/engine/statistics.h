// Reliability statistics of the observations after a full solution (residual, standard
// deviation of the adjusted observation, redundancy number, normalised residual), the outlier
// tests that may follow them (threshold on |v|/σ_l̂ after L1, data snooping on the normalised
// residuals), the elimination of an observation into a function record, and the quantiles of
// the F and t distributions through the regularised incomplete beta function.
//
// All record fields are written in the walk order of MWERT over active records, which is the
// row order of the last assembly (assembly.h); the matrices read are those of `matrix_set()`
// after a non-fast `solve`: v (n × 1), Qll (n × n), Ql̂l̂ (diagonal n × n), scaled as the
// assembly scales them (sigma_scale).
#pragma once

namespace quavi {

// Bits of the `mode` of `test_residuals`.
inline constexpr int kThresholdTest = 1;  // |v|/σ_l̂ against the -l bound (after L1)
inline constexpr int kSnoopingTest = 2;   // normalised residual against the -d bound

// The statistics pass over all active observations; with `test` set, `mode` selects the
// threshold test and/or data snooping (bits above; the eliminations are those of
// snooping.h). Returns the number of eliminations; the function copies of eliminated
// observations are in MWERT when it returns.
int test_residuals(bool test, int mode);

// Upper α-quantile of the F distribution with (f1, f2) degrees of freedom.
double f_quantile(double f1, double f2, double alpha);
// One-sided upper α-quantile of Student's t with f degrees of freedom; 10⁶ for f = 0.
double t_quantile(double f, double alpha);
// Regularised incomplete beta function I_x(a, b); x outside [0, 1] ends the run with the
// unnumbered error "Bad x in routine BETAI".
double betai(double a, double b, double x);
// Its continued fraction; no convergence ends the run with "a or b too big, or ITMAX too
// small in BETACF".
double betacf(double a, double b, double x);
// ln Γ(x) for x > 0 (Lanczos, six terms).
double gammln(double x);

}  // namespace quavi
