// Start values of shapes and transformations: none yet, since no shape or transformation has an
// observation equation that the adjustment could use them in (see fits.h).
#include "approx/fits.h"

namespace quavi {

void fit_shapes_and_transformations(NetworkTables& tables, const WorkLists&, int& open_unknowns) {
  fit_transformations(tables, open_unknowns);
}

}  // namespace quavi
