// The pieces every file of the 3D scene is made of: texts in VRML strings, the frame the scene
// is written in, the file header with its prototypes, the one-line instances of the
// prototypes and the line sets. Each writer writes into an open stream; the caller owns the
// file (an OutputFile, so that a failed run leaves no part of a scene behind).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace quavi {

// A name of the tables (ISO 8859-1 bytes) as the inside of a VRML string: UTF-8, as the
// header "#VRML V2.0 utf8" promises, with '"' and '\' escaped by a backslash. Control bytes
// (below 0x20 and 0x7F) become '?': a string may not break its line.
// printf into a scene file; a write that fails (a full disk) ends the run at once.
void scene_print(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

std::string vrml_string_text(const std::string& latin1);


// The frame of the scene: a point (Rechtswert, Hochwert, height) = (c0, c1, c2) is written as
// (c0·s0, c2·s2, −c1·s1), the height up the VRML y axis and the Hochwert along −z; every top
// level object sits in a Transform that moves the reduction centre M to the origin.
struct SceneFrame {
  double scale[3] = {1.0, 1.0, 1.0};  // ".VRML" "Scale"
  double centre[3] = {0.0, 0.0, 0.0};  // M, in (c0, c1, c2)
  bool white = false;                  // -t w
  bool no_background = false;          // -t b

  // The VRML position of (c0, c1, c2), "%lf %lf %lf".
  std::string position(const double* c) const;
  // The VRML position of −M: the translation of every top level object.
  std::string reduction() const;
};

// The colour of the table of contents' labels and of the point names: black on white.
const char* label_colour(const SceneFrame& frame);  // "0 0 0" on white, else "1 1 1"

// The background of -t: white, the sky, or none.
void write_background(std::FILE* out, const SceneFrame& frame);

// Header bits of a layer file, written in this order.
enum LayerParts : int {
  layer_header = 1,
  layer_sphere_proto = 2,     // "Kugel"
  layer_ellipsoid_proto = 4,  // "Ellipsoid"
  layer_box_proto = 8,        // "Quader"
  layer_label_proto = 16,     // "Punktnummer"
  layer_model = 32,           // a user's model: nothing is written
};
// `when` is the asctime text of the run's local time (ending in its own line feed);
// `version` the program's version and `maker` its maker line.
void write_layer_start(std::FILE* out, const SceneFrame& frame, int parts, const std::string& when,
                       const std::string& version, const std::string& maker);

// One instance line each; positions and extents in (c0, c1, c2).
void write_sphere(std::FILE* out, const SceneFrame& frame, const double* pos, double radius, const char* colour);
void write_box(std::FILE* out, const SceneFrame& frame, const double* pos, const double* half, const char* colour);
void write_label(std::FILE* out, const SceneFrame& frame, const double* pos, const std::string& text, double size,
                 const char* colour);
// `semi` the semi-axes A, B, C; `rotation` the VRML rotation (unit axis and angle in radians)
// that turns the VRML x, z and y axes onto A, B and C.
void write_ellipsoid(std::FILE* out, const SceneFrame& frame, const double* pos, const double* semi,
                     const double* rotation, const char* colour);

// Lines between the vertices: segment k from vertices[segments[k][0]] to
// vertices[segments[k][1]]; segment k takes colours[k % colours.size()].
struct LineSet {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 2>> segments;
};
void write_line_set(std::FILE* out, const SceneFrame& frame, const LineSet& lines,
                    const std::vector<std::string>& colours);

// Residual vectors: from starts[k] to ends[k], all in one colour.
void write_vectors(std::FILE* out, const SceneFrame& frame, const std::vector<std::array<double, 3>>& starts,
                   const std::vector<std::array<double, 3>>& ends, const std::string& colour);

// A surface of triangles over `vertices`, each triangle written in both orientations so that
// it is seen from either side; only the vertices some triangle uses are written.
void write_face_set(std::FILE* out, const SceneFrame& frame, const std::vector<std::array<double, 3>>& vertices,
                    const std::vector<std::array<int, 3>>& triangles, const char* colour, double transparency);

// The colour of row `row` (0…29) of the scene's ramp, each component divided by 255, with
// "%f" per component.
std::string ramp_colour(int row);

}  // namespace quavi
