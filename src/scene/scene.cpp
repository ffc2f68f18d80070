// The 3D scene: collects what each layer shows from the network tables and the engine's
// figures and writes the layer files and the table of contents.
#include "scene/scene.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <utility>

#include "base/messages.h"
#include "base/output_file.h"
#include "engine/list_figures.h"
#include "engine/run.h"
#include "model/geometry.h"
#include "model/observation_types.h"
#include "model/transformation.h"
#include "scene/scene_template.h"
#include "scene/triangulation.h"
#include "scene/vrml_text.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

using Vec3 = std::array<double, 3>;

// A point of the scene: (Rechtswert, Hochwert, height) and the unknown indices of Hochwert,
// Rechtswert and height (−1 given).
struct ScenePoint {
  int id;
  Vec3 c;
  int unknown[3];
};

struct Shape {
  int parameter;   // PARAM id: the radius of a sphere, the vector of a plane
  int centre;      // sphere: the centre's point id; plane: -1
  int system;      // local system id, -1 global
  std::vector<ObservationRecord> observations;
};

// Observation kinds that get lines, each with its slot in the ramp.
constexpr int kLineKinds[5] = {0x1, 0x2, 0x20, 0x40, 0x10};

int line_kind_slot(int kind) {
  for (int j = 0; j < 5; ++j)
    if (kLineKinds[j] == kind) return j;
  return -1;
}

// Ramp row of slot j: the five kinds spread over the ramp, the last on its end.
int slot_row(int j) { return static_cast<int>((j + 1) * 0.2 * 29); }

// The rotation (unit axis, angle in radians) of the proper orthogonal matrix whose columns
// are x, y, z: the quaternion of the largest diagonal term first, so that angles near π keep
// their axis.
void rotation_of_columns(const Vec3& x, const Vec3& y, const Vec3& z, double (&out)[4]) {
  const double m[3][3] = {{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}};
  const double trace = m[0][0] + m[1][1] + m[2][2];
  double q[4];  // w, x, y, z
  if (trace > 0.0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    q[0] = 0.25 * s;
    q[1] = (m[2][1] - m[1][2]) / s;
    q[2] = (m[0][2] - m[2][0]) / s;
    q[3] = (m[1][0] - m[0][1]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
    q[0] = (m[2][1] - m[1][2]) / s;
    q[1] = 0.25 * s;
    q[2] = (m[0][1] + m[1][0]) / s;
    q[3] = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
    q[0] = (m[0][2] - m[2][0]) / s;
    q[1] = (m[0][1] + m[1][0]) / s;
    q[2] = 0.25 * s;
    q[3] = (m[1][2] + m[2][1]) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
    q[0] = (m[1][0] - m[0][1]) / s;
    q[1] = (m[0][2] + m[2][0]) / s;
    q[2] = (m[1][2] + m[2][1]) / s;
    q[3] = 0.25 * s;
  }
  if (q[0] < 0.0)
    for (double& v : q) v = -v;
  const double sine = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (sine < 1e-12) {
    out[0] = 0.0, out[1] = 0.0, out[2] = 1.0, out[3] = 0.0;
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = q[k + 1] / sine;
  out[3] = 2.0 * std::atan2(sine, q[0]);
}

// A vector of (Rechtswert, Hochwert, height) in the VRML axes, without the scale factors.
Vec3 vrml_direction(const double* v) { return {v[0], v[2], -v[1]}; }

struct Bounds {
  Vec3 min{}, max{};
  bool empty = true;
  void add(const double* c) {
    for (int k = 0; k < 3; ++k) {
      if (empty || c[k] < min[k]) min[k] = c[k];
      if (empty || c[k] > max[k]) max[k] = c[k];
    }
    empty = false;
  }
};

class SceneWriter {
 public:
  SceneWriter(Run& run, bool final_solution) : run_(run), t_(run.tables), final_(final_solution) {
    const RunOptions& o = run.options;
    // A size or factor of zero, below zero or not finite would write shapes no reader accepts
    // (negative box sizes, "nan"): each such value gives way to its default, with a warning.
    static const char* const kScaleNames[3] = {"Scale (Rechtswert)", "Scale (Hochwert)", "Scale (H\xF6he)"};
    for (int k = 0; k < 3; ++k) frame_.scale[k] = usable(run.scene.scale[k], 1.0, kScaleNames[k]);
    frame_.white = o.scene_white_background;
    frame_.no_background = o.scene_no_background;
    symbol_ = usable(o.scene_symbol_size, 10.0, "Symbolgr\xF6\xDF" "e (-Y)");
    factor_ = usable(o.scene_residual_factor, 1000.0, "Residuenfaktor (-Y)");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    asctime_r(&local, when);
    when_ = when;
    version_ = run.identity.program.rfind("Quavi ", 0) == 0 ? run.identity.program.substr(6) : run.identity.program;
    maker_ = run.identity.maker_line;
  }

  void write(const SceneTemplate& toc_template, const std::string& toc_name);

  static double usable(double value, double fallback, const char* what) {
    if (std::isfinite(value) && value > 0.0) return value;
    warning(221, what, value, fallback);
    return fallback;
  }

 private:
  std::FILE* add_layer(const std::string& name, const std::string& url, const double* offset, int parts);
  Vec3 coordinates(int id) const;
  bool global_point(const ObservationRecord& o, int name_slot, Vec3& p);
  void collect();
  void write_points();
  void write_observation_lines();
  void write_spheres();
  void write_planes();
  void write_models();
  std::FILE* residual_file(const std::string& name);
  std::string shape_colour(int system) const;
  std::FILE* layer_stream(const std::string& url) const;

  Run& run_;
  NetworkTables& t_;
  bool final_;
  SceneFrame frame_;
  double symbol_ = 10.0;
  double factor_ = 1000.0;
  std::string when_, version_, maker_;

  std::vector<ScenePoint> points_;
  std::vector<Shape> spheres_, planes_;
  std::vector<int> systems_;  // SYSTEM ids in table order
  std::vector<SceneLayer> layers_;
  std::vector<std::unique_ptr<OutputFile>> files_;  // layers and residual files
  // The table of contents names its layers without a folder, so they are written beside it.
  std::string folder_;
};

std::FILE* SceneWriter::add_layer(const std::string& name, const std::string& url, const double* offset, int parts) {
  SceneLayer layer;
  layer.name = name;
  layer.url = url;
  if (offset)
    for (int k = 0; k < 3; ++k) layer.offset[k] = offset[k];
  std::FILE* out = nullptr;
  if (!(parts & layer_model)) {
    files_.push_back(std::make_unique<OutputFile>(folder_ + url, OutputFile::Mode::replace, OutputFile::Naming::fixed));
    out = files_.back()->stream();
    write_layer_start(out, frame_, parts, when_, version_, maker_);
  }
  layers_.push_back(layer);
  return out;
}

std::FILE* SceneWriter::layer_stream(const std::string& url) const {
  for (const auto& file : files_)
    if (file->name() == folder_ + url) return file->stream();
  return nullptr;
}

std::FILE* SceneWriter::residual_file(const std::string& name) {
  files_.push_back(std::make_unique<OutputFile>(name, OutputFile::Mode::replace, OutputFile::Naming::fixed));
  return files_.back()->stream();
}

Vec3 SceneWriter::coordinates(int id) const {
  Vec3 c{0.0, 0.0, 0.0};
  if (table_find(t_.PUNKT, id)) {
    c[0] = t_.PUNKT.record.east;
    c[1] = t_.PUNKT.record.north;
  }
  if (table_find(t_.HOEHEN, id)) c[2] = t_.HOEHEN.record.height;
  return c;
}

// The point of a shape observation in the network frame: from PUNKT and HOEHEN, or for a
// local system from the system's point table through its similarity transformation. False
// when the local point or the transformation is missing.
bool SceneWriter::global_point(const ObservationRecord& o, int name_slot, Vec3& p) {
  const int id = o.names[name_slot];
  if (o.system == -1) {
    p = coordinates(id);
    return true;
  }
  if (!table_find(t_.SYSTEM, o.system) || t_.SYSTEM.record.point_table < 0) return false;
  Table& local = system_point_table(t_, t_.SYSTEM.record.point_table);
  if (!table_find(local, id)) return false;
  const double x[3] = {t_.PKTXY.record.x, t_.PKTXY.record.y, t_.PKTXY.record.z};
  if (!table_find(t_.TRANS, o.system)) return false;
  similarity_to_network(t_.TRANS.record.value, x, p.data());
  return true;
}

void SceneWriter::collect() {
  std::vector<PointRecord> points;
  table_for_each(t_.PUNKT, [&] { points.push_back(t_.PUNKT.record); });
  for (const PointRecord& p : points) {
    if (!table_find(t_.HOEHEN, p.id)) continue;
    points_.push_back({p.id, {p.east, p.north, t_.HOEHEN.record.height},
                       {p.unknown[0], p.unknown[1], t_.HOEHEN.record.unknown[0]}});
  }
  table_for_each(t_.SYSTEM, [&] { systems_.push_back(t_.SYSTEM.record.name); });

  std::vector<ObservationRecord> shape_observations;
  table_for_each(t_.MWERT, [&] {
    const ObservationRecord& o = t_.MWERT.record;
    if (o.inactive) return;
    shape_observations.push_back(o);
  });
  for (const ObservationRecord& o : shape_observations) {
    if (!table_find(t_.KLASS, o.group)) continue;
    const int type = t_.KLASS.record.type;
    if (type == type_Kugel) {
      auto same = [&](const Shape& s) { return s.parameter == o.names[0] && s.centre == o.names[1] && s.system == o.system; };
      auto it = std::find_if(spheres_.begin(), spheres_.end(), same);
      if (it == spheres_.end()) it = spheres_.insert(spheres_.end(), Shape{o.names[0], o.names[1], o.system, {}});
      it->observations.push_back(o);
    } else if (type == type_Ebene) {
      auto same = [&](const Shape& s) { return s.parameter == o.names[0] && s.system == o.system; };
      auto it = std::find_if(planes_.begin(), planes_.end(), same);
      if (it == planes_.end()) it = planes_.insert(planes_.end(), Shape{o.names[0], -1, o.system, {}});
      it->observations.push_back(o);
    }
  }
}

void SceneWriter::write_points() {
  std::FILE* axes = add_layer("Achsen", "kachsen.wrl", nullptr, layer_header | layer_box_proto);
  if (points_.empty()) return;
  std::FILE* spheres = add_layer("3D-GK-Punkte", "gk3d.wrl", nullptr, layer_header | layer_sphere_proto | layer_box_proto);
  std::FILE* labels = add_layer("Punktnummern", "pktnr.wrl", nullptr, layer_header | layer_label_proto);
  std::FILE* axis_lines = nullptr;
  std::FILE* ellipsoids = nullptr;
  if (final_) {
    char name[64];
    std::snprintf(name, sizeof name, "K.-Ell.-Achs.%.1lf", factor_);
    axis_lines = add_layer(name, "konfellachs.wrl", nullptr, layer_header);
    std::snprintf(name, sizeof name, "K.-Ell.%.1lf", factor_);
    ellipsoids = add_layer(name, "konfellipsoide.wrl", nullptr, layer_header | layer_ellipsoid_proto);
  }

  Bounds bounds;
  LineSet axis_set;
  const UnknownAccuracy accuracy = run_.accuracy();
  const double S = symbol_;
  for (const ScenePoint& p : points_) {
    bounds.add(p.c.data());
    const int north = p.unknown[0], east = p.unknown[1], height = p.unknown[2];
    if (north != -1 && east != -1 && height != -1) {
      write_sphere(spheres, frame_, p.c.data(), S * 0.5, "1 1 1");
    } else {
      // A red bar along each fixed component.
      const double fixed_half[3][3] = {{S, S / 2, S / 2}, {S / 2, S, S / 2}, {S / 2, S / 2, S}};
      const int components[3] = {north, east, height};
      for (int k = 0; k < 3; ++k)
        if (components[k] == -1) write_box(spheres, frame_, p.c.data(), fixed_half[k], "1 0 0");
    }
    if (final_) {
      // The ellipsoid in the order (Rechtswert, Hochwert, height), the order of the points.
      const int index[3] = {east, north, height};
      const CoordinateEllipsoid e = coordinate_ellipsoid(accuracy, index);
      const int centre = static_cast<int>(axis_set.vertices.size());
      axis_set.vertices.push_back(p.c);
      Vec3 vrml_axis[3];
      for (int k = 0; k < 3; ++k) {
        const double reach = e.length[k] * factor_;
        Vec3 end, opposite;
        for (int i = 0; i < 3; ++i) {
          end[i] = p.c[i] + reach * e.axis[k][i];
          opposite[i] = p.c[i] - reach * e.axis[k][i];
        }
        axis_set.vertices.push_back(end);
        axis_set.segments.push_back({centre, centre + 1 + k});
        bounds.add(end.data());
        bounds.add(opposite.data());
        vrml_axis[k] = vrml_direction(e.axis[k]);
      }
      // The prototype's unit sphere is stretched along VRML x by A, y by C and z by B: the
      // rotation turns x onto A, z onto B and y onto −C (A, B, C right-handed, so A, −C, B is).
      const Vec3 minus_c{-vrml_axis[2][0], -vrml_axis[2][1], -vrml_axis[2][2]};
      double rotation[4];
      rotation_of_columns(vrml_axis[0], minus_c, vrml_axis[1], rotation);
      const double semi[3] = {e.length[0] * factor_, e.length[1] * factor_, e.length[2] * factor_};
      write_ellipsoid(ellipsoids, frame_, p.c.data(), semi, rotation, "1 1 0");
    }
    const double raised[3] = {p.c[0], p.c[1], p.c[2] + 2.0 * S};
    write_label(labels, frame_, raised, point_name(t_, p.id), S, label_colour(frame_));
  }
  if (final_) write_line_set(axis_lines, frame_, axis_set, {"1 0 0", "0 1 0", "0 0 1"});

  // Three plates on the sides of the box the scene fills: the ground, the west and the south.
  const Vec3& lo = bounds.min;
  const Vec3& hi = bounds.max;
  const Vec3 mid{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const Vec3 half{(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
  const double ground[3] = {mid[0], mid[1], lo[2]}, ground_half[3] = {half[0], half[1], 0.01};
  const double west[3] = {lo[0], mid[1], mid[2]}, west_half[3] = {0.01, half[1], half[2]};
  const double south[3] = {mid[0], lo[1], mid[2]}, south_half[3] = {half[0], 0.01, half[2]};
  write_box(axes, frame_, ground, ground_half, "1 0 0");
  write_box(axes, frame_, west, west_half, "0 1 0");
  write_box(axes, frame_, south, south_half, "0 0 1");
}

void SceneWriter::write_observation_lines() {
  struct Segment {
    int from, to, kind;
  };
  LineSet all;
  std::vector<Segment> segments;
  std::map<int, int> vertex_of;  // point id -> vertex
  auto vertex = [&](int id) {
    const auto found = vertex_of.find(id);
    if (found != vertex_of.end()) return found->second;
    if (!table_find(t_.PUNKT, id)) return -1;
    const int number = static_cast<int>(all.vertices.size());
    all.vertices.push_back(coordinates(id));
    vertex_of[id] = number;
    return number;
  };
  std::vector<ObservationRecord> observations;
  table_for_each(t_.MWERT, [&] { observations.push_back(t_.MWERT.record); });
  for (const ObservationRecord& o : observations) {
    if (!table_find(t_.KLASS, o.group)) continue;
    const ObservationType& type = observation_type(t_.KLASS.record.type);
    // Only observations made on a set-up have a station to draw from.
    if (line_kind_slot(type.kind) < 0 || !type.station_based) continue;
    if (!table_find(t_.STDPKTE, o.names[0])) continue;
    const int from = vertex(t_.STDPKTE.record.point);
    const int to = vertex(o.names[1]);
    if (from >= 0 && to >= 0) segments.push_back({from, to, type.kind});
  }
  for (int index = 1; index < kObservationTypeCount; ++index) {
    const ObservationType& type = observation_type(index);
    const int slot = line_kind_slot(type.kind);
    if (slot < 0 || type_use_count(index) == 0) continue;
    LineSet lines;
    lines.vertices = all.vertices;
    for (const Segment& s : segments)
      if (s.kind == type.kind) lines.segments.push_back({s.from, s.to});
    if (lines.segments.empty()) continue;
    const std::string code = type.kind == 0x10 ? "dh" : type.code;
    const std::string name = type.name_de[0] ? type.name_de : type.code;
    std::FILE* out = add_layer(name, "beob_" + code + ".wrl", nullptr, layer_header);
    write_line_set(out, frame_, lines, {ramp_colour(slot_row(slot))});
  }
}

std::string SceneWriter::shape_colour(int system) const {
  const int n = static_cast<int>(systems_.size());
  int k = n;
  for (int i = 0; i < n; ++i)
    if (systems_[i] == system) k = i;
  return ramp_colour(static_cast<int>(static_cast<double>(k + 1) / (n + 1) * 29));
}

void SceneWriter::write_spheres() {
  if (spheres_.empty()) return;
  std::FILE* bodies = add_layer("Kugeln", "kugeln.wrl", nullptr, layer_header | layer_sphere_proto);
  for (int system : systems_) {
    const std::string name = point_name(t_, system);
    add_layer("v_Kugel (" + name + ")", "kugel-abstaende-" + file_name_part(name) + ".wrl", nullptr, layer_header);
  }
  add_layer("v_Kugel (world)", "kugel-abstaende-world.wrl", nullptr, layer_header);
  std::FILE* outliers = add_layer("x_Kugel (world)", "kugel-ausreisser-world.wrl", nullptr, layer_header | layer_sphere_proto);
  for (const Shape& sphere : spheres_) {
    const double r = table_find(t_.PARAM, sphere.parameter) ? t_.PARAM.record.value[0] : 0.0;
    const Vec3 C = coordinates(sphere.centre);
    if (sphere.system == -1) write_sphere(bodies, frame_, C.data(), r, "1 1 1");
    std::FILE* residuals = nullptr;
    if (run_.options.plot_R)
      residuals = residual_file("quavi.kugel_" + file_name_part(parameter_name(t_, sphere.parameter)) + ".residuum");
    std::vector<Vec3> starts, ends;
    for (const ObservationRecord& o : sphere.observations) {
      Vec3 P;
      if (!global_point(o, 2, P)) continue;
      if (o.eliminated != 0) {
        write_sphere(outliers, frame_, P.data(), 0.01, "1 0 0");
        continue;
      }
      const Vec3 PC{P[0] - C[0], P[1] - C[1], P[2] - C[2]};
      const double d = norm3(PC.data());
      if (d == 0.0) continue;  // the centre itself has no direction to its sphere
      const double e = d - r;
      const Vec3 u{PC[0] / d, PC[1] / d, PC[2] / d};
      const Vec3 Q{C[0] + r * u[0], C[1] + r * u[1], C[2] + r * u[2]};
      const Vec3 R{Q[0] + factor_ * e * u[0], Q[1] + factor_ * e * u[1], Q[2] + factor_ * e * u[2]};
      starts.push_back(Q);
      ends.push_back(R);
      if (residuals)
        check_written(residuals, std::fprintf(residuals, "%s %.9lf %.9lf %.9lf\n", point_name(t_, o.names[2]),
                                              bearing_gon(C.data(), Q.data()), zenith_gon(C.data(), Q.data()), e));
    }
    if (starts.empty()) continue;
    const std::string url = sphere.system == -1
                                ? std::string("kugel-abstaende-world.wrl")
                                : "kugel-abstaende-" + file_name_part(point_name(t_, sphere.system)) + ".wrl";
    write_vectors(layer_stream(url), frame_, starts, ends, shape_colour(sphere.system));
  }
}

void SceneWriter::write_planes() {
  if (planes_.empty()) return;
  std::FILE* surfaces = add_layer("Ebenen", "ebenen.wrl", nullptr, layer_header);
  for (int system : systems_) {
    const std::string name = point_name(t_, system);
    add_layer("v_Ebene (" + name + ")", "ebene-abstaende-" + file_name_part(name) + ".wrl", nullptr, layer_header);
  }
  add_layer("v_Ebene world", "ebene-abstaende-world.wrl", nullptr, layer_header);
  std::FILE* outliers = add_layer("x_Ebene world", "ebene-ausreisser-world.wrl", nullptr, layer_header | layer_sphere_proto);
  for (const Shape& plane : planes_) {
    double v[3] = {0.0, 0.0, 0.0};
    if (table_find(t_.PARAM, plane.parameter))
      for (int k = 0; k < 3; ++k) v[k] = t_.PARAM.record.value[k];
    if (norm3(v) == 0.0) continue;  // no plane: the parameter never got a value
    double n[3], d = 0.0;
    plane_from_vector(v, n, d);
    // The plane's own frame: its origin the foot of the coordinate origin, its third axis the
    // normal turned towards the origin (as the residual lists give the frame coordinates).
    const double origin[3] = {d * n[0], d * n[1], d * n[2]};
    const double turned[3] = {-n[0], -n[1], -n[2]};
    double R[9];
    plane_frame(turned, R);
    std::FILE* residuals = nullptr;
    if (run_.options.plot_R)
      residuals = residual_file("quavi.ebene_" + file_name_part(parameter_name(t_, plane.parameter)) + ".residuum");
    std::vector<Vec3> starts, ends;
    std::vector<std::array<double, 2>> in_plane;
    double e_min = 0.0, e_max = 0.0;
    for (const ObservationRecord& o : plane.observations) {
      Vec3 P;
      if (!global_point(o, 1, P)) continue;
      if (o.eliminated != 0) {
        write_sphere(outliers, frame_, P.data(), 0.01, "1 0 0");
        continue;
      }
      double G[3];
      to_frame(R, origin, P.data(), G);
      if (residuals)
        check_written(residuals, std::fprintf(residuals, "%s %.9lf %.9lf %.9lf\n", point_name(t_, o.names[1]), G[0], G[1], G[2]));
      const double delta = plane_distance(n, d, P.data());
      Vec3 Q;
      plane_projection(n, d, P.data(), Q.data());
      const double e = delta - o.value;
      if (starts.empty() || e < e_min) e_min = e;
      if (starts.empty() || e > e_max) e_max = e;
      in_plane.push_back({G[0], G[1]});
      starts.push_back(Q);
      ends.push_back({P[0] + factor_ * e * n[0], P[1] + factor_ * e * n[1], P[2] + factor_ * e * n[2]});
    }
    if (starts.size() <= 2) continue;
    std::vector<std::array<int, 3>> triangles;
    if (run_.options.scene_triangulated) {
      bool collinear = false;
      triangles = triangulate_plane_points(in_plane, collinear);
      if (collinear) console("DoubleTriangle:  All points are Collinear!\n");
      if (triangles.empty())
        warning(220, parameter_name(t_, plane.parameter), collinear ? "die Punkte liegen auf einer Geraden" : "zu wenige verschiedene Punkte");
      else
        write_face_set(surfaces, frame_, starts, triangles, "1 1 1", 0.0);
    }
    const std::string url = plane.system == -1
                                ? std::string("ebene-abstaende-world.wrl")
                                : "ebene-abstaende-" + file_name_part(point_name(t_, plane.system)) + ".wrl";
    write_vectors(layer_stream(url), frame_, starts, ends, shape_colour(plane.system));
    if (run_.options.scene_minmax_planes && !triangles.empty()) {
      // The planes through the smallest and the largest exaggerated residual.
      auto moved = [&](double by) {
        for (Vec3& q : starts)
          for (int k = 0; k < 3; ++k) q[k] += by * n[k];
      };
      moved(factor_ * e_min);
      write_face_set(surfaces, frame_, starts, triangles, "1 0 0", 0.5);
      moved(factor_ * (e_max - e_min));
      write_face_set(surfaces, frame_, starts, triangles, "0 1 0", 0.5);
    }
  }
}

// The user's VRML models: the template outputs of kind "VRML" wrote them with the scene's
// scale factors in network coordinates; the table of contents moves them by −M like the layers.
void SceneWriter::write_models() {
  int i = 0;
  for (const TemplateOutput& model : run_.directives.templates) {
    if (model.kind != template_VRML) continue;
    const double offset[3] = {-frame_.centre[0], -frame_.centre[1], -frame_.centre[2]};
    add_layer("Modell (" + std::to_string(i) + ")", model.output_name, offset, layer_model);
    ++i;
  }
}

void SceneWriter::write(const SceneTemplate& toc_template, const std::string& toc_name) {
  const std::size_t slash = toc_name.rfind('/');
  folder_ = slash == std::string::npos ? "" : toc_name.substr(0, slash + 1);
  collect();
  Bounds box;
  for (const ScenePoint& p : points_) box.add(p.c.data());
  if (!box.empty)
    for (int k = 0; k < 3; ++k) frame_.centre[k] = (box.min[k] + box.max[k]) / 2.0;
  write_points();
  write_observation_lines();
  write_spheres();
  write_planes();
  write_models();
  OutputFile toc(toc_name);
  write_table_of_contents(toc.stream(), toc_template, layers_, frame_);
  // Only now, with every file whole, do they take their names.
  for (auto& file : files_) file->close();
  toc.close();
}

bool file_exists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string find_scene_template(const std::string& template_name, const std::string& input_name) {
  if (file_exists(template_name)) return template_name;
  const std::size_t slash = input_name.rfind('/');
  if (slash == std::string::npos || template_name.find('/') != std::string::npos) return "";
  const std::string beside = input_name.substr(0, slash + 1) + template_name;
  return file_exists(beside) ? beside : "";
}

void write_scene(Run& run, const std::string& toc_name, const std::string& template_name, bool final_solution) {
  console("\n3DPlot on '%s'", toc_name.c_str());
  const std::string found = find_scene_template(template_name, run.identity.input_name);
  if (found.empty()) fatal(219, template_name.c_str(), run.identity.input_name.c_str());
  // The template is read and checked before any file is written.
  const SceneTemplate toc_template = read_scene_template(found);
  SceneWriter writer(run, final_solution);
  writer.write(toc_template, toc_name);
}

}  // namespace quavi
