// Transverse Mercator by Krueger's series in the third flattening, in the form of Karney,
// J. Geodesy 85 (2011) 475-485, eqs. (7)-(11) forward and (15)-(16), (19) inverse: the
// ellipsoid is mapped conformally to a sphere (conformal latitude chi), the sphere is mapped
// by the spherical transverse Mercator (xi', eta'), and the series in sin/cos(2j xi') and
// cosh/sinh(2j eta') bend it into the ellipsoidal projection.
#include "refsys/projection.h"

#include <cmath>

#include "refsys/angles.h"

namespace quavi {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZoneFactor = 1e6;  // the zone number stands in the millions of the Rechtswert

bool known_kind(const ProjectionParameters& projection) {
  return projection.kind == kGaussKruegerKind || projection.kind == kUtmKind;
}

// Integer part of a zone count. Garbled input (a zone width of 0, an infinite coordinate)
// gives zone 0 instead of an undefined conversion; the result is then merely meaningless.
int zone_number(double count) {
  if (!(std::fabs(count) < 1e9)) return 0;
  return static_cast<int>(std::trunc(count));
}

// artanh written out as in the formula; std::atanh would serve equally.
double artanh(double x) { return 0.5 * std::log((1.0 + x) / (1.0 - x)); }

}  // namespace

void set_projection(int kind, double width, double false_easting, double scale, double offset,
                   ProjectionParameters& block) {
  block.kind = kind;
  block.width = width;
  block.false_easting = false_easting;
  block.scale = scale;
  block.offset = offset;
}

double central_meridian(int zone, const ProjectionParameters& projection) {
  if (projection.kind == kUtmKind)
    return packed_to_radians((zone - 1) * projection.width - 180.0) + packed_to_radians(projection.offset);
  return packed_to_radians(zone * projection.width) + packed_to_radians(projection.offset);
}

int auto_zone(double lambda, const ProjectionParameters& projection) {
  double lambda_packed = radians_to_packed(lambda);
  double half_width = projection.width / 2.0;
  if (projection.kind == kUtmKind) {
    // The zone with the nearest central meridian: (lambda - offset + 180) / width counts
    // widths from zone 1's meridian, and the added half width rounds to the nearest instead of
    // down. For width 6 and offset 3 this is the usual UTM rule floor((lambda + 180) / 6) + 1;
    // rounding down would put 7 deg 40' into zone 31, 4 deg 40' east of its meridian.
    return zone_number((lambda_packed - projection.offset + half_width + 180.0) / projection.width) + 1;
  }
  return zone_number((lambda_packed + half_width) / projection.width);
}

std::optional<Geographic> map_to_geographic(double rechtswert, double hochwert,
                                          const EllipsoidParameters& ellipsoid,
                                          const ProjectionParameters& projection) {
  if (!known_kind(projection)) return std::nullopt;
  int zone = zone_number(rechtswert / kZoneFactor);
  double lambda0 = central_meridian(zone, projection);

  double xi = (hochwert / projection.scale) / ellipsoid.A;
  double eta = ((rechtswert - zone * kZoneFactor - projection.false_easting) / projection.scale) /
               ellipsoid.A;
  double xi_prime = xi;
  double eta_prime = eta;
  for (int j = 1; j <= kKruegerTerms; ++j) {
    double beta = ellipsoid.beta[j - 1];
    xi_prime -= beta * std::sin(2 * j * xi) * std::cosh(2 * j * eta);
    eta_prime -= beta * std::cos(2 * j * xi) * std::sinh(2 * j * eta);
  }

  double chi = std::asin(std::sin(xi_prime) / std::cosh(eta_prime));
  double phi = chi;
  for (int j = 1; j <= kKruegerTerms; ++j) phi += ellipsoid.delta[j - 1] * std::sin(2 * j * chi);
  double lambda = lambda0 + std::atan(std::sinh(eta_prime) / std::cos(xi_prime));
  return Geographic{phi, lambda, 0.0};
}

std::optional<MapPosition> geographic_to_map(double phi, double lambda, int zone,
                                           const EllipsoidParameters& ellipsoid,
                                           const ProjectionParameters& projection) {
  if (!known_kind(projection)) return std::nullopt;
  // Only the latitude's sign is dropped. The longitude keeps its sign: its distance from the
  // central meridian is what counts, and west of Greenwich (UTM zones 1 to 30) |lambda| would
  // put the point on the wrong side of the globe.
  phi = std::fabs(phi);
  double dlambda = lambda - central_meridian(zone, projection);
  double e = std::sqrt(ellipsoid.e2);

  double sin_phi = std::sin(phi);
  double chi = 2.0 * std::atan(std::tan(kPi / 4.0 + phi / 2.0) *
                               std::pow((1.0 - e * sin_phi) / (1.0 + e * sin_phi), e / 2.0)) -
               kPi / 2.0;
  double xi_prime = std::atan(std::tan(chi) / std::cos(dlambda));
  double eta_prime = artanh(std::sin(dlambda) * std::cos(chi));

  double xi = xi_prime;
  double eta = eta_prime;
  for (int j = 1; j <= kKruegerTerms; ++j) {
    double alpha = ellipsoid.alpha[j - 1];
    xi += alpha * std::sin(2 * j * xi_prime) * std::cosh(2 * j * eta_prime);
    eta += alpha * std::cos(2 * j * xi_prime) * std::sinh(2 * j * eta_prime);
  }
  double scaled_radius = projection.scale * ellipsoid.A;
  return MapPosition{zone * kZoneFactor + scaled_radius * eta + projection.false_easting,
                     scaled_radius * xi};
}

std::optional<MapPosition> geographic_to_map_auto_zone(double phi, double lambda,
                                                   const EllipsoidParameters& ellipsoid,
                                                   const ProjectionParameters& projection) {
  return geographic_to_map(phi, lambda, auto_zone(lambda, projection), ellipsoid, projection);
}

}  // namespace quavi
