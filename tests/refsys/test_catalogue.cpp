// The built-in catalogue: its rows, the look-ups and their errors, the datum shifts, and the
// map overlay chain (Gauss-Krueger on Bessel to WGS84 degrees) against PROJ's cs2cs
// (data/overlay_reference.txt).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "base/messages.h"
#include "refsys/angles.h"
#include "refsys/catalogue.h"
#include "refsys/reference_file.h"
#include "support/files.h"

namespace quavi {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { prepare_reference_systems(); }
  void TearDown() override { release_reference_systems(); }
};

struct EllipsoidRowCase {
  const char* name;
  int index;
  double a, b;
  int source;
};

constexpr EllipsoidRowCase kEllipsoidRows[] = {
    {"Bessel", 0, 6377397.15508, 6356078.9629, 1}, {"Hayford", 1, 6378388.0, 6356911.94613, 1},
    {"GRS80", 2, 6378137.0, 6356752.31414, 1},     {"WGS84", 3, 6378137.0, 6356752.31425, 1},
    {"Krassowski", 4, 6378245.0, 6356863.01877, 1}, {"MGI", 5, 6377397.15508, 6356078.9629, 0},
};

TEST_F(CatalogueTest, EllipsoidsAreFoundByNameWithTheirAxes) {
  const ReferenceCatalogue& catalogue = reference_catalogue();
  for (const EllipsoidRowCase& row : kEllipsoidRows) {
    int index = find_ellipsoid(row.name);
    EXPECT_EQ(index, row.index) << row.name;
    const CatalogueEllipsoid& entry = catalogue.ellipsoids[index];
    EXPECT_EQ(entry.parameters.a, row.a) << row.name;
    EXPECT_EQ(entry.parameters.b, row.b) << row.name;
    EXPECT_EQ(entry.source, row.source) << row.name;
    // The block is derived, not just stored: flattening of a few per mille.
    EXPECT_NEAR(entry.parameters.n, (row.a - row.b) / (row.a + row.b), 1e-16) << row.name;
  }
  EXPECT_STREQ(catalogue.sources[0], "unbekannt");
  EXPECT_GT(std::strlen(catalogue.sources[1]), 10u);
}

TEST_F(CatalogueTest, ZonesCarryTheirProjectionValues) {
  const ReferenceCatalogue& catalogue = reference_catalogue();
  const CatalogueZone& gk = catalogue.zones[find_zone("GK")];
  EXPECT_STREQ(gk.name, "Gau\xDF-Kr\xFCger-Merdianstreifensystem");
  EXPECT_EQ(gk.parameters.kind, kGaussKruegerKind);
  EXPECT_EQ(gk.parameters.width, 3.0);
  EXPECT_EQ(gk.parameters.false_easting, 500000.0);
  EXPECT_EQ(gk.parameters.scale, 1.0);
  EXPECT_EQ(gk.parameters.offset, 0.0);
  const CatalogueZone& utm = catalogue.zones[find_zone("UTM")];
  EXPECT_STREQ(utm.name, "UTM");
  EXPECT_EQ(utm.parameters.kind, kUtmKind);
  EXPECT_EQ(utm.parameters.width, 6.0);
  EXPECT_EQ(utm.parameters.scale, 0.9996);
  EXPECT_EQ(utm.parameters.offset, 3.0);
}

TEST_F(CatalogueTest, DatumShiftsLinkTheirEllipsoids) {
  const ReferenceCatalogue& catalogue = reference_catalogue();
  int bessel = find_ellipsoid("Bessel");
  int wgs84 = find_ellipsoid("WGS84");
  int to_bessel = find_datum_shift("WGS84-Bessel");
  int to_wgs84 = find_datum_shift("Bessel-WGS84");
  EXPECT_EQ(find_datum_shift_between(wgs84, bessel), to_bessel);
  EXPECT_EQ(find_datum_shift_between(bessel, wgs84), to_wgs84);
  const DatumShift& s = catalogue.datum_shifts[to_wgs84].shift;
  EXPECT_EQ(s.tx, 591.28);
  EXPECT_EQ(s.m, 1.0000098200964334);
  // 1.477" = 7.1607e-6 rad, -1.458" = -7.0686e-6 rad
  EXPECT_NEAR(s.rx, 1.477 / 3600.0 * kDegree, 1e-17);
  EXPECT_NEAR(s.rz, -1.458 / 3600.0 * kDegree, 1e-17);
}

TEST_F(CatalogueTest, EqualEllipsoidsGetTheNilShiftWhichChangesNothing) {
  int nil = find_datum_shift("NIL");
  for (int ellipsoid : {0, 3, 5}) EXPECT_EQ(find_datum_shift_between(ellipsoid, ellipsoid), nil);
  const DatumShift& shift = reference_catalogue().datum_shifts[nil].shift;
  const Cartesian X{4019273.119205, 636590.323497, 4893920.966717};
  Cartesian shifted = apply_datum_shift(shift, X);
  EXPECT_EQ(shifted.X, X.X);
  EXPECT_EQ(shifted.Y, X.Y);
  EXPECT_EQ(shifted.Z, X.Z);
}

TEST_F(CatalogueTest, ShiftForthAndBackLeavesOnlyTheFirstOrderInverseError) {
  // "Bessel-WGS84" is "WGS84-Bessel" with the scale inverted but translations t and rotations
  // r merely negated. Forth and back therefore leaves d = (m - 1) t + r x t of the reverse
  // shift applied to the forward translation (position-vector rotations, R = I + [r]x), by hand:
  //   (m - 1) t = 9.82e-6 * (-591.28, -81.35, -396.39)          = (-5.806, -0.799, -3.893) mm
  //   r x t, r = (7.1607e-6, -3.568e-7, -7.0686e-6) rad         = (-0.434,  7.018, -0.794) mm
  //   d                                                          = (-6.240,  6.219, -4.687) mm
  // The neglected products of rotations reach 0.25 mm at earth radius; hence 0.5 mm. A sign
  // error in any rotation or in the scale would leave metres.
  const double expected[3] = {-6.240e-3, 6.219e-3, -4.687e-3};
  const ReferenceCatalogue& catalogue = reference_catalogue();
  const DatumShift& to_bessel = catalogue.datum_shifts[find_datum_shift("WGS84-Bessel")].shift;
  const DatumShift& to_wgs84 = catalogue.datum_shifts[find_datum_shift("Bessel-WGS84")].shift;
  const Cartesian points[] = {{4324681.230952, 531004.085987, 4641294.920137},
                              {3562808.745668, 888307.989070, 5209041.386624},
                              {4178325.258553, 855240.234567, 4725534.154882}};
  for (const Cartesian& X : points) {
    for (int order = 0; order < 2; ++order) {
      const DatumShift& first = order == 0 ? to_bessel : to_wgs84;
      const DatumShift& second = order == 0 ? to_wgs84 : to_bessel;
      Cartesian back = apply_datum_shift(second, apply_datum_shift(first, X));
      EXPECT_NEAR(back.X - X.X, expected[0], 5e-4) << order;
      EXPECT_NEAR(back.Y - X.Y, expected[1], 5e-4) << order;
      EXPECT_NEAR(back.Z - X.Z, expected[2], 5e-4) << order;
    }
  }
}

TEST_F(CatalogueTest, ExactInverseShiftReturnsTheInputToAMillimetre) {
  // The inverse of X' = t + m R X is X = -(1/m) R^T t + (1/m) R^T X', built here by hand from
  // the catalogue's forward shift; forth and back must then return the input to 1 mm (it does
  // to rounding, a few nanometres).
  const DatumShift& forward = reference_catalogue().datum_shifts[find_datum_shift("Bessel-WGS84")].shift;
  DatumShift inverse = forward;
  inverse.m = 1.0 / forward.m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inverse.R[i][j] = forward.R[j][i];
  const double t[3] = {forward.tx, forward.ty, forward.tz};
  double back_t[3];
  for (int i = 0; i < 3; ++i) {
    back_t[i] = 0.0;
    for (int j = 0; j < 3; ++j) back_t[i] -= inverse.m * inverse.R[i][j] * t[j];
  }
  inverse.tx = back_t[0];
  inverse.ty = back_t[1];
  inverse.tz = back_t[2];
  const Cartesian X{4245563.499723, 824123.589546, 4675274.583010};
  Cartesian back = apply_datum_shift(inverse, apply_datum_shift(forward, X));
  EXPECT_NEAR(back.X, X.X, 1e-3);
  EXPECT_NEAR(back.Y, X.Y, 1e-3);
  EXPECT_NEAR(back.Z, X.Z, 1e-3);
}

TEST_F(CatalogueTest, OverlayChainAgreesWithProj) {
  // Gauss-Krueger on Bessel -> geographic -> Cartesian (h = 0) -> Bessel-WGS84 -> geographic
  // on WGS84 -> degrees. PROJ's +towgs84 uses small-angle rotations, which differ from our
  // exact matrices by 0.3 mm at most; 1 mm on the ground.
  const ReferenceCatalogue& catalogue = reference_catalogue();
  int source = find_ellipsoid("Bessel");
  int target = find_ellipsoid("WGS84");
  const EllipsoidParameters& bessel = catalogue.ellipsoids[source].parameters;
  const EllipsoidParameters& wgs84 = catalogue.ellipsoids[target].parameters;
  const ProjectionParameters& gk = catalogue.zones[find_zone("GK")].parameters;
  const DatumShift& shift = catalogue.datum_shifts[find_datum_shift_between(source, target)].shift;

  auto lines = testing::read_reference_file("overlay_reference.txt");
  ASSERT_GE(lines.size(), 8u);
  for (const auto& f : lines) {
    double rechtswert = std::stod(f[0]);
    double hochwert = std::stod(f[1]);
    auto g = map_to_geographic(rechtswert, hochwert, bessel, gk);
    ASSERT_TRUE(g.has_value());
    Cartesian X = apply_datum_shift(shift, geographic_to_cartesian(g->phi, g->lambda, 0.0, bessel));
    auto w = cartesian_to_geographic(X.X, X.Y, X.Z, wgs84);
    ASSERT_TRUE(w.has_value());
    double latitude = radians_to_degrees(w->phi);
    double longitude = radians_to_degrees(w->lambda);
    double phi_ref = std::stod(f[2]);
    EXPECT_NEAR((latitude - phi_ref) * kDegree * wgs84.a, 0.0, 1e-3) << f[0];
    EXPECT_NEAR((longitude - std::stod(f[3])) * kDegree * wgs84.a * std::cos(phi_ref * kDegree), 0.0, 1e-3)
        << f[0];
  }
}

TEST_F(CatalogueTest, PreparingTwiceKeepsOneCopyOfEachRow) {
  prepare_reference_systems();
  const ReferenceCatalogue& catalogue = reference_catalogue();
  EXPECT_EQ(catalogue.source_count, 2);
  EXPECT_EQ(catalogue.ellipsoid_count, 6);
  EXPECT_EQ(catalogue.zone_count, 2);
  EXPECT_EQ(catalogue.datum_shift_count, 3);
  EXPECT_EQ(find_ellipsoid("MGI"), 5);
}

// Runs `lookup` expecting the run to end with exit code 1 and `text` in the error file.
void ExpectUnnumberedError(const std::function<void()>& lookup, const std::string& text) {
  std::FILE* error_file = std::tmpfile();
  ASSERT_NE(error_file, nullptr);
  set_error_stream(error_file);
  int exit_code = -1;
  try {
    lookup();
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
  }
  std::string written = testing::read_stream(error_file);
  set_error_stream(nullptr);
  std::fclose(error_file);
  EXPECT_EQ(exit_code, 1) << text;
  EXPECT_EQ(written, "\nError: " + text);
}

struct LookupErrorCase {
  const char* name;
  std::function<void()> lookup;
  const char* text;
};

const LookupErrorCase kLookupErrors[] = {
    {"ellipsoid, wrong case", [] { find_ellipsoid("bessel"); }, "Ellipsoid 'bessel' nicht gefunden."},
    {"ellipsoid, empty name", [] { find_ellipsoid(""); }, "Ellipsoid '' nicht gefunden."},
    {"ellipsoid, trailing blank", [] { find_ellipsoid("WGS84 "); }, "Ellipsoid 'WGS84 ' nicht gefunden."},
    {"zone, long name instead of short", [] { find_zone("UTM32"); }, "Zone 'UTM32' nicht gefunden."},
    {"zone, wrong case", [] { find_zone("gk"); }, "Zone 'gk' nicht gefunden."},
    {"datum shift", [] { find_datum_shift("Bessel-GRS80"); },
     "Datums\xFC" "bergang 'Bessel-GRS80' nicht gefunden."},
    {"no shift between the pair", [] { find_datum_shift_between(2, 0); }, "Zone '2'->'0' nicht gefunden."},
    {"no shift for an unknown index", [] { find_datum_shift_between(3, 9); }, "Zone '3'->'9' nicht gefunden."},
};

TEST_F(CatalogueTest, UnknownNamesEndTheRunWithExitCode1) {
  for (const LookupErrorCase& c : kLookupErrors) {
    SCOPED_TRACE(c.name);
    ExpectUnnumberedError(c.lookup, c.text);
  }
}

TEST_F(CatalogueTest, ErrorTextIsCutToTheUnnumberedErrorLimit) {
  // A 200-character name must not overflow anything; the printer keeps 83 characters.
  std::string name(200, 'x');
  std::string expected = ("Ellipsoid '" + name).substr(0, 83);
  ExpectUnnumberedError([&] { find_ellipsoid(name.c_str()); }, expected);
}

TEST(CatalogueLifecycle, NothingIsFoundBeforePreparingOrAfterReleasing) {
  release_reference_systems();
  ExpectUnnumberedError([] { find_ellipsoid("Bessel"); }, "Ellipsoid 'Bessel' nicht gefunden.");
  prepare_reference_systems();
  EXPECT_EQ(find_zone("UTM"), 1);
  release_reference_systems();
  ExpectUnnumberedError([] { find_zone("UTM"); }, "Zone 'UTM' nicht gefunden.");
  // Even the equal-ellipsoid case needs the "NIL" row.
  ExpectUnnumberedError([] { find_datum_shift_between(0, 0); }, "Datums\xFC" "bergang 'NIL' nicht gefunden.");
  const ReferenceCatalogue& catalogue = reference_catalogue();
  EXPECT_EQ(catalogue.source_count + catalogue.ellipsoid_count + catalogue.zone_count +
                catalogue.datum_shift_count,
            0);
}

}  // namespace
}  // namespace quavi
