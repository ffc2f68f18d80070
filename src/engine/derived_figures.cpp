// Gathers the figures of the final adjustment that the outputs print.
#include "engine/derived_figures.h"

#include "engine/assembly.h"
#include "engine/significance.h"
#include "input/settings.h"

namespace quavi {

DerivedFigures compute_derived_figures() {
  DerivedFigures figures;
  figures.point_effects = compute_point_effects();
  figures.t_quantile = test_quantile(engine_state().redundancy, settings().ttest_alpha);
  return figures;
}

}  // namespace quavi
