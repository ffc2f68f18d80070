// A small network built in memory for the observation-equation tests: six points with 2D
// coordinates, heights and 3D coordinates, one set-up, a distance-meter set with a chain of
// two cyclic-error sets, a scale factor, GNSS parameters, an eccentricity and an area's corner
// list, every value an unknown. Each unknown is registered with the record field that holds
// it, so a test can perturb it and call the equation again. The equations fill `row`.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "input/settings.h"
#include "refsys/projection.h"
#include "model/equation_row.h"
#include "model/rotation.h"
#include "store/network_tables.h"
#include "support/test_network.h"

namespace quavi::testing {

struct UnknownRef {
  std::string name;
  Table* table;
  long id;
  std::size_t offset;  // of the double in the record
  double step;         // finite-difference step
};

class EquationNetwork {
 public:
  static constexpr int kStation = 1;
  static constexpr int kStationPoint = 1;  // the point the set-up stands on
  static constexpr int kGroup = 1;
  static constexpr int kDistanceMeter = 1;
  static constexpr int kScale = 1, kAmbiguity = 2, kClock = 3, kEccAngles = 4;
  static constexpr int kEccentricity = 7;  // 3D point holding the eccentricity vector
  // Local systems, named like their transformations: a similarity, a plane projective and an
  // affine one.
  static constexpr int kSimilaritySystem = 20, kProjectiveSystem = 21, kAffineSystem = 22;
  // Transformations (similarity, affine, plane projective) observed by the coordinate types,
  // and the ellipsoid.
  static constexpr int kTransformation = 1, kAffine = 2, kProjective = 3;
  static constexpr int kEllipsoid = 1;
  // --- shapes: parameters of circles, spheres, planes, lines, cylinders, superellipsoids and
  // ellipses, and a local system with its similarity transformation and one point of its own.
  static constexpr int kRadius = 21, kAngles = 22, kPlaneA = 23, kPlaneB = 24, kLine = 25, kCylinder = 26,
                       kSuperellipsoid = 27, kEllipse = 28;
  // A plane 5.5 km from the origin, through the network's points: its values are about 1e-4.
  static constexpr int kPlaneFar = 29;
  // Two planes like the far one whose normals stand 5.8e-7 rad apart: nearly parallel planes.
  static constexpr int kPlaneNearA = 33, kPlaneNearB = 34;
  // --- axis errors: a second set-up (on the camera's target point) whose axis-error set A is
  // all unknowns, and a set B for the observed axis-error types.
  static constexpr int kAxisStation = 2;
  static constexpr int kAxesA = 1, kAxesB = 2;
  static constexpr int kSystem = 40;       // system and transformation name
  static constexpr int kLocalPoint = 41;   // in the system's own point table
  // --- end of shapes
  // --- measurement lines: a line from point 1 to point 2 with an abscissa offset and a scale
  // parameter of its own, every value an unknown.
  static constexpr int kMeasurementLine = 0;
  static constexpr int kLineScale = 50;
  // --- end of measurement lines
  // --- cameras: a camera, two photo rotations, a target point and the projection centre of
  // the photo, which aim_camera() places in front of the target for the rotation type in use.
  static constexpr int kCamera = 30, kPhotoRotation = 31, kPhotoRotationB = 32;
  static constexpr int kPhoto = 0;
  static constexpr int kTarget = 8, kCentre = 9;

  // The photo looks at the target along the third column of its rotation matrix
  // R (of `type`), from 50 m away and somewhat aside, so that the target images about 240
  // units off the principal point with a camera constant of 1200.
  void aim_camera(int type) {
    rotation_type = type;
    NetworkTables& t = network_tables();
    table_find(t.PARAM, kPhotoRotation);
    double R[9];
    rotation_matrix(type, t.PARAM.record.value, R);
    table_find(t.PUNKT, kTarget);
    const double target_east = t.PUNKT.record.east, target_north = t.PUNKT.record.north;
    table_find(t.HOEHEN, kTarget);
    const double target_height = t.HOEHEN.record.height;
    // Lateral offset along the first and second columns.
    const double e = target_east + 50.0 * R[2] + 9.0 * R[0] - 6.0 * R[1];
    const double n = target_north + 50.0 * R[5] + 9.0 * R[3] - 6.0 * R[4];
    const double h = target_height + 50.0 * R[8] + 9.0 * R[6] - 6.0 * R[7];
    table_find(t.PUNKT, kCentre);
    t.PUNKT.record.east = e, t.PUNKT.record.north = n;
    table_put(t.PUNKT);
    table_find(t.HOEHEN, kCentre);
    t.HOEHEN.record.height = h;
    table_put(t.HOEHEN);
  }
  int rotation_type = 0;  // the "RotationsMatrixTyp" the equations read

  // The test steps of the camera values are sized so
  // that each moves an image coordinate of ~300 units by about one unit or less: the
  // distortion coefficients multiply r·u up to r⁴·u.
  void add_cameras(std::mt19937& rng) {
    NetworkTables& t = network_tables();
    std::uniform_real_distribution<double> unit(-1.0, 1.0), tilt(0.5, 2.5);
    for (int id : {kTarget, kCentre}) {
      PointRecord& p = t.PUNKT.record;
      p = PointRecord{};
      p.id = id;
      p.north = 5000.0 + 300.0 * unit(rng);
      p.east = 3000.0 + 300.0 * unit(rng);
      p.code = -1;
      p.unknown[0] = add(name("x", id), t.PUNKT, id, offsetof(PointRecord, north), 1e-3);
      p.unknown[1] = add(name("y", id), t.PUNKT, id, offsetof(PointRecord, east), 1e-3);
      table_insert_id(t.PUNKT, id);
      HeightRecord& h = t.HOEHEN.record;
      h = HeightRecord{};
      h.id = id;
      h.height = 120.0 + 20.0 * unit(rng);
      h.unknown[0] = add(name("H", id), t.HOEHEN, id, offsetof(HeightRecord, height), 1e-3);
      h.unknown[1] = -1;
      h.code = -1;
      table_insert_id(t.HOEHEN, id);
    }
    // Angles that keep the tilt of every rotation type away from 0 and π and the azimuth and
    // swing away from the cut at ±π, where the rotation differences jump.
    add_shape_parameter(kPhotoRotation, "rotA", {1.5 * unit(rng), tilt(rng), 1.5 * unit(rng)}, 1e-5);
    add_shape_parameter(kPhotoRotationB, "rotB", {1.5 * unit(rng), tilt(rng), 1.5 * unit(rng)}, 1e-5);

    CameraRecord& c = t.CAM.record;
    c = CameraRecord{};
    c.name = kCamera;
    const double values[12] = {1200.0 + 50.0 * unit(rng), 1.5 * unit(rng), 3.0 * unit(rng), 2.0 * unit(rng),
                               2e-7 * unit(rng), 3e-10 * unit(rng), 1e-13 * unit(rng), 2e-16 * unit(rng),
                               1e-6 * unit(rng), 2e-6 * unit(rng), 1e-4 * unit(rng), 2e-4 * unit(rng)};
    const double steps[12] = {1e-3, 1e-3, 1e-2, 1e-2, 1e-5, 1e-8, 1e-10, 1e-12, 1e-6, 1e-6, 1e-3, 1e-3};
    const char* names[12] = {"cx", "cy", "px0", "py0", "K1", "K2", "K3", "K4", "P1", "P2", "C1", "C2"};
    for (int i = 0; i < 12; ++i) {
      c.value[i] = c.value0[i] = values[i];
      c.unknown[i] = add(names[i], t.CAM, kCamera, offsetof(CameraRecord, value) + i * sizeof(double), steps[i]);
    }
    table_insert_id(t.CAM, kCamera);
    t.FOTO.record = PhotoRecord{kCentre, kCamera, kPhotoRotation};
    table_insert_id(t.FOTO, kPhoto);
    aim_camera(0);
  }
  // --- end of cameras

  // `instruments`: distance-meter set and scale attached to the observations that take them.
  EquationNetwork(unsigned seed, bool nominal_cyclic) {
    reset_settings(0.05, 0.05);
    open_network_tables();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-400.0, 400.0), height(90.0, 160.0), small(-1e-3, 1e-3);
    NetworkTables& t = network_tables();
    for (int id = 1; id <= 6; ++id) {
      PointRecord& p = t.PUNKT.record;
      p = PointRecord{};
      p.id = id;
      p.north = 5000.0 + coord(rng);
      p.east = 3000.0 + coord(rng);
      p.code = -1;
      p.unknown[0] = add(name("x", id), t.PUNKT, id, offsetof(PointRecord, north), 1e-3);
      p.unknown[1] = add(name("y", id), t.PUNKT, id, offsetof(PointRecord, east), 1e-3);
      table_insert_id(t.PUNKT, id);
      HeightRecord& h = t.HOEHEN.record;
      h = HeightRecord{};
      h.id = id;
      h.height = height(rng);
      h.unknown[0] = add(name("H", id), t.HOEHEN, id, offsetof(HeightRecord, height), 1e-3);
      h.unknown[1] = -1;
      h.code = -1;
      table_insert_id(t.HOEHEN, id);
      Point3dRecord& k = t.PKTXY.record;
      k = Point3dRecord{};
      k.id = id;
      k.x = 4.0e6 + 1000.0 * coord(rng);
      k.y = 1.0e6 + 1000.0 * coord(rng);
      k.z = 4.8e6 + 1000.0 * coord(rng);
      k.unknown[0] = add(name("X", id), t.PKTXY, id, offsetof(Point3dRecord, x), 0.1);
      k.unknown[1] = add(name("Y", id), t.PKTXY, id, offsetof(Point3dRecord, y), 0.1);
      k.unknown[2] = add(name("Z", id), t.PKTXY, id, offsetof(Point3dRecord, z), 0.1);
      k.code = -1;
      table_insert_id(t.PKTXY, id);
    }
    // The eccentricity vector: known, no unknowns.
    Point3dRecord& e = t.PKTXY.record;
    e = Point3dRecord{};
    e.id = kEccentricity;
    e.x = 0.12, e.y = -0.07, e.z = 0.21;
    e.unknown[0] = e.unknown[1] = e.unknown[2] = -1;
    table_insert_id(t.PKTXY, kEccentricity);

    StationRecord& s = t.STDPKTE.record;
    s = StationRecord{};
    s.point = kStationPoint;
    s.orientation = 137.25;
    s.instrument_height = 1.55;
    s.unknown[0] = add("ori", t.STDPKTE, kStation, offsetof(StationRecord, orientation), 1e-4);
    s.unknown[1] = add("i", t.STDPKTE, kStation, offsetof(StationRecord, instrument_height), 1e-3);
    s.system = -1;
    s.axis_errors = -1;
    table_insert_id(t.STDPKTE, kStation);
    add_axis_errors();

    DistanceMeterRecord& dm = t.PAPPROX.record;
    dm = DistanceMeterRecord{};
    dm.name = kDistanceMeter;
    dm.value[0] = 1.00002, dm.value[1] = 0.003, dm.value[2] = 0.13;
    const char* dm_names[3] = {"km", "k0", "k"};
    const double dm_steps[3] = {1e-6, 1e-4, 1e-3};
    for (int i = 0; i < 3; ++i)
      dm.unknown[i] = add(dm_names[i], t.PAPPROX, kDistanceMeter,
                          offsetof(DistanceMeterRecord, value) + i * sizeof(double), dm_steps[i]);
    dm.unknown[3] = dm.unknown[4] = -1;
    dm.cyclic = 1;
    table_insert_id(t.PAPPROX, kDistanceMeter);

    // Two cyclic sets; the second names the first again as its successor. The wavelength's
    // step: the phase j·2π·L/λ turns through a radian in λ²/(2π·j·L), 5 mm at L = 600 m, so
    // for a step of 1e-4 the five-point rule's truncation stays below 1e-8 of the partial,
    // while the rounding of distances of hundreds of metres leaves about 1e-9 in the quotient.
    const double wavelengths[2] = {10.0, 7.3};
    for (int id = 1; id <= 2; ++id) {
      CyclicErrorRecord& z = t.ZYKLAP.record;
      z = CyclicErrorRecord{};
      z.name = id;
      z.value[0] = wavelengths[id - 1];
      for (int i = 1; i <= 6; ++i) z.value[i] = small(rng);
      for (int i = 0; i < 10; ++i) z.unknown[i] = -1;
      z.unknown[0] = add(name("lambda", id), t.ZYKLAP, id, offsetof(CyclicErrorRecord, value), 1e-4);
      for (int i = 1; i <= 6; ++i)
        z.unknown[i] = add(name("cyc", id * 10 + i), t.ZYKLAP, id,
                           offsetof(CyclicErrorRecord, value) + i * sizeof(double), 1e-4);
      z.next = id == 1 ? 2 : 1;
      z.reduce = id == 1 ? 1 : 0;
      z.nominal = nominal_cyclic ? 1 : 0;
      table_insert_id(t.ZYKLAP, id);
    }

    add_parameter(kScale, "m", 1.00001, 0.0, 1e-6);
    add_parameter(kAmbiguity, "N", 3.0, 0.0, 1e-3);
    add_parameter(kClock, "B", 0.5, 0.0, 1e-3);
    add_parameter(kEccAngles, "alpha", 37.0, 12.0, 1e-2);

    GroupRecord& g = t.KLASS.record;
    g = GroupRecord{};
    g.name = kGroup;
    g.sigma[0] = 0.001, g.sigma[1] = 0.002, g.sigma[2] = 0.0005;
    g.sigma_model = 1;
    table_insert_id(t.KLASS, kGroup);

    // Corner list 2, 3, 4, 5 of an area.
    area_head = -1;
    for (int id = 2; id <= 5; ++id) list_append(t.IDX, id, area_head);

    add_local_systems(rng, seed);

    // Transformations: a similarity, an affine and a plane projective record, every value an
    // unknown; rotations near 0 gon for odd seeds and near 200 gon for even ones. An ellipsoid
    // with a zone-0 transverse Mercator projection without false easting, so that the map
    // points above are valid map coordinates near the equator.
    {
      std::uniform_real_distribution<double> angle(-0.02, 0.02), shift(-50.0, 50.0), scale(-2e-5, 2e-5);
      const double base = seed % 2 == 0 ? 3.141592653589793 : 0.0;
      const char* t_names[12] = {"T:tx", "T:ty", "T:tz", "T:rx", "T:ry", "T:rz", "T:m", "", "", "", "", ""};
      const char* a_names[12] = {"A:tx", "A:ty", "A:tz", "A:rya", "A:rza", "A:rxb",
                                 "A:ryb", "A:rxg", "A:ryg", "A:mx", "A:my", "A:mz"};
      for (int kind = 0; kind < 3; ++kind) {
        TransformationRecord& r = t.TRANS.record;
        r = TransformationRecord{};
        r.name = kTransformation + kind;
        r.kind = kind;
        for (int& u : r.unknown) u = -1;
        const int count = kind == 0 ? 7 : kind == 1 ? 12 : 8;
        for (int i = 0; i < count; ++i) {
          double v, step;
          std::string n;
          if (kind == 2) {
            // p0..p7 near the identity (p1 = p3 = 1) with a small perspective part.
            const double near[8] = {0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
            v = near[i] + (i < 6 ? scale(rng) * 1e3 : scale(rng) * 1e-3);
            if (i == 2 || i == 5) v = shift(rng);
            step = i < 6 ? 1e-6 : 1e-11;
            if (i == 2 || i == 5) step = 0.1;
            n = "TH:p" + std::to_string(i);
          } else {
            const bool is_angle = i >= 3 && i < (kind == 0 ? 6 : 9);
            const bool is_scale = !is_angle && i >= 3;
            v = is_angle ? base + angle(rng) : is_scale ? 1.0 + scale(rng) : shift(rng);
            // Translations enter (nearly) linearly beside geocentric coordinates of 6·10⁶ m:
            // a decimetre step keeps their rounding (1e-9 m) far below the partials.
            step = is_angle ? 1e-6 : is_scale ? 1e-5 : 0.1;
            n = kind == 0 ? t_names[i] : a_names[i];
          }
          r.value[i] = v;
          r.unknown[i] = add(n, t.TRANS, r.name, offsetof(TransformationRecord, value) + i * sizeof(double), step);
        }
        table_insert_id(t.TRANS, r.name);
      }
      EllipsoidRecord& e = t.ELLI.record;
      e = EllipsoidRecord{};
      e.name = kEllipsoid;
      e.unknown[0] = e.unknown[1] = -1;
      compute_ellipsoid_parameters(6378137.0, 6356752.314140356, e.ellipsoid);
      set_projection(kGaussKruegerKind, 3.0, 0.0, 1.0, 0.0, e.projection);
      table_insert_id(t.ELLI, kEllipsoid);
    }
    add_shapes(rng);
    add_measurement_line();
    add_cameras(rng);

    t.counters.unknowns = static_cast<int>(unknowns.size());
  }
  ~EquationNetwork() { close_network_tables(); }

  EquationContext context() const {
    return EquationContext{network_tables(), settings().earth_radius, nullptr, rotation_type};
  }
  void clear_row() { row.clear(); }
  double partial(int unknown) const { return row.value(unknown); }
  double& value_of(const UnknownRef& u) {
    table_find(*u.table, u.id);
    return *reinterpret_cast<double*>(static_cast<char*>(u.table->buffer) + u.offset);
  }
  void shift(const UnknownRef& u, double delta) {
    value_of(u) += delta;
    table_put(*u.table);
  }
  int unknown_named(const std::string& n) const {
    for (std::size_t i = 0; i < unknowns.size(); ++i)
      if (unknowns[i].name == n) return static_cast<int>(i);
    return -1;
  }

  // An observation of the group with the given names.
  static ObservationRecord observation(std::initializer_list<int> names) {
    ObservationRecord o{};
    for (int& n : o.names) n = -1;
    int i = 0;
    for (int n : names) o.names[i++] = n;
    o.parameter_set = -1;
    o.scale = -1;
    o.group = kGroup;
    o.system = -1;
    o.tuple = -1;
    return o;
  }

  std::vector<UnknownRef> unknowns;
  int area_head = -1;
  EquationRow row;

 private:
  // --- shapes (see the constants above). The plane vectors nA and nB are of order 1 (planes
  // near the origin), nF of order 1e-4 (a plane at map coordinates); the other values are
  // random around a geometry that makes sense for the network's points.
  void add_shapes(std::mt19937& rng) {
    NetworkTables& t = network_tables();
    std::uniform_real_distribution<double> unit(0.2, 0.8), sign(-1.0, 1.0), angle(20.0, 80.0);
    auto signed_unit = [&] { return sign(rng) < 0.0 ? -unit(rng) : unit(rng); };
    // The radius enters the circle, sphere and section values linearly or nearly so, and the
    // sections carry coordinates of 4·10⁶ m: a decimetre step keeps their rounding out.
    add_shape_parameter(kRadius, "r", {150.0 + 100.0 * unit(rng)}, 0.1);
    add_shape_parameter(kAngles, "uv", {angle(rng), angle(rng)}, 1e-2);
    add_shape_parameter(kPlaneA, "nA", {signed_unit(), signed_unit(), signed_unit()}, 1e-5);
    add_shape_parameter(kPlaneB, "nB", {signed_unit(), signed_unit(), signed_unit()}, 1e-5);
    add_shape_parameter(kLine, "line", {0.5 + unit(rng), 0.2 * unit(rng)}, 1e-5);
    add_shape_parameter(kCylinder, "cyl", {40.0 + 10.0 * unit(rng), 300.0 * signed_unit(), 200.0 * signed_unit(),
                                           angle(rng), 0.5 * angle(rng)},
                        1e-4);
    add_shape_parameter(kSuperellipsoid, "sq", {6000.0 + 1000.0 * unit(rng), 7000.0 + 1000.0 * unit(rng),
                                                200.0 + 50.0 * unit(rng), 0.7 + unit(rng), 0.7 + unit(rng)},
                        1e-5);
    // The angles are steered well clear of roundoff: the sections add a coordinate of 4·10⁶ m
    // to the value, and the ellipse's distance is found through the roots of a quartic.
    add_shape_parameter(kEllipse, "ell", {500.0 + 200.0 * unit(rng), 250.0 + 100.0 * unit(rng), 2.0 * unit(rng)},
                        1e-2);
    // The distance from an ellipse has a kink in the rotation where the point crosses the
    // ellipse's medial axis (two nearest foot points), at 5e-3 rad from the values of seed 24.
    // The rotation's step, 5e-4 rad, keeps the five-point span of ±1e-3 rad inside the
    // equation's own (±2e-3 rad) and differs from its step, so that the quotients are not
    // the same numbers.
    unknowns.back().step = 5e-4;

    SystemRecord& s = t.SYSTEM.record;
    s = SystemRecord{kSystem, create_system_point_table(t)};
    table_insert_id(t.SYSTEM, kSystem);
    Table& local = system_point_table(t, s.point_table);
    Point3dRecord& x = t.PKTXY.record;
    x = Point3dRecord{};
    x.id = kLocalPoint;
    x.x = 40.0 * signed_unit(), x.y = 40.0 * signed_unit(), x.z = 10.0 * signed_unit();
    x.unknown[0] = add("xl", local, kLocalPoint, offsetof(Point3dRecord, x), 1e-3);
    x.unknown[1] = add("yl", local, kLocalPoint, offsetof(Point3dRecord, y), 1e-3);
    x.unknown[2] = add("zl", local, kLocalPoint, offsetof(Point3dRecord, z), 1e-3);
    x.code = -1;
    table_insert_id(local, kLocalPoint);

    TransformationRecord& T = t.TRANS.record;
    T = TransformationRecord{};
    T.name = kSystem;
    T.kind = 0;
    const double values[7] = {3000.0 + 50.0 * signed_unit(), 5000.0 + 50.0 * signed_unit(), 120.0 + signed_unit(),
                              0.02 * signed_unit(), 0.02 * signed_unit(), 1.5 * signed_unit(),
                              1.0 + 1e-4 * signed_unit()};
    const char* names[7] = {"tx", "ty", "tz", "rx", "ry", "rz", "m"};
    // The rotation and scale steps are large enough that the rounding of the mapped point
    // (thousands of metres) stays far below the partials in the test's difference quotients.
    const double steps[7] = {1e-3, 1e-3, 1e-3, 1e-4, 1e-4, 1e-4, 1e-5};
    for (int& u : T.unknown) u = -1;
    for (int i = 0; i < 7; ++i) {
      T.value[i] = values[i];
      T.unknown[i] = add(names[i], t.TRANS, kSystem, offsetof(TransformationRecord, value) + i * sizeof(double),
                         steps[i]);
    }
    table_insert_id(t.TRANS, kSystem);

    // The plane at map coordinates takes no random numbers, so that the values above stay
    // those of every seed: n ∝ (0.3, 0.5, 0.8) with n·(3000, 5000, 120) = 1. Its step, 1e-3
    // of its values, keeps the truncation of the quotients at 1e-12 and their rounding (the
    // circle in space works with the plane's foot point, thousands of metres out) at 1e-7.
    const double far = 1.0 / (0.3 * 3000.0 + 0.5 * 5000.0 + 0.8 * 120.0);
    add_shape_parameter(kPlaneFar, "nF", {0.3 * far, 0.5 * far, 0.8 * far}, 1e-7);
    // The far plane and that plane tilted by 1e-6·(0.5, −0.3, 0)·far across its normal:
    // 5.8e-7 rad. Their step, 1e-12, moves a normal by 7e-9 rad, far inside that angle, so
    // that the quotients never reach the parallel position, where the angle has a kink.
    add_shape_parameter(kPlaneNearA, "nNA", {0.3 * far, 0.5 * far, 0.8 * far}, 1e-12);
    add_shape_parameter(kPlaneNearB, "nNB", {(0.3 + 0.5e-6) * far, (0.5 - 0.3e-6) * far, 0.8 * far}, 1e-12);
  }
  void add_shape_parameter(int id, const char* n, std::initializer_list<double> values, double step) {
    NetworkTables& t = network_tables();
    ParameterRecord& p = t.PARAM.record;
    p = ParameterRecord{};
    p.name = id;
    p.count = static_cast<int>(values.size());
    for (int& u : p.unknown) u = -1;
    int i = 0;
    for (double v : values) {
      p.value[i] = v;
      p.unknown[i] = add(std::string(n) + std::to_string(i + 1), t.PARAM, id,
                         offsetof(ParameterRecord, value) + i * sizeof(double), step);
      ++i;
    }
    table_insert_id(t.PARAM, id);
  }
  // --- end of shapes

  // --- axis errors (see the constants above): errors of a few cgon, as a theodolite out of
  // adjustment shows, so that their second-order effects are large enough to be seen.
  void add_axis_errors() {
    NetworkTables& t = network_tables();
    const double values[2][5] = {{0.04, 0.07, 0.012, 0.015, 137.0}, {-0.035, -0.06, 0.01, 0.02, 331.0}};
    const char* components[5] = {"zf", "kf", "hidx", "tkmax", "tkdir"};
    for (int set = 0; set < 2; ++set) {
      AxisErrorRecord& a = t.ACHSFEHLER.record;
      a = AxisErrorRecord{};
      a.name = set == 0 ? kAxesA : kAxesB;
      a.count = 5;
      a.use = 2;
      for (int i = 0; i < 5; ++i) {
        a.value[i] = a.value0[i] = values[set][i];
        a.unknown[i] = add(std::string(components[i]) + (set == 0 ? "A" : "B"), t.ACHSFEHLER, a.name,
                           offsetof(AxisErrorRecord, value) + i * sizeof(double), 1e-3);
      }
      table_insert_id(t.ACHSFEHLER, a.name);
    }
    // On a point of its own: an observed set-up unknown names its set-up by the point, which
    // must carry one set-up only.
    StationRecord& s = t.STDPKTE.record;
    s = StationRecord{};
    s.point = kTarget;
    s.orientation = 61.8;
    s.instrument_height = 1.42;
    s.unknown[0] = add("ori2", t.STDPKTE, kAxisStation, offsetof(StationRecord, orientation), 1e-4);
    s.unknown[1] = add("i2", t.STDPKTE, kAxisStation, offsetof(StationRecord, instrument_height), 1e-3);
    s.system = -1;
    s.axis_errors = kAxesA;
    table_insert_id(t.STDPKTE, kAxisStation);
  }
  // --- end of axis errors
  // --- measurement lines (see the constants above). The offset keeps the abscissa's length
  // apart from the distance |F − A|, so that a partial taken from the one instead of the other
  // shows.
  void add_measurement_line() {
    NetworkTables& t = network_tables();
    add_parameter(kLineScale, "mL", 0.99997, 0.0, 1e-6);
    MeasurementLineRecord& line = t.MESSLINIE.record;
    line = MeasurementLineRecord{kLineScale, 1, 2, kLineScale, 37.5};
    table_insert_id(t.MESSLINIE, kMeasurementLine);
  }
  // --- end of measurement lines

  static std::string name(const char* what, int id) { return std::string(what) + std::to_string(id); }

  // --- local systems --------------------------------------------------------------------------
  // The similarity maps the network (east 2600..3400, north 4600..5400, heights 90..160) near
  // the origin; its rotations lie near 0 gon, near 200 gon or anywhere, by the seed. Every value
  // of the similarity and of the projective transformation is an unknown.
  void add_local_systems(std::mt19937& rng, unsigned seed) {
    const double pi = 3.14159265358979323846;
    std::uniform_real_distribution<double> unit(-1.0, 1.0), turn(0.0, 2.0 * pi);
    const int rotation_kind = static_cast<int>(seed % 3);  // 0 near 200 gon, 1 near 0, 2 anywhere
    double similarity[7] = {3000.0 + 100.0 * unit(rng), 5000.0 + 100.0 * unit(rng), 120.0 + 20.0 * unit(rng)};
    for (int i = 3; i < 6; ++i)
      similarity[i] = rotation_kind == 0 ? pi + 0.01 * unit(rng) : rotation_kind == 1 ? 0.01 * unit(rng) : turn(rng);
    similarity[6] = 1.0 + 0.02 * unit(rng);
    // Steps large enough that rounding in values of thousands of metres stays below 1e-10 of
    // the quotient, small enough that the truncation of the five-point rule does too.
    const double similarity_steps[7] = {1e-3, 1e-3, 1e-3, 1e-4, 1e-4, 1e-4, 1e-3};
    add_transformation(kSimilaritySystem, 0, "sim", similarity, similarity_steps, 7);
    // p0 ... p7 near the identity (p1 = p3 = 1), with a perspective of 1e-6 per metre.
    const double projective[8] = {0.01 * unit(rng), 1.0 + 0.01 * unit(rng), 100.0 * unit(rng),
                                  1.0 + 0.01 * unit(rng), 0.01 * unit(rng), 100.0 * unit(rng),
                                  1e-6 * unit(rng), 1e-6 * unit(rng)};
    // p2 and p5 enter linearly: any step is exact, a large one keeps rounding out.
    const double projective_steps[8] = {1e-6, 1e-6, 1.0, 1e-6, 1e-6, 1.0, 1e-10, 1e-10};
    add_transformation(kProjectiveSystem, 2, "proj", projective, projective_steps, 8);
    const double affine[12] = {3000.0, 5000.0, 120.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0};
    const double affine_steps[12] = {1e-3, 1e-3, 1e-3, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e-7, 1e-7, 1e-7};
    add_transformation(kAffineSystem, 1, "aff", affine, affine_steps, 12);
  }
  void add_transformation(int id, int kind, const char* n, const double* values, const double* steps, int count) {
    NetworkTables& t = network_tables();
    TransformationRecord& r = t.TRANS.record;
    r = TransformationRecord{};
    r.name = id;
    r.kind = kind;
    for (int& u : r.unknown) u = -1;
    for (int i = 0; i < count; ++i) {
      r.value[i] = r.value0[i] = values[i];
      r.unknown[i] = add(name(n, i), t.TRANS, id, offsetof(TransformationRecord, value) + i * sizeof(double), steps[i]);
    }
    table_insert_id(t.TRANS, id);
  }
  int add(const std::string& n, Table& table, long id, std::size_t offset, double step) {
    unknowns.push_back({n, &table, id, offset, step});
    return static_cast<int>(unknowns.size()) - 1;
  }
  void add_parameter(int id, const char* n, double v0, double v1, double step) {
    NetworkTables& t = network_tables();
    ParameterRecord& p = t.PARAM.record;
    p = ParameterRecord{};
    p.name = id;
    p.count = 2;
    p.value[0] = v0, p.value[1] = v1;
    for (int& u : p.unknown) u = -1;
    p.unknown[0] = add(n, t.PARAM, id, offsetof(ParameterRecord, value), step);
    p.unknown[1] = add(std::string(n) + "2", t.PARAM, id, offsetof(ParameterRecord, value) + sizeof(double), step);
    table_insert_id(t.PARAM, id);
  }
};

}  // namespace quavi::testing
