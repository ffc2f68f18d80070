// Data snooping: the candidate list of one pass, planted gross errors found and eliminated in
// a generated network of 25 points (a single distance off by 5 cm, a single direction off by
// 0.01 gon, two errors in one sighting eliminated as a tuple with -dg), no elimination
// without errors, and the stop at the -d maximum with warning 132.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/snooping.h"
#include "support/files.h"
#include "test_snooping_network.h"

namespace quavi::testing {
namespace {

TEST(CandidateList, KeepsTheLargestInDescendingOrder) {
  // The values of -d3,,3 in table order 5, 4, 4.5, 3.2: the list holds 5, 4.5, 4.
  CandidateList list(3);
  const double values[] = {5.0, 4.0, 4.5, 3.2};
  for (int k = 0; k < 4; ++k) list.offer(values[k], k);
  ASSERT_EQ(list.entries().size(), 3u);
  EXPECT_EQ(list.entries()[0].key, 0);
  EXPECT_EQ(list.entries()[1].key, 2);
  EXPECT_EQ(list.entries()[2].key, 1);
  // Room for one keeps the maximum; an equal value does not displace the first.
  CandidateList one(1);
  for (double v : {2.0, 7.0, 3.0, 7.0}) one.offer(v, static_cast<int32_t>(v * 10 + one.entries().size()));
  ASSERT_EQ(one.entries().size(), 1u);
  EXPECT_EQ(one.entries()[0].value, 7.0);
  EXPECT_EQ(one.entries()[0].key, 71);
}

class PlantedErrors : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = scratch_dir("snooping"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the network with the errors; returns the planned indices that were eliminated.
  std::vector<int> run(GeneratedNetwork g, const std::vector<std::string>& options, RunResult* out = nullptr) {
    planned_ = write_network(g, dir_ + "/net.mka");
    RunResult r = run_adjustment(dir_ + "/net.mka", options);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    std::vector<int> found;
    for (int line : eliminated_lines(r))
      for (std::size_t k = 0; k < planned_.size(); ++k)
        if (planned_[k].line == line) found.push_back(static_cast<int>(k));
    std::sort(found.begin(), found.end());
    // Each eliminated observation has exactly one function copy.
    for (const ObservationRecord& o : r.observations) {
      if (o.inactive || o.eliminated == 0) continue;
      int copies = 0;
      for (const ObservationRecord& c : r.observations) copies += c.inactive && c.line == o.line ? 1 : 0;
      EXPECT_EQ(copies, 1) << "line " << o.line;
    }
    if (out) *out = r;
    return found;
  }
  // The first planned direction (distance) of a station inside the grid.
  int inner(bool distance) const {
    for (std::size_t k = 0; k < planned_.size(); ++k)
      if (planned_[k].station == 6 && planned_[k].distance == distance) return static_cast<int>(k);
    return -1;
  }
  std::string dir_;
  std::vector<PlannedObservation> planned_;
};

TEST_F(PlantedErrors, NothingIsEliminatedWithoutErrors) {
  EXPECT_TRUE(run(GeneratedNetwork{}, {"-a", "-i10", "-d"}).empty());
}

TEST_F(PlantedErrors, FiveCentimetresOnOneDistanceAreFound) {
  GeneratedNetwork g;
  planned_ = write_network(g, dir_ + "/net.mka");
  const int target = inner(true);
  g.errors = {{target, 0.05}};
  EXPECT_EQ(run(g, {"-a", "-i10", "-d"}), std::vector<int>{target});
}

TEST_F(PlantedErrors, OneHundredthGonOnOneDirectionIsFound) {
  GeneratedNetwork g;
  planned_ = write_network(g, dir_ + "/net.mka");
  const int target = inner(false) + 4;  // a later direction of the same station
  ASSERT_FALSE(planned_[target].distance);
  g.errors = {{target, 0.01}};
  EXPECT_EQ(run(g, {"-a", "-i10", "-d"}), std::vector<int>{target});
}

TEST_F(PlantedErrors, TwoErrorsInOneSightingGoAsATuple) {
  GeneratedNetwork g;
  g.outlier_group = true;
  planned_ = write_network(g, dir_ + "/net.mka");
  const int direction = inner(false), distance = direction + 1;
  ASSERT_TRUE(planned_[distance].distance);
  ASSERT_EQ(planned_[distance].target, planned_[direction].target);
  g.errors = {{direction, 0.01}, {distance, 0.05}};
  RunResult r;
  EXPECT_EQ(run(g, {"-a", "-i10", "-dg"}, &r), (std::vector<int>{direction, distance}));
  // Both carry the mark of the first pass, negative for data snooping.
  for (const ObservationRecord& o : r.observations)
    if (o.eliminated != 0) {
      EXPECT_EQ(o.eliminated, -1) << o.line;
    }
}

TEST_F(PlantedErrors, TheMaximumOfRoundsStopsWithWarning132) {
  GeneratedNetwork g;
  planned_ = write_network(g, dir_ + "/net.mka");
  const int a = inner(true), b = inner(false) + 4;
  g.errors = {{a, 0.05}, {b, 0.01}, {a + 40, 0.08}};
  RunResult r;
  EXPECT_EQ(run(g, {"-a", "-i10", "-d3,2"}, &r).size(), 2u);
  EXPECT_NE(r.errors.find("W0132"), std::string::npos) << r.errors;
  EXPECT_EQ(run(g, {"-a", "-i10", "-d"}).size(), 3u);
}

}  // namespace
}  // namespace quavi::testing
