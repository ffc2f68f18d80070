// Whole input files through the loader: the records of a small network, and two files that
// state the same network differently (angles in gon and in degrees, an observed unknown by
// component name and by number) and must give the same observations.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/temp_files.h"
#include "input/loader_support.h"
#include "input/records.h"
#include "input/settings.h"

namespace quavi::testing {
namespace {

const std::string kData = QUAVI_RECORDS_DATA;

std::vector<ObservationRecord> observations() {
  NetworkTables& t = network_tables();
  std::vector<ObservationRecord> all;
  table_for_each(t.MWERT, [&] { all.push_back(t.MWERT.record); });
  return all;
}

class RecordFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_for_load();
    temp_dir_ = scratch_dir("record-files");
    set_temp_base_directory(temp_dir_);
  }
  void TearDown() override {
    reset_input_state();
    reset_messages();
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir_, ignored);
    set_temp_base_directory("");
  }
  std::string temp_dir_;
};

TEST_F(RecordFilesTest, SmallNetwork) {
  LoadOutcome outcome = load_path(kData + "/net_gon.mka");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_text;
  const NetworkTables& t = network_tables();
  // P2 and P3 two each, the height of P2, the orientation of the set-up.
  EXPECT_EQ(t.counters.unknowns, 6);
  EXPECT_EQ(t.counters.point_unknowns, 4);
  EXPECT_EQ(t.counters.height_unknowns, 1);
  EXPECT_EQ(t.counters.station_unknowns, 1);
  EXPECT_EQ(t.counters.active_observations, 6);
  std::vector<ObservationRecord> all = observations();
  ASSERT_EQ(all.size(), 6u);
  // {H, S} to P2 and {H, S} to P3 are two tuples; V and b are in no outlier group.
  const int tuples[] = {1, 1, 2, 2, -1, -1};
  for (std::size_t n = 0; n < all.size(); ++n) EXPECT_EQ(all[n].tuple, tuples[n]) << n;
  EXPECT_EQ(all[1].line, 18);  // the distance's line, its comment cut off
  EXPECT_DOUBLE_EQ(all[1].value, 100.0);
}

TEST_F(RecordFilesTest, GonAndDegreesGiveTheSameObservations) {
  ASSERT_EQ(load_path(kData + "/net_gon.mka").exit_code, 0);
  std::vector<ObservationRecord> gon = observations();
  GroupRecord directions_gon{};
  ASSERT_TRUE(table_find(network_tables().KLASS, intern_parameter_name("H")));
  directions_gon = network_tables().KLASS.record;
  reset_for_load();
  LoadOutcome outcome = load_path(kData + "/net_deg.mka");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_text;
  std::vector<ObservationRecord> deg = observations();
  ASSERT_TRUE(table_find(network_tables().KLASS, intern_parameter_name("H")));
  EXPECT_NEAR(network_tables().KLASS.record.sigma[0], directions_gon.sigma[0], 1e-9);
  ASSERT_EQ(gon.size(), deg.size());
  for (std::size_t n = 0; n < gon.size(); ++n) {
    EXPECT_NEAR(gon[n].value, deg[n].value, 1e-6) << n;  // 0.001 mgon
    EXPECT_NEAR(gon[n].sigma, deg[n].sigma, 1e-9) << n;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(gon[n].names[i], deg[n].names[i]) << n << " " << i;
    EXPECT_EQ(gon[n].tuple, deg[n].tuple) << n;
  }
}

}  // namespace
}  // namespace quavi::testing
