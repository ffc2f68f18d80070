// The last step of the approximate values: start values of fitted shapes (circles, spheres,
// planes) and of 3D transformations, estimated from the points the constructions found.
//
// The shapes and transformations get their observation equations with their own change; their
// start values arrive with them, here, behind this one call, which then reads the shapes'
// points from `lists`, writes the parameters into `tables`, logs each fit and counts the
// parameters it sets off `open_unknowns`.
#pragma once

#include "approx/work_lists.h"
#include "store/network_tables.h"

namespace quavi {

void fit_shapes_and_transformations(NetworkTables& tables, const WorkLists& lists, int& open_unknowns);

// The 3D transformations (fits_transformations.cpp): a similarity estimate from the identical
// points of each transformation observed by "X'", "Y'", "Z'"; fewer than three end the run.
void fit_transformations(NetworkTables& tables, int& open_unknowns);

}  // namespace quavi
