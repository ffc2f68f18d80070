// The datum of free networks: the number of datum conditions d must equal the rank defect of
// the normal equations, which s_nullspace measures independently as the trace of the projector
// onto the null space of the design matrix; and the datum must change neither residuals nor s0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "matrix/sparse.h"
#include "store/network_tables.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

struct DefectCase {
  const char* folder;
  const char* file;
  std::vector<std::string> options;
  int defect;  // derived by hand, see each line
};

std::ostream& operator<<(std::ostream& out, const DefectCase& c) {
  out << c.file;
  for (const std::string& o : c.options) out << " " << o;
  return out;
}

// Every fixture observes six points spread over 1 km with heights 240 to 262 m.
const DefectCase kDefects[] = {
    // Directions with orientation unknowns, zenith angles, slope distances: shifts in plane and
    // height, rotation about the vertical. The slope distances fix the scale, the directions
    // and zenith angles the tilts.
    {QUAVI_EXPECTED, "netz3d_frei.mka", {"-f"}, 4},
    {QUAVI_EXPECTED, "netz3d_frei.mka", {"-ft"}, 4},
    // Plane network with directions and distances: two shifts and the rotation.
    {QUAVI_EXAMPLES, "netz2d_frei.mka", {"-f"}, 3},
    // The same with directions only: two shifts, the rotation and the scale, every motion the
    // candidates hold, so that none of them moves the observations by more than rounding.
    {QUAVI_EXPECTED, "datum_richtungen.mka", {"-f"}, 4},
    {QUAVI_EXPECTED, "datum_richtungen.mka", {"-ft"}, 4},
    // Levelling: one shift of all heights.
    {QUAVI_EXPECTED, "datum_nivellement.mka", {"-f"}, 1},
    // Directions and zenith angles, no lengths: three shifts, the rotation, and one scale of
    // plane and heights together, which leaves every angle unchanged.
    {QUAVI_EXPECTED, "datum_richtungen_zenit.mka", {"-f"}, 5},
    // Directions and height differences, no distances: three shifts, the rotation and the
    // scale of the plane; the height differences fix the heights' scale and the tilts.
    {QUAVI_EXPECTED, "datum_richtungen_nivellement.mka", {"-f"}, 5},
    // The case above with zenith angles too: they carry the heights' scale into the plane.
    {QUAVI_EXPECTED, "datum_richtungen_zenit_nivellement.mka", {"-f"}, 4},
    // Slope distances only: the rigid motions in space, three shifts and three rotations.
    {QUAVI_EXPECTED, "datum_raumstrecken.mka", {"-f"}, 6},
    // netz2d_frei with north and east of point 3 observed: they fix both shifts; what stays
    // free is the rotation (about point 3), 3 - 2 = 1.
    {QUAVI_EXPECTED, "datum_koordinaten_ein_punkt.mka", {"-f"}, 1},
    // The same with points 3 and 5 observed: two points fix the shifts and the rotation, the
    // distances the scale: 3 - 3 = 0, -f has no condition to add.
    {QUAVI_EXPECTED, "datum_koordinaten_zwei_punkte.mka", {"-f"}, 0},
    // netz2d_frei whose distances carry an unknown scale of their distance meter: scaling the
    // network and that scale together changes no observation, so the scale is free with the
    // shifts and the rotation, 3 + 1 = 4.
    {QUAVI_EXPECTED, "datum_streckenmassstab.mka", {"-f"}, 4},
    // Levelling with one observed height: it fixes the only free motion, 1 - 1 = 0.
    {QUAVI_EXPECTED, "datum_nivellement_hoehe.mka", {"-f"}, 0},
};

class FreeDatumTest : public ::testing::TestWithParam<DefectCase> {};

TEST_P(FreeDatumTest, ConditionsMatchTheRankDefect) {
  const DefectCase& c = GetParam();
  std::vector<std::string> options{"-v", "-a", "-i10", "-I,1e-20"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  int d = -1, redundancy = 0, n = 0, u = 0;
  double trace = -1.0;
  testing::StageRun run =
      testing::run_stages(std::string(c.folder) + "/" + c.file, options, [&](quavi::Run& current) {
        const SPARSE& a = current.matrices.a;
        SPARSE S("S.spr");
        s_define(S, S_SYMSPARSE, a.rows, a.rows, 1.0);
        trace = s_nullspace(a, S);
        d = current.engine.datum_conditions;
        redundancy = current.engine.redundancy;
        u = a.rows;
        n = a.cols;
      });
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  EXPECT_NEAR(trace, c.defect, 1e-6);
  EXPECT_EQ(d, c.defect);
  EXPECT_EQ(redundancy, n - u + c.defect);
  // The warnings count the columns B holds: the last one shows d, none shows more; without a
  // defect there is no datum warning at all.
  auto counted = [&](int k) {
    char text[32];
    std::snprintf(text, sizeof text, "gung [%2d]", k);
    return run.error_file.find(text) != std::string::npos;
  };
  if (c.defect > 0) {
    EXPECT_TRUE(counted(c.defect));
  } else {
    EXPECT_EQ(run.error_file.find("Datumsverf"), std::string::npos) << run.error_file;
  }
  EXPECT_FALSE(counted(c.defect + 1));
}

INSTANTIATE_TEST_SUITE_P(Networks, FreeDatumTest, ::testing::ValuesIn(kDefects));

struct Solution {
  std::vector<double> residuals;  // by observation row, observation units
  double sigma0_hat = 0.0;
  int redundancy = 0;
};

Solution adjust(const std::string& file, const std::vector<std::string>& extra,
                const std::string& folder = QUAVI_EXPECTED) {
  std::vector<std::string> options{"-v", "-a", "-i10", "-I,1e-20"};
  options.insert(options.end(), extra.begin(), extra.end());
  Solution s;
  testing::StageRun run = testing::run_stages(folder + "/" + file, options, [&](quavi::Run& current) {
    NetworkTables& t = current.tables;
    table_for_each(t.MWERT, [&] {
      const ObservationRecord& r = t.MWERT.record;
      if (!r.inactive && r.eliminated == 0) s.residuals.push_back(r.residual);
    });
    s.sigma0_hat = current.engine.sigma0_hat;
    s.redundancy = current.engine.redundancy;
  });
  EXPECT_EQ(run.exit_code, 0) << run.error_file;
  return s;
}

// The same 3D network held by exactly four given coordinates (point 1 in plane and height,
// the east of point 2) and free with total and with partial trace minimisation: a datum moves
// the coordinates, not the adjusted observations. Agreement to 1e-9 gon or m lies far below the
// residuals' size (0.1 mgon, 0.1 mm) and far above the rounding of the solutions.
TEST(FreeDatum, DoesNotChangeResidualsOrS0In3D) {
  const Solution minimal = adjust("netz3d_minimal.mka", {});
  const Solution total = adjust("netz3d_frei.mka", {"-f"});
  const Solution partial = adjust("netz3d_frei.mka", {"-ft"});
  ASSERT_EQ(minimal.residuals.size(), 66u);
  for (const Solution* free : {&total, &partial}) {
    ASSERT_EQ(free->residuals.size(), minimal.residuals.size());
    for (std::size_t i = 0; i < minimal.residuals.size(); ++i)
      EXPECT_NEAR(free->residuals[i], minimal.residuals[i], 1e-9) << "row " << i;
    EXPECT_NEAR(free->sigma0_hat, minimal.sigma0_hat, 1e-9 * minimal.sigma0_hat);
    EXPECT_EQ(free->redundancy, minimal.redundancy);
  }
  EXPECT_EQ(minimal.redundancy, 46);
}

// Coordinate observations tie a free network to position and orientation; -f must then add
// conditions only for what they leave free. s0 and r agree with the independent adjustment
// (tools/independent_adjustment.py, which finds the free motions from its own Jacobian):
//   datum_koordinaten_ein_punkt -f     s0 1.2348383773648284  r 18
//   datum_koordinaten_zwei_punkte -f   s0 1.2019045048165073  r 19 (and the same without -f)
//   datum_nivellement_hoehe -f         s0 1.5875578278321232  r 4
// Fixing only the shifts changes no residual of the free network; fixing the rotation too by a
// second point observed where the free network puts it leaves the residuals as they were and
// adds two observations of residual zero, so s0 = 1.2348·sqrt(18/19).
TEST(FreeDatum, CoordinateObservationsFixTheirPartOfTheDatum) {
  const Solution free = adjust("netz2d_frei.mka", {"-f"}, QUAVI_EXAMPLES);
  const Solution one = adjust("datum_koordinaten_ein_punkt.mka", {"-f"});
  EXPECT_EQ(one.redundancy, 18);
  EXPECT_NEAR(one.sigma0_hat, 1.2348383773648284, 1e-9);
  ASSERT_EQ(free.residuals.size(), 33u);
  ASSERT_EQ(one.residuals.size(), 35u);
  for (std::size_t i = 0; i < free.residuals.size(); ++i)
    EXPECT_NEAR(one.residuals[i], free.residuals[i], 1e-9) << "row " << i;
  EXPECT_NEAR(one.residuals[33], 0.0, 1e-9);
  EXPECT_NEAR(one.residuals[34], 0.0, 1e-9);

  // Nothing left free: -f adds no condition and gives the adjustment without it.
  const Solution two_free = adjust("datum_koordinaten_zwei_punkte.mka", {"-f"});
  const Solution two = adjust("datum_koordinaten_zwei_punkte.mka", {});
  EXPECT_EQ(two_free.redundancy, 19);
  EXPECT_EQ(two.redundancy, 19);
  EXPECT_NEAR(two_free.sigma0_hat, 1.2019045048165073, 1e-9);
  EXPECT_NEAR(two.sigma0_hat, 1.2019045048165073, 1e-9);
  ASSERT_EQ(two_free.residuals.size(), two.residuals.size());
  for (std::size_t i = 0; i < two.residuals.size(); ++i)
    EXPECT_NEAR(two_free.residuals[i], two.residuals[i], 1e-9) << "row " << i;

  const Solution levelling = adjust("datum_nivellement_hoehe.mka", {"-f"});
  EXPECT_EQ(levelling.redundancy, 4);
  EXPECT_NEAR(levelling.sigma0_hat, 1.5875578278321232, 1e-9);
}

}  // namespace
}  // namespace quavi
