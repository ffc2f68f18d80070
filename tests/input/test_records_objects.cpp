// The objects the records define: point codes, set-ups with their axis-error sets, local
// systems, ellipsoids, transformations with their angles in radians, photos, parameter sets.
#include <cmath>

#include "input/records_fixture.h"
#include "model/units.h"

namespace quavi::testing {
namespace {

std::string code_text(int id) {
  NetworkTables& t = network_tables();
  if (!table_find(t.PCODE, id)) return "<none>";
  return t.PCODE.record.text;
}

TEST_F(RecordsTest, PointCodesAndNoprint) {
  const std::string long_code(70, 'c');
  // Set before reading, so every record read in this run carries noprint = 1.
  reading_context().noprint = true;
  RunResult result = run_lines({
      "P P1 00 1.0 2.0 \"Mauer Ecke\" alt",
      "P P2 00 1.0 2.0 K17 x ; comment",
      "P P3 00 1.0 2.0",
      "P P4 00 1.0 2.0 " + long_code,
      "K P5 000 1.0 2.0 3.0 \"Pfeiler\"",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  // Finds a 2D point by its interned name and returns a copy of the row table_find left in
  // t.PUNKT.record; EXPECT rather than ASSERT lets the remaining checks run if one point is
  // missing.
  auto point = [&](const char* name) {
    EXPECT_TRUE(table_find(t.PUNKT, intern_point_name(name)));
    return t.PUNKT.record;
  };
  // The quoted code keeps its quotes and its inner blank; the word "alt" after it is not part of
  // the code.
  EXPECT_EQ(code_text(point("P1").code), "\"Mauer Ecke\"");
  // Only the first word after the coordinates is the code; "x" and the text after ';' are dropped.
  EXPECT_EQ(code_text(point("P2").code), "K17");
  // A line without a code field leaves the code id at -1.
  EXPECT_EQ(point("P3").code, -1);
  // The 70-character code is cut to its first 64 characters.
  EXPECT_EQ(code_text(point("P4").code), long_code.substr(0, 64));
  EXPECT_EQ(point("P1").noprint, 1);
  // The first coordinate goes to north0 and the second to east.
  EXPECT_DOUBLE_EQ(point("P1").north0, 1.0);
  EXPECT_DOUBLE_EQ(point("P1").east, 2.0);
  // A 'K' line is a 3D point and lands in PKTXY, not PUNKT, yet its code goes to the same PCODE
  // table.
  ASSERT_TRUE(table_find(t.PKTXY, intern_point_name("P5")));
  EXPECT_EQ(code_text(t.PKTXY.record.code), "\"Pfeiler\"");
}

// Set-ups are numbered 0, 1, 2 in reading order and looked up by that number, so the two set-ups
// on A stay apart; 'y' switches the system of the set-ups that follow, and a set-up's last word
// names its axis-error set.
TEST_F(RecordsTest, SetupsWithAxisErrorSetsAndSystems) {
  settings().angle_unit = angle_deg;
  RunResult result = run_lines({
      "c AX5 00 1 2 3 4 5",
      "c AX1 00 1",
      "S A 10 90.0 1.55 AX5",
      "y LOC",
      "S A 00 0.0 1.60 AX1",
      "y global",
      "S B 00 0.0",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  ASSERT_TRUE(table_find(t.STDPKTE, 0));
  StationRecord first = t.STDPKTE.record;
  // With angle_deg the 90 degree orientation is held in gon: 90 * 400 / 360 = 100.
  EXPECT_NEAR(first.orientation, 100.0, 1e-12);  // 90 deg
  EXPECT_DOUBLE_EQ(first.orientation0, first.orientation);
  EXPECT_DOUBLE_EQ(first.instrument_height, 1.55);
  EXPECT_EQ(first.axis_errors, intern_parameter_name("AX5"));
  // Flags "10" leave the orientation free, while "00" on the second set-up fixes it
  // (orientation_fixed 1).
  EXPECT_EQ(first.orientation_fixed, 0);
  // No 'y' line precedes the first set-up, so it belongs to no system.
  EXPECT_EQ(first.system, -1);
  ASSERT_TRUE(table_find(t.STDPKTE, 1));
  EXPECT_EQ(t.STDPKTE.record.system, intern_point_name("LOC"));
  EXPECT_EQ(t.STDPKTE.record.orientation_fixed, 1);
  ASSERT_TRUE(table_find(t.STDPKTE, 2));
  // "y global" returns to no system, and a set-up line without a set name gets axis_errors -1.
  EXPECT_EQ(t.STDPKTE.record.system, -1);
  EXPECT_EQ(t.STDPKTE.record.axis_errors, -1);
  // The context keeps the number of the last set-up read.
  EXPECT_EQ(reading_context().setup, 2);
  ASSERT_TRUE(table_find(t.ACHSFEHLER, intern_parameter_name("AX5")));
  EXPECT_EQ(t.ACHSFEHLER.record.use, 2);
  // AX5 holds the five values 1 to 5, AX1 only one.
  EXPECT_EQ(t.ACHSFEHLER.record.count, 5);
  ASSERT_TRUE(table_find(t.ACHSFEHLER, intern_parameter_name("AX1")));
  EXPECT_EQ(t.ACHSFEHLER.record.use, 1);
}

// Points read after "y S1" go to the system's own table: the second P does not overwrite the
// global P, switching away with "y default" and back to S1 reuses the same system, and Q joins its
// table.
TEST_F(RecordsTest, LocalSystemsKeepTheirOwnPoints) {
  RunResult result = run_lines({
      "K P 000 1.0 2.0 3.0",
      "y S1",
      "K P 000 4.0 5.0 6.0",  // the same name in the system's own table
      "y default",
      "y S1",
      "K Q 000 7.0 8.0 9.0",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  EXPECT_EQ(t.SYSTEM.count, 1);
  ASSERT_TRUE(table_find(t.PKTXY, intern_point_name("P")));
  EXPECT_DOUBLE_EQ(t.PKTXY.record.x, 1.0);
  EXPECT_EQ(t.PKTXY.count, 1);
  ASSERT_TRUE(table_find(t.SYSTEM, intern_point_name("S1")));
  // point_table of the system row selects the table of that system's points.
  Table& local = system_point_table(t.SYSTEM.record.point_table);
  EXPECT_EQ(local.count, 2);
  ASSERT_TRUE(table_find(local, intern_point_name("P")));
  // The lookup in the local table leaves its row in t.PKTXY.record, so this reads the local P
  // (4.0), not the global one (1.0).
  EXPECT_DOUBLE_EQ(t.PKTXY.record.x, 4.0);
  // z0 holds the third coordinate as read.
  EXPECT_DOUBLE_EQ(t.PKTXY.record.z0, 6.0);
}

// With only the two semi-axes given, the projection takes defaults: the Gauss-Krueger kind, width
// 3, false easting 500000, scale 1 and offset 0; the UTM line gives width, false easting, scale
// and offset in that order.
TEST_F(RecordsTest, EllipsoidDefaultsAndProjection) {
  RunResult result = run_lines({
      "e BESSEL 00 6377397.155 6356078.963",
      "e UTM 00 6378137.0 6356752.314 6.0 500000.0 0.9996 0.0",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  ASSERT_TRUE(table_find(t.ELLI, intern_point_name("BESSEL")));
  const EllipsoidRecord bessel = t.ELLI.record;
  EXPECT_DOUBLE_EQ(bessel.ellipsoid.a, 6377397.155);
  EXPECT_DOUBLE_EQ(bessel.ellipsoid.b, 6356078.963);
  // e2 = 1 - b^2/a^2 of Bessel 1841: 0.006674372...
  EXPECT_NEAR(bessel.ellipsoid.e2, 0.0066743722, 1e-9);
  EXPECT_EQ(bessel.projection.kind, kGaussKruegerKind);
  EXPECT_DOUBLE_EQ(bessel.projection.width, 3.0);
  EXPECT_DOUBLE_EQ(bessel.projection.false_easting, 500000.0);
  EXPECT_DOUBLE_EQ(bessel.projection.scale, 1.0);
  EXPECT_DOUBLE_EQ(bessel.projection.offset, 0.0);
  ASSERT_TRUE(table_find(t.ELLI, intern_point_name("UTM")));
  EXPECT_DOUBLE_EQ(t.ELLI.record.projection.width, 6.0);
  EXPECT_DOUBLE_EQ(t.ELLI.record.projection.scale, 0.9996);
}

// Rotations are entered in gon and held in radians: 100 gon = pi/2, 200 gon = pi.
TEST_F(RecordsTest, TransformationAnglesInRadians) {
  // T stores seven values, turning 100 and 200 gon at indices 3 and 4 into pi/2 and pi and keeping
  // 1.00001 at 6; the four 99s after them are not stored.
  RunResult result = run_lines({
      "T SIM 0 10 20 30 100 200 0 1.00001 99 99 99 99",
      "TA AFF 0 1 2 3 100 100 100 100 100 100 1.1 1.2 1.3",
      "TH HEL 0 1 2 3 100 5 6 7 8",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  ASSERT_TRUE(table_find(t.TRANS, intern_point_name("SIM")));
  TransformationRecord similarity = t.TRANS.record;
  // The record word picks the kind: T gives 0, TA 1, TH 2.
  EXPECT_EQ(similarity.kind, 0);
  EXPECT_DOUBLE_EQ(similarity.value[0], 10.0);
  EXPECT_NEAR(similarity.value[3], kPi / 2.0, 1e-14);
  EXPECT_NEAR(similarity.value[4], kPi, 1e-14);
  // value0, the copy of the values as read, is converted as well.
  EXPECT_NEAR(similarity.value0[4], kPi, 1e-14);
  EXPECT_DOUBLE_EQ(similarity.value[6], 1.00001);
  EXPECT_DOUBLE_EQ(similarity.value[7], 0.0);  // beyond the kind's seven values
  ASSERT_TRUE(table_find(t.TRANS, intern_point_name("AFF")));
  EXPECT_EQ(t.TRANS.record.kind, 1);
  // TA's six values at indices 3 to 8 are each 100 gon, so each becomes pi/2; the three after them
  // (1.1, 1.2, 1.3) are stored as read at 9 to 11.
  for (int i = 3; i < 9; ++i) EXPECT_NEAR(t.TRANS.record.value[i], kPi / 2.0, 1e-14) << i;
  EXPECT_DOUBLE_EQ(t.TRANS.record.value[11], 1.3);
  ASSERT_TRUE(table_find(t.TRANS, intern_point_name("HEL")));
  EXPECT_EQ(t.TRANS.record.kind, 2);
  EXPECT_DOUBLE_EQ(t.TRANS.record.value[3], 100.0);  // eight plain values
}

// A rotation parameter shared by two photos is converted once: 100 gon = pi/2.
TEST_F(RecordsTest, PhotosShareTheirRotationOnce) {
  // ROT is read as a plain parameter set and becomes a camera rotation when F1 names it; F2 naming
  // it again leaves pi/2 as it is, where a second conversion would turn it into pi * pi / 400.
  RunResult result = run_lines({
      "C CAM 0 100 100 0 0 0 0 0 0 0 0 0 0",
      "p ROT 0 100.0 50.0 0.0",
      "I F1 CAM ROT",
      "I F2 CAM ROT",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  ParameterRecord rotation = parameter("ROT");
  EXPECT_EQ(rotation.kind, param_camerarot);
  EXPECT_NEAR(rotation.value[0], kPi / 2.0, 1e-14);
  EXPECT_NEAR(rotation.value0[1], kPi / 4.0, 1e-14);
  NetworkTables& t = network_tables();
  // Photos are numbered in reading order, so row 1 is F2, and the context holds 1 as the last
  // photo.
  ASSERT_TRUE(table_find(t.FOTO, 1));
  EXPECT_EQ(t.FOTO.record.name, intern_point_name("F2"));
  EXPECT_EQ(t.FOTO.record.camera, intern_parameter_name("CAM"));
  EXPECT_EQ(reading_context().photo, 1);
}

// The z line gives flags, seven values and the name of the next cyclic set (here Z1 itself); an
// 'a' line gives flags, its values and an optional cyclic set; with reduce_to_rest off the cyclic
// set's reduce flag is 0.
TEST_F(RecordsTest, ParameterSets) {
  settings().reduce_to_rest = false;
  RunResult result = run_lines({
      "z Z1 00 10.0 0.001 0.002 0 0 0 0 Z1",
      "a EDM 100 1.00002 0.003 0.13 Z1",
      "a EDM2 00 1.0",
      "p P5 1 1 2 3 4 5 6",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  ASSERT_TRUE(table_find(t.ZYKLAP, intern_parameter_name("Z1")));
  EXPECT_EQ(t.ZYKLAP.record.next, intern_parameter_name("Z1"));  // chained to itself
  EXPECT_EQ(t.ZYKLAP.record.count, 7);
  EXPECT_EQ(t.ZYKLAP.record.reduce, 0);
  EXPECT_EQ(t.ZYKLAP.record.nominal, 1);
  EXPECT_EQ(t.ZYKLAP.record.use, 1);
  ASSERT_TRUE(table_find(t.PAPPROX, intern_parameter_name("EDM")));
  // EDM's last word names the cyclic set Z1; EDM2 names none and keeps -1.
  EXPECT_EQ(t.PAPPROX.record.cyclic, intern_parameter_name("Z1"));
  EXPECT_DOUBLE_EQ(t.PAPPROX.record.value[2], 0.13);
  EXPECT_EQ(t.PAPPROX.record.count, 3);
  // No observation refers to EDM here, so its use count stays 0.
  EXPECT_EQ(t.PAPPROX.record.use, 0);
  ASSERT_TRUE(table_find(t.PAPPROX, intern_parameter_name("EDM2")));
  EXPECT_EQ(t.PAPPROX.record.count, 1);
  EXPECT_DOUBLE_EQ(t.PAPPROX.record.value[0], 1.0);
  EXPECT_EQ(t.PAPPROX.record.cyclic, -1);
  // P5's flags "1" mark only its first component, so unknown[1] stays -1.
  ParameterRecord five = parameter("P5");
  EXPECT_EQ(five.count, 5);  // a sixth number is not read
  EXPECT_EQ(five.unknown[0], 1);  // after the km of EDM
  EXPECT_EQ(five.unknown[1], -1);
  EXPECT_EQ(five.kind, param_default);
}

// Lines starting with '.' and the GWDS record word are read without error; is_record_word accepts
// GWDS but not "Re", and neither line creates an unknown.
TEST_F(RecordsTest, IgnoredRecordWords) {
  RunResult result = run_lines({". anything", "GWDS 1 2 3"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(is_record_word("GWDS"));
  EXPECT_FALSE(is_record_word("Re"));
  EXPECT_EQ(network_tables().counters.unknowns, 0);
}

}  // namespace
}  // namespace quavi::testing
