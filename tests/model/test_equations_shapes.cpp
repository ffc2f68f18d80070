// Points on shapes at geometries whose values are known by hand: a point on a circle, identical
// planes, the angle between nearly parallel normals, the local plane and sphere at map
// coordinates against complex-step derivatives, the ellipse's distance on and off its axes and
// in the nearly circular case, the reuse of the ellipse's Jacobian, and the shapes that have no
// form inside a local system.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "model/equation_network.h"
#include "model/equations_shapes.h"
#include "model/observation_types.h"
#include "support/captured_messages.h"

namespace quavi {
namespace {

using testing::EquationNetwork;
using N = EquationNetwork;

void set_point(int id, double north, double east) {
  NetworkTables& t = testing::network_tables();
  table_find(t.PUNKT, id);
  t.PUNKT.record.north = north;
  t.PUNKT.record.east = east;
  table_put(t.PUNKT);
}

void set_parameter(int id, std::initializer_list<double> values) {
  NetworkTables& t = testing::network_tables();
  table_find(t.PARAM, id);
  int i = 0;
  for (double v : values) t.PARAM.record.value[i++] = v;
  table_put(t.PARAM);
}

void run(EquationNetwork& net, int type, const ObservationRecord& o) {
  net.clear_row();
  observation_type(type).equation(net.context(), o, net.row);
}

// Centre at the origin, radius 10, P = (north 6, east 8) on the circle: computed 0; the
// partials are ∓(6, 8)/10 for the centre and the point and −1 for the radius.
TEST(ShapeEquations, PointOnCircleOfRadiusTen) {
  EquationNetwork net(21, false);
  set_point(1, 0.0, 0.0);
  set_point(2, 6.0, 8.0);
  set_parameter(N::kRadius, {10.0});
  run(net, type_Kreis, N::observation({N::kRadius, 1, 2}));
  EXPECT_NEAR(net.row.misclosure, 0.0, 1e-15);
  EXPECT_NEAR(net.partial(net.unknown_named("x1")), -0.6, 1e-15);
  EXPECT_NEAR(net.partial(net.unknown_named("y1")), -0.8, 1e-15);
  EXPECT_NEAR(net.partial(net.unknown_named("x2")), 0.6, 1e-15);
  EXPECT_NEAR(net.partial(net.unknown_named("y2")), 0.8, 1e-15);
  EXPECT_EQ(net.partial(net.unknown_named("r1")), -1.0);
}

// The same plane twice, as two records and as one record named twice: both planes lie at the
// same distance from the origin and their normals coincide.
TEST(ShapeEquations, IdenticalPlanesGiveZeroDistanceAndAngle) {
  EquationNetwork net(22, false);
  set_parameter(N::kPlaneA, {0.3, -0.4, 0.5});
  set_parameter(N::kPlaneB, {0.3, -0.4, 0.5});
  for (int second : {N::kPlaneA, N::kPlaneB}) {
    run(net, type_dEbene, N::observation({N::kPlaneA, second}));
    EXPECT_EQ(net.row.misclosure, 0.0);
    run(net, type_dNormale, N::observation({N::kPlaneA, second}));
    EXPECT_NEAR(net.row.misclosure, 0.0, 1e-5) << "gon; arccos near 1 loses half the digits";
  }
  // Parallel planes at 1/|n| = 2 m and 1 m from the origin: 1 m apart, angle 0.
  set_parameter(N::kPlaneA, {0.0, 0.0, 0.5});
  set_parameter(N::kPlaneB, {0.0, 0.0, 1.0});
  ObservationRecord o = N::observation({N::kPlaneA, N::kPlaneB});
  run(net, type_dEbene, o);
  EXPECT_NEAR(net.row.misclosure, -1.0, 1e-15);
  // Perpendicular normals: 100 gon.
  set_parameter(N::kPlaneB, {0.0, 2.0, 0.0});
  run(net, type_dNormale, o);
  EXPECT_NEAR(net.row.misclosure, -100.0, 1e-12);
}

// Normals a = (0, 0, 2) and b = (1e-7, 0, 1), 1e-7 rad apart. With a along the height axis
// θ = atan2(b1, b3), so ∂θ/∂b = (b3, 0, −b1)/(b1² + b3²) = (1, 0, −1e-7) rad, and turning a
// towards b by δ/|a| closes the angle: ∂θ/∂a = (−1/|a|, 0, 0) = (−0.5, 0, 0) rad; in gon times
// 200/π. A step of the normals' size would cross the parallel position here. Exactly parallel
// normals have no derivative: the row holds 0 for them.
TEST(ShapeEquations, AngleBetweenNearlyParallelNormalsByHand) {
  EquationNetwork net(23, false);
  const double gon = 200.0 / M_PI;
  set_parameter(N::kPlaneA, {0.0, 0.0, 2.0});
  set_parameter(N::kPlaneB, {1e-7, 0.0, 1.0});
  ObservationRecord o = N::observation({N::kPlaneA, N::kPlaneB});
  run(net, type_dNormale, o);
  EXPECT_NEAR(net.row.misclosure, -1e-7 * gon, 3e-7);
  const double expected[6] = {-0.5 * gon, 0.0, 0.0, gon, 0.0, -1e-7 * gon};
  const char* names[6] = {"nA1", "nA2", "nA3", "nB1", "nB2", "nB3"};
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(net.partial(net.unknown_named(names[k])), expected[k], 1e-9 * std::fabs(expected[k]) + 1e-15)
        << names[k];
  set_parameter(N::kPlaneB, {0.0, 0.0, 1.0});
  run(net, type_dNormale, o);
  EXPECT_EQ(net.row.misclosure, 0.0);
  for (const char* name : names) EXPECT_EQ(net.partial(net.unknown_named(name)), 0.0) << name;
}

// A plane with itself whose rounded cosine n·n/|n|² is 1 + 2^-52 (n = (0.443, -0.542, 0.891)),
// the same plane at half the distance, and a plane at map coordinates with itself: the angle
// is 0 to the last bit, not the 100 gon a cosine beyond 1 would give. Normals (0, 0, 2) and
// (0, 1, 1) stand 50 gon apart (tan 45° = 1). At 1e-7 rad apart the value is
// atan(1e-7/1) = 1e-7 rad to 1e-14 of itself, where an arccos of the cosine keeps eight digits.
TEST(ShapeEquations, AngleBetweenNormalsIsExactFromParallelOn) {
  EquationNetwork net(24, false);
  const ObservationRecord o = N::observation({N::kPlaneA, N::kPlaneB});
  const double gon = 200.0 / M_PI;
  set_parameter(N::kPlaneA, {0.443, -0.542, 0.891});
  for (double scale : {1.0, 2.0}) {
    set_parameter(N::kPlaneB, {0.443 * scale, -0.542 * scale, 0.891 * scale});
    run(net, type_dNormale, o);
    EXPECT_EQ(net.row.misclosure, 0.0) << "plane B at 1/" << scale << " of A's distance";
  }
  run(net, type_dNormale, N::observation({N::kPlaneFar, N::kPlaneFar}));
  EXPECT_EQ(net.row.misclosure, 0.0);
  set_parameter(N::kPlaneA, {0.0, 0.0, 2.0});
  set_parameter(N::kPlaneB, {0.0, 1.0, 1.0});
  run(net, type_dNormale, o);
  EXPECT_NEAR(net.row.misclosure, -50.0, 1e-12);
  // θ = 45°: ∂θ/∂b = (0, b3, −b2)/(b2² + b3²) = (0, 0.5, −0.5) rad, ∂θ/∂a = −e/|a| with e the
  // unit vector across a towards b, (0, 1, 0): (0, −0.5, 0) rad.
  EXPECT_NEAR(net.partial(net.unknown_named("nA2")), -0.5 * gon, 1e-12);
  EXPECT_NEAR(net.partial(net.unknown_named("nB2")), 0.5 * gon, 1e-12);
  EXPECT_NEAR(net.partial(net.unknown_named("nB3")), -0.5 * gon, 1e-12);
  set_parameter(N::kPlaneB, {1e-7, 0.0, 1.0});
  run(net, type_dNormale, o);
  EXPECT_NEAR(net.row.misclosure, -1e-7 * gon, 1e-19);
}

struct EllipseCase {
  const char* name;
  double a, b, u, v;
  double expected;
};

// Hand-derived distances for a = 5, b = 3 (and a circle). On the major axis outside: u − a.
// Inside on the major axis with |u| < (a² − b²)/a the feet leave the axis: x = a²·u/(a² − b²),
// and the distance² is b²·(1 − u²/(a² − b²)); for u = 2 that is 9·(1 − 4/16) = 6.75. On the
// minor axis (where the foot-point quotient is 0/0): |v| − b. At the centre: −b.
const EllipseCase kEllipseCases[] = {
    {"major axis outside", 5.0, 3.0, 8.0, 0.0, 3.0},
    {"major axis inside, feet off the axis", 5.0, 3.0, 2.0, 0.0, -std::sqrt(6.75)},
    {"minor axis outside", 5.0, 3.0, 0.0, 7.0, 4.0},
    {"minor axis inside", 5.0, 3.0, 0.0, -1.0, -2.0},
    {"centre", 5.0, 3.0, 0.0, 0.0, -3.0},
    {"vertex", 5.0, 3.0, -5.0, 0.0, 0.0},
    // Within rounding of the minor axis (as a point on it comes out of the rotation into the
    // ellipse's frame) the quartic's roots near x = 0 carry errors larger than u, and the
    // foot-point quotient gives the far side of the ellipse.
    {"next to the minor axis inside", 5.0, 3.0, 1e-12, -1.0, -2.0},
    {"next to the minor axis outside", 5.0, 3.0, -3e-13, 7.0, 4.0},
    {"next to the minor axis, 6 by 3", 6.0, 3.0, 1e-10, 2.8, -0.2},
};

TEST(ShapeEquations, EllipseDistanceByHand) {
  for (const EllipseCase& c : kEllipseCases) {
    EXPECT_NEAR(ellipse_signed_distance(c.a, c.b, c.u, c.v), c.expected, 1e-9) << c.name;
    EXPECT_NEAR(ellipse_signed_distance_search(c.a, c.b, c.u, c.v), c.expected, 1e-9) << c.name;
  }
}

// Semi-axes closer than 1e-6 m: the circle of radius a, |P − C| − a, negative inside; the
// ellipse itself lies within |a − b| of that.
TEST(ShapeEquations, NearlyCircularEllipseIsACircle) {
  EXPECT_NEAR(ellipse_signed_distance(4.0, 4.0 - 5e-7, 3.0, 4.0), 1.0, 1e-15);
  EXPECT_NEAR(ellipse_signed_distance(4.0 + 5e-7, 4.0, -1.2, 1.6), -2.0 - 5e-7, 1e-15);
  EXPECT_NEAR(ellipse_signed_distance_search(4.0 + 5e-7, 4.0, -1.2, 1.6), -2.0 - 5e-7, 5e-7);
}

// Off the axes, against a minimum found here over 200,000 points of the ellipse and refined by
// Newton steps on the parameter angle: 1e-7 m.
TEST(ShapeEquations, EllipseDistanceAgreesWithDenseMinimum) {
  const double a = 120.0, b = 45.0;
  const double points[][2] = {{150.0, 80.0}, {-30.0, 20.0}, {10.0, -44.0}, {-119.0, 3.0}, {60.0, 60.0}, {5.0, 1.0}};
  for (const auto& p : points) {
    const double u = p[0], v = p[1];
    double best_t = 0.0, best = 1e300;
    for (int i = 0; i < 200000; ++i) {
      const double t = 2.0 * M_PI * i / 200000.0;
      const double d = std::hypot(a * std::cos(t) - u, b * std::sin(t) - v);
      if (d < best) best = d, best_t = t;
    }
    for (int k = 0; k < 20; ++k) {  // g(t) = ½·d/dt of the squared distance
      const double c = std::cos(best_t), s = std::sin(best_t);
      const double g = -(a * c - u) * a * s + (b * s - v) * b * c;
      const double dg = a * a * s * s - (a * c - u) * a * c + b * b * c * c - (b * s - v) * b * s;
      best_t -= g / dg;
    }
    best = std::hypot(a * std::cos(best_t) - u, b * std::sin(best_t) - v);
    const double sign = u * u / (a * a) + v * v / (b * b) < 1.0 ? -1.0 : 1.0;
    EXPECT_NEAR(ellipse_signed_distance(a, b, u, v), sign * best, 1e-7) << u << " " << v;
    EXPECT_NEAR(ellipse_signed_distance_search(a, b, u, v), sign * best, 1e-7) << u << " " << v;
  }
}

// An ellipse of hundreds of metres with the point well inside: the distance and its partial by
// the semi-major axis against a minimum over 400,001 points of the ellipse refined by Newton
// steps on the parameter angle, differentiated by five-point differences of steps 0.01 and 0.1
// (which agree to 2e-12), computed outside this program. A foot point carried off the ellipse
// by the error of the quartic's roots (1e-9 m) puts 1e-8 into this partial.
TEST(ShapeEquations, EllipseDistanceAndPartialResolvedAtHundredsOfMetres) {
  EquationNetwork net(23, false);
  set_point(2, 4941.513, 3055.313);  // centre
  set_point(4, 4913.906, 3044.043);
  set_parameter(N::kEllipse, {651.965, 317.516, 0.70701});
  run(net, type_Ellipse, N::observation({N::kEllipse, 2, 4}));
  EXPECT_NEAR(net.row.misclosure, 289.163836986213, 1e-10);
  EXPECT_NEAR(net.partial(net.unknown_named("ell1")), -1.634775e-4, 1e-10);
}

// A second call with the identical working vector takes the cached Jacobian (marked here, so
// that its reuse shows); a changed coordinate computes it anew.
TEST(ShapeEquations, EllipseReusesItsJacobianForAnIdenticalVector) {
  EquationNetwork net(23, false);
  const ObservationRecord o = N::observation({N::kEllipse, 2, 4});
  run(net, type_Ellipse, o);
  const int x4 = net.unknown_named("x4");
  const double computed = net.partial(x4);
  JacobianCache* cache = shape_jacobian_cache(type_Ellipse);
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(cache->J.size(), 7u);
  for (double& value : cache->J) value = 12345.0;
  run(net, type_Ellipse, o);
  EXPECT_EQ(net.partial(x4), 12345.0);
  net.shift(net.unknowns[x4], 1e-9);
  run(net, type_Ellipse, o);
  EXPECT_NEAR(net.partial(x4), computed, 1e-6);
}

// --- the local plane and sphere at map coordinates ---------------------------------------------

void set_height(int id, double height) {
  NetworkTables& t = testing::network_tables();
  table_find(t.HOEHEN, id);
  t.HOEHEN.record.height = height;
  table_put(t.HOEHEN);
}

void set_local_system(const double* transformation, const double* x) {
  NetworkTables& t = testing::network_tables();
  table_find(t.TRANS, N::kSystem);
  for (int i = 0; i < 7; ++i) t.TRANS.record.value[i] = transformation[i];
  table_put(t.TRANS);
  table_find(t.SYSTEM, N::kSystem);
  Table& local = system_point_table(t, t.SYSTEM.record.point_table);
  table_find(local, N::kLocalPoint);
  t.PKTXY.record.x = x[0], t.PKTXY.record.y = x[1], t.PKTXY.record.z = x[2];
  table_put(local);
}

// The shapes' system is the network's last: its "m" and rotations come after those of the
// other local systems, which bear the same names.
double last_partial_named(const EquationNetwork& net, const std::string& name) {
  for (int u = static_cast<int>(net.unknowns.size()) - 1; u >= 0; --u)
    if (net.unknowns[u].name == name) return net.partial(u);
  ADD_FAILURE() << name;
  return NAN;
}

// t + m·R(ω, φ, κ)·x with R = R1(ω)·R2(φ)·R3(κ), written out for any number type.
template <class T>
void mapped(const T* t, const T* angles, T m, const T* x, T* X) {
  const T s1 = std::sin(angles[0]), c1 = std::cos(angles[0]);
  const T s2 = std::sin(angles[1]), c2 = std::cos(angles[1]);
  const T s3 = std::sin(angles[2]), c3 = std::cos(angles[2]);
  const T R[9] = {c2 * c3, -c2 * s3, s2, c1 * s3 + s1 * s2 * c3, c1 * c3 - s1 * s2 * s3, -s1 * c2,
                  s1 * s3 - c1 * s2 * c3, s1 * c3 + c1 * s2 * s3, c1 * c2};
  for (int i = 0; i < 3; ++i) X[i] = t[i] + m * (R[3 * i] * x[0] + R[3 * i + 1] * x[1] + R[3 * i + 2] * x[2]);
}

// Complex-step derivatives Im f(v + i·h·e_j)/h: no difference is taken, so they hold to
// rounding whatever the size of the terms that cancel in f.
template <int n, class F>
void complex_step(const F& f, const double (&v)[n], double (&out)[n]) {
  for (int j = 0; j < n; ++j) {
    std::complex<double> w[n];
    for (int k = 0; k < n; ++k) w[k] = v[k];
    w[j] += std::complex<double>(0.0, 1e-30);
    out[j] = f(w).imag() / 1e-30;
  }
}

// A local system placed at map coordinates (t = Rechtswert 2.59e6, Hochwert 5.41e6), a plane
// through its mapped point (values about 1e-7) and a sphere of 13 m around a network point
// beside it: every partial of both local forms agrees with the complex-step derivatives to
// 1e-9. Difference quotients of these rows over rotation steps of 1e-5 carried the rounding
// of the 5e6 m terms, about 1e-5 absolute.
TEST(ShapeEquations, LocalPlaneAndSphereAtMapCoordinatesAgreeWithComplexStep) {
  EquationNetwork net(25, false);
  const double T[7] = {2587431.2, 5412876.5, 312.4, 0.013, -0.021, 1.234, 1.00003};
  const double x[3] = {23.4, -17.8, 4.1};
  set_local_system(T, x);
  double X[3];
  mapped(T, T + 3, T[6], x, X);
  const double unit[3] = {0.2, -0.3, 0.93};
  const double d = unit[0] * X[0] + unit[1] * X[1] + unit[2] * X[2];
  set_parameter(N::kPlaneA, {unit[0] / d, unit[1] / d, unit[2] / d});
  set_point(2, X[1] - 4.0, X[0] + 3.0);  // the centre 13 m from the mapped point
  set_height(2, X[2] + 12.0);
  set_parameter(N::kRadius, {13.02});

  {  // plane: working values x, t, rotations, m, n
    const double v[13] = {x[0], x[1], x[2], T[0],        T[1],        T[2],       T[3],
                          T[4], T[5], T[6], unit[0] / d, unit[1] / d, unit[2] / d};
    const char* names[13] = {"xl", "yl", "zl", "tx", "ty", "tz", "rx", "ry", "rz", "m", "nA1", "nA2", "nA3"};
    double expected[13];
    complex_step(
        [](const std::complex<double>* w) {
          std::complex<double> P[3];
          mapped(w + 3, w + 6, std::complex<double>(1.0), w, P);
          return w[9] * (w[10] * P[0] + w[11] * P[1] + w[12] * P[2]) - 1.0;
        },
        v, expected);
    ObservationRecord o = N::observation({N::kPlaneA, N::kLocalPoint});
    o.system = N::kSystem;
    run(net, type_Ebene, o);
    for (int j = 0; j < 13; ++j)
      EXPECT_NEAR(last_partial_named(net, names[j]), expected[j], 1e-9 * std::fabs(expected[j])) << names[j];
  }
  {  // sphere: working values r, centre (Rechtswert, Hochwert, height), x, t, rotations, m
    const double v[14] = {13.02, X[0] + 3.0, X[1] - 4.0, X[2] + 12.0, x[0], x[1], x[2],
                          T[0],  T[1],       T[2],       T[3],        T[4], T[5], T[6]};
    const char* names[14] = {"r1", "y2", "x2", "H2", "xl", "yl", "zl",
                             "tx", "ty", "tz", "rx", "ry", "rz", "m"};
    double expected[14];
    complex_step(
        [](const std::complex<double>* w) {
          std::complex<double> P[3];
          mapped(w + 7, w + 10, w[13], w + 4, P);
          const std::complex<double> a = P[0] - w[1], b = P[1] - w[2], c = P[2] - w[3];
          return std::sqrt(a * a + b * b + c * c) - w[0];
        },
        v, expected);
    ObservationRecord o = N::observation({N::kRadius, 2, N::kLocalPoint});
    o.system = N::kSystem;
    run(net, type_Kugel, o);
    for (int j = 0; j < 14; ++j)
      EXPECT_NEAR(last_partial_named(net, names[j]), expected[j], 1e-9 * std::fabs(expected[j])) << names[j];
  }
}

class ShapeLocalSystem : public testing::CapturedMessagesTest {};

// Line, cylinder and superellipsoid have no form in a local system: a numbered message with
// the type and the line, never a row without partials.
TEST_F(ShapeLocalSystem, LineCylinderSuperellipsoidAreRefused) {
  EquationNetwork net(24, false);
  NetworkTables& t = testing::network_tables();
  const int groups[3] = {type_Gerade, type_Zylinder, type_Superellipsoid};
  const ObservationRecord observations[3] = {N::observation({N::kLine, 1, 3}), N::observation({N::kCylinder, 5}),
                                             N::observation({N::kSuperellipsoid, 6})};
  for (int i = 0; i < 3; ++i) {
    GroupRecord& g = t.KLASS.record;
    g = GroupRecord{};
    g.name = 100 + i;
    g.type = groups[i];
    table_insert_id(t.KLASS, g.name);
    ObservationRecord o = observations[i];
    o.group = 100 + i;
    o.system = N::kSystem;
    o.line = 17 + i;
    EXPECT_EQ(exit_code_of([&] { run(net, groups[i], o); }), 201);
    const std::string expected = std::string("Messwerttyp ") + observation_type(groups[i]).code +
                                 " ist in einem lokalen System nicht definiert (Zeile " + std::to_string(17 + i) + ")";
    EXPECT_NE(error_text().find(expected), std::string::npos) << error_text();
  }
}

// A local-system sphere whose point is not in the system's table, and a system without its
// transformation.
TEST_F(ShapeLocalSystem, MissingPointOrTransformationEndsTheRun) {
  EquationNetwork net(25, false);
  ObservationRecord o = N::observation({N::kRadius, 2, 3});  // 3 is a network point only
  o.system = N::kSystem;
  EXPECT_EQ(exit_code_of([&] { run(net, type_Kugel, o); }), 53);
  NetworkTables& t = testing::network_tables();
  table_find(t.TRANS, N::kSystem);
  t.TRANS.record.kind = 1;  // affine: not the similarity the local shapes are defined with
  table_put(t.TRANS);
  ObservationRecord plane = N::observation({N::kPlaneA, N::kLocalPoint});
  plane.system = N::kSystem;
  EXPECT_EQ(exit_code_of([&] { run(net, type_Ebene, plane); }), 200);
}

}  // namespace
}  // namespace quavi
