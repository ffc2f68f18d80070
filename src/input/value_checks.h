// Limits on the numbers of input records. A number outside its class's range ends the run with
// message 159 "unzulässiger Zahlenwert '%s' für %s", naming the value and the limit; the
// message cites the input line being read. The record readers call these right after their
// numbers are scanned, before anything is converted or stored.
//
// Classes and limits (the reasons are in value_checks.cpp):
//   coordinate, length, measured value, parameter   finite, |x| <= 1e9
//   angle (in the entered unit)                     finite, |x| <= 1e6
//   standard deviation                              0 (none given) or 1e-12 <= x <= 1e9
#pragma once

#include "input/records_common.h"
#include "model/observation_types.h"

namespace quavi {

enum class ValueClass {
  coordinate,  // Hochwert, Rechtswert, height, X, Y, Z of a point (m)
  length,      // instrument height, length of a measurement line (m)
  measured,    // an observed value that is not an angle
  angle,       // an observed or set-up angle in its entered unit
  parameter,   // values of parameters, distance-meter, axis-error and cyclic sets,
               // transformations, cameras, ellipsoids and covariance rows
  sigma,       // an a-priori standard deviation or a group accuracy component
};

inline constexpr double kMaxMagnitude = 1e9;
inline constexpr double kMaxAngle = 1e6;
inline constexpr double kMinSigma = 1e-12;

// True when `value` lies within the limits of its class.
bool value_acceptable(double value, ValueClass kind);

// Fatal 159 when `value` (or one of the `count` values) is outside its class's limits.
void check_value(double value, ValueClass kind);
void check_values(const double* values, int count, ValueClass kind);

// An observation's value and its individual standard deviation (0 = none). The value is an
// angle for the angle types ("H", "H2", "V", "dT" and their eccentric forms) and for observed
// unknowns of an angle component (`observed.kind` -1: not an observed unknown).
void check_observation_values(int type, const ObservedUnknown& observed, double value, double sigma);

}  // namespace quavi
