// Seven-parameter (Helmert) datum shift. The rotations are the exact matrices, not the
// small-angle form, so a shift with zero parameters and scale 1 is the identity to the bit.
#include "refsys/datum_shift.h"

#include <cmath>

#include "refsys/angles.h"

namespace quavi {

namespace {

using Matrix3 = double[3][3];

void multiply(const Matrix3& left, const Matrix3& right, Matrix3& product) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      product[i][j] = 0.0;
      for (int k = 0; k < 3; ++k) product[i][j] += left[i][k] * right[k][j];
    }
}

}  // namespace

void set_datum_shift(double tx, double ty, double tz, double rx_arcsec, double ry_arcsec,
                   double rz_arcsec, double m, DatumShift& block) {
  block.tx = tx;
  block.ty = ty;
  block.tz = tz;
  // Arc seconds s are the packed-degree value 0.0001 * s (0 degrees, 0 minutes, s seconds).
  block.rx = packed_to_radians(0.0001 * rx_arcsec);
  block.ry = packed_to_radians(0.0001 * ry_arcsec);
  block.rz = packed_to_radians(0.0001 * rz_arcsec);
  block.m = m;

  double cx = std::cos(block.rx), sx = std::sin(block.rx);
  double cy = std::cos(block.ry), sy = std::sin(block.ry);
  double cz = std::cos(block.rz), sz = std::sin(block.rz);
  const Matrix3 Rx = {{1.0, 0.0, 0.0}, {0.0, cx, -sx}, {0.0, sx, cx}};
  const Matrix3 Ry = {{cy, 0.0, sy}, {0.0, 1.0, 0.0}, {-sy, 0.0, cy}};
  const Matrix3 Rz = {{cz, -sz, 0.0}, {sz, cz, 0.0}, {0.0, 0.0, 1.0}};
  Matrix3 RxRy;
  multiply(Rx, Ry, RxRy);
  multiply(RxRy, Rz, block.R);
}

Cartesian apply_datum_shift(const DatumShift& shift, const Cartesian& X) {
  const double in[3] = {X.X, X.Y, X.Z};
  const double t[3] = {shift.tx, shift.ty, shift.tz};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    double rotated = 0.0;
    for (int j = 0; j < 3; ++j) rotated += shift.R[i][j] * in[j];
    out[i] = t[i] + shift.m * rotated;
  }
  return Cartesian{out[0], out[1], out[2]};
}

}  // namespace quavi
