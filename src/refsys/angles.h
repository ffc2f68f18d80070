// Angle units of the reference systems: radians for computing, decimal degrees for the map
// overlay, and "packed degrees" ddd.mmss (degrees, two digits of minutes, then seconds and
// their decimals) in which zone widths, meridian offsets and datum rotations are given.
// Example: 3.0 is 3 degrees, 7.40 is 7 degrees 40 minutes, 0.0001477 is 1.477 arc seconds.
// Negative values carry the sign in every part (-0.0001477 is -1.477 arc seconds).
#pragma once

namespace quavi {

// x * 180 / pi.
double radians_to_degrees(double radians);

// Packed degrees ddd.mmss to radians. Minute and second digits of 60 or more are not refused;
// they simply count (7.0070 reads as 7 degrees 70 seconds).
double packed_to_radians(double packed);

// Radians to packed degrees; degrees and minutes truncated toward zero.
double radians_to_packed(double radians);

}  // namespace quavi
