// Transverse Mercator zones against PROJ (data/tm_reference.txt: two Gauss-Krueger zones on
// Bessel, UTM zones 32 on GRS80 and 33 on WGS84, latitudes 47 to 55 degrees, up to 2 degrees
// from the central meridian), round trips, zone choice and the edge cases of the conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "refsys/angles.h"
#include "refsys/projection.h"
#include "refsys/reference_file.h"

namespace quavi {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// Derives the full parameter block from the two semi-axes through compute_ellipsoid_parameters and
// returns it by value, so the namespace-scope constants below are fully computed before any test
// runs.
EllipsoidParameters Ellipsoid(double a, double b) {
  EllipsoidParameters block;
  compute_ellipsoid_parameters(a, b, block);
  return block;
}

// Fills a projection block through set_projection. Nothing here checks the arguments, which lets
// UnknownKindFails build blocks with kinds that are neither Gauss-Krueger nor UTM.
ProjectionParameters Projection(int kind, double width, double false_easting, double scale, double offset) {
  ProjectionParameters block;
  set_projection(kind, width, false_easting, scale, offset, block);
  return block;
}

const EllipsoidParameters kBessel = Ellipsoid(6377397.15508, 6356078.9629);
const EllipsoidParameters kGrs80 = Ellipsoid(6378137.0, 6356752.31414);
const EllipsoidParameters kWgs84 = Ellipsoid(6378137.0, 6356752.31425);
// UTM differs from Gauss-Krueger in zone width (6 against 3 degrees), scale (0.9996) and offset
// (3.0). Both put the central meridian at zone * 1e6 + 500000, as the false_origin in the symmetry
// test assumes, e.g. 32500000 in UTM zone 32.
const ProjectionParameters kGaussKrueger = Projection(kGaussKruegerKind, 3.0, 500000.0, 1.0, 0.0);
const ProjectionParameters kUtm = Projection(kUtmKind, 6.0, 500000.0, 0.9996, 3.0);

// One row of tm_reference.txt. phi and lambda are held in radians because the loader converts the
// degree columns.
struct ReferencePoint {
  std::string ellipsoid, system;
  int zone;
  double phi, lambda;            // [rad]
  double rechtswert, hochwert;   // [m]
};

// Columns are ellipsoid, system, zone, latitude, longitude, Rechtswert, Hochwert, read by
// position. A malformed number makes std::stoi or std::stod throw, which fails the calling test.
std::vector<ReferencePoint> LoadReferencePoints() {
  std::vector<ReferencePoint> points;
  for (const auto& f : testing::read_reference_file("tm_reference.txt"))
    points.push_back({f[0], f[1], std::stoi(f[2]), std::stod(f[3]) * kDegree, std::stod(f[4]) * kDegree,
                      std::stod(f[5]), std::stod(f[6])});
  return points;
}

// Any name other than "Bessel" or "GRS80" falls through to WGS84.
const EllipsoidParameters& EllipsoidOf(const ReferencePoint& p) {
  if (p.ellipsoid == "Bessel") return kBessel;
  return p.ellipsoid == "GRS80" ? kGrs80 : kWgs84;
}

// Any system other than "GK" is treated as UTM.
const ProjectionParameters& ProjectionOf(const ReferencePoint& p) {
  return p.system == "GK" ? kGaussKrueger : kUtm;
}

// Label for failure messages. std::to_string prints degrees with six decimals.
std::string Describe(const ReferencePoint& p) {
  return p.ellipsoid + " " + p.system + " " + std::to_string(p.zone) + " " +
         std::to_string(p.phi / kDegree) + " " + std::to_string(p.lambda / kDegree);
}

// PROJ's tmerc (Poder/Engsager, sixth order) is exact to nanometres; its Bessel axes differ
// from ours by 0.08 mm, its WGS84 minor axis by 5 um. 1 mm is what a map coordinate needs.
constexpr double kAgreement = 1e-3;
// map -> geographic -> map through the two series is exact to micrometres; 0.1 mm.
constexpr double kRoundTrip = 1e-4;

// Guards the fixture itself, so that the agreement tests below cannot pass on too few or badly
// placed points.
TEST(TransverseMercator, FixtureCoversTwoZonesOfEachKind) {
  auto points = LoadReferencePoints();
  ASSERT_GE(points.size(), 20u);
  // Four counters: 0 is Gauss-Krueger zone 3, 1 is Gauss-Krueger zone 4, 2 is UTM 32 and 3 is UTM
  // 33. For example, a UTM zone 33 row adds 2 + 1 and lands in slot 3.
  int blocks[4] = {};
  for (const ReferencePoint& p : points) {
    ++blocks[(p.system == "UTM" ? 2 : 0) + (p.zone == 4 || p.zone == 33 ? 1 : 0)];
    // The 1e-12 rad slack absorbs the rounding of the degree-to-radian conversion for points
    // exactly 2 degrees out.
    EXPECT_LE(std::fabs(p.lambda - central_meridian(p.zone, ProjectionOf(p))), 2.0 * kDegree + 1e-12);
  }
  for (int count : blocks) EXPECT_GE(count, 5);
}

TEST(TransverseMercator, GeographicToMapAgreesWithProj) {
  for (const ReferencePoint& p : LoadReferencePoints()) {
    auto map = geographic_to_map(p.phi, p.lambda, p.zone, EllipsoidOf(p), ProjectionOf(p));
    ASSERT_TRUE(map.has_value());
    EXPECT_NEAR(map->rechtswert, p.rechtswert, kAgreement) << Describe(p);
    EXPECT_NEAR(map->hochwert, p.hochwert, kAgreement) << Describe(p);
  }
}

// The inverse projection yields points on the ellipsoid, so h must be exactly zero.
TEST(TransverseMercator, MapToGeographicAgreesWithProj) {
  for (const ReferencePoint& p : LoadReferencePoints()) {
    const EllipsoidParameters& e = EllipsoidOf(p);
    auto g = map_to_geographic(p.rechtswert, p.hochwert, e, ProjectionOf(p));
    ASSERT_TRUE(g.has_value());
    // Angles as metres on the ground (a is within 0.3 % of both radii of curvature).
    EXPECT_NEAR((g->phi - p.phi) * e.a, 0.0, kAgreement) << Describe(p);
    // Longitude error is scaled by cos(phi) because a parallel's radius shrinks; at 50 degrees one
    // radian of longitude covers only 0.64 a.
    EXPECT_NEAR((g->lambda - p.lambda) * e.a * std::cos(p.phi), 0.0, kAgreement) << Describe(p);
    EXPECT_EQ(g->h, 0.0);
  }
}

TEST(TransverseMercator, MapGeographicMapRoundTripReturnsTheInput) {
  for (const ReferencePoint& p : LoadReferencePoints()) {
    const EllipsoidParameters& e = EllipsoidOf(p);
    auto g = map_to_geographic(p.rechtswert, p.hochwert, e, ProjectionOf(p));
    ASSERT_TRUE(g.has_value());
    auto map = geographic_to_map(g->phi, g->lambda, p.zone, e, ProjectionOf(p));
    ASSERT_TRUE(map.has_value());
    EXPECT_NEAR(map->rechtswert, p.rechtswert, kRoundTrip) << Describe(p);
    EXPECT_NEAR(map->hochwert, p.hochwert, kRoundTrip) << Describe(p);
  }
}

// EXPECT_EQ on doubles requires the automatic path to run exactly the same arithmetic as an
// explicit call with the chosen zone.
TEST(TransverseMercator, AutoZoneConvertsInTheChosenZone) {
  for (const ReferencePoint& p : LoadReferencePoints()) {
    int zone = auto_zone(p.lambda, ProjectionOf(p));
    auto automatic = geographic_to_map_auto_zone(p.phi, p.lambda, EllipsoidOf(p), ProjectionOf(p));
    auto explicit_zone = geographic_to_map(p.phi, p.lambda, zone, EllipsoidOf(p), ProjectionOf(p));
    ASSERT_TRUE(automatic.has_value() && explicit_zone.has_value());
    EXPECT_EQ(automatic->rechtswert, explicit_zone->rechtswert) << Describe(p);
    EXPECT_EQ(automatic->hochwert, explicit_zone->hochwert) << Describe(p);
    // UTM zones 32 and 33 are the standard ones for these longitudes.
    if (p.system == "UTM") {
      EXPECT_EQ(zone, p.zone) << Describe(p);
    }
  }
}

// 3500000 decodes as zone 3 plus the 500 km false easting. Zone 3 of 3-degree width puts the
// meridian at 9 degrees, and Hochwert 0 is the equator.
TEST(TransverseMercator, FalseOriginOfBesselZone3IsOnTheEquatorAt9Degrees) {
  auto g = map_to_geographic(3500000.0, 0.0, kBessel, kGaussKrueger);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->phi, 0.0);
  EXPECT_NEAR(g->lambda, 9.0 * kDegree, 1e-15);
}

// Exact equality needs a longitude difference of exactly zero to leave no residue in the easting
// series.
TEST(TransverseMercator, CentralMeridianMapsToTheFalseEastingExactly) {
  struct Case {
    const EllipsoidParameters* ellipsoid;
    const ProjectionParameters* projection;
    int zone;
    double phi_deg;
    double rechtswert;
  };
  // Expected Rechtswert is zone * 1e6 + 500000, for example 30 gives 30500000.
  const Case cases[] = {{&kBessel, &kGaussKrueger, 3, 50.5, 3500000.0},
                        {&kBessel, &kGaussKrueger, 4, 47.25, 4500000.0},
                        {&kGrs80, &kUtm, 32, 54.0, 32500000.0},
                        {&kGrs80, &kUtm, 30, 43.0, 30500000.0}};  // meridian -3 degrees
  for (const Case& c : cases) {
    double meridian = central_meridian(c.zone, *c.projection);
    auto map = geographic_to_map(c.phi_deg * kDegree, meridian, c.zone, *c.ellipsoid, *c.projection);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->rechtswert, c.rechtswert) << c.zone;
  }
}

// Equality is exact, so the southern point must be converted through its absolute latitude; a
// signed Hochwert would fail.
TEST(TransverseMercator, NegativeLatitudeMapsLikeItsAbsoluteValue) {
  // No false northing: the southern point takes its northern mirror image's Hochwert.
  for (double phi_deg : {0.5, 33.8, 51.25}) {
    auto north = geographic_to_map(phi_deg * kDegree, 10.2 * kDegree, 3, kBessel, kGaussKrueger);
    auto south = geographic_to_map(-phi_deg * kDegree, 10.2 * kDegree, 3, kBessel, kGaussKrueger);
    ASSERT_TRUE(north.has_value() && south.has_value());
    EXPECT_EQ(south->rechtswert, north->rechtswert);
    EXPECT_EQ(south->hochwert, north->hochwert);
  }
}

TEST(TransverseMercator, EastingIsSymmetricAboutTheCentralMeridianEvenWestOfGreenwich) {
  // The projection is symmetric in the longitude difference: E(m + d) - E0 = E0 - E(m - d),
  // N equal. In UTM zone 30 (meridian -3 degrees) both points have negative longitudes.
  struct Case {
    const ProjectionParameters* projection;
    int zone;
  };
  for (const Case& c : {Case{&kGaussKrueger, 3}, Case{&kUtm, 32}, Case{&kUtm, 30}}) {
    double meridian = central_meridian(c.zone, *c.projection);
    // For example, Gauss-Krueger zone 3 gives 3 * 1e6 + 500000 = 3500000.
    double false_origin = c.zone * 1e6 + c.projection->false_easting;
    for (double d_deg : {0.25, 1.5, 2.0}) {
      auto east = geographic_to_map(49.0 * kDegree, meridian + d_deg * kDegree, c.zone, kGrs80, *c.projection);
      auto west = geographic_to_map(49.0 * kDegree, meridian - d_deg * kDegree, c.zone, kGrs80, *c.projection);
      ASSERT_TRUE(east.has_value() && west.has_value());
      EXPECT_NEAR(east->rechtswert - false_origin, false_origin - west->rechtswert, 1e-6) << c.zone;
      EXPECT_NEAR(east->hochwert, west->hochwert, 1e-6) << c.zone;
      // Being positive as well as large, this also catches an east/west sign swap, which the
      // symmetric checks above would miss.
      EXPECT_GT(east->rechtswert - false_origin, d_deg * 70000.0);  // about 73 km per degree
    }
  }
}

TEST(TransverseMercator, WesternUtmPointRoundTripsWithItsSign) {
  double phi = 52.0 * kDegree;
  double lambda = -4.75 * kDegree;
  // -4.75 degrees lies 1.75 degrees west of zone 30's meridian at -3 degrees.
  EXPECT_EQ(auto_zone(lambda, kUtm), 30);
  auto map = geographic_to_map_auto_zone(phi, lambda, kWgs84, kUtm);
  ASSERT_TRUE(map.has_value());
  EXPECT_LT(map->rechtswert, 30500000.0);  // west of the meridian -3 degrees
  auto g = map_to_geographic(map->rechtswert, map->hochwert, kWgs84, kUtm);
  ASSERT_TRUE(g.has_value());
  // Longitude is scaled by a alone, not a cos(phi), which is stricter than the fixture checks.
  EXPECT_NEAR((g->lambda - lambda) * kWgs84.a, 0.0, kRoundTrip);
  EXPECT_NEAR((g->phi - phi) * kWgs84.a, 0.0, kRoundTrip);
}

// With no false northing, Hochwert scales directly. Rechtswert scales only after removing the
// 32500000 false origin.
TEST(TransverseMercator, ScaleFactorScalesBothCoordinates) {
  // UTM is Gauss-Krueger on the same meridian shrunk by 0.9996.
  ProjectionParameters gk_like_utm = Projection(kUtmKind, 6.0, 500000.0, 1.0, 3.0);
  auto full = geographic_to_map(48.0 * kDegree, 10.5 * kDegree, 32, kGrs80, gk_like_utm);
  auto scaled = geographic_to_map(48.0 * kDegree, 10.5 * kDegree, 32, kGrs80, kUtm);
  ASSERT_TRUE(full.has_value() && scaled.has_value());
  // At about 5.3e6 m, the 0.04 % scale difference is roughly 2 km, far beyond the 1e-6 m
  // tolerance.
  EXPECT_NEAR(scaled->hochwert, 0.9996 * full->hochwert, 1e-6);
  EXPECT_NEAR(scaled->rechtswert - 32500000.0, 0.9996 * (full->rechtswert - 32500000.0), 1e-6);
}

TEST(TransverseMercator, OffsetMovesTheGaussKruegerMeridian) {
  // Offset 0.30 packed = 30': zone 3's meridian at 9 deg 30'.
  ProjectionParameters shifted = Projection(kGaussKruegerKind, 3.0, 500000.0, 1.0, 0.30);
  EXPECT_NEAR(central_meridian(3, shifted), 9.5 * kDegree, 1e-15);
  auto map = geographic_to_map(50.0 * kDegree, 9.5 * kDegree, 3, kBessel, shifted);
  ASSERT_TRUE(map.has_value());
  EXPECT_NEAR(map->rechtswert, 3500000.0, 1e-6);
}

// Kinds 0, 3 and -1 are neither Gauss-Krueger nor UTM. Each of the three conversions must return
// an empty result rather than a number.
TEST(TransverseMercator, UnknownKindFails) {
  for (int kind : {0, 3, -1}) {
    ProjectionParameters bad = Projection(kind, 3.0, 500000.0, 1.0, 0.0);
    EXPECT_FALSE(map_to_geographic(3500000.0, 5500000.0, kBessel, bad).has_value()) << kind;
    EXPECT_FALSE(geographic_to_map(0.9, 0.16, 3, kBessel, bad).has_value()) << kind;
    EXPECT_FALSE(geographic_to_map_auto_zone(0.9, 0.16, kBessel, bad).has_value()) << kind;
  }
}

struct ZoneCase {
  const char* name;
  int kind;
  // Longitude in packed degrees and minutes, for example 10.49 is 10 deg 49 min. Read this way, 10
  // deg 49 min stays in zone 3 and 10 deg 51 min moves to zone 4, on either side of the 10 deg 50
  // min border.
  double lambda_packed;  // ddd.mmss
  int zone;
};

// Gauss-Krueger borders come out at x deg 50' because half the width (1.5) is added to the
// packed longitude; UTM borders fall on the whole degrees 6, 12, ... of the standard zones.
constexpr ZoneCase kZoneCases[] = {
    {"GK 7 deg 40 min", kGaussKruegerKind, 7.40, 2},
    {"GK 7 deg 55 min", kGaussKruegerKind, 7.55, 3},
    {"GK 9 deg", kGaussKruegerKind, 9.0, 3},
    {"GK 10 deg 49 min", kGaussKruegerKind, 10.49, 3},
    {"GK 10 deg 51 min", kGaussKruegerKind, 10.51, 4},
    {"GK 13 deg 20 min", kGaussKruegerKind, 13.20, 4},
    {"UTM 7 deg 40 min", kUtmKind, 7.40, 32},
    {"UTM 5 deg 59 min", kUtmKind, 5.59, 31},
    {"UTM 6 deg 0 min 1 s", kUtmKind, 6.0001, 32},
    {"UTM 11 deg 59 min", kUtmKind, 11.59, 32},
    {"UTM 12 deg 0 min 1 s", kUtmKind, 12.0001, 33},
    {"UTM minus 3 deg", kUtmKind, -3.0, 30},
    {"UTM minus 0 deg 30 min", kUtmKind, -0.30, 30},
    {"UTM 179 deg 59 min", kUtmKind, 179.59, 60},
    {"UTM minus 179 deg 59 min", kUtmKind, -179.59, 1},
};

// Each row of kZoneCases runs as its own test, named after the row.
class AutoZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(AutoZoneTest, ChoosesTheZone) {
  const ZoneCase& c = GetParam();
  // Any kind other than kUtmKind gets the Gauss-Krueger block.
  const ProjectionParameters& projection = c.kind == kUtmKind ? kUtm : kGaussKrueger;
  EXPECT_EQ(auto_zone(packed_to_radians(c.lambda_packed), projection), c.zone);
}

// gtest accepts only alphanumerics and underscores in test names, so "GK 7 deg 40 min" becomes
// "GK_7_deg_40_min". Row names must stay unique after this mapping.
INSTANTIATE_TEST_SUITE_P(Table, AutoZoneTest, ::testing::ValuesIn(kZoneCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

}  // namespace
}  // namespace quavi
