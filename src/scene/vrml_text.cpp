// The files of the 3D scene, piece by piece: names as VRML strings, the scene's frame, the
// header with the prototypes, instance lines and line sets.
#include "scene/vrml_text.h"

#include <cstdio>
#include <cmath>
#include <cstdarg>

#include "base/output_file.h"

namespace quavi {

namespace {

// Every write of the scene goes through here, so that a full disk ends the run at once.
void put(std::FILE* out, const char* text) { check_written(out, std::fputs(text, out)); }


// The ramp of the observation lines and residual vectors, from red over blue and green to red.
constexpr unsigned char kRamp[30][3] = {
    {255, 0, 51},   {255, 0, 102},  {255, 0, 153},  {255, 0, 204},  {255, 0, 255},  {204, 0, 255},
    {153, 0, 255},  {102, 0, 255},  {51, 0, 255},   {0, 0, 255},    {0, 51, 255},   {0, 102, 255},
    {0, 153, 255},  {0, 204, 255},  {0, 255, 255},  {0, 255, 204},  {0, 255, 153},  {0, 255, 102},
    {0, 255, 51},   {0, 255, 0},    {51, 255, 0},   {102, 255, 0},  {153, 255, 0},  {204, 255, 0},
    {255, 255, 0},  {255, 204, 0},  {255, 153, 0},  {255, 102, 0},  {255, 51, 0},   {255, 0, 0}};

// The body every prototype shares: the reduction, then the instance's own place.
void write_proto_body_start(std::FILE* out, const SceneFrame& frame, bool ellipsoid) {
  // Two nested transforms: the outer one moves the frame's centre to the origin, the inner one
  // places the instance. For example, with centre (100, 200, 0), scale 1 and pos (101, 203, 5),
  // pos is written as "101 5 -203" and the reduction as "-100 -0 200", so the shape ends up at (1,
  // 5, -3).
  put(out, "Transform {\n");
  scene_print(out, "  translation %s\n", frame.reduction().c_str());
  put(out, "  children[\n");
  put(out, "  Transform {\n");
  put(out, "    translation IS pos\n");
  // In a VRML Transform, scale is applied first, then rotation, then translation. So the unit
  // sphere is stretched to the semi-axes, turned, and then placed.
  if (ellipsoid) {
    put(out, "    rotation    IS rot\n");
    put(out, "    scale       IS size\n");
  }
  put(out, "    children [\n");
}

// Shared by the sphere, ellipsoid and box prototypes, each of which declares both col and transpy.
// The label prototype has no transpy field, so it writes its own appearance.
constexpr const char* kAppearance =
    "      Shape { appearance Appearance {material Material { diffuseColor IS col transparency IS transpy}}\n";

void write_sphere_proto(std::FILE* out, const SceneFrame& frame) {
  put(out, "PROTO Kugel [\n");
  put(out, "  exposedField SFVec3f pos     0 0 0\n");
  put(out, "  field        SFFloat rad     1.0\n");
  put(out, "  exposedField SFColor col     1 1 1\n");
  put(out, "  field        SFFloat transpy 0.0]{\n");
  write_proto_body_start(out, frame, false);
  put(out, kAppearance);
  put(out, "       geometry   Sphere     {radius IS rad}\n");
  // Closes, in order: the Shape, the inner children, the inner Transform, the outer children, the
  // outer Transform, and the PROTO body.
  put(out, "}]}]}}\n");
}

void write_ellipsoid_proto(std::FILE* out, const SceneFrame& frame) {
  put(out, "PROTO Ellipsoid [\n");
  put(out, "  exposedField SFVec3f    pos    0 0 0\n");
  put(out, "  exposedField SFVec3f    size   1.0 1.0 1.0\n");
  put(out, "  exposedField SFRotation rot    0.0 0.0 1.0 0.0\n");
  put(out, "  exposedField SFColor    col     1 1 1\n");
  put(out, "  field        SFFloat    transpy 0.0]{\n");
  write_proto_body_start(out, frame, true);
  put(out, kAppearance);
  // A Sphere without a radius has radius 1, so the instance's size field gives the semi-axes
  // directly.
  put(out, "       geometry   Sphere     {}\n");
  put(out, "}]}]}}\n");
}

void write_box_proto(std::FILE* out, const SceneFrame& frame) {
  put(out, "PROTO Quader [\n");
  put(out, "  exposedField SFVec3f pos     0 0 0\n");
  put(out, "  field        SFVec3f size    0.5 0.5 0.5 \n");
  put(out, "  exposedField SFColor col     1 1 1\n");
  put(out, "  field        SFFloat transpy 0.0]{\n");
  write_proto_body_start(out, frame, false);
  put(out, kAppearance);
  put(out, "       geometry  Box {size IS size}\n");
  put(out, "}]}]}}\n");
}

void write_label_proto(std::FILE* out, const SceneFrame& frame) {
  put(out, "PROTO Punktnummer [\n");
  put(out, "  exposedField SFVec3f  pos     0 0 0\n");
  put(out, "  exposedField MFString string  []\n");
  put(out, "  exposedField SFColor  col     1 1 1\n");
  put(out, "  field        SFFloat  size     1.0]{\n");
  write_proto_body_start(out, frame, false);
  // The Billboard keeps turning the text to face the viewer, so point numbers stay readable from
  // any side.
  put(out, "      Billboard {\n");
  put(out, "        children [\n");
  put(out, "          Shape { appearance Appearance {material Material { diffuseColor IS col}}\n");
  put(out, "          geometry Text { string IS string\n");
  put(out, "                          fontStyle FontStyle {family \"SERIF\" justify \"MIDDLE\" size IS size}\n");
  // Closes the Text and the Shape, then the Billboard's children and the Billboard itself, and
  // then the same four levels as the other prototypes.
  put(out, "}}]}]}]}}\n");
}

// The viewpoints all share position and orientation and differ only in field of view; the
// description is the name a browser lists.
void write_viewpoint(std::FILE* out, const char* field_of_view, const char* description) {
  put(out, "Viewpoint {\n");
  put(out, "position 0 0 10\n");
  put(out, "orientation 0 0 1 0\n");
  scene_print(out, "fieldOfView %s\n", field_of_view);
  scene_print(out, "description \"%s\"}\n", description);
}

}  // namespace

// vfprintf returns a negative count on an output error, and check_written receives it just as put
// passes on the result of fputs.
void scene_print(std::FILE* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vfprintf(out, format, args);
  va_end(args);
  check_written(out, written);
}

// Quotes and backslashes are escaped because the result is written inside a VRML string literal.
// Control bytes become '?'. A byte from 0x80 up becomes two UTF-8 bytes; for example 0xE4 gives
// 0xC3 0xA4 (3 | 0xC0, then 0x24 | 0x80).
std::string vrml_string_text(const std::string& latin1) {
  std::string text;
  for (const char ch : latin1) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += ch;
    } else if (byte < 0x20 || byte == 0x7F) {
      text += '?';
    } else if (byte < 0x80) {
      text += ch;
    } else {
      // ISO 8859-1 is the first 256 code points: two UTF-8 bytes each.
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::string SceneFrame::position(const double* c) const {
  char text[128];
  // The scene's axes (c0, c1, c2) become VRML (x, y, z) = (c0·s0, c2·s2, −c1·s1): c2 points up and
  // c1 points into −z. For example, (1, 2, 3) at scale 1 gives "1.000000 3.000000 -2.000000".
  std::snprintf(text, sizeof text, "%lf %lf %lf", c[0] * scale[0], c[2] * scale[2], -c[1] * scale[1]);
  return text;
}

// The negated centre goes through the same mapping, so the outer Transform of every prototype and
// set moves the centre to the origin.
std::string SceneFrame::reduction() const {
  const double minus_centre[3] = {-centre[0], -centre[1], -centre[2]};
  return position(minus_centre);
}

// Black labels on the white background, white labels otherwise.
const char* label_colour(const SceneFrame& frame) { return frame.white ? "0 0 0" : "1 1 1"; }

void write_background(std::FILE* out, const SceneFrame& frame) {
  if (frame.white) {
    put(out, "Background {\n");
    put(out, "  groundAngle [ 0.9, 1.5, 1.57 ]\n");
    put(out, "  groundColor [1 1 1,\n");
    put(out, "               1 1 1,\n");
    put(out, "               1 1 1,\n");
    put(out, "               1 1 1]\n");
    put(out, "  skyAngle [ 0.9, 1.5, 1.57 ]\n");
    put(out, "  skyColor [1 1 1,\n");
    put(out, "            1 1 1,\n");
    put(out, "            1 1 1,\n");
    put(out, "            1 1 1]}\n");
  } else if (!frame.no_background) {
    put(out, "Background {\n");
    put(out, "  groundAngle [ 0.9, 1.5, 1.57 ]\n");
    put(out, "  groundColor [0 0.333 0,\n");
    put(out, "               0 0.4   0,\n");
    put(out, "               0 0.5   0,\n");
    put(out, "               0.62 0.67  0.60]\n");
    put(out, "  skyAngle [ 0.9, 1.5, 1.57 ]\n");
    put(out, "  skyColor [ 0.21 0.18 0.66,\n");
    put(out, "             0.2  0.44 0.85,\n");
    put(out, "             0.51 0.81 0.95,\n");
    put(out, "             0.77 0.8  0.82]}\n");
  }
}

void write_layer_start(std::FILE* out, const SceneFrame& frame, int parts, const std::string& when,
                       const std::string& version, const std::string& maker) {
  // parts is a bit set. The header has to come first, because "#VRML V2.0 utf8" must be the first
  // line of the file. Each prototype has to come before any instance of it in the file.
  if (parts & layer_header) {
    put(out, "#VRML V2.0 utf8\n");
    put(out, "\n");
    put(out, "# created by\n");
    // Right-aligned in fields of 8, 18 and 26 characters.
    scene_print(out, "# %8s%18s%26s\n", " Quavi ", version.c_str(), maker.c_str());
    scene_print(out, "# at %s", when.c_str());
    put(out, "\n");
    write_viewpoint(out, "0.785398", "Normal 45");
    write_viewpoint(out, "0.523598", "Tele 30");
    write_viewpoint(out, "1.047197", "Weitwinkel 60");
    write_viewpoint(out, "2.094395", "Weitwinkel 120");
    write_background(out, frame);
    put(out, "NavigationInfo {\n");
    put(out, "     type \"EXAMINE\"\n");
    put(out, "}\n");
  }
  if (parts & layer_sphere_proto) write_sphere_proto(out, frame);
  if (parts & layer_ellipsoid_proto) write_ellipsoid_proto(out, frame);
  if (parts & layer_box_proto) write_box_proto(out, frame);
  if (parts & layer_label_proto) write_label_proto(out, frame);
}

void write_sphere(std::FILE* out, const SceneFrame& frame, const double* pos, double radius, const char* colour) {
  scene_print(out, "Kugel {pos %s rad %lf col %s}\n", frame.position(pos).c_str(), radius, colour);
}

void write_box(std::FILE* out, const SceneFrame& frame, const double* pos, const double* half, const char* colour) {
  // A flat box keeps a thickness that a viewer can draw.
  scene_print(out, "Quader {pos %s size %lf %lf %lf col %s}\n", frame.position(pos).c_str(),
        2.0 * half[0] * frame.scale[0] + 0.0001, 2.0 * half[2] * frame.scale[2] + 0.0001,
        2.0 * half[1] * frame.scale[1] + 0.0001, colour);
}

void write_label(std::FILE* out, const SceneFrame& frame, const double* pos, const std::string& text, double size,
                 const char* colour) {
  scene_print(out, "Punktnummer {pos %s string  \"%s\"  size %lf col %s}\n", frame.position(pos).c_str(),
        vrml_string_text(text).c_str(), size, colour);
}

void write_ellipsoid(std::FILE* out, const SceneFrame& frame, const double* pos, const double* semi,
                     const double* rotation, const char* colour) {
  // The semi-axes are made non-negative and reordered like position(). The rotation's axis and
  // angle are written unchanged, and the ellipsoid is always drawn a quarter transparent.
  scene_print(out, "Ellipsoid {pos %s size %lf %lf %lf  rot %lf %lf %lf  %lf col %s transpy 0.25}\n",
        frame.position(pos).c_str(), std::fabs(semi[0]) * frame.scale[0] + 0.0001,
        std::fabs(semi[2]) * frame.scale[2] + 0.0001, std::fabs(semi[1]) * frame.scale[1] + 0.0001, rotation[0],
        rotation[1], rotation[2], rotation[3], colour);
}

// colours must not be empty: front() gives the material colour and k is the divisor below. Each
// segment indexes into lines.vertices.
void write_line_set(std::FILE* out, const SceneFrame& frame, const LineSet& lines,
                    const std::vector<std::string>& colours) {
  put(out, "Transform {\n");
  scene_print(out, "  translation %s\n", frame.reduction().c_str());
  put(out, "  children[\n");
  put(out, "Shape {\n");
  scene_print(out, "  appearance Appearance {material Material {diffuseColor %s}}\n", colours.front().c_str());
  put(out, "  geometry IndexedLineSet {\n");
  put(out, "    coord Coordinate {\n");
  put(out, "      point [\n");
  for (const auto& v : lines.vertices) scene_print(out, "%s\n", frame.position(v.data()).c_str());
  put(out, "    ]}\n");
  put(out, "    coordIndex [\n");
  for (const auto& s : lines.segments) scene_print(out, "%d %d -1\n", s[0], s[1]);
  put(out, "]\n");
  put(out, " colorPerVertex FALSE\n");
  put(out, " color Color { color [\n");
  for (const std::string& c : colours) scene_print(out, "%s ", c.c_str());
  put(out, "]}\n");
  put(out, " colorIndex [\n");
  const std::size_t k = colours.size();
  // The colours are used in turn; for example, 3 colours over 5 segments give "0 1 2 0 1".
  for (std::size_t i = 0; i < lines.segments.size(); ++i) scene_print(out, "%1d ", static_cast<int>(i % k));
  put(out, "]}}\n");
  put(out, "]}\n");
}

void write_vectors(std::FILE* out, const SceneFrame& frame, const std::vector<std::array<double, 3>>& starts,
                   const std::vector<std::array<double, 3>>& ends, const std::string& colour) {
  put(out, "Transform {\n");
  scene_print(out, "  translation %s\n", frame.reduction().c_str());
  put(out, "  children[\n");
  put(out, "Shape {\n");
  scene_print(out, "  appearance Appearance {material Material {diffuseColor %s}}\n", colour.c_str());
  put(out, "  geometry IndexedLineSet {\n");
  put(out, "    coord Coordinate {\n");
  put(out, "      point [\n");
  // ends must have at least as many entries as starts. Vector i uses vertices 2i and 2i+1, and
  // every segment takes colour 0.
  for (std::size_t i = 0; i < starts.size(); ++i) {
    scene_print(out, "%s\n", frame.position(starts[i].data()).c_str());
    scene_print(out, "%s\n", frame.position(ends[i].data()).c_str());
  }
  put(out, "    ]}\n");
  put(out, "    coordIndex [\n");
  for (std::size_t i = 0; i < starts.size(); ++i) scene_print(out, "%d %d -1\n", static_cast<int>(2 * i), static_cast<int>(2 * i + 1));
  put(out, "]\n");
  put(out, " colorPerVertex FALSE\n");
  scene_print(out, " color Color{color %s}\n", colour.c_str());
  put(out, " colorIndex [\n");
  for (std::size_t i = 0; i < starts.size(); ++i) put(out, "0 ");
  put(out, "]}}\n");
  put(out, "]}\n");
}

void write_face_set(std::FILE* out, const SceneFrame& frame, const std::vector<std::array<double, 3>>& vertices,
                    const std::vector<std::array<int, 3>>& triangles, const char* colour, double transparency) {
  // Only the vertices that some triangle uses are written, renumbered in their original order. For
  // example, 5 vertices with the one triangle {0, 2, 4} give number = [0, -1, 1, -1, 2].
  std::vector<int> number(vertices.size(), -1);
  for (const auto& t : triangles)
    for (int v : t) number[static_cast<std::size_t>(v)] = 0;
  int next = 0;
  for (int& k : number)
    if (k == 0) k = next++;
  put(out, "Transform {\n");
  scene_print(out, "  translation %s\n", frame.reduction().c_str());
  put(out, "  children[\n");
  put(out, "Shape {\n");
  scene_print(out, "  appearance Appearance {material Material {diffuseColor %s transparency %lf }}\n", colour, transparency);
  put(out, "  geometry IndexedFaceSet {\n");
  put(out, "    coord Coordinate {\n");
  put(out, "      point [\n");
  for (std::size_t i = 0; i < vertices.size(); ++i)
    if (number[i] >= 0) scene_print(out, "%s\n", frame.position(vertices[i].data()).c_str());
  put(out, "    ]}\n");
  put(out, "    coordIndex [\n");
  for (const auto& t : triangles) {
    const int a = number[t[0]], b = number[t[1]], c = number[t[2]];
    // Each triangle is written once in each winding. An IndexedFaceSet is solid by default and
    // hides back faces, so this keeps the surface visible from both sides.
    scene_print(out, "%d %d %d -1 %d %d %d -1\n", a, b, c, c, b, a);
  }
  put(out, "]}}\n");
  put(out, "]}\n");
}

// row must be in 0..29. For example, row 9 gives "0.000000 0.000000 1.000000".
std::string ramp_colour(int row) {
  char text[64];
  std::snprintf(text, sizeof text, "%f %f %f", kRamp[row][0] / 255.0, kRamp[row][1] / 255.0, kRamp[row][2] / 255.0);
  return text;
}

}  // namespace quavi
