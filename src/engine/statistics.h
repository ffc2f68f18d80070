// Reliability statistics of the observations after a full solution (residual, standard
// deviation of the adjusted observation, redundancy number, normalised residual), the outlier
// tests that may follow them (threshold on |v|/σ_l̂ after L1, data snooping on the normalised
// residuals), the elimination of an observation into a function record, and the quantiles of
// the F and t distributions through the regularised incomplete beta function.
//
// All record fields are written in the walk order of MWERT over active records, which is the
// row order of the last assembly (assembly.h); the matrices read are the run's after a
// non-fast `solve`: v (n × 1), Qll (n × n), Ql̂l̂ (diagonal n × n), scaled as the assembly
// scales them (sigma_scale).
#pragma once

namespace quavi {

struct Run;

// Bits of the `mode` of `test_residuals`.
inline constexpr int kThresholdTest = 1;  // |v|/σ_l̂ against the -l bound (after L1)
inline constexpr int kSnoopingTest = 2;   // normalised residual against the -d bound

// The statistics pass over all active observations; with `test` set, `mode` selects the
// threshold test and/or data snooping (bits above; the eliminations are those of
// snooping.h). Returns the number of eliminations; the function copies of eliminated
// observations are in MWERT when it returns.
int test_residuals(Run& run, bool test, int mode);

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

// Regularised lower incomplete gamma function P(a, x) for a > 0, x >= 0.
double gammp(double a, double x);
// The p-quantile of the chi-square distribution with f degrees of freedom, the x with
// P(χ²_f <= x) = p (tables write it χ²(p; f)); 0 for p <= 0 or f <= 0, 10⁶ for p >= 1.
double chi2_quantile(double f, double p);

// The global test of the adjustment: the a posteriori standard deviation of unit weight s0
// against its a priori value 1. Under the null hypothesis [pvv] = v'Pv (unit-free) follows a
// chi-square distribution with r degrees of freedom; the test is two-sided at the error
// probability α, so [pvv] is accepted between χ²(α/2; r) and χ²(1−α/2; r). A too large s0 says
// that the observations or the model are worse than their a priori accuracies claim, a too
// small one that the accuracies were set too pessimistic.
struct GlobalTest {
  int redundancy = 0;
  double sigma0_hat = 0.0;  // sqrt(s0²)·sigma_scale
  double pvv = 0.0;         // v'Pv in the unit-free scale, sigma0_hat²·r
  double alpha = 0.0;
  bool tested = false;      // false without degrees of freedom
  double lower = 0.0;       // χ²(α/2; r)
  double upper = 0.0;       // χ²(1−α/2; r)
  int verdict = 0;          // 0 accepted, +1 s0 too large, −1 s0 too small
};
// The figures from the variance factor s0² (in the scale of the assembly), sigma_scale, the
// redundancy r and the error probability α.
GlobalTest global_test(double s0_squared, double sigma_scale, int redundancy, double alpha);
// The same for the last solve of the engine with the error probability of the F test
// ("FTestAlpha"): the test compares two variances, as the F test of the variance components
// does.
GlobalTest current_global_test(const Run& run);

}  // namespace quavi
