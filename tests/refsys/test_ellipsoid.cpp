// Ellipsoid parameters against published constants and a second algorithm, and the
// geographic <-> Cartesian conversions against PROJ (data/geocentric_reference.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/options.h"
#include "refsys/ellipsoid.h"
#include "refsys/reference_file.h"
#include "base/eps.h"

namespace quavi {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

EllipsoidParameters Ellipsoid(double a, double b) {
  EllipsoidParameters block;
  compute_ellipsoid_parameters(a, b, block);
  return block;
}

const EllipsoidParameters kBessel = Ellipsoid(6377397.15508, 6356078.9629);
const EllipsoidParameters kGrs80 = Ellipsoid(6378137.0, 6356752.31414);

// PROJ replaces axes near a known ellipsoid by its own constants, so the reference values are
// on PROJ's "bessel" (a, 1/f = 299.1528128) and "GRS80" (1/f = 298.257222101); they differ
// from the catalogue's axes by 0.08 mm and 0.4 um.
const EllipsoidParameters kProjBessel = Ellipsoid(6377397.155, 6377397.155 * (1.0 - 1.0 / 299.1528128));
const EllipsoidParameters kProjGrs80 = Ellipsoid(6378137.0, 6378137.0 * (1.0 - 1.0 / 298.257222101));

const EllipsoidParameters& ProjEllipsoid(const std::string& name) {
  return name == "Bessel" ? kProjBessel : kProjGrs80;
}

TEST(ComputeEllipsoidParameters, Grs80MatchesItsDefinition) {
  // Moritz, "Geodetic Reference System 1980", J. Geodesy 74 (2000) 128-133: e^2, e'^2, the
  // polar radius of curvature c and the meridian quadrant Q. Our b is rounded to 0.01 mm,
  // which moves e^2 and e'^2 by 1.1e-13; hence 2e-13.
  EXPECT_NEAR(kGrs80.e2, 0.00669438002290, 2e-13);
  EXPECT_NEAR(kGrs80.ep2, 0.00673949677548, 2e-13);
  EXPECT_NEAR(kGrs80.c, 6399593.6259, 1e-4);
  EXPECT_NEAR(kGrs80.A * kPi / 2.0, 10001965.7293, 1e-4);
  EXPECT_NEAR(kGrs80.n, (kGrs80.a - kGrs80.b) / (kGrs80.a + kGrs80.b), 1e-16);
}

// Meridian arc from the equator to the pole by Simpson's rule over the radius of curvature
// M = a (1 - e^2) / (1 - e^2 sin^2 phi)^(3/2): a second algorithm for the rectifying radius,
// which the series gives as A = Q * 2 / pi.
double MeridianQuadrant(const EllipsoidParameters& e) {
  const int steps = 2000;
  const double h = (kPi / 2.0) / steps;
  auto M = [&](double phi) {
    double w = 1.0 - e.e2 * std::sin(phi) * std::sin(phi);
    return e.a * (1.0 - e.e2) / (w * std::sqrt(w));
  };
  double sum = M(0.0) + M(kPi / 2.0);
  for (int i = 1; i < steps; ++i) sum += (i % 2 ? 4.0 : 2.0) * M(i * h);
  return sum * h / 3.0;
}

TEST(ComputeEllipsoidParameters, RectifyingRadiusIsTheMeanMeridianArc) {
  // Simpson with 2000 steps on this smooth integrand is exact to far below a micrometre.
  for (const EllipsoidParameters* e : {&kBessel, &kGrs80})
    EXPECT_NEAR(e->A, MeridianQuadrant(*e) * 2.0 / kPi, 1e-6) << e->a;
}

struct GeocentricCase {
  std::string ellipsoid;
  double phi, lambda, h;  // [rad], [rad], [m]
  double X, Y, Z;         // [m]
};

std::vector<GeocentricCase> LoadGeocentricCases() {
  std::vector<GeocentricCase> cases;
  for (const auto& f : testing::read_reference_file("geocentric_reference.txt"))
    cases.push_back({f[0], std::stod(f[1]) * kDegree, std::stod(f[2]) * kDegree, std::stod(f[3]),
                     std::stod(f[4]), std::stod(f[5]), std::stod(f[6])});
  return cases;
}

TEST(GeographicToCartesian, AgreesWithProj) {
  auto cases = LoadGeocentricCases();
  ASSERT_EQ(cases.size(), 20u);
  for (const GeocentricCase& c : cases) {
    Cartesian X = geographic_to_cartesian(c.phi, c.lambda, c.h, ProjEllipsoid(c.ellipsoid));
    // PROJ prints micrometres; both sides evaluate the same closed formula.
    EXPECT_NEAR(X.X, c.X, 1e-6) << c.ellipsoid << " " << c.phi / kDegree;
    EXPECT_NEAR(X.Y, c.Y, 1e-6) << c.ellipsoid << " " << c.phi / kDegree;
    EXPECT_NEAR(X.Z, c.Z, 1e-6) << c.ellipsoid << " " << c.phi / kDegree;
  }
}

// Position differences in metres on the ellipsoid: latitude and longitude scaled by a.
double GeographicDistance(const Geographic& g, double phi, double lambda, double h, double a) {
  double dlambda = std::remainder(g.lambda - lambda, 2.0 * kPi);
  return std::max({std::fabs(g.phi - phi) * a, std::fabs(dlambda) * a * std::cos(phi), std::fabs(g.h - h)});
}

TEST(CartesianToGeographic, AgreesWithProjIncludingFarLongitudes) {
  // 0.01 mm: PROJ's micrometre rounding plus our closed formula's 1.3 um at 10 km height.
  // The table holds longitudes of -99 and 151 degrees, where atan(Y/X) would be 180 off.
  for (const GeocentricCase& c : LoadGeocentricCases()) {
    auto g = cartesian_to_geographic(c.X, c.Y, c.Z, ProjEllipsoid(c.ellipsoid));
    ASSERT_TRUE(g.has_value()) << c.ellipsoid << " " << c.phi / kDegree;
    EXPECT_LT(GeographicDistance(*g, c.phi, c.lambda, c.h, ProjEllipsoid(c.ellipsoid).a), 1e-5)
        << c.ellipsoid << " " << c.phi / kDegree << " " << c.lambda / kDegree;
  }
}

struct RoundTripCase {
  double phi_deg, lambda_deg, h;
  double tolerance;  // [m]
};

// Near the ellipsoid the round trip is limited by the resolution of a double at earth radius
// (one ulp of 6.4e6 m is 0.93 nm): 4 nm allows the few roundings of the chain. The closed
// formula itself is exact there; its error grows with the square of the height, to 0.1 um at
// 3 km and 1.3 um at 10 km.
constexpr RoundTripCase kRoundTrips[] = {
    {47.0, 7.0, 0.0, 4e-9},         {48.5, 9.25, -50.0, 4e-9},     {50.4444444, 12.0, 120.0, 4e-9},
    {52.1, 13.9, 300.0, 4e-9},      {55.0, 15.0, 35.5, 4e-9},       {53.3, 6.1, 1.0, 4e-9},
    {47.4211, 10.9853, 2962.0, 2e-7}, {51.0, 9.0, 10000.0, 2e-6},   {-33.8567, 151.2153, 58.0, 4e-9},
    {19.4326, -99.1332, 2240.0, 2e-7}, {89.99, 45.0, 0.0, 4e-9},    {0.0, -179.5, 0.0, 4e-9},
};

TEST(GeographicCartesian, RoundTripsReturnTheInput) {
  for (const EllipsoidParameters* e : {&kBessel, &kGrs80}) {
    for (const RoundTripCase& c : kRoundTrips) {
      double phi = c.phi_deg * kDegree;
      double lambda = c.lambda_deg * kDegree;
      Cartesian X = geographic_to_cartesian(phi, lambda, c.h, *e);
      auto g = cartesian_to_geographic(X.X, X.Y, X.Z, *e);
      ASSERT_TRUE(g.has_value());
      EXPECT_LT(GeographicDistance(*g, phi, lambda, c.h, e->a), c.tolerance) << c.phi_deg << " " << c.lambda_deg;

      Cartesian back = geographic_to_cartesian(g->phi, g->lambda, g->h, *e);
      EXPECT_NEAR(back.X, X.X, c.tolerance) << c.phi_deg << " " << c.lambda_deg;
      EXPECT_NEAR(back.Y, X.Y, c.tolerance) << c.phi_deg << " " << c.lambda_deg;
      EXPECT_NEAR(back.Z, X.Z, c.tolerance) << c.phi_deg << " " << c.lambda_deg;
    }
  }
}

class PolarAxisTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_eps_ = eps(); }
  void TearDown() override { set_eps(saved_eps_); }
  double saved_eps_ = 0.0;
};

TEST_F(PolarAxisTest, PointOnTheAxisHasNoLongitude) {
  set_eps(0.0);  // even without a threshold the exact axis fails
  EXPECT_FALSE(cartesian_to_geographic(0.0, 0.0, 6356078.9629, kBessel).has_value());
  EXPECT_FALSE(cartesian_to_geographic(0.0, 0.0, -6356078.9629, kBessel).has_value());
  EXPECT_FALSE(cartesian_to_geographic(0.0, 0.0, 0.0, kBessel).has_value());
}

TEST_F(PolarAxisTest, ThresholdIsTheZeroThresholdOfTheRun) {
  set_eps(1e-3);
  EXPECT_FALSE(cartesian_to_geographic(5e-4, 0.0, 6356078.9629, kBessel).has_value());
  EXPECT_FALSE(cartesian_to_geographic(1e-3, 0.0, 6356078.9629, kBessel).has_value());
  auto g = cartesian_to_geographic(3e-3, 4e-3, 6356078.9629, kBessel);
  ASSERT_TRUE(g.has_value());
  EXPECT_NEAR(g->phi, kPi / 2.0, 1e-9);  // 5 mm from the axis: within 1e-9 rad of the pole
  EXPECT_NEAR(g->lambda, std::atan2(4.0, 3.0), 1e-12);
  // h = p / cos(phi) - N is not checked: 5 mm from the axis cos(phi) is 8e-10 and the
  // quotient keeps only millimetres. A kilometre from the axis it is good to micrometres.
}

}  // namespace
}  // namespace quavi
