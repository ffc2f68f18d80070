// Start values of shapes and transformations: none yet, since no shape or transformation has an
// observation equation that the adjustment could use them in (see fits.h).
#include "approx/fits.h"

namespace quavi {

void fit_shapes_and_transformations(NetworkTables& tables, const WorkLists& lists, int& open_unknowns) {
  fit_shapes(tables, lists, open_unknowns);
}

}  // namespace quavi
