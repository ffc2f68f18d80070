// The whole-network fixture (data/whole_network.mka) through the loader: a file that uses
// every record word, every section keyword and a typed line of every name kind. The tests
// check what landed in the tables against values derived by hand from the file; the
// derivations are written beside the expectations. The file is loaded once with the tables in
// memory and once with -C 4, which sends the big tables to disk: the answers must not change.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "input/directives.h"
#include "input/loader.h"
#include "input/records.h"
#include "input/settings.h"
#include "loader_support.h"
#include "model/observation_types.h"
#include "support/test_network.h"
#include "base/temp_files.h"
#include "support/test_options.h"

namespace quavi {
namespace {
using namespace quavi::testing;

using testing::LoadOutcome;
using testing::reset_for_load;

constexpr double kPi = 3.14159265358979323846;
constexpr double kGonTolerance = 1e-6;     // 0.001 mgon
constexpr double kMetreTolerance = 1e-5;   // 0.01 mm
constexpr double kRadianTolerance = 1e-12;

std::string fixture_path() { return std::string(QUAVI_RECORDS_DATA) + "/../whole_network.mka"; }

int pid(const char* name) { return intern_point_name(name); }
int qid(const char* name) { return intern_parameter_name(name); }

template <class Record>
Record fetch(KeyedTable<Record>& table, long id) {
  table_find_or_fail(table, id);
  return table.record;
}
PointRecord point(const char* name) { return fetch(network_tables().PUNKT, pid(name)); }
HeightRecord height(const char* name) { return fetch(network_tables().HOEHEN, pid(name)); }
Point3dRecord point3d(const char* name) { return fetch(network_tables().PKTXY, pid(name)); }
ObservationRecord observation(int n) { return fetch(network_tables().MWERT, n); }
StationRecord station(int n) { return fetch(network_tables().STDPKTE, n); }
GroupRecord group(const char* name) { return fetch(network_tables().KLASS, qid(name)); }
ParameterRecord parameter(const char* name) { return fetch(network_tables().PARAM, qid(name)); }
TransformationRecord transformation(const char* name) { return fetch(network_tables().TRANS, pid(name)); }

std::vector<int> unknowns(const int* first, int n) { return std::vector<int>(first, first + n); }

// Loads the fixture with -C `memory_limit` (0 keeps the default) and the datum options.
LoadOutcome load_fixture(int memory_limit, bool free_network = false, bool partial_trace = false) {
  reset_for_load();
  if (memory_limit > 0) options().memory_limit = memory_limit;
  options().free_network = free_network;
  options().partial_trace = partial_trace;
  return testing::load_path(fixture_path());
}

struct Storage {
  const char* name;
  int memory_limit;  // -C; 0 = the default
};
void PrintTo(const Storage& s, std::ostream* out) { *out << s.name; }

class LoaderFixture : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    temp_dir_ = testing::scratch_dir("fixture");
    set_temp_base_directory(temp_dir_);
    outcome_ = load_fixture(GetParam().memory_limit);
    ASSERT_EQ(outcome_.exit_code, 0) << outcome_.error_text;
  }
  void TearDown() override {
    reset_for_load();
    set_temp_base_directory("");
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir_, ignored);
  }
  LoadOutcome outcome_;
  std::string temp_dir_;
};

// With -C 4 every big table whose first-pass line count is at least 4 goes to disk: "P" lines
// 7 (N1..N5, X1 in a comment block, Projekt), "H" 7 (two heights and the typed lines Ho, Hexz),
// "K" 4, "M" 13, "S" 6 (three set-ups, Select, Selection, Scale). The point-name tables stay in
// memory: P + H + K = 18 lines is below ten times the limit.
TEST_P(LoaderFixture, BigTablesUseTheChosenStorage) {
  const int expected = GetParam().memory_limit == 4 ? kDiskMode : kMemoryMode;
  NetworkTables& t = network_tables();
  EXPECT_EQ(t.PUNKT.mode, expected);
  EXPECT_EQ(t.HOEHEN.mode, expected);
  EXPECT_EQ(t.PKTXY.mode, expected);
  EXPECT_EQ(t.MWERT.mode, expected);
  EXPECT_EQ(t.STDPKTE.mode, expected);
  EXPECT_EQ(t.NAMEN.mode, kMemoryMode);
}

// Unknowns in input order (no -f, so the datum points follow their flags):
//   P N2 01 -> 0 | p R1 1 -> 1 | z Z1 0100000 -> 2 (a1) | a EDM1 11 -> 3, 4 | c AX1 11000 -> 5, 6
//   e GRS 01 -> 7 | T T1 1000001 -> 8 (tx), 9 (m) | TA A1 -4 (bit 2: tz) -> 10
//   TH TH1 00000001 -> 11 | C CAM1 11 -> 12, 13 | P N3 11 -> 14, 15 | P N4 -2 (east) -> 16
//   H N3 1 -> 17 | K Q2 101 -> 18 (x), 19 (z) | S N1 10 -> 20 (orientation)
//   K L1 111 in SYS1 -> 21, 22, 23 (numbered globally, not counted as 3D points) | K Q3 010 -> 24
TEST_P(LoaderFixture, CountsUnknownsPerKind) {
  const NetworkCounters& c = network_tables().counters;
  EXPECT_EQ(c.unknowns, 25);
  EXPECT_EQ(c.point_unknowns, 4);          // N2 1, N3 2, N4 1
  EXPECT_EQ(c.height_unknowns, 1);         // N3
  EXPECT_EQ(c.point3d_unknowns, 3);        // Q2 2, Q3 1; L1 belongs to SYS1
  EXPECT_EQ(c.station_unknowns, 1);        // orientation of set-up 0
  EXPECT_EQ(c.parameter_unknowns, 1);      // R1
  EXPECT_EQ(c.transformation_unknowns, 4); // T1 2, A1 1, TH1 1
  EXPECT_EQ(c.camera_unknowns, 2);
  EXPECT_EQ(c.ellipsoid_unknowns, 1);
  EXPECT_EQ(c.distance_meter_unknowns, 2);
  EXPECT_EQ(c.axis_cyclic_unknowns, 3);    // Z1 1, AX1 2
}

TEST_P(LoaderFixture, NumbersUnknownsInInputOrder) {
  EXPECT_EQ(unknowns(point("N1").unknown, 2), (std::vector<int>{-1, -1}));
  EXPECT_EQ(unknowns(point("N2").unknown, 2), (std::vector<int>{-1, 0}));
  EXPECT_EQ(unknowns(point("N3").unknown, 2), (std::vector<int>{14, 15}));
  EXPECT_EQ(unknowns(point("N4").unknown, 2), (std::vector<int>{-1, 16}));
  EXPECT_EQ(unknowns(point("N5").unknown, 2), (std::vector<int>{-1, -1}));
  EXPECT_EQ(height("N1").unknown[0], -1);
  EXPECT_EQ(height("N3").unknown[0], 17);
  EXPECT_EQ(unknowns(point3d("Q1").unknown, 3), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(unknowns(point3d("Q2").unknown, 3), (std::vector<int>{18, -1, 19}));
  EXPECT_EQ(unknowns(point3d("Q3").unknown, 3), (std::vector<int>{-1, 24, -1}));
  EXPECT_EQ(unknowns(station(0).unknown, 2), (std::vector<int>{20, -1}));
  EXPECT_EQ(unknowns(station(1).unknown, 2), (std::vector<int>{-1, -1}));
  EXPECT_EQ(unknowns(parameter("R1").unknown, 5), (std::vector<int>{1, -1, -1, -1, -1}));
  EXPECT_EQ(unknowns(parameter("MS1").unknown, 5), (std::vector<int>{-1, -1, -1, -1, -1}));
  NetworkTables& t = network_tables();
  EXPECT_EQ(unknowns(fetch(t.ZYKLAP, qid("Z1")).unknown, 7), (std::vector<int>{-1, 2, -1, -1, -1, -1, -1}));
  EXPECT_EQ(unknowns(fetch(t.PAPPROX, qid("EDM1")).unknown, 3), (std::vector<int>{3, 4, -1}));
  EXPECT_EQ(unknowns(fetch(t.ACHSFEHLER, qid("AX1")).unknown, 5), (std::vector<int>{5, 6, -1, -1, -1}));
  EXPECT_EQ(unknowns(fetch(t.ACHSFEHLER, qid("AX2")).unknown, 1), (std::vector<int>{-1}));
  EXPECT_EQ(unknowns(fetch(t.ELLI, pid("GRS")).unknown, 2), (std::vector<int>{-1, 7}));
  EXPECT_EQ(unknowns(transformation("T1").unknown, 7), (std::vector<int>{8, -1, -1, -1, -1, -1, 9}));
  EXPECT_EQ(unknowns(transformation("A1").unknown, 4), (std::vector<int>{-1, -1, 10, -1}));
  EXPECT_EQ(transformation("TH1").unknown[7], 11);
  EXPECT_EQ(transformation("TH1").unknown[6], -1);
  EXPECT_EQ(unknowns(fetch(t.CAM, qid("CAM1")).unknown, 3), (std::vector<int>{12, 13, -1}));
}

// 26 records in MWERT: 23 active observations (numbers 0..22 in the file's comments), the two
// lines of ".del" (23, 24: inactive and deleted) and the function of ".Funktionen" (25). The
// lines inside the two comment blocks are not read.
TEST_P(LoaderFixture, CountsObservations) {
  const NetworkCounters& c = network_tables().counters;
  EXPECT_EQ(network_tables().MWERT.count, 26);
  EXPECT_EQ(c.active_observations, 23);
  EXPECT_EQ(c.inactive_records, 3);
  EXPECT_EQ(c.deleted_observations, 2);
  EXPECT_EQ(observation(23).deleted, 1);
  EXPECT_EQ(observation(23).inactive, 1);
  EXPECT_EQ(observation(24).deleted, 1);
  EXPECT_EQ(observation(25).inactive, 1);
  EXPECT_EQ(observation(25).deleted, 0);
  EXPECT_EQ(observation(22).inactive, 0);
  // Per group, active only: H = 0, 2, 20; S = 1, 3, 22 (23 is deleted); Ho = 9 (24 deleted);
  // dHo = only the function.
  EXPECT_EQ(group("H").count, 3);
  EXPECT_EQ(group("S").count, 3);
  EXPECT_EQ(group("V").count, 3);
  EXPECT_EQ(group("Ho").count, 1);
  EXPECT_EQ(group("Kreis(a)").count, 1);
  EXPECT_EQ(group("Kreis").count, 0);
  EXPECT_EQ(group("dHo").count, 0);
  EXPECT_EQ(type_use_count(type_b), 2);
  EXPECT_EQ(type_use_count(type_H), 3);
  // ".notdeletable" holds 20 and 21; its ".End" switches the flag back on for 22.
  EXPECT_EQ(observation(19).deletable, 1);
  EXPECT_EQ(observation(20).deletable, 0);
  EXPECT_EQ(observation(21).deletable, 0);
  EXPECT_EQ(observation(22).deletable, 1);
  // The input line is cited: "M N2 H 45.0" is line 58 of the file.
  EXPECT_EQ(observation(0).line, 58);
}

struct ValueCase {
  int number;
  double value, sigma, tolerance;
  const char* derivation;
};

// Stored values. "M" angles are converted by "EinheitWinkel" (deg: x 10/9; altgrad d.mmss) and
// normalised; typed lines keep their values except observed unknowns of an angle component.
constexpr ValueCase kValues[] = {
    {0, 50.0, 0.0, kGonTolerance, "H 45 deg = 50 gon"},
    {1, 100.0, 0.0, kMetreTolerance, "S taken as entered"},
    {2, 350.0, 0.0, kGonTolerance, "H -45 deg = -50 gon, +400 (warning 76)"},
    {4, 120.0, 0.0, kGonTolerance, "V 108 deg = 120 gon"},
    {5, 150.0, 0.0, kGonTolerance, "V 225 deg = 250 gon > 200: 400 - 250 (warning 75)"},
    {6, 50.0, 0.0, kGonTolerance, "H2 225 deg = 250 gon, second face +200 = 450 - 400"},
    {7, 100.0, 0.0027, kMetreTolerance, "D with its own sigma"},
    {9, 5050.010, 0.0, kMetreTolerance, "Ho: the trailing '; 9' is no standard deviation"},
    {10, 100.002, 0.001, kMetreTolerance, "dRe"},
    {12, 2100.003, 0.0, kMetreTolerance, "b:P:re, length class: as entered"},
    {13, kPi / 2.0, 0.01 * kPi / 200.0, kRadianTolerance, "b:T:4 is rx, angle class: 100 gon = pi/2"},
    {14, 0.0123, 0.000005, 1e-12, "px"},
    {15, 12.3456 * 10.0 / 9.0, 0.0, kGonTolerance, "Hexz: a typed angle, converted from deg like an M angle"},
    {16, 0.0005, 0.0, 1e-12, "axis error difference"},
    {17, 12.345, 0.002, kMetreTolerance, "Abszisse"},
    {18, 1.234, 0.002, kMetreTolerance, "Ordinate"},
    {20, (30.0 + 50.0 / 60.0) * 10.0 / 9.0, 0.0, kGonTolerance, "altgrad 30.5 = 30 deg 50 min = 34.259259 gon"},
    {21, (95.0 + 30.5 / 60.0) * 10.0 / 9.0, 0.0, kGonTolerance, "altgrad 95.3030 = 95 deg 30 min 30 s = 106.120370 gon"},
    {23, 50.010, 0.0, kMetreTolerance, "deleted observations keep their value"},
};

TEST_P(LoaderFixture, ConvertsAndNormalisesValues) {
  for (const ValueCase& v : kValues) {
    ObservationRecord o = observation(v.number);
    EXPECT_NEAR(o.value, v.value, v.tolerance) << "observation " << v.number << ": " << v.derivation;
    EXPECT_NEAR(o.sigma, v.sigma, v.tolerance) << "observation " << v.number << ": " << v.derivation;
  }
  // The two normalisations that move a value warn, citing their lines (60 and 65).
  EXPECT_EQ(outcome_.warnings, 2) << outcome_.error_text;
  // Set-up orientations are converted like "M" angles: S N1 ... 90.0 under deg = 100 gon.
  EXPECT_NEAR(station(0).orientation, 100.0, kGonTolerance);
  EXPECT_NEAR(station(0).instrument_height, 1.6, kMetreTolerance);
  EXPECT_EQ(station(0).orientation_fixed, 0);
  EXPECT_EQ(station(1).orientation_fixed, 1);
}

// Names of every kind: '0' points, '1' parameters, '2' the current photo, '3' the current
// set-up, '4' an observed unknown (kind, 0-based component, object), '5' axis-error sets,
// '6' the current measurement line and '7' the current "Fusspunkt".
TEST_P(LoaderFixture, ResolvesNamesOfEveryKind) {
  ObservationRecord o = observation(0);  // M N2 H: set-up 0, target N2
  EXPECT_EQ(o.names[0], 0);
  EXPECT_EQ(o.names[1], pid("N2"));
  o = observation(1);  // M N2 S.EDM1: the set EDM1, the "Netzmassstab" MS1
  EXPECT_EQ(o.parameter_set, qid("EDM1"));
  EXPECT_EQ(o.scale, qid("MS1"));
  EXPECT_EQ(observation(7).scale, qid("MS1"));
  EXPECT_EQ(observation(0).scale, -1);
  EXPECT_EQ(observation(9).names[0], pid("N3"));  // Ho N3
  o = observation(10);  // dRe N2 N3
  EXPECT_EQ(o.names[0], pid("N2"));
  EXPECT_EQ(o.names[1], pid("N3"));
  o = observation(11);  // Kreis(a) R1 N3 N4
  EXPECT_EQ(o.names[0], qid("R1"));
  EXPECT_EQ(o.names[1], pid("N3"));
  EXPECT_EQ(o.names[2], pid("N4"));
  EXPECT_EQ(o.group, qid("Kreis(a)"));
  o = observation(12);  // b:P:re N3: kind P is entry 0 of the unknown kinds, re component 1
  EXPECT_EQ(o.names[0], 0);
  EXPECT_EQ(o.names[1], 1);
  EXPECT_EQ(o.names[2], pid("N3"));
  EXPECT_EQ(o.group, qid("b:P:re"));
  o = observation(13);  // b:T:4 T1: kind T is entry 3 (P H K T), component 4 is rx (index 3)
  EXPECT_EQ(o.names[0], 3);
  EXPECT_EQ(o.names[1], 3);
  EXPECT_EQ(o.names[2], pid("T1"));
  o = observation(14);  // px N5 after "I F1 ...": photo 0
  EXPECT_EQ(o.names[0], 0);
  EXPECT_EQ(o.names[1], pid("N5"));
  o = observation(15);  // Hexz after "S N2 ...": set-up 1, N1, N3, parameter EX
  EXPECT_EQ(o.names[0], 1);
  EXPECT_EQ(o.names[1], pid("N1"));
  EXPECT_EQ(o.names[2], pid("N3"));
  EXPECT_EQ(o.names[3], qid("EX"));
  o = observation(16);  // dCollimationAxisError AX1 AX2
  EXPECT_EQ(o.names[0], qid("AX1"));
  EXPECT_EQ(o.names[1], qid("AX2"));
  o = observation(17);  // Abszisse after "L ML1 ...": line 0, foot point FP1; the network scale
  EXPECT_EQ(o.names[0], 0);
  EXPECT_EQ(o.names[1], pid("FP1"));
  EXPECT_EQ(o.scale, qid("MS1"));
  o = observation(18);  // Ordinate N3: line 0, FP1, N3
  EXPECT_EQ(o.names[0], 0);
  EXPECT_EQ(o.names[1], pid("FP1"));
  EXPECT_EQ(o.names[2], pid("N3"));
  EXPECT_EQ(observation(20).names[0], 2);  // set-up 2, S N3 in ".notdeletable"
  // "t = 1.50" is attached to every observation read after it.
  EXPECT_NEAR(observation(8).attribute, 1.5, 1e-12);
  EXPECT_NEAR(observation(17).attribute, 1.5, 1e-12);
}

TEST_P(LoaderFixture, SetsParameterKindsAndConvertsRotations) {
  EXPECT_EQ(parameter("MS1").kind, param_scale_factor);  // named by "Netzmassstab" on a distance
  EXPECT_EQ(parameter("MSL").kind, param_scale_factor);  // scale of the measurement line
  EXPECT_EQ(parameter("R1").kind, param_radius);         // first name of "Kreis"
  EXPECT_EQ(parameter("EX").kind, param_eccentricity);   // fourth name of "Hexz"
  EXPECT_EQ(parameter("(default)").kind, param_scale_factor);
  EXPECT_EQ(parameter("(default)").value[0], 1.0);
  // "I F1 CAM1 ROT": 100 and 50 gon become pi/2 and pi/4 radians.
  ParameterRecord rot = parameter("ROT");
  EXPECT_EQ(rot.kind, param_camerarot);
  EXPECT_NEAR(rot.value[0], kPi / 2.0, kRadianTolerance);
  EXPECT_NEAR(rot.value[1], kPi / 4.0, kRadianTolerance);
  EXPECT_NEAR(rot.value0[0], kPi / 2.0, kRadianTolerance);
  // T: rx 100, ry 200, rz 50 gon; m stays. TA: rya 100, rza 50, rxb 200 gon; scales stay.
  // TH: eight plain values, nothing converted.
  TransformationRecord t1 = transformation("T1");
  EXPECT_EQ(t1.kind, 0);
  EXPECT_NEAR(t1.value[0], 10.0, kMetreTolerance);
  EXPECT_NEAR(t1.value[3], kPi / 2.0, kRadianTolerance);
  EXPECT_NEAR(t1.value[4], kPi, kRadianTolerance);
  EXPECT_NEAR(t1.value[5], kPi / 4.0, kRadianTolerance);
  EXPECT_NEAR(t1.value[6], 1.00001, 1e-12);
  TransformationRecord a1 = transformation("A1");
  EXPECT_EQ(a1.kind, 1);
  EXPECT_NEAR(a1.value[3], kPi / 2.0, kRadianTolerance);
  EXPECT_NEAR(a1.value[4], kPi / 4.0, kRadianTolerance);
  EXPECT_NEAR(a1.value[5], kPi, kRadianTolerance);
  EXPECT_NEAR(a1.value[9], 1.0, 1e-12);
  TransformationRecord th = transformation("TH1");
  EXPECT_EQ(th.kind, 2);
  EXPECT_NEAR(th.value[3], 4.0, 1e-12);
  NetworkTables& t = network_tables();
  // EDM1 names its cyclic set Z1 and is used by "M N2 S.EDM1"; AX1 (five values) by set-up 0.
  DistanceMeterRecord edm = fetch(t.PAPPROX, qid("EDM1"));
  EXPECT_NEAR(edm.value[0], 1.00001, 1e-12);
  EXPECT_NEAR(edm.value[2], 0.13, 1e-12);
  EXPECT_EQ(edm.cyclic, qid("Z1"));
  EXPECT_EQ(edm.use, 2);
  EXPECT_EQ(fetch(t.ACHSFEHLER, qid("AX1")).use, 2);
  EXPECT_EQ(fetch(t.ACHSFEHLER, qid("AX2")).use, 0);
  EXPECT_EQ(station(0).axis_errors, qid("AX1"));
  CyclicErrorRecord z1 = fetch(t.ZYKLAP, qid("Z1"));
  EXPECT_EQ(z1.count, 7);
  EXPECT_NEAR(z1.value[1], 0.001, 1e-12);
  EXPECT_EQ(z1.reduce, 1);
  EXPECT_EQ(z1.nominal, 1);
  CameraRecord cam = fetch(t.CAM, qid("CAM1"));
  EXPECT_NEAR(cam.value[3], -0.0002, 1e-12);
  PhotoRecord photo = fetch(t.FOTO, 0);
  EXPECT_EQ(photo.name, pid("F1"));
  EXPECT_EQ(photo.camera, qid("CAM1"));
  EXPECT_EQ(photo.rotation, qid("ROT"));
  MeasurementLineRecord line = fetch(t.MESSLINIE, 0);
  EXPECT_EQ(line.name, qid("ML1"));
  EXPECT_EQ(line.start, pid("N1"));
  EXPECT_EQ(line.end, pid("N2"));
  EXPECT_EQ(line.scale, qid("MSL"));
  EXPECT_NEAR(line.length, 0.5, 1e-12);
  // Points: the noprint block and the quoted code of N5; the second height of N3.
  EXPECT_EQ(point("N5").noprint, 1);
  EXPECT_EQ(point("N3").noprint, 0);
  EXPECT_EQ(point("N5").code, intern_point_code("\"Grenzstein A\""));
  EXPECT_EQ(point("N1").code, -1);
  EXPECT_NEAR(height("N3").height2, 100.5, kMetreTolerance);
  EXPECT_NEAR(point("N3").north, 5050.0, kMetreTolerance);
}

// 's' under "EinheitWinkel" deg: angle groups x 10/9; "ZielweitenTyp" m gives "h" model 2;
// observed-unknown groups by their component's class (ori is an angle: gon to radians).
TEST_P(LoaderFixture, StoresGroupAccuracies) {
  EXPECT_NEAR(group("H").sigma[0], 0.0006, 1e-12);  // 0.00054 * 10/9
  EXPECT_NEAR(group("H").sigma0[0], 0.0006, 1e-12);
  EXPECT_NEAR(group("V").sigma[0], 0.001, 1e-12);   // 0.0009 * 10/9
  GroupRecord s = group("S");
  EXPECT_NEAR(s.sigma[0], 0.002, 1e-12);
  EXPECT_NEAR(s.sigma[1], 2.0, 1e-12);
  EXPECT_EQ(s.sigma[2], 0.0);
  GroupRecord h = group("h");
  EXPECT_NEAR(h.sigma[0], 0.0005, 1e-12);
  EXPECT_NEAR(h.sigma[1], 0.001, 1e-12);
  EXPECT_EQ(h.sigma_model, model_m);
  EXPECT_EQ(group("dhoe").sigma_model, model_km);  // default groups are created before line 1
  EXPECT_NEAR(group("b:P:re").sigma[0], 0.005, 1e-12);
  EXPECT_NEAR(group("b:S:ori").sigma[0], 0.001 * kPi / 200.0, 1e-15);
  EXPECT_EQ(group("b:P:ho").sigma[0], 1.0);  // a default group no 's' redefined
  // "Kreis(a)" is new: its type from the code before "(", its creation number the count of
  // the default groups: 78 type groups (79 types without "b") and two per component of the
  // unknown kinds, 2 * (2+1+3+7+12+2+12+3+3+5+7 = 57) = 114, together 192.
  GroupRecord kreis = group("Kreis(a)");
  EXPECT_EQ(kreis.type, type_Kreis);
  EXPECT_NEAR(kreis.sigma[0], 0.003, 1e-12);
  EXPECT_EQ(kreis.index, 192);
  EXPECT_EQ(network_tables().KLASS.count, 193);
  // The datum rows take "Ho" from 's Ho 0.004'; the other five keep their default 1.0.
  EXPECT_NEAR(group_sigma_or_one("Ho"), 0.004, 1e-12);
  EXPECT_EQ(group_sigma_or_one("Re"), 1.0);
  EXPECT_EQ(group_sigma_or_one("Z"), 1.0);
}

TEST_P(LoaderFixture, KeepsTheLastSettings) {
  const Settings& s = settings();
  EXPECT_EQ(s.project, "\"Netz S\xFC" "d\"");  // quotes and the Latin-1 byte kept
  EXPECT_EQ(s.editor, "\"Vermessung\"");
  EXPECT_EQ(s.angle_unit, 2);  // deg first, altgrad from the second ".Ausgleichung"
  EXPECT_NEAR(s.target_height, 1.5, 1e-12);
  EXPECT_EQ(s.sight_length_model, model_m);
  EXPECT_EQ(s.foot_point, pid("FP1"));
  EXPECT_EQ(s.scale_parameter, qid("MS1"));
  EXPECT_NEAR(s.ftest_alpha, 0.01, 1e-12);  // 1.0 %
  EXPECT_NEAR(s.ttest_alpha, 0.10, 1e-12);  // 10.0 %, given inside ".Datumspunkte"
  ASSERT_EQ(network_tables().remarks.size(), 1u);
  EXPECT_EQ(network_tables().remarks[0].text, "\"erste Bemerkung\"");
  EXPECT_EQ(network_tables().remarks[0].line, 13);
  EXPECT_EQ(plot_settings().selection, (std::vector<int>{pid("N1"), pid("N3")}));
  EXPECT_EQ(plot_settings().text_size, 10);
  EXPECT_EQ(scene_settings().scale[1], 2.0);
  EXPECT_EQ(scene_settings().scale[2], 3.0);
  // Every block was closed: only the initial section (0: the file has ".Datumspunkte") is left.
  EXPECT_EQ(section_stack().entries, (std::vector<int>{section_Ausgleichung}));
}

TEST_P(LoaderFixture, CollectsTheDirectives) {
  const Directives& d = directives();
  ASSERT_EQ(d.templates.size(), 1u);
  EXPECT_EQ(d.templates[0].template_name, "netz.tpl");
  EXPECT_EQ(d.templates[0].output_name, "netz.out");
  EXPECT_EQ(d.templates[0].kind, template_VRML);
  ASSERT_EQ(d.residual_lists.size(), 1u);
  EXPECT_EQ(d.residual_lists[0].file_name, "res.out");
  EXPECT_EQ(d.residual_lists[0].selection, "Bad.H");
  EXPECT_EQ(d.residual_lists[0].kind, 2);  // "Bad" is entry 2 of All, Good, Bad
  EXPECT_EQ(d.residual_lists[0].mode, 0);  // "Multi"
  ASSERT_EQ(d.correlation_lists.size(), 1u);
  EXPECT_EQ(d.correlation_lists[0].file_name, "korr.out");
  EXPECT_EQ(d.correlation_lists[0].selections, (std::vector<std::string>{"N2", "N3", "N4"}));
  // The command is the rest of the line after "=", its leading blank included.
  EXPECT_EQ(d.commands, (std::vector<std::string>{" echo fertig"}));
  ASSERT_EQ(d.relative_ellipses.size(), 1u);
  EXPECT_EQ(d.relative_ellipses[0].first_name, "N2");
  EXPECT_EQ(d.relative_ellipses[0].second_name, "N3");
}

// 'q 4.0 1.0' after four observations is row 0, 'q 9.0' row 1; the matrix is square of the
// first-pass count, 27: 13 "M" lines (12 read, one in ".del") and 14 typed lines before
// ".Funktionen" (11 read, one in ".del", two in the comment blocks). The rows are entered in
// the units of their observations and held in gon and m: row 0 is a direction entered in
// degrees, row 1 a distance, so qq(0,0) = 4·(10/9)² deg² → gon², qq(0,1) = 1·10/9 and
// qq(1,1) = 9. The other rows hold nothing: their observations keep their own sigmas.
TEST_P(LoaderFixture, ConvertsTheGivenCovarianceToHeldUnits) {
  ObservationCovariance& c = observation_covariance();
  ASSERT_TRUE(c.given);
  EXPECT_EQ(c.observation_count, 27);
  EXPECT_EQ(c.rows_read, 2);
  EXPECT_NEAR(c.qq.s_get(c.qq, 0, 0), 4.0 * 100.0 / 81.0, 1e-12);
  EXPECT_NEAR(c.qq.s_get(c.qq, 0, 1), 10.0 / 9.0, 1e-12);
  EXPECT_NEAR(c.qq.s_get(c.qq, 1, 1), 9.0, 1e-12);
  EXPECT_EQ(c.qq.s_get(c.qq, 0, 2), 0.0);
  EXPECT_EQ(c.qq.s_get(c.qq, 2, 2), 0.0);
  EXPECT_TRUE(c.has_own_row(1));
  EXPECT_FALSE(c.has_own_row(2));
}

// 'g H S': H and S observations of one sighting (same set-up and target) share a tuple:
// 0 and 1 (set-up 0 to N2) tuple 1, 2 and 3 (to N3) tuple 2, 20 and 22 (set-up 2 to N4) tuple 3.
// Other groups and the deleted S (23) get none.
TEST_P(LoaderFixture, BuildsOutlierTuples) {
  ASSERT_EQ(network_tables().outlier_groups.size(), 1u);
  const OutlierGroup& g = network_tables().outlier_groups[0];
  EXPECT_EQ(g.groups, (std::vector<int>{qid("H"), qid("S")}));
  EXPECT_EQ(g.members, 2);
  EXPECT_EQ(group("H").outlier_group, 0);
  EXPECT_EQ(group("V").outlier_group, -1);
  const int expected[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, -1}, {9, -1}, {20, 3}, {21, -1}, {22, 3}, {23, -1}};
  for (const auto& e : expected) EXPECT_EQ(observation(e[0]).tuple, e[1]) << "observation " << e[0];
}

// 'y SYS1' makes a local system with its own point table: K L1 lands there (datum 0), not in
// the 3D points; the observation read in it carries the system; 'y global' returns.
TEST_P(LoaderFixture, KeepsTheLocalSystemApart) {
  NetworkTables& t = network_tables();
  EXPECT_EQ(t.SYSTEM.count, 1);
  SystemRecord system = fetch(t.SYSTEM, pid("SYS1"));
  Table& points = system_point_table(system.point_table);
  EXPECT_EQ(points.count, 1);
  ASSERT_TRUE(table_find(points, pid("L1")));
  EXPECT_EQ(unknowns(t.PKTXY.record.unknown, 3), (std::vector<int>{21, 22, 23}));
  EXPECT_EQ(t.PKTXY.record.datum, 0);
  EXPECT_NEAR(t.PKTXY.record.z, 3.0, kMetreTolerance);
  EXPECT_FALSE(table_find(t.PKTXY, pid("L1")));
  EXPECT_EQ(t.PKTXY.count, 3);  // Q1, Q2, Q3
  EXPECT_EQ(observation(19).system, pid("SYS1"));
  EXPECT_EQ(observation(18).system, -1);
  EXPECT_EQ(observation(20).system, -1);
}

// 'B X R1 Q1' (kinds "100", the second point left out) and 'B Raumstrecke R1 Q1 Q2' ("100").
TEST_P(LoaderFixture, AppendsConditionEquations) {
  const NetworkTables& t = network_tables();
  EXPECT_EQ(t.counters.condition_equations, 2);
  ASSERT_EQ(t.conditions.size(), 2u);
  EXPECT_EQ(t.conditions[0].type, qid("X"));
  EXPECT_EQ(t.conditions[0].names, (std::vector<int>{qid("R1"), pid("Q1")}));
  EXPECT_EQ(t.conditions[0].line, 127);
  EXPECT_EQ(t.conditions[1].type, qid("Raumstrecke"));
  EXPECT_EQ(t.conditions[1].names, (std::vector<int>{qid("R1"), pid("Q1"), pid("Q2")}));
}

INSTANTIATE_TEST_SUITE_P(Storage, LoaderFixture,
                         ::testing::Values(Storage{"memory", 0}, Storage{"disk", 4}),
                         [](const ::testing::TestParamInfo<Storage>& info) { return std::string(info.param.name); });

struct DatumCase {
  const char* name;
  bool free_network, partial_trace;
  int n1_north, n2_north, n3_north, h_n1, q1_x, s0_orientation, l1_x, total;
  int datum_n1, datum_n2, datum_h_n1, datum_q1;
};

// Without -f the datum points follow their flags and all four datum records get datum 1.
// With -f every component of a point record in ".Datumspunkte" is unknown: N1 0, 1; N2 2, 3;
// H N1 4; Q1 5, 6, 7; everything after moves up by 7 (N3 21, set-up 0 27, L1 28, total 32).
// With -ft the datum flag is 1 only for the records whose flags were 00 / 000 (N1, H N1, Q1).
constexpr DatumCase kDatumCases[] = {
    {"plain", false, false, -1, -1, 14, -1, -1, 20, 21, 25, 1, 1, 1, 1},
    {"free", true, false, 0, 2, 21, 4, 5, 27, 28, 32, 1, 1, 1, 1},
    {"free_partial_trace", true, true, 0, 2, 21, 4, 5, 27, 28, 32, 1, 0, 1, 1},
};

TEST(LoaderFixtureDatum, FollowsTheFreeNetworkOptions) {
  for (const DatumCase& c : kDatumCases) {
    SCOPED_TRACE(c.name);
    LoadOutcome outcome = load_fixture(0, c.free_network, c.partial_trace);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.error_text;
    EXPECT_EQ(point("N1").unknown[0], c.n1_north);
    EXPECT_EQ(point("N2").unknown[0], c.n2_north);
    EXPECT_EQ(point("N3").unknown[0], c.n3_north);
    EXPECT_EQ(height("N1").unknown[0], c.h_n1);
    EXPECT_EQ(point3d("Q1").unknown[0], c.q1_x);
    EXPECT_EQ(station(0).unknown[0], c.s0_orientation);
    SystemRecord system = fetch(network_tables().SYSTEM, pid("SYS1"));
    table_find_or_fail(system_point_table(system.point_table), pid("L1"));
    EXPECT_EQ(network_tables().PKTXY.record.unknown[0], c.l1_x);
    EXPECT_EQ(network_tables().counters.unknowns, c.total);
    EXPECT_EQ(point("N1").datum, c.datum_n1);
    EXPECT_EQ(point("N2").datum, c.datum_n2);
    EXPECT_EQ(height("N1").datum, c.datum_h_n1);
    EXPECT_EQ(point3d("Q1").datum, c.datum_q1);
    // Outside ".Datumspunkte" no record is a datum point, whatever the options.
    EXPECT_EQ(point("N3").datum, 0);
    EXPECT_EQ(height("N3").datum, 0);
    EXPECT_EQ(point3d("Q2").datum, 0);
  }
  reset_for_load();
}

// A typed line with a value and nothing else ("Fluchtung 0.000") or a value written ".5" splits
// into two fields under "%s %s %[^(. \n\r]"; such lines are observations all the same. A
// measurement-line network of such lines must load, and a 'q' record must find a row and a
// column for each of them.
TEST(LoaderFixtureFirstPass, CountsTypedLinesWithTwoFields) {
  reset_for_load();
  LoadOutcome outcome = testing::load_text(
      "p MSL 0 1.000\nL ML1 A B MSL\nFluchtung 0.000\nAbszisse 12.345\n", "first-pass");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_text;
  EXPECT_EQ(network_tables().counters.active_observations, 2);
  // Row 0 = (1.0, 0.5) reaches the second observation, which has no row of its own.
  reset_for_load();
  outcome = testing::load_text("Ho 1 10.0\nHo 1 .5\nq 1.0 0.5\n", "first-pass");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_text;
  ObservationCovariance& c = observation_covariance();
  EXPECT_EQ(c.observation_count, 2);
  EXPECT_NEAR(c.qq.s_get(c.qq, 0, 1), 0.5, 1e-12);
  EXPECT_FALSE(c.has_own_row(1));
  reset_for_load();
}

}  // namespace
}  // namespace quavi
