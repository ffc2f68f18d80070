// The seven-parameter datum shift between two geocentric Cartesian frames:
// X' = t + m * R * X with R = Rx(rx) * Ry(ry) * Rz(rz).
#pragma once

#include <type_traits>

#include "refsys/ellipsoid.h"

namespace quavi {

struct DatumShift {
  double tx, ty, tz;  // translations [m]
  double rx, ry, rz;  // rotations [rad]
  double m;           // scale
  double R[3][3];     // Rx(rx) * Ry(ry) * Rz(rz), row-major
};
static_assert(std::is_trivially_copyable_v<DatumShift>);

// Fills `block`; the rotations are given in arc seconds.
void set_datum_shift(double tx, double ty, double tz, double rx_arcsec, double ry_arcsec,
                   double rz_arcsec, double m, DatumShift& block);

// X'_i = t_i + m * sum_j R[i][j] * X_j.
Cartesian apply_datum_shift(const DatumShift& shift, const Cartesian& X);

}  // namespace quavi
