// The check for a missing datum before an adjustment: a network whose points of one kind are
// all unknown and whose observations only relate points to each other cannot be solved, and
// the surveyor is told what to add instead of meeting a pivot warning and a rank defect.
#pragma once

#include <string>

namespace quavi {

struct Run;

// The text of fatal 172 when the run's network certainly lacks its datum, else empty. That is
// so when no -f is given, no condition equation and no local system exists, every active
// observation is of a type that only compares points with each other (directions, distances,
// zenith angles, height and coordinate differences, angles between lines, perpendicular
// offsets), and all coordinates of the 2D points, of the heights or of the 3D points are
// unknowns: moving all points of that kind together then changes no observation, so the
// normal matrix is singular. Other singular networks keep the full rank-defect report.
std::string missing_datum_text(const Run& run);

// Ends the run with fatal 172 when `missing_datum_text(run)` is not empty.
void check_datum(const Run& run);

}  // namespace quavi
