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

// --- local systems ---------------------------------------------------------------------------
// A network point (east, north, height) in the similarity's local system,
// x = (1/m)·Rx(rx)·Ry(ry)·Rz(rz)·(X − t), multiplied out from the three elementary turns.
void in_local(const std::function<double(const std::string&)>& v, int point, double height_offset, double* x) {
  const std::string p = std::to_string(point);
  double d[3] = {v("y" + p) - v("sim0"), v("x" + p) - v("sim1"), v("H" + p) + height_offset - v("sim2")};
  const double turns[3] = {v("sim3"), v("sim4"), v("sim5")};
  // Rz first, then Ry, then Rx: each turns two components of d.
  const int axes[3][2] = {{1, 2}, {2, 0}, {0, 1}};  // Rx turns (y, z), Ry (z, x), Rz (x, y)
  for (int k = 2; k >= 0; --k) {
    const int i = axes[k][0], j = axes[k][1];
    const double c = std::cos(turns[k]), s = std::sin(turns[k]);
    const double di = c * d[i] - s * d[j], dj = s * d[i] + c * d[j];
    d[i] = di, d[j] = dj;
  }
  for (int i = 0; i < 3; ++i) x[i] = d[i] / v("sim6");
}
// The local line from the station point 1 to `to`: station and target as the local system
// sees them; the instrument and target heights are added there, as heights of the local frame.
void local_sight(const std::function<double(const std::string&)>& v, int to, double t, double* a, double* b) {
  in_local(v, 1, 0.0, a);
  in_local(v, to, 0.0, b);
  a[2] += v("i");
  b[2] += t;
}
double local_bearing(const std::function<double(const std::string&)>& v, int to) {
  double a[3], b[3], t = 0.0, s = 0.0;
  local_sight(v, to, 0.0, a, b);
  bearing_distance(a[1], a[0], b[1], b[0], t, s);
  return t;
}
// The plane projective map of (north, east): (p1·x + p0·y + p2)/N, (p4·x + p3·y + p5)/N,
// N = p7·x + p6·y + 1.
double projective(const std::function<double(const std::string&)>& v, int point, bool north) {
  const std::string p = std::to_string(point);
  const double x = v("x" + p), y = v("y" + p);
  const double N = v("proj7") * x + v("proj6") * y + 1.0;
  return north ? (v("proj1") * x + v("proj0") * y + v("proj2")) / N : (v("proj4") * x + v("proj3") * y + v("proj5")) / N;
}
ObservationRecord in_system(ObservationRecord o, int system) {
  o.system = system;
  return o;
}
double component(const std::function<double(const std::string&)>& v, int point, int i) {
  double x[3];
  in_local(v, point, 0.0, x);
  return x[i];
}

ObservationRecord with_target_height(ObservationRecord o) {
  o.attribute = kTargetHeight;
  return o;
}

// --- measurement lines: a length observed with the network scale.
ObservationRecord scaled(ObservationRecord o) {
  o.scale = N::kScale;
  return o;
}
// --- end of measurement lines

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
      {"b S ori (radians)", type_b, N::observation({5, 0, N::kStationPoint}),
       [](auto& v) { return v("ori") * M_PI / 200.0; }},
      // Observations in a local system.
      {"H local", type_H, in_system(N::observation({N::kStation, 4}), N::kSimilaritySystem),
       [](auto& v) { return mod400(local_bearing(v, 4) - v("ori")); }},
      {"S local", type_S, in_system(N::observation({N::kStation, 4}), N::kSimilaritySystem),
       [](auto& v) {
         double a[3], b[3];
         local_sight(v, 4, 0.0, a, b);
         return horizontal_distance(a, b);
       }},
      {"V local", type_V, in_system(with_target_height(N::observation({N::kStation, 4})), N::kSimilaritySystem),
       [](auto& v) {
         double a[3], b[3];
         local_sight(v, 4, kTargetHeight, a, b);
         return zenith_gon(a, b);
       }},
      {"h local", type_h, in_system(with_target_height(N::observation({N::kStation, 4})), N::kSimilaritySystem),
       [](auto& v) {
         double a[3], b[3];
         local_sight(v, 4, kTargetHeight, a, b);
         return height_difference(a, b);
       }},
      {"Re local", type_Re, in_system(N::observation({5}), N::kSimilaritySystem), [](auto& v) { return component(v, 5, 0); }},
      {"Ho local", type_Ho, in_system(N::observation({5}), N::kSimilaritySystem), [](auto& v) { return component(v, 5, 1); }},
      {"hoe local", type_hoe, in_system(N::observation({5}), N::kSimilaritySystem), [](auto& v) { return component(v, 5, 2); }},
      {"dRe local", type_dRe, in_system(N::observation({5, 2}), N::kSimilaritySystem),
       [](auto& v) { return component(v, 2, 0) - component(v, 5, 0); }},
      {"dHo local", type_dHo, in_system(N::observation({5, 2}), N::kSimilaritySystem),
       [](auto& v) { return component(v, 2, 1) - component(v, 5, 1); }},
      {"dhoe local", type_dhoe, in_system(N::observation({5, 2}), N::kSimilaritySystem),
       [](auto& v) { return component(v, 2, 2) - component(v, 5, 2); }},
      {"Ho projective", type_Ho, in_system(N::observation({5}), N::kProjectiveSystem),
       [](auto& v) { return projective(v, 5, true); }},
      {"Re projective", type_Re, in_system(N::observation({5}), N::kProjectiveSystem),
       [](auto& v) { return projective(v, 5, false); }},
      {"dRe projective", type_dRe, in_system(N::observation({5, 2}), N::kProjectiveSystem),
       [](auto& v) { return projective(v, 2, false) - projective(v, 5, false); }},
      // --- measurement lines: the line 1→2 with offset 37.5 m and scale mL; lengths observed
      // with the network scale m. Components from bearings: across the line s·sin, along it
      // s·cos of the angle between the line and the measured direction.
      {"Abszisse", type_Abszisse, scaled(N::observation({N::kMeasurementLine, 3})),
       [](auto& v) { return (horizontal(v, 1, 3) + 37.5) / (v("mL") * v("m")); }},
      {"Abszisse negative", type_Abszisse, scaled(N::observation({N::kMeasurementLine, 4})),
       [](auto& v) { return -(horizontal(v, 1, 4) + 37.5) / (v("mL") * v("m")); }},
      {"Fluchtung", type_Fluchtung, N::observation({N::kMeasurementLine, 3}),
       [](auto& v) { return horizontal(v, 1, 3) * std::sin((bearing(v, 1, 3) - bearing(v, 1, 2)) * M_PI / 200.0); }},
      {"Ordinate", type_Ordinate, scaled(N::observation({N::kMeasurementLine, 3, 4})),
       [](auto& v) { return horizontal(v, 3, 4) / (v("mL") * v("m")); }},
      {"Aufwinkeln", type_Aufwinkeln, N::observation({N::kMeasurementLine, 3, 4}),
       [](auto& v) { return horizontal(v, 3, 4) * std::cos((bearing(v, 3, 4) - bearing(v, 1, 3)) * M_PI / 200.0); }},
      {"Strebe", type_Strebe, scaled(N::observation({N::kMeasurementLine, 4, 5})),
       [](auto& v) { return horizontal(v, 4, 5) / (v("mL") * v("m")); }},
      {"StrebePythagoras", type_StrebePythagoras, scaled(N::observation({N::kMeasurementLine, 3, 6})),
       [](auto& v) { return horizontal(v, 3, 6) / (v("mL") * v("m")); }},
      {"Messband", type_Messband, scaled(N::observation({5, 6})), [](auto& v) { return horizontal(v, 5, 6) / v("m"); }},
      {"Parallele", type_Parallele, N::observation({1, 2, 4, 6}),
       [](auto& v) { return horizontal(v, 6, 4) * std::sin((bearing(v, 6, 4) - bearing(v, 1, 2)) * M_PI / 200.0); }},
      // --- end of measurement lines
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
