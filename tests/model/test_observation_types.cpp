// The observation type table as the loader and the reports use it, the observed-unknown names,
// and the conversion and normalisation of angles on input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "model/observation_types.h"
#include "model/units.h"
#include "support/captured_messages.h"

namespace quavi {
namespace {

// Each row gives the expected index from the station-based, the free and the combined lookup, with
// −1 for not found. Codes are case-sensitive ("H" and "h" are different types), and neither the
// empty code nor "s0" finds anything.
TEST(ObservationTypes, LookUpByCodeStationBasedFirst) {
  struct Case {
    const char* code;
    int station, free, any;
  } cases[] = {
      {"H", type_H, -1, type_H},        {"h", type_h, -1, type_h},
      {"Kreis3D", -1, type_Kreis3D, type_Kreis3D},
      {"StrebePythagoras", -1, type_StrebePythagoras, type_StrebePythagoras},
      {"X'", -1, type_Xt, type_Xt},     {"dhoe'", -1, type_dhoet, type_dhoet},
      {"x", -1, -1, -1},                {"s0", -1, -1, -1},  // the empty entry is no type
      {"", -1, -1, -1},                 {"Parallele", -1, type_Parallele, type_Parallele},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_station_type(c.code), c.station) << c.code;
    EXPECT_EQ(find_free_type(c.code), c.free) << c.code;
    EXPECT_EQ(find_observation_type(c.code), c.any) << c.code;
  }
}

TEST(ObservationTypes, CodeTokenEndsAtColonOrParenthesis) {
  // The code ends at the first ':' or '('; a '.' stays part of it.
  EXPECT_EQ(type_code_token("b:P:re"), "b");
  EXPECT_EQ(type_code_token("Kreis(a).K1"), "Kreis");
  EXPECT_EQ(type_code_token("Kreis.K1"), "Kreis.K1");
  EXPECT_EQ(type_code_token("S"), "S");
}

TEST(ObservationTypes, EntriesTheOtherStagesRelyOn) {
  // Kind codes are shared by face-left, face-right and eccentric directions.
  EXPECT_EQ(observation_type(type_H).kind, observation_type(type_H2).kind);
  EXPECT_EQ(observation_type(type_H).kind, observation_type(type_Hexz).kind);
  EXPECT_EQ(observation_type(type_V).kind, 0x20);
  EXPECT_EQ(observation_type(type_dRe).kind, 0x10100000);
  // Formats, blanks included, and the names the loader reads.
  EXPECT_STREQ(observation_type(type_S).value_format, "%12.4lf ");
  EXPECT_STREQ(observation_type(type_H).value_format, "%13.5lf");
  EXPECT_STREQ(observation_type(type_Superellipsoid).code_format, "%1s");
  EXPECT_STREQ(observation_type(type_Hog).code_format, "%-3s");
  EXPECT_STREQ(observation_type(type_Messband).code_format, "%-11s");
  EXPECT_STREQ(observation_type(type_Ordinate).name_kinds, "670");
  EXPECT_EQ(observation_type(type_F).name_count, -1);
  EXPECT_EQ(observation_type(type_D).attribute_count, 2);
  EXPECT_EQ(observation_type(type_D).attributes[1], kScaleKey);
  EXPECT_EQ(std::strlen(observation_type(type_dXg).plot_style), 16u);
  EXPECT_EQ(observation_type(type_Lot).plot_style, nullptr);
  // Only the nine classical types hang on a set-up.
  int station_based = 0;
  for (int index = 0; index < kObservationTypeCount; ++index) {
    const ObservationType& type = observation_type(index);
    station_based += type.station_based ? 1 : 0;
    if (type.name_count > 0 && index != type_trp) {
      EXPECT_EQ(std::strlen(type.name_kinds), static_cast<std::size_t>(type.name_count)) << type.code;
    }
  }
  EXPECT_EQ(station_based, 9);
}

TEST(ObservationTypes, CodeListOfMessage56) {
  std::string list = type_code_list();
  // rfind from position 0 can only match at the start, so this is a prefix test; the list is
  // space-separated and ends in a blank.
  EXPECT_EQ(list.rfind("H H2 S V D h dX ", 0), 0u);
  // The last 19 characters are "Messband " (9) and "Parallele " (10).
  EXPECT_EQ(list.substr(list.size() - 19), "Messband Parallele ");
}

TEST(UnknownKinds, ComponentByNumberOrName) {
  const UnknownKind& point = unknown_kind(find_unknown_kind("P"));
  // A component is found by its 1-based number or by its name: 2 and "re" are the same component,
  // and 1 and "ho" are another.
  EXPECT_EQ(find_unknown_component(point, "2"), find_unknown_component(point, "re"));
  EXPECT_EQ(find_unknown_component(point, "1"), find_unknown_component(point, "ho"));
  // Number 0, a number past the component count, a numeral too large for any integer and an
  // unknown name all give −1.
  EXPECT_EQ(find_unknown_component(point, "0"), -1);
  EXPECT_EQ(find_unknown_component(point, "3"), -1);
  EXPECT_EQ(find_unknown_component(point, "99999999999999999999"), -1);
  EXPECT_EQ(find_unknown_component(point, "x"), -1);
  // Kind codes must match in full, so "PP" does not find "P".
  EXPECT_EQ(find_unknown_kind("Q"), -1);
  EXPECT_EQ(find_unknown_kind("PP"), -1);
  const UnknownKind& setup = unknown_kind(find_unknown_kind("S"));
  EXPECT_EQ(setup.components[find_unknown_component(setup, "ori")].unit, UnitClass::angle);
  EXPECT_EQ(unknown_kind(find_unknown_kind("A")).component_count, 12);
  EXPECT_EQ(unknown_kind(find_unknown_kind("z")).name_space, NameSpace::parameter);
}

TEST(ConditionTypes, LookUp) {
  // Condition types are found by name and return their index, or −1 for an unknown name.
  EXPECT_EQ(find_condition_type("Raumstrecke"), 9);
  EXPECT_EQ(find_condition_type("X"), 1);
  EXPECT_EQ(find_condition_type("?"), -1);
  EXPECT_STREQ(condition_type(6).name_kinds, "10000");
  EXPECT_STREQ(parameter_kind_name(param_circle3d), "cricle3d");
}

TEST(AngleUnits, EnteredAnglesInGon) {
  struct Case {
    double entered;
    int unit;
    double gon;
  } cases[] = {
      {90.0, angle_deg, 100.0},
      {30.5, angle_altgrad, 30.0 + 50.0 / 60.0},  // 30 deg 50', times 10/9 below
      {12.3456, angle_gon, 12.3456},
      {-30.5, angle_altgrad, -(30.0 + 50.0 / 60.0)},
  };
  for (const Case& c : cases) {
    // For angle_altgrad the gon column holds degrees: 30.5 is read as 30° 50′ = 30.8333°. The
    // expected value is scaled here by 400/360 = 10/9.
    double expected = c.unit == angle_altgrad ? c.gon * 10.0 / 9.0 : c.gon;
    EXPECT_NEAR(angle_in_gon(c.entered, c.unit), expected, 1e-9) << c.entered;
  }
  // The same case as a plain number: 30.8333° · 10/9 = 34.259259 gon.
  EXPECT_NEAR(angle_in_gon(30.5, angle_altgrad), 34.259259259, 1e-8);
  // kRho is π/200, the radians in one gon, and kRhoInverse is 200/π.
  EXPECT_DOUBLE_EQ(kRho, 0.015707963267948967);
  EXPECT_DOUBLE_EQ(kRhoInverse, 63.66197723675813);
}

class NormalisationTest : public testing::CapturedMessagesTest {
 protected:
  std::string warnings() { return error_text(); }
};

TEST_F(NormalisationTest, Directions) {
  // Directions are brought into 0 to 400 gon. −0.5 gains 400 with warning W0076, 400 itself stays
  // as it is with no warning, and 400.5 loses 400 with W0077.
  EXPECT_DOUBLE_EQ(normalise_direction(-0.5, false), 399.5);
  EXPECT_DOUBLE_EQ(normalise_direction(400.0, false), 400.0);
  EXPECT_NEAR(normalise_direction(400.5, false), 0.5, 1e-12);
  EXPECT_EQ(warnings(),
            "W0076 : negative Horizontalrichtung (-0.500) normalisiert zu 399.500.\n"
            "W0077 : Horizontalrichtung (400.500) normalisiert zu 0.500.\n");
}

TEST_F(NormalisationTest, AngleDifferencesHaveTheirOwnWarnings) {
  // With the second argument true, the value is an angle between directions and the warnings are
  // W0078 and W0079 instead.
  normalise_direction(-1.0, true);
  normalise_direction(401.0, true);
  EXPECT_EQ(warnings(),
            "W0078 : negativer Winkel (-1.000) normalisiert zu 399.000.\n"
            "W0079 : Winkel (401.000) normalisiert zu 1.000.\n");
}

TEST_F(NormalisationTest, SecondFace) {
  // The other face differs by 200 gon. 200 maps to 400, not to 0, and none of these calls warns.
  EXPECT_DOUBLE_EQ(second_face_direction(350.0), 150.0);
  EXPECT_DOUBLE_EQ(second_face_direction(150.0), 350.0);
  EXPECT_DOUBLE_EQ(second_face_direction(200.0), 400.0);
  EXPECT_EQ(warnings(), "");
}

TEST_F(NormalisationTest, ZenithAngles) {
  // A zenith angle above 200 is in face II and becomes 400 − z, so 250 becomes 150. −10 is first
  // raised to 390 (W0074) and, being above 200, then turned to 10 (W0075), so one call gives two
  // warnings.
  EXPECT_DOUBLE_EQ(normalise_zenith_angle(250.0), 150.0);
  EXPECT_DOUBLE_EQ(normalise_zenith_angle(-10.0), 10.0);
  EXPECT_DOUBLE_EQ(normalise_zenith_angle(100.0), 100.0);
  EXPECT_EQ(warnings(),
            "W0075 : Zenitwinkel in II. Lage (250.000) normalisiert zu 150.000.\n"
            "W0074 : negativer Zenitwinkel (-10.000) normalisiert zu 390.000.\n"
            "W0075 : Zenitwinkel in II. Lage (390.000) normalisiert zu 10.000.\n");
}

}  // namespace
}  // namespace quavi
