// Variance components of the observation groups (KLASS): after a final adjustment each group's
// variance factor is estimated from the weighted residuals and redundancy numbers of its
// observations and tested against 1 with an F test; groups that fail get their a priori
// variances scaled by it, and the driver adjusts again.
//
// Reads the record fields written by `test_residuals` (statistics.h) and the diagonal of P of
// the last assembly; writes the statistics fields of every GroupRecord.
#pragma once

namespace quavi {

struct GroupRecord;
struct NetworkTables;
struct Run;

// The group that carries the global test of the variance factor ("s0").
inline constexpr const char* kGlobalGroupName = "s0";

// A bound on the driver's estimate-and-readjust loop: the re-weighting settles in two or three
// passes when it can; a group whose estimate cannot move its weights (all its observations
// carry individual standard deviations) would otherwise fail for ever.
inline constexpr int kMaxVariancePasses = 10;

// Clears the statistics of every group and, unless `reset_only`, estimates and tests them.
// Returns true when no group with observations failed its test. Counts the passes (the run's
// `variance_passes`, which the report heading prints).
bool variance_components(Run& run, bool reset_only);

// Every group with observations that failed: each component of its accuracy model is
// multiplied by the square root of its variance factor, so that the model keeps its form and
// the group's accuracy line can state it; the weights are rebuilt at the next assembly.
// Observations with an individual standard deviation keep theirs. Returns the number updated.
int update_classes(Run& run);

// The a priori standard deviation of an observation of the group's mean weight in the last
// pass, sqrt(count / Σ(1/σ²)): the one its weighted estimate s2 is compared with.
double prior_sigma(const GroupRecord& g);

// T := s²_post/s²_prior, inverted with swapped degrees of freedom when below 1; the quantile
// is f_quantile(f1, f2, alpha) with alpha the "FTestAlpha" setting, or 10000 when a degree of freedom is
// below 1. Passed when T is below the quantile.
bool f_test(double s2_post, double s2_prior, double f1, double f2, double& T, double& quantile, double alpha);

// The largest T/quantile over the groups of the last pass (above 1 when one failed).
double worst_test_ratio(NetworkTables& tables);

}  // namespace quavi
