// The table of contents of the 3D scene: the user's template "control.skel" with its
// placeholders replaced by the scene's background, viewpoint, and per layer a label with a
// touch sensor, a script that toggles, a switch that inlines the layer file and the routes
// between them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scene/vrml_text.h"

namespace quavi {

// One layer of the scene as the table of contents lists it.
struct SceneLayer {
  std::string name;  // the label (a table name: ISO 8859-1)
  std::string url;   // the layer's file
  double offset[3] = {0.0, 0.0, 0.0};  // where the layer is put, in (c0, c1, c2): −M for models
};

// The template as read: its lines, each at most 254 bytes (a longer line comes in pieces,
// each piece a line of its own).
struct SceneTemplate {
  std::string name;
  std::vector<std::string> lines;
};

// Reads `name` (fatal 28 when it cannot be opened). Fatal 218 when it is no template of a
// VRML 2.0 table of contents: its first line is not "#VRML V2.0 utf8", a byte 0 shows a binary
// file, or no "%SWITCHES" gives the layers their place.
SceneTemplate read_scene_template(const std::string& name);

// Each template line split into words at blanks, tabs and line ends: a placeholder is
// replaced, any other word written with one blank after it; a line feed after the last word.
void write_table_of_contents(std::FILE* out, const SceneTemplate& toc_template, const std::vector<SceneLayer>& layers,
                             const SceneFrame& frame);

}  // namespace quavi
