// The last step of the approximate values: transformations, then shapes, each in its own file.
#include "approx/fits.h"

namespace quavi {

void fit_shapes_and_transformations(NetworkTables& tables, const WorkLists& lists, int& open_unknowns) {
  fit_transformations(tables, open_unknowns);
  fit_shapes(tables, lists, open_unknowns);
}

}  // namespace quavi
