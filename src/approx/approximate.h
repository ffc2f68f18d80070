// Approximate values (option -n): coordinates of new 2D points, heights and orientations of
// set-ups derived from the observations before the first assembly, so that a network file
// needs only the given points' coordinates.
//
// Order of work: direct values (Ho/Re and hoe observations); then rounds of constructions
// (orientations by reciprocal and connection directions, polar points, heights by levelling
// and zenith angles, forward intersection, resection, traverses, arc intersection) until a
// round finds nothing more; then the fits of shapes and transformations (see
// `fit_shapes_and_transformations`). Every determination is a numbered log line that starts
// with the count of unknowns still open; what stays open is listed at the end (39, 40, 192)
// and the adjustment then meets its rank defect, never a silent zero coordinate.
#pragma once

#include "store/network_tables.h"

namespace quavi {

struct ApproximationOptions {
  bool prefer_traverses = false;  // 'y': search traverses before the rounds, and over all points
  bool no_traverses = false;      // 'Y': never search traverses
  bool polar_chains = false;      // 'p': follow each new polar point at once
};

// Computes the approximate values into the records of `tables` and returns the number of
// unknowns left open (all unknowns of the network minus the ones determined); the same number
// ends the log (message 38).
int approximate(NetworkTables& tables, const ApproximationOptions& options);

// For a free network: the datum reference values of every 2D point, height and 3D point become
// its current (approximate) values.
void copy_approximations_to_datum_references(NetworkTables& tables);

}  // namespace quavi
