// Perfect observations: values generated from the network's coordinates by formulas of their
// own (the geometry helpers: bearings and distances in gon and metres, the zenith angle by
// arccos, the offset as s·sin of the angle, the area by the cross-product form) must give a
// misclosure of zero in every type's equation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "model/equation_network.h"
#include "model/geometry.h"
#include "model/observation_types.h"

namespace quavi {
namespace {

using testing::EquationNetwork;
using N = EquationNetwork;

struct PerfectCase {
  const char* name;
  int type;
  ObservationRecord observation;
  // The observed value a perfect instrument would give, from the network's current values.
  std::function<double(const std::function<double(const std::string&)>&)> value;
};

double bearing(const std::function<double(const std::string&)>& v, int from, int to) {
  double t = 0.0, s = 0.0;
  const std::string a = std::to_string(from), b = std::to_string(to);
  bearing_distance(v("x" + a), v("y" + a), v("x" + b), v("y" + b), t, s);
  return t;
}
double horizontal(const std::function<double(const std::string&)>& v, int from, int to) {
  double t = 0.0, s = 0.0;
  const std::string a = std::to_string(from), b = std::to_string(to);
  bearing_distance(v("x" + a), v("y" + a), v("x" + b), v("y" + b), t, s);
  return s;
}
double range3(const std::function<double(const std::string&)>& v, int from, int to) {
  const std::string a = std::to_string(from), b = std::to_string(to);
  const double p[3] = {v("X" + a), v("Y" + a), v("Z" + a)}, q[3] = {v("X" + b), v("Y" + b), v("Z" + b)};
  return distance3(p, q);
}
// Instrument axis at the station point 1 and target mark at `to`, as (east, north, height).
void sight(const std::function<double(const std::string&)>& v, int to, double t, double* a, double* b) {
  const std::string s = std::to_string(to);
  a[0] = v("y1"), a[1] = v("x1"), a[2] = v("H1") + v("i");
  b[0] = v("y" + s), b[1] = v("x" + s), b[2] = v("H" + s) + t;
}
double mod400(double g) { return g < 0.0 ? g + 400.0 : g >= 400.0 ? g - 400.0 : g; }

constexpr double kTargetHeight = 0.35;

ObservationRecord with_target_height(ObservationRecord o) {
  o.attribute = kTargetHeight;
  return o;
}

TEST(Equations, PerfectObservationsHaveZeroMisclosure) {
  const PerfectCase cases[] = {
      {"H", type_H, N::observation({N::kStation, 4}), [](auto& v) { return mod400(bearing(v, 1, 4) - v("ori")); }},
      {"S", type_S, N::observation({N::kStation, 4}), [](auto& v) { return horizontal(v, 1, 4); }},
      {"V", type_V, with_target_height(N::observation({N::kStation, 4})),
       [](auto& v) {
         double a[3], b[3];
         sight(v, 4, kTargetHeight, a, b);
         return zenith_gon(a, b);
       }},
      {"D", type_D, with_target_height(N::observation({N::kStation, 4})),
       [](auto& v) {
         double a[3], b[3];
         sight(v, 4, kTargetHeight, a, b);
         return distance3(a, b);
       }},
      {"h", type_h, with_target_height(N::observation({N::kStation, 4})),
       [](auto& v) {
         double a[3], b[3];
         sight(v, 4, kTargetHeight, a, b);
         return height_difference(a, b);
       }},
      {"dX", type_dX, N::observation({N::kStation, 3}), [](auto& v) { return v("X3") - v("X1"); }},
      {"dY", type_dY, N::observation({N::kStation, 3}), [](auto& v) { return v("Y3") - v("Y1"); }},
      {"dZ", type_dZ, N::observation({N::kStation, 3}), [](auto& v) { return v("Z3") - v("Z1"); }},
      {"dT", type_dT, N::observation({2, 3, 2, 5}), [](auto& v) { return mod400(bearing(v, 2, 5) - bearing(v, 2, 3)); }},
      // Right of P0→P1 is positive: s(P0,P2)·sin(t(P0→P2) − t(P0→P1)).
      {"Lot", type_Lot, N::observation({2, 3, 4}),
       [](auto& v) { return horizontal(v, 2, 4) * std::sin((bearing(v, 2, 4) - bearing(v, 2, 3)) * M_PI / 200.0); }},
      {"Re", type_Re, N::observation({5}), [](auto& v) { return v("y5"); }},
      {"Ho", type_Ho, N::observation({5}), [](auto& v) { return v("x5"); }},
      {"hoe", type_hoe, N::observation({5}), [](auto& v) { return v("H5"); }},
      {"dRe", type_dRe, N::observation({5, 2}), [](auto& v) { return v("y2") - v("y5"); }},
      {"dHo", type_dHo, N::observation({5, 2}), [](auto& v) { return v("x2") - v("x5"); }},
      {"dhoe", type_dhoe, N::observation({5, 2}), [](auto& v) { return v("H2") - v("H5"); }},
      {"pr", type_pr, [] { ObservationRecord o = N::observation({1, 2, N::kAmbiguity, N::kClock}); o.attribute = 0.19; return o; }(),
       [](auto& v) { return range3(v, 1, 2) - v("N") * 0.19 - v("B"); }},
      {"trp", type_trp, N::observation({1, 2, 3, 4, 5, 6}),
       [](auto& v) {
         return range3(v, 3, 1) - range3(v, 3, 2) - range3(v, 4, 1) + range3(v, 4, 2) - range3(v, 5, 1) +
                range3(v, 5, 2) + range3(v, 6, 1) - range3(v, 6, 2);
       }},
      {"b P ho", type_b, N::observation({0, 0, 6}), [](auto& v) { return v("x6"); }},
      {"b S ori (radians)", type_b, N::observation({5, 0, N::kStation}), [](auto& v) { return v("ori") * M_PI / 200.0; }},
  };
  for (unsigned seed : {21u, 22u}) {
    EquationNetwork net(seed, false);
    auto v = [&](const std::string& name) {
      const int u = net.unknown_named(name);
      EXPECT_GE(u, 0) << name;
      return net.value_of(net.unknowns[u]);
    };
    for (const PerfectCase& c : cases) {
      ObservationRecord o = c.observation;
      o.value = c.value(v);
      EquationRow row;
      row.misclosure = 1.0;  // an equation that leaves the misclosure unset fails
      observation_type(c.type).equation(net.context(), o, row);
      EXPECT_NEAR(row.misclosure, 0.0, 1e-8) << c.name << " seed " << seed;
      EXPECT_GT(row.sigma, 0.0) << c.name;
    }
    // The area by the cross-product form ½·|Σ (x_i·y_{i+1} − x_{i+1}·y_i)| over corners 2..5.
    double twice = 0.0;
    for (int i = 2; i <= 5; ++i) {
      const int j = i == 5 ? 2 : i + 1;
      const std::string a = std::to_string(i), b = std::to_string(j);
      twice += v("x" + a) * v("y" + b) - v("x" + b) * v("y" + a);
    }
    ObservationRecord area = N::observation({net.area_head});
    area.value = 0.5 * std::fabs(twice);
    EquationRow row;
    row.misclosure = 1.0;
    observation_type(type_F).equation(net.context(), area, row);
    EXPECT_NEAR(row.misclosure, 0.0, 1e-6) << "F seed " << seed;
  }
}

}  // namespace
}  // namespace quavi
