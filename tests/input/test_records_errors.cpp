// Every error of the record readers: the lines, the exit code, and the line the error file
// must hold (fatal messages end with " in Zeile %4ld " of the current input line).
#include <cstdio>

#include "input/records_fixture.h"
#include "matrix/sparse.h"

namespace quavi::testing {
namespace {

struct ErrorCase {
  const char* name;
  std::vector<std::string> lines;
  int exit_code;
  // The error file line; a "%d" in it is the parameter name id of `id_of`, known after the run.
  const char* expected;
  const char* id_of = nullptr;
};

// Expected texts: the message table's texts with the arguments the record supplies.
const std::vector<ErrorCase> kErrorCases = {
    // 51, the record's expected field count.
    {"P_missing_east", {"P P1 00 5000.0"}, 51, "E0051 : 5 Eingabefelder erwartet in Zeile    1 "},
    {"P_word_for_number", {"P P1 00 north 2000.0"}, 51, "E0051 : 5 Eingabefelder erwartet in Zeile    1 "},
    {"P_nan", {"P P1 00 nan 2000.0"}, 51, "E0051 : 5 Eingabefelder erwartet in Zeile    1 "},
    {"P_infinite", {"P P1 00 5000.0 1e999"}, 51, "E0051 : 5 Eingabefelder erwartet in Zeile    1 "},
    {"P_inf_word", {"P P1 00 -inf 2000.0"}, 51, "E0051 : 5 Eingabefelder erwartet in Zeile    1 "},
    {"H_no_height", {"H P1 0"}, 51, "E0051 : 4 Eingabefelder erwartet in Zeile    1 "},
    {"K_two_values", {"K P1 000 1.0 2.0"}, 51, "E0051 : 6 Eingabefelder erwartet in Zeile    1 "},
    {"S_no_orientation", {"P P1 00 1.0 2.0", "S P1 00"}, 51, "E0051 : 2 Eingabefelder erwartet in Zeile    2 "},
    {"M_no_value", {"M P2 H"}, 51, "E0051 : 4 Eingabefelder erwartet in Zeile    1 "},
    {"s_no_accuracy", {"s H"}, 51, "E0051 : 3 Eingabefelder erwartet in Zeile    1 "},
    {"g_empty", {"g"}, 51, "E0051 : 1 Eingabefelder erwartet in Zeile    1 "},
    {"g_unknown_group", {"g H NOPE"}, 51, "E0051 : 1 Eingabefelder erwartet in Zeile    1 "},
    {"g_group_twice", {"g H S", "g V S"}, 51, "E0051 : 1 Eingabefelder erwartet in Zeile    2 "},
    {"p_no_value", {"p p1 00"}, 51, "E0051 : 4 Eingabefelder erwartet in Zeile    1 "},
    {"a_no_value", {"a EDM 00"}, 51, "E0051 : 4 Eingabefelder erwartet in Zeile    1 "},
    {"c_no_value", {"c AX 00"}, 51, "E0051 : 4 Eingabefelder erwartet in Zeile    1 "},
    {"z_no_value", {"z Z1"}, 51, "E0051 : 4 Eingabefelder erwartet in Zeile    1 "},
    {"e_one_axis", {"e BESSEL 00 6377397.155"}, 51, "E0051 : 5 Eingabefelder erwartet in Zeile    1 "},
    {"e_three_projection_values", {"e BESSEL 00 6377397.155 6356078.963 3.0 500000.0 1.0"}, 51,
     "E0051 : 9 Eingabefelder erwartet in Zeile    1 "},
    {"y_no_name", {"y"}, 51, "E0051 : 2 Eingabefelder erwartet in Zeile    1 "},
    {"I_no_rotation", {"I F1 CAM"}, 51, "E0051 : 3 Eingabefelder erwartet in Zeile    1 "},
    {"L_no_scale", {"L L1 A B"}, 51, "E0051 : 3 Eingabefelder erwartet in Zeile    1 "},
    {"T_six_values", {"T TR 0 0 0 0 0 0 1"}, 51, "E0051 : 9 Eingabefelder erwartet in Zeile    1 "},
    {"TA_eleven_values", {"TA TR 0 0 0 0 0 0 0 0 0 1 1 1"}, 51, "E0051 : 14 Eingabefelder erwartet in Zeile    1 "},
    {"C_eleven_values", {"C CAM 0 1 1 0 0 0 0 0 0 0 0 0"}, 51, "E0051 : 14 Eingabefelder erwartet in Zeile    1 "},
    {"B_without_type", {"B"}, 51, "E0051 : 1 Eingabefelder erwartet in Zeile    1 "},
    {"B_short", {"p p1 0 1.0", "B E p1 P1"}, 51, "E0051 : 4 Eingabefelder erwartet in Zeile    2 "},
    // 9, unknown group, set or parameter.
    {"M_undefined_group", {"M P2 H(2) 1.0"}, 9, "E0009 : Parameter H(2) unbekannt in Zeile    1 "},
    {"M_undefined_edm_set", {"S P1 00 0.0", "M P2 S.EDM1 100.000"}, 9,
     "E0009 : Parameter EDM1 unbekannt in Zeile    2 "},
    {"S_undefined_axis_set", {"S P1 00 0.0 1.5 AX1"}, 9, "E0009 : Parameter AX1 unbekannt in Zeile    1 "},
    {"a_undefined_cyclic_set", {"a EDM 00 1.0 0.0 0.0 Z1"}, 9, "E0009 : Parameter Z1 unbekannt in Zeile    1 "},
    {"z_undefined_next_set", {"z Z1 00 10.0 0 0 0 0 0 0 Z2"}, 9, "E0009 : Parameter Z2 unbekannt in Zeile    1 "},
    {"B_unknown_type", {"B Q P1"}, 9, "E0009 : Parameter Q unbekannt in Zeile    1 "},
    {"typed_undefined_group", {"Kreis(a) K1 P1 0.0"}, 9, "E0009 : Parameter Kreis(a) unbekannt in Zeile    1 "},
    {"typed_undefined_parameter", {"Kreis K1 P1 0.0"}, 9, "E0009 : Parameter K1 unbekannt in Zeile    1 "},
    {"typed_undefined_suffix", {"s Kreis(a).K1 0.001", "p K2 0 1.0", "Kreis(a).K1 K2 P1 0.0"}, 9,
     "E0009 : Parameter K1 unbekannt in Zeile    3 "},
    {"typed_undefined_axis_set", {"dCollimationAxisError AX1 AX2 0.0"}, 9, "E0009 : Parameter AX1 unbekannt in Zeile    1 "},
    {"scale_setting_without_parameter", {"S P1 00 0.0", "M P2 S 100.0"}, 9,
     "E0009 : Parameter NETZ unbekannt in Zeile    2 "},
    // 8 after warning 56; an 'M' line naming a group of a type without set-up.
    {"s_unknown_type", {"s Foo(1) 1.0"}, 8, "E0008 : Messwerttyp Foo ist unbekannt in Zeile    1 "},
    {"s_dotted_type", {"s Kreis.K1 1.0"}, 8, "E0008 : Messwerttyp Kreis.K1 ist unbekannt in Zeile    1 "},
    {"M_free_type", {"S P1 00 0.0", "M P2 Re 1.0"}, 8, "E0008 : Messwerttyp Re ist unbekannt in Zeile    2 "},
    // 120 and 121.
    {"a_zero_scale", {"a EDM 00 0.0"}, 120,
     "E0120 : Massstab f\xFCr EDM-Parameter 'EDM' kann nicht gleich 0.0 sein! in Zeile    1 "},
    {"s_h_km_b_zero", {"s h 0.001"}, 121, "E0121 : Standardabweichung a prior darf nicht 0.0 sein in Zeile    1 "},
    {"s_a_zero", {"s H 0.0 0.001"}, 121, "E0121 : Standardabweichung a prior darf nicht 0.0 sein in Zeile    1 "},
    // 10, 59, 126, 127.
    {"typed_no_value", {"Re P1"}, 10, "E0010 : Messwert erwartet in Zeile    1 "},
    {"area_two_corners", {"F 2 A B 100.0"}, 59, "E0059 : Flaeche muss mind. 3 Eckpunkte haben. in Zeile    1 "},
    {"b_unknown_key", {"s b:Q:1 0.001"}, 126, "E0126 : Unbekanntentyp 'Q' ist nicht bekannt in Zeile    1 "},
    {"b_axis_error_kind", {"c AX 00 0.0", "b:c:zf AX 0.001"}, 126,
     "E0126 : Unbekanntentyp 'c' ist nicht bekannt in Zeile    2 "},
    {"b_component_3_of_P", {"s b:P:3 0.001"}, 127,
     "E0127 : Komponente '3' des Unbekanntentyps 'P' ist nicht bekannt in Zeile    1 "},
    {"b_component_0", {"s b:H:0 0.001"}, 127,
     "E0127 : Komponente '0' des Unbekanntentyps 'H' ist nicht bekannt in Zeile    1 "},
    {"b_component_name", {"s b:K:ho 0.001"}, 127,
     "E0127 : Komponente 'ho' des Unbekanntentyps 'K' ist nicht bekannt in Zeile    1 "},
    // 171, a name defined twice for the same kind of object, named as written.
    {"P_twice", {"P P1 00 1.0 2.0", "P P1 00 3.0 4.0"}, 171,
     "E0171 : Lagepunkt 'P1' ist doppelt definiert in Zeile    2 "},
    {"H_twice", {"H 7 0 1.0", "P 7 00 1.0 2.0", "H 7 1 2.0"}, 171,
     "E0171 : H\xF6henpunkt '7' ist doppelt definiert in Zeile    3 "},
    {"K_twice", {"K A 000 1 2 3", "K A 111 1 2 3"}, 171, "E0171 : 3D-Punkt 'A' ist doppelt definiert in Zeile    2 "},
    {"K_twice_in_system", {"y S1", "K A 000 1 2 3", "K A 111 1 2 3"}, 171,
     "E0171 : 3D-Punkt des lokalen Systems 'A' ist doppelt definiert in Zeile    3 "},
    {"p_twice", {"p m 1 1.0", "p m 0 2.0"}, 171, "E0171 : Parameter 'm' ist doppelt definiert in Zeile    2 "},
    {"a_twice", {"a EDM 00 1.0", "a EDM 00 1.0"}, 171, "E0171 : EDM-Parameter 'EDM' ist doppelt definiert in Zeile    2 "},
    {"T_twice", {"T TR 0 0 0 0 0 0 0 1", "T TR 0 0 0 0 0 0 0 1"}, 171,
     "E0171 : Transformation 'TR' ist doppelt definiert in Zeile    2 "},
    // 17, the parameter looked up by its id.
    {"I_missing_rotation", {"I F1 CAM ROT"}, 17, "E0017 : Key=%d nicht in Database 'PARAM' gefunden in Zeile    1 ", "ROT"},
    {"L_missing_scale", {"L L1 A B SC"}, 17, "E0017 : Key=%d nicht in Database 'PARAM' gefunden in Zeile    1 ", "SC"},
    // --- measurement lines: a line from a point to itself, and line observations read
    // before any line (the alignment names only its foot point, the tape needs no line).
    {"L_start_is_end", {"p SC 0 1.0", "L L1 A A SC"}, 226,
     "E0226 : Messungslinie 'L1': Anfangs- und Endpunkt 'A' sind derselbe Punkt in Zeile    2 "},
    {"Abszisse_without_line", {"Abszisse 10.0"}, 228,
     "E0228 : Abszisse ohne Messungslinie: vor der Beobachtung fehlt eine Zeile 'L' in Zeile    1 "},
    {"Fluchtung_without_line", {"P A 00 1.0 2.0", "Fluchtung 0.0"}, 228,
     "E0228 : Fluchtung ohne Messungslinie: vor der Beobachtung fehlt eine Zeile 'L' in Zeile    2 "},
    {"Strebe_without_line", {"Strebe P Q 3.0"}, 228,
     "E0228 : Strebe ohne Messungslinie: vor der Beobachtung fehlt eine Zeile 'L' in Zeile    1 "},
    // The network scale "NETZ" names no parameter: a tape takes it as a distance does.
    {"scale_setting_without_parameter_tape", {"Messband P Q 3.0"}, 9, "E0009 : Parameter NETZ unbekannt in Zeile    1 "},
    // --- end of measurement lines
    // Refused with exit code 1: impossible ellipsoids.
    {"ellipsoid_b_greater_a", {"e E 00 6356078.963 6377397.155"}, 1,
     "Error in Zeile 1   : Ellipsoid 'E': Halbachsen (a >= b > 0), Zonenbreite und Massstab (> 0) erwartet"},
    // 169: names longer than 32 characters, cited whole up to 80 characters.
    {"name_33_characters", {"P ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456 00 1.0 2.0"}, 169,
     "E0169 : Name 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456' ist l\xE4nger als 32 Zeichen in Zeile    1 "},
    {"parameter_name_40_characters", {"p ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd 1 1.0"}, 169,
     "E0169 : Name 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd' ist l\xE4nger als 32 Zeichen in Zeile    1 "},
    {"name_of_100_characters_cited_cut",
     {"H " + std::string(100, 'x') + " 0 1.0"}, 169,
     "E0169 : Name 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' ist l\xE4nger als 32 "
     "Zeichen in Zeile    1 "},
    // Photos and image coordinates: a camera must be defined before its photo, an image
    // coordinate follows a photo.
    {"I_unknown_camera", {"p ROT 000 0 0 0", "I F1 CAM ROT"}, 222,
     "E0222 : Kamera 'CAM' des Fotos 'F1' ist unbekannt (C-Satz vor dem I-Satz) in Zeile    2 "},
    {"px_before_any_photo", {"P Q 00 1.0 2.0", "px Q 0.5"}, 223,
     "E0223 : Bildkoordinate 'px' ohne Foto: vorher fehlt ein I-Satz in Zeile    2 "},
    {"py_before_any_photo", {"P Q 00 1.0 2.0", "py Q 0.5"}, 223,
     "E0223 : Bildkoordinate 'py' ohne Foto: vorher fehlt ein I-Satz in Zeile    2 "},
    // --- end of photos
};

class RecordErrorTest : public RecordsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RecordErrorTest, EndsTheRunWithItsMessage) {
  const ErrorCase& c = GetParam();
  if (std::string(c.name).rfind("scale_setting_without_parameter", 0) == 0)
    settings().scale_parameter = intern_parameter_name("NETZ");
  RunResult result = run_lines(c.lines);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.error_file;
  char expected[256];
  if (c.id_of != nullptr) std::snprintf(expected, sizeof expected, c.expected, intern_parameter_name(c.id_of));
  else std::snprintf(expected, sizeof expected, "%s", c.expected);
  EXPECT_TRUE(has_line(result.error_file, expected)) << "expected: " << expected << "\nerror file:\n" << result.error_file;
}

INSTANTIATE_TEST_SUITE_P(Records, RecordErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Message 56 lists the codes of types 1 to 79, each followed by a blank, before message 8.
TEST_F(RecordsTest, UnknownTypeListsTheCodesFirst) {
  RunResult result = run_lines({"s Foo 1.0"});
  ASSERT_EQ(result.exit_code, 8);
  std::size_t listed = result.error_file.find("W0056 [   1]: moegliche Messwerttypen: H H2 S V D h dX dY dZ dT Lot ");
  std::size_t ended = result.error_file.find("E0008 : Messwerttyp Foo");
  ASSERT_NE(listed, std::string::npos) << result.error_file;
  EXPECT_LT(listed, ended);
  EXPECT_NE(result.error_file.find(" Messband Parallele .\n"), std::string::npos);
}

// A covariance row may reach no column beyond the first-pass observation count.
TEST_F(RecordsTest, TooManyCofactors) {
  ObservationCovariance& covariance = observation_covariance();
  s_define(covariance.qq, S_SYMSPARSE, 2, 2, 1.0);
  covariance.observation_count = 2;
  covariance.rows_read = 0;
  RunResult result = run_lines({"Re P1 1.0", "Ho P1 2.0", "q 4.0 0.5", "q 9.0 0.7"});
  EXPECT_EQ(result.exit_code, 57);
  EXPECT_TRUE(has_line(result.error_file, "E0057 : zuviele Kofaktoren in Zeile    4 ")) << result.error_file;
  EXPECT_DOUBLE_EQ(covariance.qq.s_get(covariance.qq, 0, 1), 0.5);
  EXPECT_DOUBLE_EQ(covariance.qq.s_get(covariance.qq, 1, 1), 9.0);
  s_free(covariance.qq);
  covariance.observation_count = 0;
  covariance.rows_read = 0;
}

// Disk tables report a duplicate with message 16.
TEST_F(RecordsTest, DuplicatePointOnDisk) {
  StorageModes modes;
  modes.points = kDiskMode;
  open_network_tables(modes);
  RunResult result = run_lines({"P P1 00 1.0 2.0", "P P1 00 3.0 4.0"});
  EXPECT_EQ(result.exit_code, 171);
  EXPECT_TRUE(has_line(result.error_file, "E0171 : Lagepunkt 'P1' ist doppelt definiert in Zeile    2 ")) << result.error_file;
}

// The 513th condition equation is refused; the first 512 are kept with their lines.
TEST_F(RecordsTest, AtMost512Conditions) {
  std::vector<std::string> lines = {"p p1 0 1.0"};
  for (int i = 0; i < 513; ++i) lines.push_back("B X p1 P1");
  RunResult result = run_lines(lines);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(has_line(result.error_file, "Error in Zeile 514 : mehr als 512 Bedingungsgleichungen")) << result.error_file;
  const NetworkTables& t = network_tables();
  ASSERT_EQ(t.conditions.size(), 512u);
  EXPECT_EQ(t.counters.condition_equations, 512);
  EXPECT_EQ(t.conditions[0].line, 2);
  ASSERT_EQ(t.conditions[0].names.size(), 2u);
  EXPECT_EQ(t.conditions[0].names[0], intern_parameter_name("p1"));
  EXPECT_EQ(t.conditions[0].names[1], intern_point_name("P1"));
}

// "X", "Y" and "Z" constrain the difference of one coordinate of two points, or that
// coordinate of one point: the second point is read, not warned about as text after the
// record; a third point is text after the record.
TEST_F(RecordsTest, CoordinateConditionsReadOneOrTwoPoints) {
  RunResult result = run_lines({"p pX 0 1.0", "B X pX 3 4", "B Y pX 3", "B Z pX 5 6", "B X pX 3 4 7"});
  EXPECT_EQ(result.exit_code, 0) << result.error_file;
  const NetworkTables& t = network_tables();
  ASSERT_EQ(t.conditions.size(), 4u);
  const int p = intern_parameter_name("pX");
  EXPECT_EQ(t.conditions[0].names, (std::vector<int>{p, intern_point_name("3"), intern_point_name("4")}));
  EXPECT_EQ(t.conditions[1].names, (std::vector<int>{p, intern_point_name("3")}));
  EXPECT_EQ(t.conditions[2].names, (std::vector<int>{p, intern_point_name("5"), intern_point_name("6")}));
  EXPECT_EQ(t.conditions[3].names.size(), 3u);
  EXPECT_EQ(result.error_file.find("Text '4"), std::string::npos) << result.error_file;
  EXPECT_NE(result.error_file.find("W0162 [   5]: Text '7'"), std::string::npos) << result.error_file;
  EXPECT_EQ(result.error_file.find("W0162"), result.error_file.rfind("W0162"))
      << "one warning, for the third point";
}

}  // namespace
}  // namespace quavi::testing
