// The observation equations as a table: every type's stored partials against five-point
// central differences of its misclosure, and perfect observations generated from the
// coordinates by independent formulas giving zero misclosure.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/equation_network.h"
#include "model/observation_types.h"
#include "model/units.h"

namespace quavi {
namespace {

using testing::EquationNetwork;
using N = EquationNetwork;

struct EquationCase {
  const char* name;
  int type;
  std::function<ObservationRecord(EquationNetwork&)> make;
  // Types that carry coordinates of millions of metres through a transformation: a partial
  // that is 0 or small beside the others (the off-diagonal rotation terms, the other
  // components of a translation) cannot be checked relatively by any finite difference at
  // these magnitudes. Partials by a length (step of 1 mm or more) are compared to 1e-6 of
  // max(|partial|, 1 m/m); those by an angle or a scale to 1e-6 of the largest partial by an
  // angle or scale of the same table, which is the size of the coordinates.
  bool scaled_by_kind = false;
};

ObservationRecord instrumented(ObservationRecord o, bool scale) {
  o.parameter_set = N::kDistanceMeter;
  if (scale) o.scale = N::kScale;
  o.attribute = 0.35;  // target height
  return o;
}

// The observation made in a local system.
ObservationRecord in_system(ObservationRecord o, int system) {
  o.system = system;
  return o;
}

ObservationRecord observed_unknown(int kind, int component, int id) {
  return N::observation({kind, component, id});
}

// --- measurement lines: a length observed with the network scale, and one observed with a
// negative value (the test keeps the observed value's sign while it matches the computed one).
ObservationRecord line_observation(std::initializer_list<int> names) {
  ObservationRecord o = N::observation(names);
  o.scale = N::kScale;
  return o;
}
ObservationRecord negative(ObservationRecord o) {
  o.value = -1.0;
  return o;
}
// --- end of measurement lines

const std::vector<EquationCase>& equation_cases() {
  static const std::vector<EquationCase> cases = {
      {"H", type_H, [](EquationNetwork&) { return N::observation({N::kStation, 2}); }},
      {"H2", type_H2, [](EquationNetwork&) { return N::observation({N::kStation, 3}); }},
      {"S", type_S, [](EquationNetwork&) { return instrumented(N::observation({N::kStation, 2}), true); }},
      {"S plain", type_S, [](EquationNetwork&) { return N::observation({N::kStation, 4}); }},
      {"V", type_V, [](EquationNetwork&) { return instrumented(N::observation({N::kStation, 3}), false); }},
      {"D", type_D, [](EquationNetwork&) { return instrumented(N::observation({N::kStation, 4}), true); }},
      {"h", type_h, [](EquationNetwork&) { return instrumented(N::observation({N::kStation, 5}), false); }},
      {"dX", type_dX, [](EquationNetwork&) { return N::observation({N::kStation, 2}); }},
      {"dY", type_dY, [](EquationNetwork&) { return N::observation({N::kStation, 3}); }},
      {"dZ", type_dZ, [](EquationNetwork&) { return N::observation({N::kStation, 4}); }},
      // The two lines share their first point, which collects the partials of both.
      {"dT", type_dT, [](EquationNetwork&) { return N::observation({2, 3, 2, 5}); }},
      {"Lot", type_Lot, [](EquationNetwork&) { return N::observation({2, 3, 4}); }},
      {"Re", type_Re, [](EquationNetwork&) { return N::observation({3}); }},
      {"Ho", type_Ho, [](EquationNetwork&) { return N::observation({3}); }},
      {"hoe", type_hoe, [](EquationNetwork&) { return N::observation({3}); }},
      {"dRe", type_dRe, [](EquationNetwork&) { return N::observation({3, 6}); }},
      {"dHo", type_dHo, [](EquationNetwork&) { return N::observation({3, 6}); }},
      {"dhoe", type_dhoe, [](EquationNetwork&) { return N::observation({3, 6}); }},
      {"pr", type_pr,
       [](EquationNetwork&) {
         ObservationRecord o = N::observation({1, 2, N::kAmbiguity, N::kClock});
         o.attribute = 0.19;
         return o;
       }},
      {"trp", type_trp, [](EquationNetwork&) { return N::observation({1, 2, 3, 4, 5, 6}); }},
      {"F", type_F, [](EquationNetwork& net) { return N::observation({net.area_head}); }},
      {"Hexz", type_Hexz, [](EquationNetwork&) { return N::observation({N::kStation, 3, N::kEccentricity, N::kEccAngles}); }},
      {"Vexz", type_Vexz,
       [](EquationNetwork&) {
         return instrumented(N::observation({N::kStation, 3, N::kEccentricity, N::kEccAngles}), false);
       }},
      {"Dexz", type_Dexz,
       [](EquationNetwork&) {
         return instrumented(N::observation({N::kStation, 4, N::kEccentricity, N::kEccAngles}), false);
       }},
      // Axis errors: directions and zenith angles from a set-up with an axis-error set, in the
      // network and in a local system (the zenith angle depends on the index error directly and
      // on the collimation and trunnion errors through the tilted axes). The five observed
      // axis-error types.
      {"H axes", type_H, [](EquationNetwork&) { return N::observation({N::kAxisStation, 2}); }},
      {"H2 axes", type_H2, [](EquationNetwork&) { return N::observation({N::kAxisStation, 3}); }},
      {"V axes", type_V, [](EquationNetwork&) { return instrumented(N::observation({N::kAxisStation, 4}), false); }},
      {"H axes local", type_H,
       [](EquationNetwork&) { return in_system(N::observation({N::kAxisStation, 5}), N::kSimilaritySystem); }},
      {"V axes local", type_V,
       [](EquationNetwork&) {
         return in_system(instrumented(N::observation({N::kAxisStation, 6}), false), N::kSimilaritySystem);
       }},
      {"dCollimationAxisError", type_dCollimationAxisError,
       [](EquationNetwork&) { return N::observation({N::kAxesA, N::kAxesB}); }},
      {"dTrunnionAxisError", type_dTrunnionAxisError,
       [](EquationNetwork&) { return N::observation({N::kAxesA, N::kAxesB}); }},
      {"dVerticalEccentricityError", type_dVerticalEccentricityError,
       [](EquationNetwork&) { return N::observation({N::kAxesA, N::kAxesB}); }},
      {"dCircleScaleEccentricityMax", type_dCircleScaleEccentricityMax,
       [](EquationNetwork&) { return N::observation({N::kAxesA, N::kAxesB}); }},
      {"dCircleScaleEccentricityDir", type_dCircleScaleEccentricityDir,
       [](EquationNetwork&) { return N::observation({N::kAxesA, N::kAxesB}); }},
      // --- end of axis errors
      {"b P re", type_b, [](EquationNetwork&) { return observed_unknown(0, 1, 2); }},
      {"b H", type_b, [](EquationNetwork&) { return observed_unknown(1, 0, 2); }},
      {"b K z", type_b, [](EquationNetwork&) { return observed_unknown(2, 2, 5); }},
      {"b S ori", type_b, [](EquationNetwork&) { return observed_unknown(5, 0, N::kStationPoint); }},
      {"b S i", type_b, [](EquationNetwork&) { return observed_unknown(5, 1, N::kStationPoint); }},
      {"b p", type_b, [](EquationNetwork&) { return observed_unknown(7, 1, N::kEccAngles); }},
      {"b a km", type_b, [](EquationNetwork&) { return observed_unknown(8, 0, N::kDistanceMeter); }},
      {"b z f", type_b, [](EquationNetwork&) { return observed_unknown(10, 0, 2); }},
      // Observations in a local system: the network points mapped by the system's similarity,
      // or for the 2D coordinate types by its projective transformation.
      {"H local", type_H, [](EquationNetwork&) { return in_system(N::observation({N::kStation, 2}), N::kSimilaritySystem); }},
      {"S local", type_S,
       [](EquationNetwork&) { return in_system(instrumented(N::observation({N::kStation, 3}), true), N::kSimilaritySystem); }},
      {"V local", type_V,
       [](EquationNetwork&) { return in_system(instrumented(N::observation({N::kStation, 4}), false), N::kSimilaritySystem); }},
      {"h local", type_h,
       [](EquationNetwork&) { return in_system(instrumented(N::observation({N::kStation, 5}), false), N::kSimilaritySystem); }},
      {"Re local", type_Re, [](EquationNetwork&) { return in_system(N::observation({3}), N::kSimilaritySystem); }},
      {"Ho local", type_Ho, [](EquationNetwork&) { return in_system(N::observation({4}), N::kSimilaritySystem); }},
      {"hoe local", type_hoe, [](EquationNetwork&) { return in_system(N::observation({5}), N::kSimilaritySystem); }},
      {"dRe local", type_dRe, [](EquationNetwork&) { return in_system(N::observation({3, 6}), N::kSimilaritySystem); }},
      {"dHo local", type_dHo, [](EquationNetwork&) { return in_system(N::observation({2, 5}), N::kSimilaritySystem); }},
      {"dhoe local", type_dhoe, [](EquationNetwork&) { return in_system(N::observation({4, 6}), N::kSimilaritySystem); }},
      {"Re projective", type_Re, [](EquationNetwork&) { return in_system(N::observation({3}), N::kProjectiveSystem); }},
      {"Ho projective", type_Ho, [](EquationNetwork&) { return in_system(N::observation({4}), N::kProjectiveSystem); }},
      {"dRe projective", type_dRe,
       [](EquationNetwork&) { return in_system(N::observation({3, 6}), N::kProjectiveSystem); }},
      {"dHo projective", type_dHo,
       [](EquationNetwork&) { return in_system(N::observation({2, 5}), N::kProjectiveSystem); }},
      // Coordinates through transformations: similarity, affine and plane projective kinds.
      {"X", type_X, [](EquationNetwork&) { return N::observation({3}); }, true},
      {"Y", type_Y, [](EquationNetwork&) { return N::observation({4}); }, true},
      {"Z", type_Z, [](EquationNetwork&) { return N::observation({5}); }, true},
      {"X' similarity", type_Xt, [](EquationNetwork&) { return N::observation({3, N::kTransformation}); }, true},
      {"Y' similarity", type_Yt, [](EquationNetwork&) { return N::observation({4, N::kTransformation}); }, true},
      {"Z' similarity", type_Zt, [](EquationNetwork&) { return N::observation({5, N::kTransformation}); }, true},
      {"dX'", type_dXt, [](EquationNetwork&) { return N::observation({2, 6, N::kTransformation}); }, true},
      {"dY'", type_dYt, [](EquationNetwork&) { return N::observation({2, 6, N::kTransformation}); }, true},
      {"dZ'", type_dZt, [](EquationNetwork&) { return N::observation({3, 5, N::kTransformation}); }, true},
      {"Xg", type_Xg, [](EquationNetwork&) { return N::observation({2, N::kTransformation, N::kEllipsoid}); }, true},
      {"Yg", type_Yg, [](EquationNetwork&) { return N::observation({3, N::kTransformation, N::kEllipsoid}); }, true},
      {"Zg", type_Zg, [](EquationNetwork&) { return N::observation({4, N::kTransformation, N::kEllipsoid}); }, true},
      {"dXg", type_dXg, [](EquationNetwork&) { return N::observation({2, 5, N::kTransformation, N::kEllipsoid}); }, true},
      {"dYg", type_dYg, [](EquationNetwork&) { return N::observation({3, 6, N::kTransformation, N::kEllipsoid}); }, true},
      {"dZg", type_dZg, [](EquationNetwork&) { return N::observation({4, 2, N::kTransformation, N::kEllipsoid}); }, true},
      {"Reg", type_Reg, [](EquationNetwork&) { return N::observation({2, N::kTransformation, N::kEllipsoid}); }, true},
      {"Hog", type_Hog, [](EquationNetwork&) { return N::observation({3, N::kTransformation, N::kEllipsoid}); }, true},
      {"hog", type_hog, [](EquationNetwork&) { return N::observation({4, N::kTransformation, N::kEllipsoid}); }, true},
      {"Re' similarity", type_Ret, [](EquationNetwork&) { return N::observation({2, N::kTransformation}); }, true},
      {"Ho' affine", type_Hot, [](EquationNetwork&) { return N::observation({3, N::kAffine}); }, true},
      {"hoe' similarity", type_hoet, [](EquationNetwork&) { return N::observation({4, N::kTransformation}); }, true},
      {"Re' projective", type_Ret, [](EquationNetwork&) { return N::observation({5, N::kProjective}); }, true},
      {"Ho' projective", type_Hot, [](EquationNetwork&) { return N::observation({6, N::kProjective}); }, true},
      {"dRe' affine", type_dRet, [](EquationNetwork&) { return N::observation({2, 3, N::kAffine}); }, true},
      {"dHo' projective", type_dHot, [](EquationNetwork&) { return N::observation({4, 5, N::kProjective}); }, true},
      {"dhoe' similarity", type_dhoet, [](EquationNetwork&) { return N::observation({5, 6, N::kTransformation}); }, true},
      // Shapes: points on circles, spheres and planes, the planes' distance and angle, circles
      // in space, lines, cylinders, superellipsoids, ellipses; plane and sphere inside a local
      // system. The sphere sections move one to one with their centre's coordinate.
      {"Kreis", type_Kreis, [](EquationNetwork&) { return N::observation({N::kRadius, 1, 2}); }},
      {"Kugel", type_Kugel, [](EquationNetwork&) { return N::observation({N::kRadius, 1, 2}); }},
      {"XKugel", type_XKugel, [](EquationNetwork&) { return N::observation({N::kRadius, 3, N::kAngles}); }},
      {"YKugel", type_YKugel, [](EquationNetwork&) { return N::observation({N::kRadius, 3, N::kAngles}); }},
      {"ZKugel", type_ZKugel, [](EquationNetwork&) { return N::observation({N::kRadius, 3, N::kAngles}); }},
      {"Ebene", type_Ebene, [](EquationNetwork&) { return N::observation({N::kPlaneA, 4}); }},
      {"dEbene", type_dEbene, [](EquationNetwork&) { return N::observation({N::kPlaneA, N::kPlaneB}); }},
      {"dNormale", type_dNormale, [](EquationNetwork&) { return N::observation({N::kPlaneA, N::kPlaneB}); }},
      {"Kreis3D", type_Kreis3D, [](EquationNetwork&) { return N::observation({N::kRadius, N::kPlaneB, 5, 6}); }},
      {"Gerade", type_Gerade, [](EquationNetwork&) { return N::observation({N::kLine, 1, 3}); }},
      {"Zylinder", type_Zylinder, [](EquationNetwork&) { return N::observation({N::kCylinder, 5}); }},
      {"Superellipsoid", type_Superellipsoid, [](EquationNetwork&) { return N::observation({N::kSuperellipsoid, 6}); }},
      {"Ellipse", type_Ellipse, [](EquationNetwork&) { return N::observation({N::kEllipse, 2, 4}); }},
      {"Ebene local", type_Ebene,
       [](EquationNetwork&) {
         ObservationRecord o = N::observation({N::kPlaneA, N::kLocalPoint});
         o.system = N::kSystem;
         return o;
       }},
      {"Kugel local", type_Kugel,
       [](EquationNetwork&) {
         ObservationRecord o = N::observation({N::kRadius, 2, N::kLocalPoint});
         o.system = N::kSystem;
         return o;
       }},
      // Planes at map coordinates (values about 1e-4): the plane, its distance from and angle
      // to a plane near the origin, and a circle in it.
      {"Ebene far", type_Ebene, [](EquationNetwork&) { return N::observation({N::kPlaneFar, 4}); }},
      {"dEbene far", type_dEbene, [](EquationNetwork&) { return N::observation({N::kPlaneFar, N::kPlaneB}); }},
      {"dNormale far", type_dNormale, [](EquationNetwork&) { return N::observation({N::kPlaneA, N::kPlaneFar}); }},
      {"dNormale nearly parallel", type_dNormale,
       [](EquationNetwork&) { return N::observation({N::kPlaneNearA, N::kPlaneNearB}); }},
      {"Kreis3D far", type_Kreis3D, [](EquationNetwork&) { return N::observation({N::kRadius, N::kPlaneFar, 5, 6}); }},
      // --- measurement lines: the line from 1 to 2 (offset 37.5 m, its own scale mL); the
      // length types also with the network scale m. Signed types observed negative take the
      // sign of the observation.
      {"Abszisse", type_Abszisse, [](EquationNetwork&) { return line_observation({N::kMeasurementLine, 3}); }},
      {"Abszisse negative", type_Abszisse,
       [](EquationNetwork&) { return negative(line_observation({N::kMeasurementLine, 4})); }},
      {"Fluchtung", type_Fluchtung, [](EquationNetwork&) { return N::observation({N::kMeasurementLine, 3}); }},
      {"Ordinate", type_Ordinate, [](EquationNetwork&) { return line_observation({N::kMeasurementLine, 3, 4}); }},
      {"Ordinate negative", type_Ordinate,
       [](EquationNetwork&) { return negative(line_observation({N::kMeasurementLine, 5, 6})); }},
      {"Aufwinkeln", type_Aufwinkeln, [](EquationNetwork&) { return N::observation({N::kMeasurementLine, 3, 4}); }},
      {"Strebe", type_Strebe, [](EquationNetwork&) { return line_observation({N::kMeasurementLine, 4, 5}); }},
      {"StrebePythagoras", type_StrebePythagoras,
       [](EquationNetwork&) { return line_observation({N::kMeasurementLine, 3, 6}); }},
      {"Messband", type_Messband, [](EquationNetwork&) { return line_observation({5, 6}); }},
      {"Parallele", type_Parallele, [](EquationNetwork&) { return N::observation({1, 2, 4, 6}); }},
      // --- end of measurement lines
      // Cameras: image coordinates of the target under each rotation type (the projection
      // centre placed in front of the target for it), and the rotation differences of two
      // photos' angles under two types.
      {"px OmegaPhiKappa", type_px, [](EquationNetwork& net) { net.aim_camera(0); return N::observation({N::kPhoto, N::kTarget}); }},
      {"py OmegaPhiKappa", type_py, [](EquationNetwork& net) { net.aim_camera(0); return N::observation({N::kPhoto, N::kTarget}); }},
      {"px AzimuthTiltSwing", type_px, [](EquationNetwork& net) { net.aim_camera(1); return N::observation({N::kPhoto, N::kTarget}); }},
      {"py AzimuthTiltSwing", type_py, [](EquationNetwork& net) { net.aim_camera(1); return N::observation({N::kPhoto, N::kTarget}); }},
      {"px AxisAngle", type_px, [](EquationNetwork& net) { net.aim_camera(2); return N::observation({N::kPhoto, N::kTarget}); }},
      {"py AxisAngle", type_py, [](EquationNetwork& net) { net.aim_camera(2); return N::observation({N::kPhoto, N::kTarget}); }},
      {"dAzimuth", type_dAzimuth, [](EquationNetwork& net) { net.aim_camera(0); return N::observation({N::kPhotoRotation, N::kPhotoRotationB}); }},
      {"dTilt", type_dTilt, [](EquationNetwork& net) { net.aim_camera(0); return N::observation({N::kPhotoRotation, N::kPhotoRotationB}); }},
      {"dSwing", type_dSwing, [](EquationNetwork& net) { net.aim_camera(0); return N::observation({N::kPhotoRotation, N::kPhotoRotationB}); }},
      {"dAzimuth AzimuthTiltSwing", type_dAzimuth, [](EquationNetwork& net) { net.aim_camera(1); return N::observation({N::kPhotoRotation, N::kPhotoRotationB}); }},
      {"dSwing AxisAngle", type_dSwing, [](EquationNetwork& net) { net.aim_camera(2); return N::observation({N::kPhotoRotation, N::kPhotoRotationB}); }},
      // --- end of cameras
  };
  return cases;
}

// Runs the type's equation into the network's cleared row; returns the misclosure.
double misclosure_of(EquationNetwork& net, const EquationCase& c, const ObservationRecord& o) {
  net.clear_row();
  observation_type(c.type).equation(net.context(), o, net.row);
  return net.row.misclosure;
}

// ∂(computed)/∂u = −∂(misclosure)/∂u for every type ("Lot" forms its row for −e and its
// misclosure as e − observed, so the same holds), by five-point differences.
double numeric_partial(EquationNetwork& net, const EquationCase& c, const ObservationRecord& o, int u) {
  const testing::UnknownRef& ref = net.unknowns[u];
  const double h = ref.step;
  double f[4];
  const double shifts[4] = {2.0 * h, h, -h, -2.0 * h};
  for (int k = 0; k < 4; ++k) {
    net.shift(ref, shifts[k]);
    f[k] = misclosure_of(net, c, o);
    net.shift(ref, -shifts[k]);
  }
  return -(-f[0] + 8.0 * f[1] - 8.0 * f[2] + f[3]) / (12.0 * h);
}

TEST(Equations, PartialsAgreeWithCentralDifferences) {
  // Twenty geometries: the local similarity's rotations near 0, near 200 gon and anywhere
  // (seed mod 3), both cyclic modes (seed mod 2), points on either side of the ellipse's axes.
  for (unsigned seed = 11; seed <= 30; ++seed) {
    EquationNetwork net(seed, seed % 2 == 1);
    for (const EquationCase& c : equation_cases()) {
      ASSERT_NE(observation_type(c.type).equation, nullptr) << c.name;
      ObservationRecord o = c.make(net);
      // Observed values close to the computed ones keep angle misclosures away from ±200.
      const double first = misclosure_of(net, c, o);
      o.value = c.type == type_Lot ? first : -first + 0.001;
      misclosure_of(net, c, o);
      const int n = static_cast<int>(net.unknowns.size());
      std::vector<double> stored(n);
      for (int u = 0; u < n; ++u) stored[u] = net.partial(u);
      std::vector<double> numerics(n);
      for (int u = 0; u < n; ++u) numerics[u] = numeric_partial(net, c, o, u);
      // The largest partial of each kind of unknown, for the cases compared by kind.
      auto kind_scale = [&](int u) {
        if (net.unknowns[u].step >= 1e-3) return 1.0;
        double largest = 0.0;
        for (int v = 0; v < n; ++v)
          if (net.unknowns[v].table == net.unknowns[u].table && net.unknowns[v].step < 1e-3)
            largest = std::max(largest, std::fabs(numerics[v]));
        return largest;
      };
      int nonzero = 0;
      for (int u = 0; u < n; ++u) {
        const std::string& name = net.unknowns[u].name;
        const double numeric = numerics[u];
        if (stored[u] != 0.0) ++nonzero;
        const double scale = c.scaled_by_kind ? std::max(std::fabs(numeric), kind_scale(u)) : std::fabs(numeric);
        // The rounding of the values the equation forms over the test's own step bounds what
        // the difference quotient above can resolve: 18 roundings of the largest value over 12h.
        // Those values are coordinates of up to 10^7 m (geocentric and map values, of which the
        // differences are taken) for the transformed types, the network's plane coordinates of
        // up to 5400 m for the others, or the computed value where that is larger.
        // In a local system the equation differentiates itself, over the similarity's rotations
        // with a step of 1e-5 rad: its own quotient carries the same rounding over that step,
        // ten times what the test's step leaves.
        const bool system_rotation =
            o.system == N::kSimilaritySystem && (name == "sim3" || name == "sim4" || name == "sim5");
        const double step = system_rotation ? std::min(net.unknowns[u].step, 1e-5) : net.unknowns[u].step;
        const double magnitude = std::max(std::fabs(first), c.scaled_by_kind ? 1e7 : 5400.0);
        const double rounding = 18.0 * magnitude * 2.220446049250313e-16 / (12.0 * step);
        EXPECT_NEAR(stored[u], numeric, std::max(1e-6 * std::max(scale, 1e-4), rounding))
            << c.name << " seed " << seed << " unknown " << name;
        // A computed value that moves with the unknown by more than rounding can make of the
        // quotient needs its partial: an entry of 0, or none, fails even where the partial is
        // small beside the tolerance above (a second-order effect of an axis error).
        if (stored[u] == 0.0 && std::fabs(numeric) > rounding) {
          ADD_FAILURE() << c.name << " seed " << seed << " unknown " << name
                        << ": the computed value depends on it (" << numeric << ") but its partial is 0";
        }
        // A value the computed value does not depend on at all gets no partial, not rounding.
        if (c.scaled_by_kind && numeric == 0.0) {
          EXPECT_EQ(stored[u], 0.0) << c.name << " seed " << seed << " unknown " << name;
        }
      }
      EXPECT_GT(nonzero, 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace quavi
