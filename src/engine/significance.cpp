// t quantile and significance of changes.
#include "engine/significance.h"

#include <cmath>

#include "engine/statistics.h"

namespace quavi {

double test_quantile(int f, double alpha) {
  // A network without redundancy (or an inconsistent count) has no test: the quantile is
  // unbounded, as t_quantile gives it for f = 0.
  return t_quantile(f > 0 ? f : 0, alpha);
}

bool change_significant(double change, double sigma, double quantile) {
  double T = sigma == 0.0 ? 0.0 : std::fabs(change) / sigma;
  return T > quantile;
}

}  // namespace quavi
