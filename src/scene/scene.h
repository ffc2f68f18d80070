// The 3D scene of option -3: the network as VRML 2.0 files, one file per layer (axes plates,
// points, point numbers, the axes and ellipsoids of the standard error ellipsoids, the
// observation lines of each type, fitted spheres and planes with their exaggerated residual
// vectors, the user's VRML models) and a table of contents built from the template
// "control.skel", which inlines each layer behind a switch that a click on its label turns on
// and off. With -R each fitted sphere and plane also gets a residual file.
//
// It writes what the engine derived (adjusted coordinates, the standard error ellipsoids); the
// frame of the scene and the exaggerated vectors are its only geometry. Every file goes
// through OutputFile and is put under its name only when the whole scene is written: a run
// that fails on the way (a missing template, a full disk) leaves no part of a new scene.
#pragma once

#include <string>

namespace quavi {

struct Run;

// Writes the scene of `run` with the table of contents `toc_name`, printing "3DPlot on".
// The template `template_name` is looked for in the working folder, then beside the input
// file; fatal 219 when it is in neither, 218 when it is not a VRML 2.0 file with a place for
// the layers ("%SWITCHES"), 28 when it cannot be read. `final_solution`: the ellipsoids need
// the accuracy of a final adjustment.
void write_scene(Run& run, const std::string& toc_name, const std::string& template_name, bool final_solution);

// The template's lookup: `template_name` itself when it exists, else the file of that name in
// the folder of `input_name` when that exists; "" when neither does.
std::string find_scene_template(const std::string& template_name, const std::string& input_name);

}  // namespace quavi
