// Observation equations of close-range photogrammetry: the image coordinates "px" and "py" of
// an object point on a photo, and the differences "dAzimuth", "dTilt", "dSwing" of the
// rotations of two photos.
//
// A photo (FOTO) has a projection centre (a network point with 2D coordinates and height), a
// rotation parameter (PARAM, three angles in radians, read by the "RotationsMatrixTyp"
// setting) and a camera (CAM: cx, cy, px0, py0, K1..K4, P1, P2, C1, C2). Image coordinates and
// camera constants are in the unit the input uses for them (millimetres or pixels).
#pragma once

#include "model/equation_row.h"
#include "store/network_records.h"

namespace quavi {

void image_x_equation(const EquationContext&, const ObservationRecord&, EquationRow&);           // px
void image_y_equation(const EquationContext&, const ObservationRecord&, EquationRow&);           // py
void azimuth_difference_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // dAzimuth
void tilt_difference_equation(const EquationContext&, const ObservationRecord&, EquationRow&);     // dTilt
void swing_difference_equation(const EquationContext&, const ObservationRecord&, EquationRow&);    // dSwing

// The 21 values an image coordinate depends on, in this order: object point (Rechtswert,
// Hochwert, height), projection centre (the same), rotation angles a1, a2, a3 (radians), cx,
// cy, px0, py0, K1, K2, K3, K4, P1, P2, C1, C2.
inline constexpr int kImageValues = 21;

// Image coordinates xy[0..1] of the collinearity equations with the camera's distortion, for
// the rotation matrix of `rotation_type`; uv[0..1], when not nullptr, receives the undistorted
// coordinates relative to the principal point (u = x' − px0, v = y' − py0).
void image_projection(int rotation_type, const double* w, double* xy, double* uv = nullptr);

// Azimuth, tilt and swing (radians) of a rotation matrix R (row by row), as the rotation
// differences compare them: tilt = arccos(r33); at tilt 0 exactly the azimuth comes from the
// trace and the swing is 0.
void rotation_comparison_angles(const double* R, double* out);

}  // namespace quavi
