// Observations as the readers store them: converted and normalised angles of 'M' lines, group
// accuracies, observed unknowns, typed lines with their name kinds, measurement-line warnings,
// covariance rows and the tuples of outlier groups.
#include <cmath>

#include "input/records_fixture.h"
#include "matrix/sparse.h"
#include "model/units.h"

namespace quavi::testing {
namespace {

constexpr double kAngleTolerance = 1e-6;  // gon: 0.001 mgon

struct AngleCase {
  const char* name;
  int unit;  // "EinheitWinkel"
  const char* line;
  double value;  // gon, derived by hand in the comment of the table
  double sigma;
  const char* warning;  // the warning line, or nullptr for none
};

// -0.5 + 400 = 399.5; 400 stays; 400.5 - 400 = 0.5; second face: 350 + 200 - 400 = 150 and
// 150 + 200 = 350; zenith 250 -> 400 - 250 = 150; -10 -> 390 -> 10; 30.5 altgrad is 30 deg
// 50 min = 30.8333 deg = 34.259259 gon; 90 deg = 100 gon; 0.0009 deg = 0.001 gon.
const AngleCase kAngleCases[] = {
    {"negative_direction", angle_gon, "M P2 H -0.5", 399.5, 0.0,
     "W0076 [   2]: negative Horizontalrichtung (-0.500) normalisiert zu 399.500."},
    {"direction_400_stays", angle_gon, "M P2 H 400.0", 400.0, 0.0, nullptr},
    {"direction_over_400", angle_gon, "M P2 H 400.5 0.0003", 0.5, 0.0003,
     "W0077 [   2]: Horizontalrichtung (400.500) normalisiert zu 0.500."},
    {"second_face_350", angle_gon, "M P2 H2 350.0", 150.0, 0.0, nullptr},
    {"second_face_150", angle_gon, "M P2 H2 150.0", 350.0, 0.0, nullptr},
    {"zenith_second_face", angle_gon, "M P2 V 250.0", 150.0, 0.0,
     "W0075 [   2]: Zenitwinkel in II. Lage (250.000) normalisiert zu 150.000."},
    {"zenith_negative", angle_gon, "M P2 V -10.0", 10.0, 0.0,
     "W0074 [   2]: negativer Zenitwinkel (-10.000) normalisiert zu 390.000."},
    {"altgrad", angle_altgrad, "M P2 H 30.5", 34.259259259, 0.0, nullptr},
    {"degrees_zenith", angle_deg, "M P2 V 90.0 0.0009", 100.0, 0.001, nullptr},
    {"distance_unconverted", angle_deg, "M P2 S 123.4567 0.002", 123.4567, 0.002, nullptr},
};

class AngleTest : public RecordsTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(AngleTest, ConvertsAndNormalises) {
  const AngleCase& c = GetParam();
  settings().angle_unit = c.unit;
  RunResult result = run_lines({"S A 00 0.0", c.line});
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  ObservationRecord o = observation(0);
  EXPECT_NEAR(o.value, c.value, kAngleTolerance);
  EXPECT_NEAR(o.sigma, c.sigma, kAngleTolerance);
  if (c.warning != nullptr) EXPECT_TRUE(has_line(result.error_file, c.warning)) << result.error_file;
  else EXPECT_EQ(result.error_file.find("W00"), std::string::npos) << result.error_file;
  EXPECT_EQ(o.names[0], 0);  // the set-up number
  EXPECT_EQ(o.names[1], intern_point_name("P2"));
  EXPECT_EQ(o.line, 2);
}

INSTANTIATE_TEST_SUITE_P(Records, AngleTest, ::testing::ValuesIn(kAngleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordsTest, StationObservationFields) {
  settings().target_height = 1.7;
  RunResult result = run_lines({
      "a EDM1 00 1.0",
      "S A 00 0.0",
      "M P2 S.EDM1 100.000",
      "M P2 H.EDM1 12.0",  // the set of a direction is ignored, even though it exists
      "M P3 D 50.0",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  int scale = intern_parameter_name("(default)");
  ObservationRecord distance = observation(0);
  EXPECT_EQ(distance.parameter_set, intern_parameter_name("EDM1"));
  EXPECT_EQ(distance.scale, scale);
  EXPECT_DOUBLE_EQ(distance.attribute, 1.7);
  EXPECT_EQ(distance.tuple, -1);
  EXPECT_EQ(distance.inactive, 0);
  EXPECT_EQ(distance.deletable, 1);
  EXPECT_EQ(distance.system, -1);
  EXPECT_EQ(distance.group, intern_parameter_name("S"));
  ObservationRecord direction = observation(1);
  EXPECT_EQ(direction.parameter_set, -1);
  EXPECT_EQ(direction.scale, -1);
  EXPECT_EQ(observation(2).scale, scale);
  NetworkTables& t = network_tables();
  ASSERT_TRUE(table_find(t.PAPPROX, intern_parameter_name("EDM1")));
  EXPECT_EQ(t.PAPPROX.record.use, 2);
  EXPECT_EQ(parameter("(default)").kind, param_scale_factor);
  EXPECT_EQ(group("S").count, 1);
  EXPECT_EQ(group("H").count, 1);
  EXPECT_EQ(type_use_count(type_S), 1);
  EXPECT_EQ(type_use_count(type_D), 1);
  EXPECT_EQ(t.counters.active_observations, 3);
}

// Functions and deleted observations are kept but neither counted in their group nor as
// observations; ".notdeletable" and the local system travel with the record.
TEST_F(RecordsTest, InactiveRecordsAndContext) {
  reading_context().section = section_Funktionen;
  RunResult first = run_lines({"Re P1 100.0"});
  ASSERT_EQ(first.exit_code, 0);
  reading_context().section = section_del;
  reading_context().deletable = false;
  run_lines({"y LOC", "Ho P1 200.0"});
  reading_context().section = section_Beobachtungen;
  run_lines({"hoe P1 300.0"});
  ObservationRecord function = observation(0), deleted = observation(1), active = observation(2);
  EXPECT_EQ(function.inactive, 1);
  EXPECT_EQ(function.deleted, 0);
  EXPECT_EQ(deleted.inactive, 1);
  EXPECT_EQ(deleted.deleted, 1);
  EXPECT_EQ(deleted.deletable, 0);
  EXPECT_EQ(deleted.system, intern_point_name("LOC"));
  EXPECT_EQ(active.inactive, 0);
  const NetworkCounters& n = network_tables().counters;
  EXPECT_EQ(n.active_observations, 1);
  EXPECT_EQ(n.inactive_records, 2);
  EXPECT_EQ(n.deleted_observations, 1);
  EXPECT_EQ(group("Re").count, 0);
  EXPECT_EQ(group("hoe").count, 1);
}

struct AccuracyCase {
  const char* name;
  int model;  // "ZielweitenTyp"
  int unit;   // "EinheitWinkel"
  const char* line;
  const char* group;
  double sigma[3];
  int sigma_model;
};

// b:S:ori is an angle (unit class 2): 0.01 gon = 0.01 * pi / 200 rad; lengths stay.
const AccuracyCase kAccuracyCases[] = {
    {"h_km", model_km, angle_gon, "s h 0.001 0.002", "h", {0.001, 0.002, 0.0}, model_km},
    {"h_sigma_model", model_sigma, angle_gon, "s h(2) 0.003", "h(2)", {0.003, 0.0, 0.0}, model_sigma},
    {"h_weight_model", model_weight, angle_gon, "s h 0.0 1.0", "h", {0.0, 1.0, 0.0}, model_weight},
    {"direction_degrees", model_km, angle_deg, "s H 0.0009 0.0009 0.0", "H", {0.001, 0.001, 0.0}, model_km},
    {"distance", model_km, angle_deg, "s S 0.002 0.000002", "S", {0.002, 0.000002, 0.0}, model_km},
    {"observed_orientation", model_km, angle_deg, "s b:S:ori 0.01", "b:S:ori", {0.01 * kPi / 200.0, 0.0, 0.0}, model_km},
    {"observed_height", model_km, angle_gon, "s b:S:2 0.004", "b:S:2", {0.004, 0.0, 0.0}, model_km},
};

class AccuracyTest : public RecordsTest, public ::testing::WithParamInterface<AccuracyCase> {};

TEST_P(AccuracyTest, StoresConvertedAccuracy) {
  const AccuracyCase& c = GetParam();
  settings().sight_length_model = c.model;
  settings().angle_unit = c.unit;
  RunResult result = run_lines({c.line});
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  GroupRecord g = group(c.group);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(g.sigma[i], c.sigma[i], 1e-12) << i;
    EXPECT_DOUBLE_EQ(g.sigma0[i], g.sigma[i]) << i;
  }
  EXPECT_EQ(g.sigma_model, c.sigma_model);
  EXPECT_EQ(g.outlier_group, -1);
}

INSTANTIATE_TEST_SUITE_P(Records, AccuracyTest, ::testing::ValuesIn(kAccuracyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The "Standardabweichung" model uses a alone, so a = 0 is as wrong as b = 0 under "km".
TEST_F(RecordsTest, HeightGroupWithoutAccuracy) {
  settings().sight_length_model = model_sigma;
  RunResult result = run_lines({"s h 0.0 0.002"});
  EXPECT_EQ(result.exit_code, 121);
}

TEST_F(RecordsTest, NewGroupGetsTypeAndCreationNumber) {
  int before = network_tables().KLASS.count;
  RunResult result = run_lines({"s H(2) 0.0003", "s H(2) 0.0005", "S A 00 0", "M P2 H(2) 10.0"});
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  GroupRecord g = group("H(2)");
  EXPECT_EQ(g.type, type_H);
  EXPECT_EQ(g.index, before);
  EXPECT_DOUBLE_EQ(g.sigma[0], 0.0005);  // redefined by the second line
  EXPECT_EQ(g.count, 1);
  EXPECT_EQ(network_tables().KLASS.count, before + 1);
}

// b:P:2 and b:P:re name the same component (re of a 2D point); the observed value of an angle
// component is held in radians.
TEST_F(RecordsTest, ObservedUnknowns) {
  RunResult result = run_lines({
      "P Q 11 100.0 200.0",
      "b:P:2 Q 200.01 0.005",
      "b:P:re Q 200.02",
      "b:P:ho Q 100.0",
      "p p1 1 5.0",
      "b:p:1 p1 5.1",
      "b:S:ori A 10.0 0.001",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  int kind_P = find_unknown_kind("P");
  int q = intern_point_name("Q");
  ObservationRecord by_number = observation(0), by_name = observation(1), north = observation(2);
  EXPECT_EQ(by_number.names[0], kind_P);
  EXPECT_EQ(by_number.names[1], 1);
  EXPECT_EQ(by_number.names[2], q);
  EXPECT_EQ(by_name.names[0], by_number.names[0]);
  EXPECT_EQ(by_name.names[1], by_number.names[1]);
  EXPECT_EQ(by_name.names[2], by_number.names[2]);
  EXPECT_EQ(north.names[1], 0);
  EXPECT_DOUBLE_EQ(by_number.value, 200.01);
  EXPECT_DOUBLE_EQ(by_number.sigma, 0.005);
  ObservationRecord parameter_value = observation(3);
  EXPECT_EQ(parameter_value.names[2], intern_parameter_name("p1"));
  ObservationRecord orientation = observation(4);
  EXPECT_NEAR(orientation.value, 10.0 * kPi / 200.0, 1e-15);
  EXPECT_NEAR(orientation.sigma, 0.001 * kPi / 200.0, 1e-18);
  EXPECT_EQ(orientation.names[2], intern_point_name("A"));
  EXPECT_EQ(group("b:P:2").count, 1);
  EXPECT_EQ(group("b:P:re").count, 1);
}

TEST_F(RecordsTest, TypedLineNameKinds) {
  settings().carrier_wavelength = 0.19;
  settings().target_height = 1.5;
  RunResult result = run_lines({
      "p K1 0 10.0 20.0 5.0",
      "Kreis.K1 K1 P1 0.0",       // ignored: no type code before the "."
      "s Kreis(a).K1 0.002",
      "p R 0 1.0",
      "Kreis(a).K1 R P1 P2 0.0",  // group Kreis(a).K1, general parameter K1
      "p G 0 100.0 50.0",
      "Gerade G P1 P2 0.0",
      "Gerade G P3 P4 0.0",       // the direction angles are converted once
      "p E 0 1.0 2.0 100.0",
      "Ellipse E P1 P2 0.0",
      "F 3 A B C 1234.5 0.1",
      "p s1 0 0",
      "p s2 0 0",
      "pr A B s1 s2 20000000.0",
      "trp A B S1 S2 S3 S4 0.5",
      "S A 00 0.0",
      "p ROT 0 0 0 0",
      "Hexz P1 P2 ROT 12.0",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  EXPECT_EQ(t.counters.active_observations, 8);
  ObservationRecord circle = observation(0);
  EXPECT_EQ(circle.group, intern_parameter_name("Kreis(a).K1"));
  EXPECT_EQ(circle.parameter_set, intern_parameter_name("K1"));
  EXPECT_EQ(circle.names[0], intern_parameter_name("R"));
  EXPECT_EQ(circle.names[1], intern_point_name("P1"));
  EXPECT_EQ(parameter("R").kind, param_radius);
  EXPECT_EQ(parameter("K1").kind, param_default);

  ParameterRecord line = parameter("G");
  EXPECT_EQ(line.kind, param_line);
  EXPECT_NEAR(line.value[0], kPi / 2.0, 1e-14);  // 100 gon
  EXPECT_NEAR(line.value[1], kPi / 4.0, 1e-14);  // 50 gon
  EXPECT_DOUBLE_EQ(line.value0[0], line.value[0]);
  ParameterRecord ellipse = parameter("E");
  EXPECT_EQ(ellipse.kind, param_ellipse);
  EXPECT_DOUBLE_EQ(ellipse.value[0], 1.0);
  EXPECT_NEAR(ellipse.value[2], kPi / 2.0, 1e-14);

  ObservationRecord area = observation(4);
  EXPECT_DOUBLE_EQ(area.value, 1234.5);
  EXPECT_DOUBLE_EQ(area.sigma, 0.1);
  std::vector<int> corners;
  for (int at = area.names[0]; at != -1; at = t.IDX.record.next) {
    ASSERT_TRUE(table_find(t.IDX, at));
    corners.push_back(t.IDX.record.value);
  }
  EXPECT_EQ(corners, (std::vector<int>{intern_point_name("A"), intern_point_name("B"), intern_point_name("C")}));

  ObservationRecord range = observation(5);
  EXPECT_DOUBLE_EQ(range.attribute, 0.19);
  EXPECT_EQ(range.names[2], intern_parameter_name("s1"));
  EXPECT_EQ(range.names[3], intern_parameter_name("s2"));
  EXPECT_DOUBLE_EQ(observation(4).attribute, 1.5);
  ObservationRecord triple = observation(6);
  EXPECT_EQ(triple.names[5], intern_point_name("S4"));
  EXPECT_DOUBLE_EQ(triple.value, 0.5);
  ObservationRecord eccentric = observation(7);
  EXPECT_EQ(eccentric.names[0], 0);  // the current set-up
  EXPECT_EQ(eccentric.names[3], intern_parameter_name("ROT"));
  EXPECT_DOUBLE_EQ(eccentric.value, 12.0);  // eccentric angles are taken as entered
  EXPECT_EQ(parameter("ROT").kind, param_eccentricity);
}

TEST_F(RecordsTest, MeasurementLineWarnings) {
  settings().foot_point = intern_point_name("A");
  RunResult result = run_lines({
      "p SC 0 1.0",
      "L L1 A B SC 2.5",
      "Abszisse 10.0",
      "Ordinate A 5.0",
      "Fluchtung 0.0",
      "Strebe P P 3.0",
      "Ordinate C 5.0",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  const std::string& e = result.error_file;
  EXPECT_TRUE(has_line(e, "W0140 [   3]: Abszisse: Anfangspunkt 'A' der Messungslinie 'L1' ist zugleich Fusspunkt.")) << e;
  EXPECT_TRUE(has_line(e, "W0141 [   4]: Ordinate: seitw\xE4rtsliegender Punkt 'A' bei Messungslinie 'L1' ist zugleich Fusspunkt.")) << e;
  EXPECT_TRUE(has_line(e, "W0142 [   5]: Fluchtung: keine Fluchtung am Anfangs-/Endpunkt 'A' der Messungslinie 'L1' m\xF6glich.")) << e;
  EXPECT_TRUE(has_line(e, "W0143 [   6]: Strebe: identischer Stand- und Zielpunkt 'P' bei Messungslinie 'L1'.")) << e;
  EXPECT_EQ(e.find("[   7]"), std::string::npos) << e;
  NetworkTables& t = network_tables();
  ASSERT_TRUE(table_find(t.MESSLINIE, 0));
  EXPECT_EQ(t.MESSLINIE.record.start, intern_point_name("A"));
  EXPECT_DOUBLE_EQ(t.MESSLINIE.record.length, 2.5);
  EXPECT_EQ(parameter("SC").kind, param_scale_factor);
  ObservationRecord abscissa = observation(0);
  EXPECT_EQ(abscissa.names[0], 0);
  EXPECT_EQ(abscissa.names[1], intern_point_name("A"));
  EXPECT_EQ(abscissa.scale, intern_parameter_name("(default)"));
  EXPECT_EQ(observation(2).scale, -1);  // "Fluchtung" has no scale
  EXPECT_EQ(t.counters.active_observations, 5);
}

// A row read before its observations keeps all its values: row 0 pairs observations 0 and 1
// though none is read yet, row 1 reaches observation 2. Each row notes its line and its last
// column, which are checked against the observations after the last line.
TEST_F(RecordsTest, CovarianceRowBeforeItsObservationsKeepsItsValues) {
  ObservationCovariance& covariance = observation_covariance();
  s_define(covariance.qq, S_SYMSPARSE, 3, 3, 1.0);
  covariance.observation_count = 3;
  covariance.rows_read = 0;
  covariance.row_extents.clear();
  covariance.records.clear();
  RunResult result = run_lines({"q 5.0 0.1", "Re P 1.0", "Ho P 2.0", "q 4.0 0.2"});
  EXPECT_EQ(result.exit_code, 0) << result.error_file;
  EXPECT_EQ(result.error_file.find("W0162"), std::string::npos) << result.error_file;
  EXPECT_EQ(covariance.rows_read, 2);
  EXPECT_EQ(s_stored(covariance.qq), 4);
  EXPECT_DOUBLE_EQ(covariance.qq.s_get(covariance.qq, 0, 0), 5.0);
  EXPECT_DOUBLE_EQ(covariance.qq.s_get(covariance.qq, 0, 1), 0.1);
  EXPECT_DOUBLE_EQ(covariance.qq.s_get(covariance.qq, 1, 1), 4.0);
  EXPECT_DOUBLE_EQ(covariance.qq.s_get(covariance.qq, 1, 2), 0.2);
  ASSERT_EQ(covariance.row_extents.size(), 2u);
  EXPECT_EQ(covariance.row_extents[0].line, 1);
  EXPECT_EQ(covariance.row_extents[0].last_column, 1);
  EXPECT_EQ(covariance.row_extents[1].line, 4);
  EXPECT_EQ(covariance.row_extents[1].last_column, 2);
  // The two observations are rows 0 and 1, named by their MWERT ids.
  EXPECT_EQ(covariance.records, (std::vector<int>{0, 1}));
  s_free(covariance.qq);
  covariance.observation_count = 0;
  covariance.rows_read = 0;
  covariance.row_extents.clear();
  covariance.records.clear();
}

// Tuples of one outlier group {H, S, V}, worked by hand: the sighting to P2 is complete (1);
// P3 has a direction and a distance (2); at P4 the distance comes first, the direction joins
// it (3); the zenith angle to P5 relates to nothing held and starts tuple 4 (emptying the
// slots); the distance to P2 read again relates to that zenith angle no more than to anything
// else (5). Observations of other groups and functions get no tuple.
TEST_F(RecordsTest, OutlierTuples) {
  RunResult result = run_lines({
      "g H S V",
      "S A 00 0.0",
      "M P2 H 10.0",
      "M P2 S 100.0",
      "M P2 V 99.0",
      "M P3 H 20.0",
      "M P3 S 150.0",
      "M P4 S 80.0",
      "M P4 H 30.0",
      "M P5 V 101.0",
      "M P2 S 100.1",
      "Re P2 1.0",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  reading_context().section = section_Funktionen;
  run_lines({"M P2 H 10.0"});
  build_outlier_tuples();
  const int expected[] = {1, 1, 1, 2, 2, 3, 3, 4, 5, -1, -1};
  for (int n = 0; n < 11; ++n) EXPECT_EQ(observation(n).tuple, expected[n]) << "observation " << n;
  const NetworkTables& t = network_tables();
  ASSERT_EQ(t.outlier_groups.size(), 1u);
  EXPECT_EQ(t.outlier_groups[0].members, 3);
  EXPECT_EQ(group("V").outlier_group, 0);
  EXPECT_EQ(group("Re").outlier_group, -1);
}

// With two outlier groups read interleaved, an observation joins the tuple of the related
// observation of its own group, not the tuple numbered last.
TEST_F(RecordsTest, OutlierTuplesPerGroup) {
  RunResult result = run_lines({
      "g Re Ho",
      "g Xg Yg",
      "Re P1 1.0",
      "Xg P1 E1 W 1.0",
      "Ho P1 2.0",
      "Yg P1 E1 W 2.0",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  build_outlier_tuples();
  EXPECT_EQ(observation(0).tuple, 1);
  EXPECT_EQ(observation(1).tuple, 2);
  EXPECT_EQ(observation(2).tuple, 1);
  EXPECT_EQ(observation(3).tuple, 2);
}

// --- measurement lines: the tape and the parallel belong to no line and are read without
// one; a line observation after a line takes that line.
TEST_F(RecordsTest, TapeAndParallelNeedNoLine) {
  RunResult result = run_lines({"Messband P Q 3.0", "Parallele A B C D 0.0"});
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  EXPECT_EQ(observation(0).names[0], intern_point_name("P"));
  EXPECT_EQ(observation(1).names[3], intern_point_name("D"));
}
// --- end of measurement lines

}  // namespace
}  // namespace quavi::testing
