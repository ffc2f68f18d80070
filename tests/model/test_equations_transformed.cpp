// Computed values of the coordinate types observed through a transformation, on values
// derived by hand; the round trip map → global Cartesian → map through a transformation and
// its inverse; and the inputs these equations refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "model/equation_network.h"
#include "model/equations_transformed.h"
#include "model/observation_types.h"
#include "model/rotation.h"
#include "support/captured_messages.h"

namespace quavi {
namespace {

using testing::EquationNetwork;
using N = EquationNetwork;

constexpr double kHalfPi = 1.5707963267948966;
constexpr int kHand = 20;          // transformation of the hand cases
constexpr int kPoint = 21;         // 3D and network point of the hand cases
constexpr int kBare = 22;          // a 2D point without height

class TransformedEquations : public testing::CapturedMessagesTest {
 protected:
  TransformedEquations() : net(11, false) { reset_transformed_variants(); }

  // A transformation of `kind` with the given values, every value held fixed except the
  // components listed in `free`.
  void transformation(int id, int kind, std::initializer_list<double> values, std::initializer_list<int> free = {}) {
    NetworkTables& t = testing::network_tables();
    TransformationRecord r{};
    r.name = id;
    r.kind = kind;
    int i = 0;
    for (double v : values) r.value[i++] = v;
    for (int& u : r.unknown) u = -1;
    int next = 1000;
    for (int f : free) r.unknown[f] = next++;
    if (table_find(t.TRANS, id)) {
      t.TRANS.record = r;
      table_put(t.TRANS);
      return;
    }
    t.TRANS.record = r;
    table_insert_id(t.TRANS, id);
  }
  void point3d(int id, double x, double y, double z) {
    NetworkTables& t = testing::network_tables();
    Point3dRecord& k = t.PKTXY.record;
    k = Point3dRecord{};
    k.id = id;
    k.x = x, k.y = y, k.z = z;
    k.unknown[0] = k.unknown[1] = k.unknown[2] = -1;
    k.code = -1;
    table_insert_id(t.PKTXY, id);
  }
  void network_point(int id, double north, double east, bool with_height, double height = 0.0) {
    NetworkTables& t = testing::network_tables();
    PointRecord& p = t.PUNKT.record;
    p = PointRecord{};
    p.id = id;
    p.north = north, p.east = east;
    p.unknown[0] = p.unknown[1] = -1;
    p.code = -1;
    table_insert_id(t.PUNKT, id);
    if (!with_height) return;
    HeightRecord& h = t.HOEHEN.record;
    h = HeightRecord{};
    h.id = id;
    h.height = height;
    h.unknown[0] = h.unknown[1] = -1;
    h.code = -1;
    table_insert_id(t.HOEHEN, id);
  }
  // The computed value of an observation of `type` (observed value 0).
  double computed(int type, std::initializer_list<int> names) {
    net.clear_row();
    observation_type(type).equation(net.context(), N::observation(names), net.row);
    return -net.row.misclosure;
  }

  EquationNetwork net;
};

// X = t + m·R3(κ)·x with t = (1, 2, 3), κ = 100 gon, m = 2: R3 turns (1, 0, 0) into (0, 1, 0),
// so X' = (1, 4, 3); (0, 1, 0) into (−1, 0, 0), so X' = (−1, 2, 3).
TEST_F(TransformedEquations, SimilarityOfALocalPoint) {
  transformation(kHand, 0, {1.0, 2.0, 3.0, 0.0, 0.0, kHalfPi, 2.0});
  point3d(kPoint, 1.0, 0.0, 0.0);
  point3d(kPoint + 10, 0.0, 1.0, 0.0);
  EXPECT_NEAR(computed(type_Xt, {kPoint, kHand}), 1.0, 1e-12);
  EXPECT_NEAR(computed(type_Yt, {kPoint, kHand}), 4.0, 1e-12);
  EXPECT_NEAR(computed(type_Zt, {kPoint, kHand}), 3.0, 1e-12);
  EXPECT_NEAR(computed(type_Xt, {kPoint + 10, kHand}), -1.0, 1e-12);
  // The difference: 2·R3·((0, 1, 0) − (1, 0, 0)) = 2·(−1 − 0, 0 − 1, 0), no translation.
  EXPECT_NEAR(computed(type_dXt, {kPoint, kPoint + 10, kHand}), -2.0, 1e-12);
  EXPECT_NEAR(computed(type_dYt, {kPoint, kPoint + 10, kHand}), -2.0, 1e-12);
  EXPECT_NEAR(computed(type_dZt, {kPoint, kPoint + 10, kHand}), 0.0, 1e-12);
  // "X", "Y", "Z" are the point's own coordinates.
  EXPECT_EQ(computed(type_Y, {kPoint + 10}), 1.0);
}

// x = D⁻¹·(X − t) with all angles 0: ((3 − 1)/2, (5 − 1)/4, (11 − 1)/5) = (1, 1, 2).
TEST_F(TransformedEquations, AffineBackTransformationOfAPoint) {
  transformation(kHand, 1, {1.0, 1.0, 1.0, 0, 0, 0, 0, 0, 0, 2.0, 4.0, 5.0});
  point3d(kPoint, 3.0, 5.0, 11.0);
  EXPECT_NEAR(computed(type_Xt, {kPoint, kHand}), 1.0, 1e-12);
  EXPECT_NEAR(computed(type_Yt, {kPoint, kHand}), 1.0, 1e-12);
  EXPECT_NEAR(computed(type_Zt, {kPoint, kHand}), 2.0, 1e-12);
}

// A network point (east 5, north 7, height 3) in the system of t = (1, 2, 3), κ = 100 gon,
// m = 2: R3·(4, 5, 0) = (−5, 4, 0), halved (−2.5, 2, 0).
TEST_F(TransformedEquations, NetworkPointInTheTransformationsSystem) {
  transformation(kHand, 0, {1.0, 2.0, 3.0, 0.0, 0.0, kHalfPi, 2.0});
  network_point(kPoint, 7.0, 5.0, true, 3.0);
  network_point(kPoint + 10, 9.0, 5.0, true, 3.0);
  EXPECT_NEAR(computed(type_Ret, {kPoint, kHand}), -2.5, 1e-12);
  EXPECT_NEAR(computed(type_Hot, {kPoint, kHand}), 2.0, 1e-12);
  EXPECT_NEAR(computed(type_hoet, {kPoint, kHand}), 0.0, 1e-12);
  // Two metres further north: R3·(0, 2, 0)/2 = (−1, 0, 0).
  EXPECT_NEAR(computed(type_dRet, {kPoint, kPoint + 10, kHand}), -1.0, 1e-12);
  EXPECT_NEAR(computed(type_dHot, {kPoint, kPoint + 10, kHand}), 0.0, 1e-12);
}

// p = (1, 3, 2, 2, 1, 2, 0.25, 0.5) at north 2, east 1: N = 0.5·2 + 0.25·1 + 1 = 2.25,
// "Ho'" = (3·2 + 1·1 + 2)/2.25 = 4, "Re'" = (1·2 + 2·1 + 2)/2.25 = 8/3.
TEST_F(TransformedEquations, PlaneProjectiveOutputs) {
  transformation(kHand, 2, {1.0, 3.0, 2.0, 2.0, 1.0, 2.0, 0.25, 0.5});
  network_point(kPoint, 2.0, 1.0, false);
  EXPECT_NEAR(computed(type_Hot, {kPoint, kHand}), 4.0, 1e-12);
  EXPECT_NEAR(computed(type_Ret, {kPoint, kHand}), 8.0 / 3.0, 1e-12);
  // The plane kind maps no heights.
  EXPECT_EQ(exit_code_of([&] { computed(type_hoet, {kPoint, kHand}); }), 1);
  EXPECT_NE(error_text().find("projektiven Transformation"), std::string::npos) << error_text();
}

// A map point carried to the global frame by T and back by T's inverse (R', 1/m,
// −(1/m)·R'·t) comes back: the map conversions and both similarity directions agree, in
// component order (Rechtswert, Hochwert, height).
TEST_F(TransformedEquations, MapToGlobalAndBack) {
  const double omega = 0.013, phi = -0.021, kappa = 0.37, m = 1.000021;
  const double t[3] = {12.5, -31.25, 7.0};
  transformation(kHand, 0, {t[0], t[1], t[2], omega, phi, kappa, m});
  network_point(kPoint, 5300.0, 2800.0, true, 142.5);
  const double X[3] = {computed(type_Xg, {kPoint, kHand, N::kEllipsoid}), computed(type_Yg, {kPoint, kHand, N::kEllipsoid}),
                       computed(type_Zg, {kPoint, kHand, N::kEllipsoid})};
  double R[9], angles[3];
  rotation_omega_phi_kappa(omega, phi, kappa, R);
  double Rt[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Rt[3 * r + c] = R[3 * c + r];
  omega_phi_kappa_from_matrix(Rt, angles);
  double ti[3];
  for (int r = 0; r < 3; ++r) ti[r] = -(Rt[3 * r] * t[0] + Rt[3 * r + 1] * t[1] + Rt[3 * r + 2] * t[2]) / m;
  transformation(kHand + 1, 0, {ti[0], ti[1], ti[2], angles[0], angles[1], angles[2], 1.0 / m});
  point3d(kPoint + 10, X[0], X[1], X[2]);
  EXPECT_NEAR(computed(type_Reg, {kPoint + 10, kHand + 1, N::kEllipsoid}), 2800.0, 1e-6);
  EXPECT_NEAR(computed(type_Hog, {kPoint + 10, kHand + 1, N::kEllipsoid}), 5300.0, 1e-6);
  EXPECT_NEAR(computed(type_hog, {kPoint + 10, kHand + 1, N::kEllipsoid}), 142.5, 1e-6);
  // The difference of two points is the difference of their global values.
  network_point(kPoint + 20, 5310.0, 2790.0, true, 150.0);
  const double X2 = computed(type_Xg, {kPoint + 20, kHand, N::kEllipsoid});
  EXPECT_NEAR(computed(type_dXg, {kPoint, kPoint + 20, kHand, N::kEllipsoid}), X2 - X[0], 1e-8);
}

// The type keeps the variant its first observation chose: an observation of the type on a
// transformation of the other variant is refused, naming its line, not computed wrongly.
TEST_F(TransformedEquations, XPrimeRefusesMixedVariants) {
  transformation(kHand, 0, {0, 0, 0, 0, 0, 0, 1.0});
  transformation(kHand + 1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 1.0, 1.0});
  point3d(kPoint, 1.0, 2.0, 3.0);
  EXPECT_NEAR(computed(type_Xt, {kPoint, kHand}), 1.0, 1e-12);
  // Another type chooses for itself.
  EXPECT_NEAR(computed(type_Yt, {kPoint, kHand + 1}), 2.0, 1e-12);
  EXPECT_EQ(exit_code_of([&] { computed(type_Xt, {kPoint, kHand + 1}); }), 1);
  EXPECT_NE(error_text().find("X' auf affine und nicht affine Transformationen gemischt"), std::string::npos)
      << error_text();
  // A new network starts afresh.
  reset_type_use_counts();
  EXPECT_NEAR(computed(type_Xt, {kPoint, kHand + 1}), 1.0, 1e-12);
}

// The types that take the similarity refuse the other kinds, whose values mean other things.
TEST_F(TransformedEquations, SimilarityTypesRefuseOtherKinds) {
  transformation(kHand, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 1.0, 1.0});
  transformation(kHand + 1, 2, {0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0});
  point3d(kPoint, 1.0, 2.0, 3.0);
  network_point(kPoint, 7.0, 5.0, true, 3.0);
  struct Case {
    int type;
    std::vector<int> names;
  };
  const Case cases[] = {
      {type_dXt, {kPoint, kPoint, kHand}}, {type_Xg, {kPoint, kHand, N::kEllipsoid}},
      {type_dZg, {kPoint, kPoint, kHand, N::kEllipsoid}}, {type_Hog, {kPoint, kHand, N::kEllipsoid}},
      {type_Zt, {kPoint, kHand + 1}},
  };
  for (const Case& c : cases) {
    ObservationRecord o = N::observation({});
    for (std::size_t i = 0; i < c.names.size(); ++i) o.names[i] = c.names[i];
    o.line = 17;
    net.clear_row();
    EXPECT_EQ(exit_code_of([&] { observation_type(c.type).equation(net.context(), o, net.row); }), 1);
    const std::string expected = std::string("Messwert in Zeile 17: ") + observation_type(c.type).code +
                                 " verlangt eine Aehnlichkeitstransformation ('T')";
    EXPECT_NE(error_text().find(expected), std::string::npos) << expected << "\n" << error_text();
  }
}

// A network point without height counts as height 0 while tz, rx and ry are fixed; once one of
// them is an unknown the height is needed (message 12).
TEST_F(TransformedEquations, MissingHeightOnlyWhereItMatters) {
  transformation(kHand, 0, {1.0, 2.0, 3.0, 0.0, 0.0, kHalfPi, 2.0}, {0, 1, 5, 6});
  network_point(kBare, 7.0, 5.0, false);
  EXPECT_NEAR(computed(type_Ret, {kBare, kHand}), -2.5, 1e-12);
  transformation(kHand, 0, {1.0, 2.0, 3.0, 0.0, 0.0, kHalfPi, 2.0}, {3});
  EXPECT_EQ(exit_code_of([&] { computed(type_Ret, {kBare, kHand}); }), 12);
}

}  // namespace
}  // namespace quavi
