// The connection of two points with the symbol patterns of the observation types between them.
//
// A pattern text (the type table's plot style) is laid along one half of the connection, from
// its point towards the midpoint, in as many equal steps as it has characters; at the end of
// every run of equal characters the run's symbol is drawn from the run's start to there:
// 'S' solid, '.' dotted, 'G' dashed, '|' a tick across the line, '=' a tick twice as long,
// '>' an arrow head pointing away from the point, 'o' a circle of half a step; blank and '-'
// nothing. The connection line itself is 42 steps, dashed, and solid wherever a drawn pattern
// has a '-' (the second half mirrored for the types drawn from the second point).
#pragma once

#include <bitset>
#include <string>

#include "plot/canvas.h"

namespace quavi {

// The observation types between two points, by the point they were observed from.
struct PairFlags {
  std::bitset<128> from_first;
  std::bitset<128> from_second;
};

// Draws the patterns of `flags` and the connection between `first` and `second`, starting
// `clearance_first` and `clearance_second` metres from the points.
void draw_connection(PlotCanvas& canvas, PlotPoint first, PlotPoint second, double clearance_first,
                     double clearance_second, const PairFlags& flags);

// Draws one pattern along from -> to (the exposed step of draw_connection, for tests).
void draw_pattern(PlotCanvas& canvas, PlotPoint from, PlotPoint to, const std::string& pattern);

// The 42-character connection pattern for the types drawn from each end.
std::string connection_pattern(const PairFlags& flags);

}  // namespace quavi
