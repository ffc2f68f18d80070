// Derived forms of parameters with their propagated accuracies: a plane v·p = 1 in normal
// form, and a rotation of three angles as azimuth/tilt/swing and as axis/angle. The cofactors
// of the forms come from those of the parameters' unknowns by J·Q·Jᵀ (analytic for the plane,
// numerical for the rotations).
#pragma once

#include "engine/unknown_accuracy.h"

namespace quavi {

// Up to four derived values with their approximate counterparts and the cofactors of the
// values (dense, at most 4 × 4).
struct DerivedForm {
  int n = 0;
  double value[4] = {};
  double value0[4] = {};
  bool angle[4] = {};  // held in radians
  double Q[16] = {};
  bool estimated = false;  // some parameter behind the values is an unknown, and the
                           // accuracies have a meaning at this value
};

// sqrt(s0² |q_ii|) of value i with the variance factor s0² of the solve; a q_ii below the zero threshold
// counts as 0.
double derived_sigma(const DerivedForm& d, int i, double s0_squared);
// s0² q_ij / (sigma_i sigma_j), held within [-1, 1]; 0 when either standard deviation is 0.
double derived_correlation(const DerivedForm& d, int i, int j, double s0_squared);

// A plane in normal form and its own frame (third axis the normal) read as a rotation.
struct PlaneForm {
  DerivedForm normal;  // unit normal n and distance d
  double rotation[9] = {};  // row-major; its third column, the image of the z-axis, is n
  double azimuth_tilt_swing[3] = {};  // of `rotation`, radians
  double axis_angle[4] = {};          // of `rotation`: unit axis and angle (radians)
};

// A rotation of three angles in its two other forms.
struct RotationForms {
  DerivedForm azimuth_tilt_swing;
  DerivedForm axis_angle;
};

// The normal form of the plane v·p = 1 with `value` as v, with cofactors propagated from
// those of the plane's unknowns (`accuracy`); false for v = 0, which has none. The approximate form comes
// from `value0`, or from `value` when that is 0.
bool plane_normal_form(const UnknownAccuracy& accuracy, const int* unknown, const double* value,
                       const double* value0, PlaneForm& plane);

// The rotation of three angles of `type` (radians) as azimuth/tilt/swing and as axis/angle,
// with cofactors propagated from those of its unknowns.
RotationForms rotation_forms(const UnknownAccuracy& accuracy, int type, const int* unknown,
                             const double* value, const double* value0);

}  // namespace quavi
