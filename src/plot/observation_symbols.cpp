/*
 * Joins two plotted points with the symbols of the observation types between them. draw_connection
 * trims both ends by the symbols' clearances, draws each flagged type's pattern from its own end
 * to the midpoint, and then draws the connection line. connection_pattern builds that line from
 * the same styles, using pattern_at to resample each style onto the 21 steps of a half.
 */
#include "plot/observation_symbols.h"

#include <cmath>

#include "model/observation_types.h"

namespace quavi {

namespace {

// 21 steps per half, so each type's pattern maps onto steps 0..20 of its half.
constexpr int kConnectionSteps = 42;
constexpr int kHalfSteps = kConnectionSteps / 2;

PlotPoint along(PlotPoint a, PlotPoint b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

// The pattern character that covers step j (0 .. 20) of a half connection.
char pattern_at(const char* pattern, int j) {
  const int n = static_cast<int>(std::char_traits<char>::length(pattern));
  // An empty style samples as blank, which never makes a step solid.
  if (n == 0) return ' ';
  // Picks the character under the middle of step j. For a 13-character pattern: j=0 gives 0, j=10
  // gives 21·13/42 = 6, j=20 gives 12, so the index stays below n.
  return pattern[(2 * j + 1) * n / (2 * kHalfSteps)];
}

}  // namespace

void draw_pattern(PlotCanvas& canvas, PlotPoint from, PlotPoint to, const std::string& pattern) {
  const int n = static_cast<int>(pattern.size());
  if (n == 0) return;
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) return;
  // Unit vectors along the line and across it (to its right); the perpendicular unit is half a
  // symbol unit.
  const PlotPoint e{dx / length, dy / length};
  // Points to the right of from→to when x is east and y is north.
  const PlotPoint across{e.y, -e.x};
  const double half_tick = 0.5 * canvas.frame().u;
  int run_start = 0;
  for (int k = 0; k < n; ++k) {
    // Equal neighbours form one run drawn once, so "SSS" is a single solid line over 3/n and "||"
    // a single tick at the run's end.
    if (k + 1 < n && pattern[static_cast<std::size_t>(k + 1)] == pattern[static_cast<std::size_t>(k)]) continue;
    const PlotPoint start = along(from, to, static_cast<double>(run_start) / n);
    const PlotPoint end = along(from, to, static_cast<double>(k + 1) / n);
    switch (pattern[static_cast<std::size_t>(k)]) {
      case 'S': canvas.line(start, end); break;
      case '.': canvas.styled_line(start, end, dotted); break;
      case 'G': canvas.styled_line(start, end, dashed); break;
      case '|':
      case '=': {
        // A '=' tick reaches a full symbol unit to each side.
        const double h = pattern[static_cast<std::size_t>(k)] == '=' ? 2.0 * half_tick : half_tick;
        canvas.line({end.x - h * across.x, end.y - h * across.y}, {end.x + h * across.x, end.y + h * across.y});
        break;
      }
      case '>': {
        // Two strokes back from the head, 30 gon either side of the line.
        const double forward = std::atan2(e.x, e.y);
        for (double turn : {170.0, -170.0}) {
          const double azimuth = forward + turn * M_PI / 200.0;
          // Each stroke is one symbol unit long.
          canvas.line(end, {end.x + 2.0 * half_tick * std::sin(azimuth), end.y + 2.0 * half_tick * std::cos(azimuth)});
        }
        break;
      }
      // The radius is half a step, so circles on adjacent steps touch.
      case 'o': canvas.circle(end, 0.5 * length / n); break;
      default: break;  // blank and '-': nothing in the type's own pass
    }
    run_start = k + 1;
  }
}

std::string connection_pattern(const PairFlags& flags) {
  // Every step starts dashed and turns solid if any type flagged at that end has '-' there.
  std::string line(kConnectionSteps, 'G');
  // Type 0 is skipped; a type without a plot style adds nothing.
  for (int type = 1; type < kObservationTypeCount; ++type) {
    const char* style = observation_type(type).plot_style;
    if (!style) continue;
    const bool first = flags.from_first.test(static_cast<std::size_t>(type));
    const bool second = flags.from_second.test(static_cast<std::size_t>(type));
    for (int j = 0; j < kHalfSteps; ++j) {
      if (pattern_at(style, j) != '-') continue;
      if (first) line[static_cast<std::size_t>(j)] = 'S';
      // Mirrored: step j from the second end is index 41−j, e.g. 0 → 41.
      if (second) line[static_cast<std::size_t>(kConnectionSteps - 1 - j)] = 'S';
    }
  }
  return line;
}

void draw_connection(PlotCanvas& canvas, PlotPoint first, PlotPoint second, double clearance_first,
                     double clearance_second, const PairFlags& flags) {
  const double dx = second.x - first.x, dy = second.y - first.y;
  const double length = std::hypot(dx, dy);
  // Points so close that their symbols touch have no line between them to draw on.
  if (!(length > clearance_first + clearance_second)) return;
  // Example: length 10 with clearances 1 and 2 puts a at 0.1 and b at 0.8 of the way.
  const PlotPoint a = along(first, second, clearance_first / length);
  const PlotPoint b = along(first, second, 1.0 - clearance_second / length);
  const PlotPoint middle = along(a, b, 0.5);
  for (int type = 1; type < kObservationTypeCount; ++type) {
    const char* style = observation_type(type).plot_style;
    if (!style) continue;
    if (flags.from_first.test(static_cast<std::size_t>(type))) draw_pattern(canvas, a, middle, style);
    if (flags.from_second.test(static_cast<std::size_t>(type))) draw_pattern(canvas, b, middle, style);
  }
  // The line is drawn last, across the whole trimmed span a..b.
  draw_pattern(canvas, a, b, connection_pattern(flags));
}

}  // namespace quavi
