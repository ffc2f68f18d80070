// A network with one point the observations do not determine: seen by a single direction, it
// may slide along the line of sight. The run must stop with the rank-defect report naming the
// point's two coordinates, whatever the network's size: below a few thousand unknowns the null
// space comes from the dense decomposition, above from the sparse factor (where the dense one
// would take minutes). The null vector is the unit vector along the line of sight, so the
// shares of north and east are cos²t and sin²t of its bearing t, by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

constexpr double kRho = 3.14159265358979323846 / 200.0;

double to_circle(double gon) { return gon - 400.0 * std::floor(gon / 400.0); }

// A grid of rows × side points 100 m apart, each a set-up with directions and distances to its
// eight neighbours (exact values), two fixed corners, and the extra point 9999 at (north, east)
// seen by one direction from point 1.
std::string network(int side, int rows, double north, double east) {
  const int count = side * rows;
  auto north_of = [&](int p) { return 10000.0 + 100.0 * (p / side) + 7.0 * std::sin(1.7 * p); };
  auto east_of = [&](int p) { return 20000.0 + 100.0 * (p % side) + 7.0 * std::cos(2.3 * p); };
  std::string text = ".Unbekannte\n";
  char line[160];
  for (int p = 0; p < count; ++p) {
    std::snprintf(line, sizeof line, "P %d %s %.4f %.4f\n", p + 1, p == 0 || p == count - 1 ? "00" : "11",
                  north_of(p), east_of(p));
    text += line;
  }
  std::snprintf(line, sizeof line, "P 9999 11 %.4f %.4f\n", north, east);
  text += line;
  text += ".End\n.Beobachtungen\ns H 0.0005\ns S 0.002\n";
  for (int p = 0; p < count; ++p) {
    std::snprintf(line, sizeof line, "S %d 1 0.0\n", p + 1);
    text += line;
    if (p == 0) {
      const double t = std::atan2(east - east_of(0), north - north_of(0)) / kRho;
      std::snprintf(line, sizeof line, "M 9999 H %.6f\n", to_circle(t));
      text += line;
    }
    const int row = p / side, col = p % side;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int r = row + dr, c = col + dc;
        if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r >= rows || c >= side) continue;
        const int q = r * side + c;
        const double dn = north_of(q) - north_of(p), de = east_of(q) - east_of(p);
        std::snprintf(line, sizeof line, "M %d H %.6f\nM %d S %.4f\n", q + 1, to_circle(std::atan2(de, dn) / kRho),
                      q + 1, std::hypot(dn, de));
        text += line;
      }
  }
  return text + ".End\n";
}

struct DefectCase {
  const char* name;
  int side, rows;  // 3 unknowns per point: below and above the dense route's limit
};

class RankDefect : public ::testing::TestWithParam<DefectCase> {};

TEST_P(RankDefect, NamesTheUndeterminedPointWithItsSharesAlongTheLineOfSight) {
  const DefectCase& c = GetParam();
  const double north = 10000.0 + 37.0, east = 20000.0 + 61.0;  // from point 1 at (10000, 20007)
  const std::string dir = testing::scratch_dir("rank_defect");
  testing::write_file(dir + "/net.mka", network(c.side, c.rows, north, east));
  testing::ReportRun run = testing::run_with_report(dir + "/net.mka", {"-a"});
  ASSERT_EQ(run.exit_code, 125) << run.errors;
  ASSERT_NE(run.errors.find("E0125 : Ausgleichsaufgabe hat den Rangdefekt 1.000000."), std::string::npos)
      << run.errors;

  // The listed unknowns and their shares.
  std::istringstream lines(run.errors.substr(run.errors.find("# Unbk.")));
  std::string header;
  std::getline(lines, header);
  std::vector<double> shares;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    long unknown = -1;
    double share = 0.0;
    if (!(fields >> unknown >> share)) break;
    shares.push_back(share);
  }
  ASSERT_EQ(shares.size(), 2u) << run.errors;
  const double dn = north - 10000.0, de = east - (20000.0 + 7.0);
  EXPECT_NEAR(shares[0], dn * dn / (dn * dn + de * de), 1e-9);
  EXPECT_NEAR(shares[1], de * de / (dn * dn + de * de), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RankDefect,
                         ::testing::Values(DefectCase{"dense_300_unknowns", 10, 10},
                                           DefectCase{"sparse_3600_unknowns", 40, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavi
