// Instrument axis errors against an independent model of the telescope: a line of sight built
// as a vector from the tilted trunnion axis and the collimation error, whose horizontal turn
// and zenith angle are read off directly; the limiting cases derived by hand; the observed
// axis-error types on hand values.
#include <gtest/gtest.h>

#include <cmath>

#include "input/settings.h"
#include "model/equations_axes.h"
#include "model/hand_records.h"
#include "model/observation_types.h"
#include "model/units.h"
#include "store/network_tables.h"
#include "support/test_network.h"

namespace quavi {
namespace {
using namespace quavi::testing;

constexpr double kPi = 3.14159265358979323846;

// A telescope whose trunnion axis T = (cos κ, 0, −sin κ) (x across the line of sight, y along
// the circle's zero, z up) is tilted by κ, and whose line of sight makes the angle 90° − ζ with
// T. Tilted by e about T from its horizontal position, it looks along
// L = cos ζ·(cos e·(0, 1, 0) + sin e·(sin κ, 0, cos κ)) + sin ζ·T.
// Its true zenith angle is arccos L_z; it is turned from the circle's zero by atan2(L_x, L_y);
// the tilt it shows on its own vertical circle is the zenith angle π/2 − e.
struct Sight {
  double z;          // true zenith angle (radians)
  double turn;       // horizontal turn of the sight (radians)
  double z_circle;   // zenith angle the instrument shows (radians)
};
Sight sight(double zf_gon, double kf_gon, double e) {
  const double zeta = zf_gon * kPi / 200.0, kappa = kf_gon * kPi / 200.0;
  const double L[3] = {std::cos(zeta) * std::sin(e) * std::sin(kappa) + std::sin(zeta) * std::cos(kappa),
                       std::cos(zeta) * std::cos(e),
                       std::cos(zeta) * std::sin(e) * std::cos(kappa) - std::sin(zeta) * std::sin(kappa)};
  return {std::acos(L[2]), std::atan2(L[0], L[1]), kPi / 2.0 - e};
}

TEST(AxisErrors, CorrectionsMatchTheTiltedTelescope) {
  struct Case {
    double zf, kf, e;  // gon, gon, radians
  };
  const Case cases[] = {{0.05, 0.0, 0.3},  {0.0, 0.08, 0.3},   {0.05, 0.08, -0.4}, {-0.3, 0.6, 1.1},
                        {2.0, -1.5, 0.05}, {0.02, -0.03, -1.2}, {0.0, 0.0, 0.7}};
  for (const Case& c : cases) {
    const Sight s = sight(c.zf, c.kf, c.e);
    AxisErrors a;
    a.zf = c.zf, a.kf = c.kf, a.hidx = 0.0;
    const DirectionCorrection d = direction_correction(a, 123.0, s.z);
    EXPECT_NEAR(d.c, s.turn * 200.0 / kPi, 1e-11) << c.zf << " " << c.kf << " " << c.e;
    const ZenithCorrection v = zenith_correction(a, s.z);
    EXPECT_NEAR(v.c, (s.z_circle - s.z) * 200.0 / kPi, 1e-11) << c.zf << " " << c.kf << " " << c.e;
    a.hidx = 0.25;  // the index error shifts the zenith angle and nothing else
    EXPECT_NEAR(zenith_correction(a, s.z).c, v.c - 0.25, 1e-12);
    EXPECT_NEAR(direction_correction(a, 123.0, s.z).c, d.c, 1e-15);
  }
}

// Without errors the corrections are 0 and the partials are those of the small-angle rule
// c ≈ zf/sin z + kf·cot z: 1/sin z and cot z; on a horizontal sight 1 and 0. The trunnion
// error alone does not turn a horizontal sight.
TEST(AxisErrors, LimitingCasesByHand) {
  const AxisErrors zero;
  for (double z_gon : {100.0, 62.5, 131.0}) {
    const double z = z_gon * kPi / 200.0;
    const DirectionCorrection d = direction_correction(zero, 17.0, z);
    EXPECT_EQ(d.c, 0.0);
    EXPECT_NEAR(d.d_daxis[axis_zf], 1.0 / std::sin(z), 1e-14);
    EXPECT_NEAR(d.d_daxis[axis_kf], std::cos(z) / std::sin(z), 1e-14);
    EXPECT_EQ(zenith_correction(zero, z).c, 0.0);
  }
  AxisErrors k;
  k.kf = 0.4;
  EXPECT_NEAR(direction_correction(k, 0.0, kPi / 2.0).c, 0.0, 1e-15);
  AxisErrors c;
  c.zf = 0.4;  // horizontal sight: the collimation error turns it by exactly zf
  EXPECT_NEAR(direction_correction(c, 0.0, kPi / 2.0).c, 0.4, 1e-13);
  // Graduation: TKmax·sin(observed − TKdir): 0.01·sin(50 gon) at observed 150, TKdir 100.
  AxisErrors g;
  g.tk_max = 0.01, g.tk_dir = 100.0;
  const DirectionCorrection e = direction_correction(g, 150.0, kPi / 2.0);
  EXPECT_NEAR(e.c, 0.01 * std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(e.d_daxis[axis_tk_max], std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(e.d_daxis[axis_tk_dir], -0.01 * kPi / 200.0 * std::sqrt(0.5), 1e-17);
  // A steep sight with large errors leaves the arccos' domain: z' = z, only the index error.
  AxisErrors steep;
  steep.zf = 3.0, steep.kf = 3.0, steep.hidx = 0.1;
  EXPECT_NEAR(zenith_correction(steep, 0.001).c, -0.1, 1e-15);
}

class ObservedAxisErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings(0.05, 0.05);
    open_network_tables();
    set(1, {0.03, -0.02, 0.004, 0.002, 10.0}, 0);
    set(2, {-0.01, 0.05, 0.007, 0.005, 210.0}, 5);
    GroupRecord& g = network_tables().KLASS.record;
    g = GroupRecord{};
    g.name = 1, g.sigma[0] = 0.0003;
    table_insert_id(network_tables().KLASS, 1);
  }
  void TearDown() override { close_network_tables(); }
  void set(int id, std::initializer_list<double> values, int first_unknown) {
    AxisErrorRecord& a = network_tables().ACHSFEHLER.record;
    a = AxisErrorRecord{};
    a.name = id, a.count = 5;
    int i = 0;
    for (double v : values) a.value[i] = v, a.unknown[i] = first_unknown + i, ++i;
    table_insert_id(network_tables().ACHSFEHLER, id);
  }
  EquationRow run(int type, double observed, int a = 1, int b = 2) {
    ObservationRecord o = bare_observation(1, {a, b});
    o.value = observed;
    EquationRow row;
    observation_type(type).equation(EquationContext{network_tables(), 6383000.0}, o, row);
    return row;
  }
};

TEST_F(ObservedAxisErrors, ValuesAndEntriesByHand) {
  struct Case {
    int type;
    double observed, misclosure;
    int component;
    double entry_a, entry_b;
  };
  const Case cases[] = {
      {type_dCollimationAxisError, 0.025, 0.025 - (0.03 - 0.01), 0, 1.0, 1.0},
      {type_dTrunnionAxisError, 0.0, -(-0.02 + 0.05), 1, 1.0, 1.0},
      {type_dVerticalEccentricityError, 0.0, -(0.007 - 0.004), 2, -1.0, 1.0},
      {type_dCircleScaleEccentricityMax, 0.001, 0.001 - (0.005 - 0.002), 3, -1.0, 1.0},
      // 210 + 200 − 10 = 400, which against 0 is no misclosure at all.
      {type_dCircleScaleEccentricityDir, 0.0, 0.0, 4, -1.0, 1.0},
      {type_dCircleScaleEccentricityDir, 399.9, -0.1, 4, -1.0, 1.0},
  };
  for (const Case& c : cases) {
    const EquationRow row = run(c.type, c.observed);
    EXPECT_NEAR(row.misclosure, c.misclosure, 1e-12) << c.type;
    EXPECT_EQ(row.value(c.component), c.entry_a) << c.type;
    EXPECT_EQ(row.value(5 + c.component), c.entry_b) << c.type;
    EXPECT_EQ(row.entries().size(), 2u) << c.type;
    EXPECT_EQ(row.sigma, 0.0003);
  }
  // One set named twice: the sum counts it twice, the difference not at all.
  EXPECT_EQ(run(type_dCollimationAxisError, 0.0, 1, 1).value(0), 2.0);
  EXPECT_EQ(run(type_dVerticalEccentricityError, 0.0, 1, 1).value(2), 0.0);
}

}  // namespace
}  // namespace quavi
