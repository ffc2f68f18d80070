// The network tables: storage modes from the first-pass counts, the two name spaces, the local
// systems' point tables, the limit of six disk tables and the removal of every temporary file
// at close.
#include "store/network_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "store_fixture.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

using testing::ends_run_with;

class NetworkTablesTest : public testing::StoreTest {
 protected:
  void TearDown() override {
    close_network_tables();
    testing::StoreTest::TearDown();
  }
};

struct ModeCase {
  const char* name;
  FirstPassCounts counts;
  long limit;
  StorageModes expected;
};

constexpr int M = kMemoryMode;
constexpr int D = kDiskMode;

// Each table on disk from the limit on; the names from ten times the limit of P + H + K lines.
const ModeCase kModeCases[] = {
    {"all below", {49999, 10, 10, 49999, 49999}, 50000, {M, M, M, M, M, M}},
    {"at the limit", {50000, 0, 0, 50000, 0}, 50000, {D, M, M, D, M, M}},
    {"names at ten times", {300, 400, 300, 5, 5}, 100, {D, D, D, M, M, D}},
    {"names just below", {300, 399, 300, 5, 5}, 100, {D, D, D, M, M, M}},
};

TEST_F(NetworkTablesTest, StorageModesFromFirstPass) {
  for (const ModeCase& c : kModeCases) {
    StorageModes got = choose_storage_modes(c.counts, c.limit);
    EXPECT_EQ(got.points, c.expected.points) << c.name;
    EXPECT_EQ(got.heights, c.expected.heights) << c.name;
    EXPECT_EQ(got.points3d, c.expected.points3d) << c.name;
    EXPECT_EQ(got.observations, c.expected.observations) << c.name;
    EXPECT_EQ(got.stations, c.expected.stations) << c.name;
    EXPECT_EQ(got.names, c.expected.names) << c.name;
  }
}

// A point with a 2D and a height record has one name id, the key of both records; the same text
// names a group independently in the parameter name space.
TEST_F(NetworkTablesTest, NameSpacesAreIndependent) {
  open_network_tables();
  NetworkTables& t = network_tables();
  EXPECT_EQ(intern_point_name("1001"), 0);
  EXPECT_EQ(intern_point_name("S"), 1);
  EXPECT_EQ(intern_parameter_name("S"), 0);
  EXPECT_EQ(intern_point_name("1001"), 0);
  int id = intern_point_name("1001");
  t.PUNKT.record = PointRecord{};
  t.PUNKT.record.id = id;
  t.PUNKT.record.north = 5000.0;
  table_insert_id(t.PUNKT, id);
  t.HOEHEN.record = HeightRecord{};
  t.HOEHEN.record.id = id;
  t.HOEHEN.record.height = 123.4;
  table_insert_id(t.HOEHEN, id);
  table_find_or_fail(t.PUNKT, id);
  table_find_or_fail(t.HOEHEN, id);
  EXPECT_DOUBLE_EQ(t.PUNKT.record.north, 5000.0);
  EXPECT_DOUBLE_EQ(t.HOEHEN.record.height, 123.4);
  EXPECT_STREQ(point_name(1), "S");
  EXPECT_STREQ(parameter_name(0), "S");
  EXPECT_STREQ(point_name(7), "");
}

// Observations go in under the table's count and come out in input order in both modes, with
// the point names on disk too.
TEST_F(NetworkTablesTest, ObservationsWalkInInputOrderOnDisk) {
  StorageModes modes;
  modes.observations = kDiskMode;
  modes.names = kDiskMode;
  open_network_tables(modes);
  NetworkTables& t = network_tables();
  for (int i = 0; i < 40; ++i) {
    ObservationRecord& o = t.MWERT.record;
    o = ObservationRecord{};
    o.names[0] = intern_point_name(("P" + std::to_string(i % 7)).c_str());
    o.value = i * 1.5;
    o.line = 100 + i;
    table_insert_id(t.MWERT, t.MWERT.count);
  }
  EXPECT_EQ(t.NAMENX.count, 7);
  int expected = 0;
  table_for_each(t.MWERT, [&] {
    EXPECT_EQ(t.MWERT.record.line, 100 + expected);
    EXPECT_STREQ(point_name(t.MWERT.record.names[0]), ("P" + std::to_string(expected % 7)).c_str());
    ++expected;
  });
  EXPECT_EQ(expected, 40);
}

TEST_F(NetworkTablesTest, SystemPointTablesShareTheBufferOfPKTXY) {
  open_network_tables();
  NetworkTables& t = network_tables();
  int handle = create_system_point_table();
  Table& points = system_point_table(handle);
  EXPECT_EQ(points.buffer, t.PKTXY.buffer);
  t.PKTXY.record = Point3dRecord{};
  t.PKTXY.record.x = 1.25;
  table_insert_id(points, 4);
  t.PKTXY.record.x = 0.0;
  table_find_or_fail(points, 4);
  EXPECT_DOUBLE_EQ(t.PKTXY.record.x, 1.25);
  EXPECT_EQ(t.PKTXY.count, 0);
  EXPECT_TRUE(ends_run_with(17, [] { system_point_table(5); }));
}

// The big tables all on disk make seven disk tables; the seventh record file cannot be
// created. Closing afterwards removes every file, the half-made table's index included.
TEST_F(NetworkTablesTest, SeventhDiskTableEndsTheRun) {
  StorageModes all_disk{D, D, D, D, D, D};
  EXPECT_TRUE(ends_run_with(14, [&] { open_network_tables(all_disk); }));
  EXPECT_NE(error_text().find("NAMENX.DAT kann nicht erstellt werden"), std::string::npos);
  close_network_tables();
  EXPECT_TRUE(testing::files_in(dir_).empty());
}

TEST_F(NetworkTablesTest, CloseRemovesFilesAndResets) {
  StorageModes modes{D, D, D, D, D, M};
  open_network_tables(modes);
  NetworkTables& t = network_tables();
  EXPECT_EQ(testing::files_in(run_temp_folder()).size(), 10u);
  t.counters.unknowns = 12;
  t.remarks.push_back(Remark{"Bemerkung", 3});
  t.STDPKTE.record = StationRecord{};
  table_insert_id(t.STDPKTE, 0);
  table_insert_id(t.STDPKTE, 1);
  close_network_tables();
  EXPECT_TRUE(testing::files_in(dir_).empty());
  EXPECT_EQ(t.counters.unknowns, 0);
  EXPECT_TRUE(t.remarks.empty());
  EXPECT_FALSE(table_first(t.STDPKTE));
  close_network_tables();  // twice is harmless
}

}  // namespace
}  // namespace quavi
