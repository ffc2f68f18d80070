// The reference ellipsoid: its parameter block, computed once from the two semi-axes, and the
// conversions between geographic coordinates (latitude phi, longitude lambda in radians,
// ellipsoidal height h in metres) and geocentric Cartesian coordinates (X, Y, Z in metres).
//
// The block is plain data: ellipsoid records of the network tables hold it by value, and the
// projection reads its series coefficients.
#pragma once

#include <optional>
#include <type_traits>

namespace quavi {

// Harmonics kept of Krueger's series; coefficient j (1-based) sits at index j - 1.
inline constexpr int kKruegerTerms = 4;

struct EllipsoidParameters {
  double a;    // semi-major axis [m]
  double b;    // semi-minor axis [m]
  double e2;   // first eccentricity squared, 1 - b^2/a^2
  double ep2;  // second eccentricity squared, a^2/b^2 - 1
  double c;    // polar radius of curvature a^2/b [m]
  double A;    // rectifying radius [m]
  double n;    // third flattening (a - b)/(a + b)
  double beta[kKruegerTerms];   // inverse series: map to conformal sphere
  double alpha[kKruegerTerms];  // forward series: conformal sphere to map
  double delta[kKruegerTerms];  // conformal latitude to geographic latitude
};
static_assert(std::is_trivially_copyable_v<EllipsoidParameters>);

struct Geographic {
  double phi;     // latitude [rad]
  double lambda;  // longitude [rad]
  double h;       // ellipsoidal height [m]
};

struct Cartesian {
  double X, Y, Z;  // geocentric [m]
};

// Fills `block` from the semi-axes a >= b > 0 [m]. Axes outside that range give non-finite
// values, never a crash; the caller validates what the user typed.
void compute_ellipsoid_parameters(double a, double b, EllipsoidParameters& block);

Cartesian geographic_to_cartesian(double phi, double lambda, double h, const EllipsoidParameters& ellipsoid);

// Closed (Bowring) formula: exact to rounding for points on the ellipsoid, a few 1e-7 m off
// at 3 km height, 1e-6 m at 10 km. Fails (no value) when the distance from the polar axis is
// not above the zero threshold `eps()`, where longitude and latitude are undefined.
// Metres from the axis h = p / cos(phi) - N keeps only millimetres (5.7 mm off at 5 mm from
// the axis); a kilometre away it is good to micrometres.
std::optional<Geographic> cartesian_to_geographic(double X, double Y, double Z,
                                                const EllipsoidParameters& ellipsoid);

}  // namespace quavi
