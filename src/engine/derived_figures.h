// The figures the outputs print beside the adjusted values and that come from the final
// adjustment as a whole: the largest point effects and the t quantile of the run's tests.
// Computed once, after the last solve and before anything is written.
#pragma once

#include "engine/point_effects.h"

namespace quavi {

struct DerivedFigures {
  PointEffects point_effects;
  // The t quantile of the run's redundancy and "TTestAlpha": the bound of the significance
  // marks of changes and of the functions' test values.
  double t_quantile = 0.0;
};

DerivedFigures compute_derived_figures();

}  // namespace quavi
