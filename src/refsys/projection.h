// Transverse Mercator zones (Gauss-Krueger and UTM style) and the conversions between map
// coordinates and geographic coordinates on an ellipsoid.
//
// Map coordinates: Rechtswert (east) carries the zone number in its millions,
// Rechtswert = zone * 10^6 + false_easting + scaled easting; Hochwert (north) is the scaled
// meridian arc from the equator, without false northing. Geographic coordinates in radians.
//
// The projection parameter block is plain data held by ellipsoid records; its angles are in
// packed degrees (refsys/angles.h) as the user typed them, because the report prints them so.
#pragma once

#include <optional>
#include <type_traits>

#include "refsys/ellipsoid.h"

namespace quavi {

inline constexpr int kGaussKruegerKind = 1;  // zone z has its central meridian at z * width
inline constexpr int kUtmKind = 2;           // zone 1 begins at longitude -180 degrees

struct ProjectionParameters {
  int kind;              // kGaussKruegerKind or kUtmKind; anything else makes conversions fail
  double width;          // zone width [packed degrees]
  double false_easting;  // [m], added after the zone number
  double scale;          // scale factor on the central meridian
  double offset;         // [packed degrees] kind 1: added to the central meridian;
                         // kind 2: central meridian's distance from the zone's western edge
};
static_assert(std::is_trivially_copyable_v<ProjectionParameters>);

struct MapPosition {
  double rechtswert;  // [m], zone number in the millions
  double hochwert;    // [m]
};

void set_projection(int kind, double width, double false_easting, double scale, double offset,
                   ProjectionParameters& block);

// Central meridian of `zone` [rad]; the kind is not checked.
double central_meridian(int zone, const ProjectionParameters& projection);

// The zone geographic_to_map_auto_zone chooses for longitude `lambda` [rad]. The zone borders are
// computed on the packed-degree value, so a Gauss-Krueger 3-degree zone border lies at
// x deg 50' (7 deg 40' is in zone 2, 7 deg 55' in zone 3); UTM borders fall on whole degrees.
int auto_zone(double lambda, const ProjectionParameters& projection);

// Krueger's series. The zone is the integer part of Rechtswert / 10^6. Height is 0.
// No value for a projection kind other than 1 and 2.
std::optional<Geographic> map_to_geographic(double rechtswert, double hochwert,
                                          const EllipsoidParameters& ellipsoid,
                                          const ProjectionParameters& projection);

// Map coordinates in the given zone. The sign of the latitude is dropped: a southern point
// gets the Hochwert of its northern mirror image (there is no false northing).
// No value for a projection kind other than 1 and 2.
std::optional<MapPosition> geographic_to_map(double phi, double lambda, int zone,
                                           const EllipsoidParameters& ellipsoid,
                                           const ProjectionParameters& projection);

// geographic_to_map in the zone auto_zone chooses.
std::optional<MapPosition> geographic_to_map_auto_zone(double phi, double lambda,
                                                   const EllipsoidParameters& ellipsoid,
                                                   const ProjectionParameters& projection);

}  // namespace quavi
