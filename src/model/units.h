// Units of the observation model: the constants that convert gon, degrees and radians, the
// angle and distance units an input file may choose, and how angle observations are converted
// and normalised when they are read.
#pragma once

namespace quavi {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kRho = kPi / 200.0;        // radians per gon (0.015707963267948967)
inline constexpr double kRhoInverse = 200.0 / kPi;  // gon per radian (63.66197723675813)
inline constexpr double kDegree = kPi / 180.0;      // radians per degree
inline constexpr double kTwoPi = 2.0 * kPi;

// Values of the "EinheitWinkel" setting.
enum AngleUnit : int { angle_gon = 0, angle_deg = 1, angle_altgrad = 2 };
// The only "EinheitStrecke", metres.
inline constexpr double kDistanceUnitFactor = 1.0;

// An angle as entered in `unit`, in gon. "altgrad" is sexagesimal degrees packed as d.mmss.
double angle_in_gon(double entered, int unit);

// Normalisations of angles as they are read, each giving its warning when it changes the value.
// Horizontal directions ("H", "H2") and angle differences ("dT", `angle_difference`): into
// [0, 400], a value of exactly 400 stays (warnings 76/77, for "dT" 78/79).
double normalise_direction(double gon, bool angle_difference);
// A direction observed in the second face ("H2"): turned by 200 gon; no warning.
double second_face_direction(double gon);
// Zenith angles ("V"): into [0, 200] (warnings 74 and 75).
double normalise_zenith_angle(double gon);

}  // namespace quavi
