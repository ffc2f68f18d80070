// Image coordinates by the collinearity equations with a distortion model, and differences of
// photo rotations. The image coordinates are differentiated numerically (five-point
// differences, geometry.h) in the points, angles and camera constants, and exactly in the
// principal point and distortion coefficients, in which they are linear; the rotation
// differences numerically in all six angles. Each family keeps its own cache of the last
// working vector and Jacobian per rotation type. The cache serves "px" and "py" alike: the two
// coordinates of one image point share their working vector, so the second of the pair reuses
// the Jacobian of the first.
#include "model/equations_camera.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "model/equations_terrestrial.h"
#include "model/observation_types.h"
#include "model/rotation.h"
#include "model/sigma_models.h"
#include "model/units.h"
#include "model/working_vector.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

// The function differentiated depends on the rotation type as well as on the working vector:
// one cache per type keeps a Jacobian of one type from being reused for another.
JacobianCache image_caches[3], rotation_caches[3];

int cache_index(int rotation_type) { return rotation_type >= 0 && rotation_type < 3 ? rotation_type : 0; }

// Steps of the working values: coordinates 1 mm, angles 1e-5 rad, camera constants 0.001 of
// the image unit. The principal point (1.0) and the distortion coefficients (1e-6) carry steps
// too, so that the working vector states every value alike, though their partials are exact.
constexpr double kCoordinateStep = 0.001;
constexpr double kConstantStep = 0.001;
constexpr double kPrincipalPointStep = 1.0;
constexpr double kDistortionStep = 0.000001;

void push_point(WorkingVector& w, const EquationContext& context, int id) {
  for (Axis axis : {Axis::east, Axis::north, Axis::height}) {
    const Coordinate c = coordinate_of(context, axis, id);
    w.push(c.value, kCoordinateStep, c.unknown);
  }
}

// The working vector of an image observation (order of kImageValues) and its unknowns.
WorkingVector image_working_vector(const EquationContext& context, const ObservationRecord& o, int type) {
  KeyedTable<PhotoRecord>& photos = context.tables.FOTO;
  if (o.names[0] < 0 || !table_find(photos, o.names[0])) fatal(223, observation_type(type).code);
  const PhotoRecord photo = photos.record;
  KeyedTable<CameraRecord>& cameras = context.tables.CAM;
  table_find_or_fail(cameras, photo.camera);
  const CameraRecord camera = cameras.record;
  const ParameterRecord rotation = find_parameter(context, photo.rotation);

  WorkingVector w;
  push_point(w, context, o.names[1]);
  push_point(w, context, photo.name);
  for (int i = 0; i < 3; ++i) w.push(rotation.value[i], kRotationStep, rotation.unknown[i]);
  for (int i = 0; i < 2; ++i) w.push(camera.value[i], kConstantStep, camera.unknown[i]);
  for (int i = 2; i < 4; ++i) w.push(camera.value[i], kPrincipalPointStep, camera.unknown[i]);
  for (int i = 4; i < 12; ++i) w.push(camera.value[i], kDistortionStep, camera.unknown[i]);
  return w;
}

// Values 1 to 11 (points, angles, cx, cy) are differentiated numerically; the image
// coordinates are linear in the remaining ten (principal point, distortion), whose partials
// are written out: a difference quotient of a value that does not enter an output (C1 in y)
// would leave the rounding of the five-point formula, about 1e-8, in place of a zero.
constexpr int kNumericValues = 11;

// The five-point Jacobian of (x, y) over values 1 to 11, cached under the whole working vector
// (the function of the first eleven depends on the other ten as well).
void numeric_image_partials(int rotation_type, WorkingVector& w, double* J) {
  JacobianCache& cache = image_caches[cache_index(rotation_type)];
  const std::size_t bytes = sizeof(double) * kImageValues;
  if (cache.x.size() != static_cast<std::size_t>(kImageValues) ||
      std::memcmp(cache.x.data(), w.x.data(), bytes) != 0) {
    const double* full = w.x.data();
    const VectorFunction project = [rotation_type, full](const double* x, double* xy) {
      double v[kImageValues];
      std::memcpy(v, full, bytes);
      std::memcpy(v, x, sizeof(double) * kNumericValues);
      image_projection(rotation_type, v, xy);
    };
    std::vector<double> x(w.x.begin(), w.x.begin() + kNumericValues);
    cache.J.assign(2 * kNumericValues, 0.0);
    jacobian(project, kNumericValues, 2, x.data(), w.step.data(), cache.J.data());
    cache.x = w.x;
  }
  std::memcpy(J, cache.J.data(), sizeof(double) * 2 * kNumericValues);
}

void image_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row, int output,
                    int type) {
  WorkingVector w = image_working_vector(context, o, type);
  const int rotation_type = context.rotation_matrix_type;
  double xy[2], uv[2];
  image_projection(rotation_type, w.x.data(), xy, uv);
  double J[2 * kNumericValues];
  numeric_image_partials(rotation_type, w, J);
  for (int j = 0; j < kNumericValues; ++j) row.add(w.unknown[j], J[2 * j + output]);
  // ∂/∂(px0, py0, K1..K4, P1, P2, C1, C2) of the distortion formulas below.
  const double u = uv[0], v = uv[1];
  const double r2 = u * u + v * v, r = std::sqrt(r2);
  const double along = output == 0 ? u : v;
  const double partials[10] = {output == 0 ? 1.0 : 0.0,
                               output == 1 ? 1.0 : 0.0,
                               r * along,
                               r2 * along,
                               r2 * r * along,
                               r2 * r2 * along,
                               output == 0 ? 2.0 * u * u + r2 : 2.0 * u * v,
                               output == 0 ? 2.0 * u * v : 2.0 * v * v + r2,
                               output == 0 ? -u : 0.0,
                               v};
  for (int j = 0; j < 10; ++j) row.add(w.unknown[kNumericValues + j], partials[j]);
  row.misclosure = o.value - xy[output];
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

// Azimuth, tilt and swing differences B − A (radians) of the two rotations in x[0..2] (A) and
// x[3..5] (B).
void rotation_differences(int rotation_type, const double* x, double* out) {
  double R[9], a[3], b[3];
  rotation_matrix(rotation_type, x, R);
  rotation_comparison_angles(R, a);
  rotation_matrix(rotation_type, x + 3, R);
  rotation_comparison_angles(R, b);
  for (int k = 0; k < 3; ++k) out[k] = b[k] - a[k];
}

// The differences are observed in gon and not reduced: an azimuth difference across the
// ±200 gon cut of one of the two azimuths shows as the full turn it is.
void rotation_difference_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row,
                                  int output) {
  WorkingVector w;
  for (int name = 0; name < 2; ++name) {
    const ParameterRecord p = find_parameter(context, o.names[name]);
    for (int i = 0; i < 3; ++i) w.push(p.value[i], kRotationStep, p.unknown[i]);
  }
  const int rotation_type = context.rotation_matrix_type;
  const VectorFunction differences_gon = [rotation_type](const double* x, double* out) {
    rotation_differences(rotation_type, x, out);
    for (int k = 0; k < 3; ++k) out[k] *= kRhoInverse;
  };
  double d[3];
  differences_gon(w.x.data(), d);
  add_partials(differences_gon, w, 3, output, rotation_caches[cache_index(rotation_type)], row);
  row.misclosure = o.value - d[output];
  row.sigma = sigma_constant(context, o.group, o.sigma);
}

}  // namespace

// Collinearity: d = P − O; x' = c·(Rᵀd)₁/(Rᵀd)₃ + px0, y' = (c + cy)·(Rᵀd)₂/(Rᵀd)₃ + py0.
// Distortion on u = x' − px0, v = y' − py0, r = |(u, v)|, k(r) = K1·r + K2·r² + K3·r³ + K4·r⁴:
//   Δx = k(r)·u + P1·(2u² + r²) + 2·P2·u·v − C1·u + C2·v,
//   Δy = k(r)·v + 2·P1·u·v + P2·(2v² + r²) + C2·v.
// A point in the plane through the projection centre parallel to the image (D = 0) has no image;
// the division is left to give an infinite value, which the adjustment reports as such.
void image_projection(int rotation_type, const double* w, double* xy, double* uv) {
  const double* P = w;
  const double* O = w + 3;
  const double* a = w + 6;
  const double c = w[9], cy = w[10], px0 = w[11], py0 = w[12];
  const double K1 = w[13], K2 = w[14], K3 = w[15], K4 = w[16];
  const double P1 = w[17], P2 = w[18], C1 = w[19], C2 = w[20];
  double R[9];
  rotation_matrix(rotation_type, a, R);
  const double d[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]};
  const double D = R[2] * d[0] + R[5] * d[1] + R[8] * d[2];
  const double u = c * (R[0] * d[0] + R[3] * d[1] + R[6] * d[2]) / D;
  const double v = (c + cy) * (R[1] * d[0] + R[4] * d[1] + R[7] * d[2]) / D;
  const double r2 = u * u + v * v;
  const double r = std::sqrt(r2);
  const double k = r * (K1 + r * (K2 + r * (K3 + r * K4)));
  const double dx = k * u + P1 * (2.0 * u * u + r2) + 2.0 * P2 * u * v - C1 * u + C2 * v;
  const double dy = k * v + 2.0 * P1 * u * v + P2 * (2.0 * v * v + r2) + C2 * v;
  xy[0] = u + px0 + dx;
  xy[1] = v + py0 + dy;
  if (uv != nullptr) uv[0] = u, uv[1] = v;
}

// tilt = arccos(r33); swing = atan2(−r31, −r32), azimuth = atan2(−r13, −r23), the second
// argument moved by 1e-12 so that a vanishing column or row does not leave atan2(0, 0) to the
// library's sign of zero. At tilt 0 the rotation turns about the vertical only, by the angle
// the trace gives, and that angle is taken as the azimuth.
void rotation_comparison_angles(const double* R, double* out) {
  const double tilt = std::acos(R[8]);
  if (tilt == 0.0) {
    out[0] = std::acos((R[0] + R[4] + R[8] - 1.0) / 2.0);
    out[1] = 0.0;
    out[2] = 0.0;
    return;
  }
  out[0] = std::atan2(-R[2], -R[5] + 1e-12);
  out[1] = tilt;
  out[2] = std::atan2(-R[6], -R[7] + 1e-12);
}

void image_x_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  image_equation(context, o, row, 0, type_px);
}
void image_y_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  image_equation(context, o, row, 1, type_py);
}
void azimuth_difference_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  rotation_difference_equation(context, o, row, 0);
}
void tilt_difference_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  rotation_difference_equation(context, o, row, 1);
}
void swing_difference_equation(const EquationContext& context, const ObservationRecord& o, EquationRow& row) {
  rotation_difference_equation(context, o, row, 2);
}

}  // namespace quavi
