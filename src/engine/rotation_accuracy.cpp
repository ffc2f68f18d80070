// Normal form of planes and the azimuth/tilt/swing and axis/angle forms of rotations, with
// their propagated cofactors.
#include "engine/rotation_accuracy.h"

#include <cmath>

#include "base/eps.h"
#include "engine/unknown_accuracy.h"
#include "model/geometry.h"
#include "model/rotation.h"

namespace quavi {

namespace {

// The cofactors of three parameter values (0 where a value is not an unknown).
void parameter_cofactors(const UnknownAccuracy& accuracy, const int* unknown, double* Q, bool& estimated) {
  estimated = false;
  for (int i = 0; i < 3; ++i) {
    if (unknown[i] != -1) estimated = true;
    for (int j = 0; j < 3; ++j)
      Q[i * 3 + j] =
          unknown[i] != -1 && unknown[j] != -1 ? unknown_cofactor(accuracy, unknown[i], unknown[j]) : 0.0;
  }
}

// Unit normal n = v/|v| and distance d = 1/|v| of the plane v·p = 1; false for v = 0.
bool normal_form(const double* v, double* out) {
  double length = norm3(v);
  if (length < eps()) return false;
  for (int i = 0; i < 3; ++i) out[i] = v[i] / length;
  out[3] = 1.0 / length;
  return true;
}

}  // namespace

double derived_sigma(const DerivedForm& d, int i, double s0_squared) {
  double q = d.Q[i * d.n + i];
  if (std::fabs(q) < eps()) q = 0.0;
  return std::sqrt(s0_squared * std::fabs(q));
}

// As unknown_correlation: 0 beside a value without variance, rounding held within [-1, 1].
double derived_correlation(const DerivedForm& d, int i, int j, double s0_squared) {
  return correlation_of(s0_squared * d.Q[i * d.n + j], derived_sigma(d, i, s0_squared),
                        derived_sigma(d, j, s0_squared));
}

bool plane_normal_form(const UnknownAccuracy& accuracy, const int* unknown, const double* value,
                       const double* value0, PlaneForm& plane) {
  plane = PlaneForm{};
  DerivedForm& d = plane.normal;
  d.n = 4;
  if (!normal_form(value, d.value)) return false;
  if (!normal_form(value0, d.value0)) normal_form(value, d.value0);
  // ∂n/∂v = (I - n·nᵀ)/|v|, ∂d/∂v = -d²·n (from n = v/|v|, d = 1/|v|).
  const double* n = d.value;
  const double distance = d.value[3];
  double J[12];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) J[i * 3 + j] = ((i == j ? 1.0 : 0.0) - n[i] * n[j]) * distance;
  for (int j = 0; j < 3; ++j) J[9 + j] = -distance * distance * n[j];
  double Q3[9];
  parameter_cofactors(accuracy, unknown, Q3, d.estimated);
  propagate_cofactors(J, 4, Q3, d.Q);

  // The plane's own frame (third axis the normal) read as the rotation whose third column,
  // the image of the z-axis, is the normal.
  double frame[9];
  plane_frame(d.value, frame);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) plane.rotation[i * 3 + j] = frame[j * 3 + i];
  azimuth_tilt_swing_from_matrix(plane.rotation, plane.azimuth_tilt_swing);
  axis_angle_from_matrix(plane.rotation, plane.axis_angle);
  return true;
}

RotationForms rotation_forms(const UnknownAccuracy& accuracy, int type, const int* unknown,
                             const double* value, const double* value0) {
  double Q3[9];
  bool estimated = false;
  parameter_cofactors(accuracy, unknown, Q3, estimated);

  RotationForms forms;
  DerivedForm& ats = forms.azimuth_tilt_swing;
  ats.n = 3;
  azimuth_tilt_swing_of(type, value, ats.value);
  // At the vertical (tilt 0 or π) azimuth and swing each have no value of their own, and a
  // difference step that crosses it measures that jump, not an accuracy: no accuracies within
  // ten steps of it. The same holds for the axis at θ = 0 and its sign flip at θ = π (steps
  // 0.001).
  ats.estimated = estimated && std::sin(ats.value[1]) > 1e-5;
  azimuth_tilt_swing_of(type, value0, ats.value0);
  ats.angle[0] = ats.angle[1] = ats.angle[2] = true;
  double J[12];
  azimuth_tilt_swing_jacobian(type, value, J);
  propagate_cofactors(J, 3, Q3, ats.Q);

  DerivedForm& aa = forms.axis_angle;
  aa.n = 4;
  axis_angle_of(type, value, aa.value);
  aa.estimated = estimated && aa.value[3] > 0.01 && aa.value[3] < M_PI - 0.01;
  axis_angle_of(type, value0, aa.value0);
  aa.angle[3] = true;
  axis_angle_jacobian(type, value, J);
  propagate_cofactors(J, 4, Q3, aa.Q);
  return forms;
}

}  // namespace quavi
