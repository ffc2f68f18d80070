// Unknown flags, the assignment of unknown indices in input order and the datum flags of
// point records, with and without the free-network options -f and -ft.
#include <array>

#include "input/records_fixture.h"
#include "support/test_options.h"

namespace quavi::testing {
namespace {

// One parametrised case: the options and reading section in force, one point line, and the
// expected unknown indices, datum flag and fixed flag of the record it creates.
struct FlagCase {
  const char* name;
  bool free_network;  // -f
  bool partial_trace; // -ft
  // Reading section set in the context before the line is read; datum handling depends on
  // section_Datumspunkte.
  int section;
  const char* line;
  std::array<int, 3> unknown;  // expected indices; unused components -1
  int datum;
  // -1 skips the fixed check; the 3D branch below reads no fixed flag.
  int fixed;
};

// Expected values from the flag rules: digit strings mark components in order ("1" = unknown,
// anything else or missing = given), "-m" marks the bits of m, and -f turns every component of
// a point in ".Datumspunkte" (section 7) into an unknown; with -ft only points whose flags
// read 0 are datum points there.
constexpr FlagCase kFlagCases[] = {
    {"fixed_point", false, false, section_Unbekannte, "P P1 00 5000.0 2000.0", {-1, -1, -1}, 0, 1},
    {"both_unknown", false, false, section_Unbekannte, "P P1 11 5000.0 2000.0", {0, 1, -1}, 0, 0},
    {"mask_2_east_only", false, false, section_Unbekannte, "P P1 -2 5000.0 2000.0", {-1, 0, -1}, 0, 0},
    {"mask_3_both", false, false, section_Unbekannte, "P P1 -3 5000.0 2000.0", {0, 1, -1}, 0, 0},
    {"digits_10", false, false, section_Unbekannte, "P P1 10 5000.0 2000.0", {0, -1, -1}, 0, 0},
    {"digits_01", false, false, section_Unbekannte, "P P1 01 5000.0 2000.0", {-1, 0, -1}, 0, 0},
    {"short_digits_given", false, false, section_Unbekannte, "P P1 1 5000.0 2000.0", {0, -1, -1}, 0, 0},
    {"digit_2_is_given", false, false, section_Unbekannte, "P P1 12 5000.0 2000.0", {0, -1, -1}, 0, 0},
    {"word_flags_fixed", false, false, section_Unbekannte, "P P1 xy 5000.0 2000.0", {-1, -1, -1}, 0, 1},
    {"huge_mask_all", false, false, section_Unbekannte, "P P1 -99999999999999999999999 1.0 2.0", {0, 1, -1}, 0, 0},
    {"datum_section", false, false, section_Datumspunkte, "P P1 00 5000.0 2000.0", {-1, -1, -1}, 1, 1},
    {"datum_section_unknown", false, false, section_Datumspunkte, "P P1 11 5000.0 2000.0", {0, 1, -1}, 1, 0},
    {"f_datum_point_all", true, false, section_Datumspunkte, "P P1 00 5000.0 2000.0", {0, 1, -1}, 1, 1},
    {"f_outside_datum", true, false, section_Unbekannte, "P P1 00 5000.0 2000.0", {-1, -1, -1}, 0, 1},
    {"ft_given_is_datum", true, true, section_Datumspunkte, "P P1 00 5000.0 2000.0", {0, 1, -1}, 1, 1},
    {"ft_unknown_not_datum", true, true, section_Datumspunkte, "P P1 11 5000.0 2000.0", {0, 1, -1}, 0, 0},
    {"ft_mask_not_datum", true, true, section_Datumspunkte, "P P1 -2 5000.0 2000.0", {0, 1, -1}, 0, 0},
    {"ft_outside_datum", true, true, section_Unbekannte, "P P1 00 5000.0 2000.0", {-1, -1, -1}, 0, 1},
    {"height", false, false, section_Unbekannte, "H P1 1 100.0", {0, -1, -1}, 0, 0},
    {"height_f_datum", true, false, section_Datumspunkte, "H P1 0 100.0 5.0", {0, -1, -1}, 1, 1},
    {"point3d_mask_5", false, false, section_Unbekannte, "K P1 -5 1.0 2.0 3.0", {0, -1, 1}, 0, -1},
    {"point3d_ft", true, true, section_Datumspunkte, "K P1 000 1.0 2.0 3.0", {0, 1, 2}, 1, -1},
};

class UnknownFlagsTest : public RecordsTest, public ::testing::WithParamInterface<FlagCase> {};

// Options and section are set before run_lines, since the reader consults them while storing the
// line; the single line must succeed before its row is inspected.
TEST_P(UnknownFlagsTest, AssignsIndicesDatumAndFixed) {
  const FlagCase& c = GetParam();
  options().free_network = c.free_network;
  options().partial_trace = c.partial_trace;
  reading_context().section = c.section;
  RunResult result = run_lines({c.line});
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  int id = intern_point_name("P1");
  // Defaults keep the third slot at -1 for 2D and height rows, which have two unknown slots, and
  // keep fixed at -1 for 3D rows.
  std::array<int, 3> unknown{-1, -1, -1};
  int datum = -1, fixed = -1;
  int made = 0;
  // The record word picks the table: 'P' a 2D point, 'H' a height, and 'K' (the default branch) a
  // 3D point.
  switch (c.line[0]) {
    case 'P':
      ASSERT_TRUE(table_find(t.PUNKT, id));
      unknown = {t.PUNKT.record.unknown[0], t.PUNKT.record.unknown[1], -1};
      datum = t.PUNKT.record.datum;
      fixed = t.PUNKT.record.fixed;
      // The per-kind counter of created unknowns, compared below with the count of expected
      // indices.
      made = t.counters.point_unknowns;
      break;
    case 'H':
      ASSERT_TRUE(table_find(t.HOEHEN, id));
      unknown = {t.HOEHEN.record.unknown[0], t.HOEHEN.record.unknown[1], -1};
      datum = t.HOEHEN.record.datum;
      fixed = t.HOEHEN.record.fixed;
      made = t.counters.height_unknowns;
      break;
    default:
      ASSERT_TRUE(table_find(t.PKTXY, id));
      unknown = {t.PKTXY.record.unknown[0], t.PKTXY.record.unknown[1], t.PKTXY.record.unknown[2]};
      datum = t.PKTXY.record.datum;
      made = t.counters.point3d_unknowns;
      break;
  }
  // Worked case: "K P1 -5" has mask 5 = bits 1 and 4, so the first and third components become
  // unknowns, numbered 0 and 1 in order, giving {0, -1, 1}; "P P1 12" gives {0, -1} because only
  // the digit 1 marks an unknown.
  EXPECT_EQ(unknown, c.unknown);
  EXPECT_EQ(datum, c.datum);
  if (c.fixed >= 0) {
    EXPECT_EQ(fixed, c.fixed);
  }
  // Only one line is read, so both the kind counter and the total of unknowns must equal the
  // number of non-negative expected indices; with -f in the datum section, "00" still yields two.
  int expected_made = 0;
  for (int u : c.unknown) expected_made += u >= 0;
  EXPECT_EQ(made, expected_made);
  EXPECT_EQ(t.counters.unknowns, expected_made);
}

INSTANTIATE_TEST_SUITE_P(Records, UnknownFlagsTest, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Indices follow the input order across record kinds; each kind keeps its own count.
TEST_F(RecordsTest, UnknownIndicesInInputOrderWithKindCounters) {
  // Indices run from 0 in line order: P A 11 takes 0 and 1, H A 1 takes 2, S A 11 takes 3 and 4, p
  // q -6 (6 = bits 2 and 4) takes 5 and 6, a EDM 100 takes 7, c AX 01 takes 8, z Z1 1 takes 9, K B
  // 010 takes 10, the local K B 111 takes 11 to 13, TR's seventh flag 14, CAM 15 and BESSEL 16.
  RunResult result = run_lines({
      "P A 11 100.0 200.0",
      "H A 1 50.0",
      "S A 11 10.0 1.6",
      "p q -6 1.0 2.0 3.0",  // components 2 and 3
      "a EDM 100 1.0 0.0",
      "c AX 01 0.0 0.0",
      "z Z1 1 10.0",
      "K B 010 1.0 2.0 3.0",
      "y LOCAL",
      "K B 111 1.0 2.0 3.0",  // numbered, but not a global 3D point
      "T TR 0000001 0 0 0 0 0 0 1",
      "C CAM 1 100 100 0 0 0 0 0 0 0 0 0 0",
      "e BESSEL 10 6377397.155 6356078.963",
  });
  ASSERT_EQ(result.exit_code, 0) << result.error_file;
  NetworkTables& t = network_tables();
  int a = intern_point_name("A");
  ASSERT_TRUE(table_find(t.PUNKT, a));
  EXPECT_EQ(t.PUNKT.record.unknown[0], 0);
  EXPECT_EQ(t.PUNKT.record.unknown[1], 1);
  ASSERT_TRUE(table_find(t.HOEHEN, a));
  EXPECT_EQ(t.HOEHEN.record.unknown[0], 2);
  ASSERT_TRUE(table_find(t.STDPKTE, 0));
  EXPECT_EQ(t.STDPKTE.record.unknown[0], 3);
  EXPECT_EQ(t.STDPKTE.record.unknown[1], 4);
  // The first set-up flag "1" makes the orientation an unknown, so it is not fixed.
  EXPECT_EQ(t.STDPKTE.record.orientation_fixed, 0);
  ParameterRecord q = parameter("q");
  EXPECT_EQ(q.unknown[0], -1);
  EXPECT_EQ(q.unknown[1], 5);
  EXPECT_EQ(q.unknown[2], 6);
  // Three values are read; the mask picks only the second and third of them.
  EXPECT_EQ(q.count, 3);
  ASSERT_TRUE(table_find(t.PAPPROX, intern_parameter_name("EDM")));
  EXPECT_EQ(t.PAPPROX.record.unknown[0], 7);
  // Flags "100" make only EDM's first value an unknown.
  EXPECT_EQ(t.PAPPROX.record.unknown[1], -1);
  ASSERT_TRUE(table_find(t.ACHSFEHLER, intern_parameter_name("AX")));
  // "01" marks the second axis-error value.
  EXPECT_EQ(t.ACHSFEHLER.record.unknown[1], 8);
  ASSERT_TRUE(table_find(t.ZYKLAP, intern_parameter_name("Z1")));
  EXPECT_EQ(t.ZYKLAP.record.unknown[0], 9);
  ASSERT_TRUE(table_find(t.PKTXY, intern_point_name("B")));
  EXPECT_EQ(t.PKTXY.record.unknown[1], 10);
  ASSERT_TRUE(table_find(t.SYSTEM, intern_point_name("LOCAL")));
  Table& local = system_point_table(t.SYSTEM.record.point_table);
  // The lookup in the system table leaves its row in t.PKTXY.record; the global B above holds only
  // index 10.
  ASSERT_TRUE(table_find(local, intern_point_name("B")));
  EXPECT_EQ(t.PKTXY.record.unknown[0], 11);
  EXPECT_EQ(t.PKTXY.record.unknown[2], 13);
  EXPECT_EQ(t.PKTXY.record.datum, 0);
  ASSERT_TRUE(table_find(t.TRANS, intern_point_name("TR")));
  // Only the seventh of TR's seven flags is "1", so only unknown[6] is set.
  EXPECT_EQ(t.TRANS.record.unknown[6], 14);
  ASSERT_TRUE(table_find(t.CAM, intern_parameter_name("CAM")));
  EXPECT_EQ(t.CAM.record.unknown[0], 15);
  ASSERT_TRUE(table_find(t.ELLI, intern_point_name("BESSEL")));
  // "10" marks only the first ellipsoid value.
  EXPECT_EQ(t.ELLI.record.unknown[0], 16);
  EXPECT_EQ(t.ELLI.record.unknown[1], -1);

  const NetworkCounters& n = t.counters;
  // Seventeen indices, 0 to 16, with no gaps.
  EXPECT_EQ(n.unknowns, 17);
  EXPECT_EQ(n.point_unknowns, 2);
  EXPECT_EQ(n.height_unknowns, 1);
  EXPECT_EQ(n.station_unknowns, 2);
  EXPECT_EQ(n.parameter_unknowns, 2);
  EXPECT_EQ(n.distance_meter_unknowns, 1);
  // The AX and Z1 unknowns share this counter: 1 + 1 = 2.
  EXPECT_EQ(n.axis_cyclic_unknowns, 2);
  EXPECT_EQ(n.point3d_unknowns, 1);  // the local system's three are counted globally only
  EXPECT_EQ(n.transformation_unknowns, 1);
  EXPECT_EQ(n.camera_unknowns, 1);
  EXPECT_EQ(n.ellipsoid_unknowns, 1);
}

}  // namespace
}  // namespace quavi::testing
