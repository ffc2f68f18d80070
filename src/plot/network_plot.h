// The 2D network plot: points with symbols and names, the observations between them with a
// pattern per observation type, absolute and relative confidence ellipses, coordinate changes,
// residual vectors of local coordinates, measurement lines, camera viewing directions, fitted
// circles with their radial residuals and fitted ellipses with theirs along the normal, a legend
// with scale bars and coordinate axes, written in the format of option -P into the file of
// option -p. Each fitted circle also writes "quavi.kreis_<centre>_<radius>.residuum" (point
// name, direction in gon, radial residual in m), each fitted ellipse
// "quavi.ellipse_<centre>_<parameter>.residuum" (point name, direction of the foot point and
// azimuth of the normal there in gon, signed distance in m). The names in them pass through
// file_name_part, so that they stay in the working folder, and a link planted under such a
// name is refused, not followed.
//
// It draws what the engine derived (ellipses, relative ellipses, circles, fitted ellipses,
// rotation forms, adjusted and approximate coordinates, residuals); it computes only the page
// geometry.
#pragma once

#include <string>

namespace quavi {

struct Run;

// Writes the plot of `run` into `file_name` in format `format` (1 HP-GL, 2 SVG, 3 EPS,
// 4 overlay), printing the console line "Plot on". A selection that leaves no point writes no
// file and gives warning 205. The overlay ends the run with fatal 204 at a coordinate that
// lies in no Gauss-Krueger zone.
void plot_network(Run& run, const std::string& file_name, int format);

}  // namespace quavi
