// The last step of the approximate values: start values of fitted shapes (circles, spheres,
// planes) and of 3D transformations, estimated from the points the constructions found.
// The call reads the shapes' points from `lists`, writes the parameters into `tables`, logs each
// fit and counts the parameters it sets off `open_unknowns`.
#pragma once

#include "approx/work_lists.h"
#include "store/network_tables.h"

namespace quavi {

void fit_shapes_and_transformations(NetworkTables& tables, const WorkLists& lists, int& open_unknowns);

// The 3D transformations (fits_transformations.cpp): a similarity estimate from the identical
// points of each transformation observed by "X'", "Y'", "Z'"; fewer than three end the run.
void fit_transformations(NetworkTables& tables, int& open_unknowns);
// Circles ("Kreis") with at least 3 known points, spheres ("Kugel") with at least 4 given
// points, planes ("Ebene") with at least 3 points known in position and height, each with an
// unknown among its parameter or centre: logs 133/134, 71/72 and 68/69 (24 when the points
// admit no such shape) and sets the radius, the centre's unknown coordinates and the plane's
// values (fits_shapes.cpp).
void fit_shapes(NetworkTables& tables, const WorkLists& lists, int& open_unknowns);

}  // namespace quavi
