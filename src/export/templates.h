// Template outputs (".Modell"): a text file of the user's own format, copied line by line with
// every template variable replaced by a component of an adjusted point.
//
// A variable is "$", an opening bracket ("(" or "["), an optional "-", a kind letter, an
// opening bracket, a name of letters, digits and "_", a closing bracket, ".", a component and a
// closing bracket (brackets need not pair): $(P(12).re), $[-K[A7].z]. The kinds with values are
// P (2D point: re easting, ho northing), H (height: hoe) and K (3D point: x, y, z); each also
// gives pnr (the name as written) and pc (the point code, in double quotes by default). The
// kind letters S, A, T, C, a, c, p, z and the components nx, ny, nz are recognised but give no
// value. A minus sign negates the value; a template of kind "VRML" scales the coordinates by
// the ".VRML" "Scale" factors (x, y, z; easting by y, northing by x, heights by z).
//
// A line holding a format directive ".Format(<component>)=%<digits and one .>lf|s" sets the
// print format of that component for the rest of the template and is not copied.
//
// What the user should know about, with its message: a point without the record its variable
// reads (warning 210, then fatal 17 naming the table), text that begins like a variable or a
// directive but is neither (211, copied as it is), a variable without a value (212, left out),
// a format that does not fit its component or is wider than 63 characters (213, the directive
// is ignored), a template that cannot be opened (fatal 28). The output file is written through
// an OutputFile, so a run that ends on one of the fatal messages leaves no part of it.
#pragma once

#include <cstdio>
#include <string>

namespace quavi {

struct Run;
struct NetworkTables;
struct SceneSettings;
struct TemplateOutput;

// Every template output of the run, in input order; the time counts as input/output time.
void write_template_outputs(Run& run);

// Expands the template of `definition` onto `out`.
void fill_template(std::FILE* out, const TemplateOutput& definition, NetworkTables& tables,
                   const SceneSettings& scene);

}  // namespace quavi
