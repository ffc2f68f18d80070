// The robust estimates on a real network: the example plane network netz2d (6 points, 4 of them
// new, 21 directions and 12 distances with 0.5 mgon and 2 mm) read by the loader and linearised
// by the program's own equations. Gross errors planted into one observation of the file must be
// found and eliminated by L1, and by L-infinity followed by L1; the unchanged network loses
// nothing. A planted error of 5 cm is 25 σ of a distance and 0.01 gon is 20 σ of a direction,
// far beyond what the fit can hide among 19 redundant observations.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/options.h"
#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "engine/robust.h"
#include "engine/snooping.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

std::string example_text() { return testing::read_file(std::string(QUAVI_EXAMPLES) + "/netz2d.mka"); }

// The example with `error` added to the value on input line `line` (1-based) and `extra`
// inserted after the line "s S …".
std::string planted(int line, double error, const std::string& extra = "") {
  const std::string text = example_text();
  std::string out;
  std::size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    if (number == line) {
      // "M <target> <type> <value>": the value is the last field.
      const std::size_t at = row.find_last_of(' ');
      char value[64];
      std::snprintf(value, sizeof value, "%.4f", std::stod(row.substr(at + 1)) + error);
      row = row.substr(0, at + 1) + value;
    }
    out += row + "\n";
    if (row.rfind("s S", 0) == 0 && !extra.empty()) out += extra + "\n";
    start = end + 1;
  }
  return out;
}

struct Outcome {
  int exit_code = -1;
  std::vector<int> eliminated_lines;  // input lines of the eliminated observations
  int function_copies = 0;
  RobustState robust;  // what the run kept of its robust estimates
  std::string console;
};

// Loads `text` with the options and runs `stages` (by default the driver's adjustment stage)
// on a fresh run, whose outlier and robust states start empty as the adjustment stage starts
// them.
Outcome run(
    const std::string& text, const std::vector<std::string>& words,
    const std::function<void(Run&)>& stages = [](Run& current) { adjustment_stage(current); }) {
  const std::string file = testing::scratch_dir("robust_network") + "/net.mka";
  testing::write_file(file, text);
  Outcome outcome;
  testing::StageRun run = testing::run_stages(
      file, words,
      [&](Run& current) {
        outcome.robust = current.robust;
        NetworkTables& t = current.tables;
        table_for_each(t.MWERT, [&] {
          const ObservationRecord& r = t.MWERT.record;
          if (r.inactive && !r.deleted)
            ++outcome.function_copies;
          else if (r.eliminated != 0)
            outcome.eliminated_lines.push_back(r.line);
        });
      },
      stages);
  outcome.exit_code = run.exit_code;
  outcome.console = run.console + run.error_file;
  return outcome;
}

// Lines of netz2d.mka: 20 is "M 4 S 693.3899" from station 1, 19 its direction "M 4 H";
// 36 is "M 6 H 312.8063" from station 3.
constexpr int kDistanceLine = 20, kDistanceDirectionLine = 19, kDirectionLine = 36;

struct PlantedCase {
  const char* name;
  int line;
  double error;
};
void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

const PlantedCase kPlanted[] = {
    {"distance_5cm", kDistanceLine, 0.05},
    {"distance_minus_5cm", kDistanceLine, -0.05},
    {"direction_10mgon", kDirectionLine, 0.01},
};

class RobustNetwork : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(RobustNetwork, L1FindsThePlantedError) {
  const PlantedCase& c = GetParam();
  const Outcome o = run(planted(c.line, c.error), {"-l"});
  ASSERT_EQ(o.exit_code, 0) << o.console;
  EXPECT_EQ(o.eliminated_lines, std::vector<int>{c.line});
  EXPECT_EQ(o.function_copies, 1);
}

TEST_P(RobustNetwork, LinfThenL1FindsThePlantedError) {
  const PlantedCase& c = GetParam();
  int after_linf = -1;
  const Outcome o = run(planted(c.line, c.error), {"-l"}, [&](quavi::Run& current) {
    linf_estimate(current);
    after_linf = current.outliers.outliers;
    l1_estimate(current);
  });
  ASSERT_EQ(o.exit_code, 0) << o.console;
  EXPECT_EQ(o.eliminated_lines, std::vector<int>{c.line});
  // The Chebyshev fit spreads the error over the network: it eliminates nothing itself.
  EXPECT_EQ(after_linf, 0);
  EXPECT_GT(o.robust.linf_iterations, 0);
  EXPECT_GT(o.robust.l1_iterations, 0);
}

INSTANTIATE_TEST_SUITE_P(Planted, RobustNetwork, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

TEST(RobustNetworkClean, NothingIsEliminated) {
  const Outcome l1 = run(example_text(), {"-l"});
  ASSERT_EQ(l1.exit_code, 0) << l1.console;
  EXPECT_TRUE(l1.eliminated_lines.empty());
  EXPECT_GT(l1.robust.l1_iterations, 0);
  const Outcome linf = run(example_text(), {"-8"});
  ASSERT_EQ(linf.exit_code, 0) << linf.console;
  EXPECT_TRUE(linf.eliminated_lines.empty());
}

// With the outlier group "g H S" a direction and the distance of the same sighting form a
// tuple: the planted distance error takes its direction along (both one line further down,
// behind the inserted 'g' record).
TEST(RobustNetworkClean, GroupsEliminateTheWholeTuple) {
  const Outcome o = run(planted(kDistanceLine, 0.05, "g H S"), {"-lg"});
  ASSERT_EQ(o.exit_code, 0) << o.console;
  EXPECT_EQ(o.eliminated_lines, (std::vector<int>{kDistanceDirectionLine + 1, kDistanceLine + 1}));
}

TEST(RobustNetworkClean, FreeNetworkStopsWithMessage6) {
  EXPECT_EQ(run(example_text(), {"-l", "-f"}).exit_code, 6);
  EXPECT_EQ(run(example_text(), {"-8", "-f"}).exit_code, 6);
}

// -8 alone: one Chebyshev estimate; -l is on afterwards for any repetition of the robust steps.
TEST(RobustNetworkClean, LinfSwitchesL1On) {
  bool l1_after = false;
  const Outcome o = run(example_text(), {"-8"}, [&](quavi::Run& current) {
    adjustment_stage(current);
    l1_after = current.robust.l1_follows;
  });
  ASSERT_EQ(o.exit_code, 0) << o.console;
  EXPECT_TRUE(l1_after);
  EXPECT_GT(o.robust.linf_iterations, 0);
  EXPECT_EQ(o.robust.l1_iterations, 0);
}

}  // namespace
}  // namespace quavi
