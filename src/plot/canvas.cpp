/*
 * Layers drawing state and composite figures over a PlotDevice. The canvas caches colour and line
 * width and issues a device command only on change. open stores the frame, resets that cache,
 * writes the device header and then draws the legend and the optional axes. Every later drawing
 * uses frame_.u as its symbol unit, frame_.dash for dashes and frame_.s to turn a line width into
 * page units for dots.
 */
#include "plot/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quavi {

namespace {

// A dashed line of a very long line at a very small dash unit would be millions of pieces; past
// this count it is drawn solid.
constexpr double kMaxDashPieces = 2000.0;

// t = 0 gives a and t = 1 gives b.
PlotPoint along(PlotPoint a, PlotPoint b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  // The run header's lines begin with the report's comment mark "; ", which a drawing does not
  // need; lines of nothing else are left out.
  auto keep = [&lines](std::string line) {
    // Only one leading ';' is removed; the spaces after it are trimmed next.
    if (line.rfind(";", 0) == 0) line.erase(0, 1);
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    if (!line.empty()) lines.push_back(line);
  };
  for (char c : text) {
    if (c == '\n') {
      keep(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // The text after the last newline is kept as well, so a header without a final newline loses
  // nothing.
  keep(line);
  return lines;
}

}  // namespace

double axis_tick_spacing(double extent, int& decimals) {
  if (!(extent > 0.0) || !std::isfinite(extent)) {
    decimals = 0;
    return 0.0;
  }
  // For an extent of 250, power is 2 and the spacing is 100; 250/100 = 2.5 < 3 halves it to 50,
  // and the labels get 0 decimals. For 0.4 the spacing is 0.1 with 1 decimal.
  const int power = static_cast<int>(std::floor(std::log10(extent)));
  double spacing = std::pow(10.0, power);
  if (extent / spacing < 3.0) spacing /= 2.0;
  // The 1e-9 keeps a log10 that lands just below an exact integer from costing an extra digit.
  const int digits = -static_cast<int>(std::floor(std::log10(spacing) + 1e-9));
  decimals = std::clamp(digits, 0, 12);
  return spacing;
}

// colour_ starts at -1, so the first call always writes. open sets it to 7 without a device
// command, so a later request for 7 writes nothing.
void PlotCanvas::set_colour(int index) {
  if (index == colour_) return;
  colour_ = index;
  device_.colour(index);
}

void PlotCanvas::set_line_width(double width) {
  if (width == line_width_) return;
  line_width_ = width;
  device_.line_width(width);
}

void PlotCanvas::styled_line(PlotPoint a, PlotPoint b, int style) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (style == solid || length == 0.0) {
    device_.line(a, b);
    return;
  }
  if (style == arrow) {
    device_.line(a, b);
    // Two strokes of one symbol unit from the head, turned ±170 gon from the line's azimuth:
    // 30 gon either side of the way back.
    const double forward = std::atan2(dx, dy);
    for (double turn : {170.0, -170.0}) {
      const double azimuth = forward + turn * M_PI / 200.0;
      device_.line(b, {b.x + frame_.u * std::sin(azimuth), b.y + frame_.u * std::cos(azimuth)});
    }
    return;
  }
  // A device that draws dotted lines itself handles them. Otherwise dots fall through to pieces
  // twice the line width long, at least 0.1, in page units.
  if (style == dotted && device_.dotted_line(a, b)) return;
  double piece = frame_.dash;
  if (style == short_dashed) piece = 0.4 * frame_.dash;
  if (style == dotted) piece = 2.0 * std::max(line_width_, 0.1) / frame_.s;
  // A 100 m line with 0.01 m pieces would need 5000 pairs, which is above the limit, so it is
  // drawn solid.
  if (!(piece > 0.0) || length / (2.0 * piece) > kMaxDashPieces) {
    device_.line(a, b);
    return;
  }
  // Each cycle draws one piece and leaves one gap of equal length. The last piece is clipped at
  // the end point.
  for (double start = 0.0; start < length; start += 2.0 * piece)
    device_.line(along(a, b, start / length), along(a, b, std::min(start + piece, length) / length));
}

double PlotCanvas::symbol_clearance(int symbol) const {
  const double radius = 0.75 * frame_.u;
  // The triangle reaches beyond the circle, so a fixed point gets 1.73275 times the radius instead
  // of the radius itself.
  return symbol == symbol_fixed ? 1.73275 * radius : radius;
}

void PlotCanvas::point(PlotPoint at, int symbol, const std::string& name, int number) {
  device_.point_begin(number);
  const double r = 0.75 * frame_.u;
  switch (symbol) {
    case symbol_filled: filled_circle(at, r); break;
    case symbol_fixed: {
      // A triangle whose inscribed circle is the free point's circle.
      const double R = 2.0 * r;
      std::vector<PlotPoint> corners;
      for (double azimuth : {0.0, 2.0 * M_PI / 3.0, 4.0 * M_PI / 3.0})
        corners.push_back({at.x + R * std::sin(azimuth), at.y + R * std::cos(azimuth)});
      polygon(corners, false);
      break;
    }
    case symbol_square:
      polygon({{at.x - r, at.y - r}, {at.x + r, at.y - r}, {at.x + r, at.y + r}, {at.x - r, at.y + r}}, false);
      break;
    default: circle(at, r); break;
  }
  // The name sits half a symbol unit up and to the right of the centre.
  text_default({at.x + 0.5 * frame_.u, at.y + 0.5 * frame_.u}, name);
  device_.point_end();
}

void PlotCanvas::open(const PlotFrame& frame, const PlotLegend& legend_content) {
  frame_ = frame;
  // These match the values the cache assumes the device starts with after its header.
  colour_ = 7;
  line_width_ = 0.1;
  text_size_ = text_style_.size;
  device_.open(frame, {legend_content.title, legend_content.creator});
  legend(legend_content);
  if (legend_content.axes) axes();
}

void PlotCanvas::scale_bar(PlotPoint at, const ScaleBar& bar) {
  const double u = frame_.u;
  line(at, {at.x + bar.length, at.y});
  // Eleven ticks in tenths; those at 0, 5 and 10 are a full unit high, the rest half.
  for (int k = 0; k <= 10; ++k) {
    const double x = at.x + bar.length * k / 10.0;
    const double height = k % 5 == 0 ? u : 0.5 * u;
    line({x, at.y}, {x, at.y + height});
  }
  for (int k : {0, 5, 10}) {
    char label[8];
    std::snprintf(label, sizeof label, "%d", k);
    text_with({at.x + bar.length * k / 10.0, at.y - 1.5 * u}, label, 1, 6, 0.1);
  }
  text_with({at.x, at.y + 1.5 * u}, bar.label, 1, 8, 0.1);
}

void PlotCanvas::legend(const PlotLegend& content) {
  const PlotFrame& f = frame_;
  const double u = f.u;
  group_begin("legend");
  set_colour(1);
  set_line_width(0.5);
  // Below: title block at the left of the band, the bars beside it; right: one column.
  PlotPoint title_at = f.legend_below ? PlotPoint{f.x0, f.y0 - 5.0 * u} : PlotPoint{f.x1 + 6.0 * u, f.y1};
  if (content.title_block) {
    text_with(title_at, "'" + content.title + "'", text_style_.colour, text_style_.size, text_style_.width);
    text_with({title_at.x, title_at.y - 1.5 * u}, content.creator, 6, 8, 0.1);
    double y = title_at.y - 3.0 * u;
    for (const std::string& line : lines_of(content.run_header)) {
      text_with({title_at.x, y}, line, 6, 6, 0.1);
      y -= 1.0 * u;
    }
  }
  PlotPoint bar_at = f.legend_below ? PlotPoint{f.x0 + 0.5 * (f.x1 - f.x0), f.y0 - 7.0 * u}
                                    : PlotPoint{f.x1 + 6.0 * u, f.y1 - 10.0 * u};
  for (const ScaleBar* bar : {&content.ellipses, &content.changes}) {
    if (!bar->shown) continue;
    scale_bar(bar_at, *bar);
    if (f.legend_below)
      bar_at.x += std::max(bar->length, 0.0) + 10.0 * u;
    else
      bar_at.y -= 6.0 * u;
  }
  group_end();
}

void PlotCanvas::axes() {
  const PlotFrame& f = frame_;
  const double u = f.u;
  group_begin("axis");
  set_colour(9);
  set_line_width(0.25);
  polygon({{f.x0, f.y0}, {f.x1, f.y0}, {f.x1, f.y1}, {f.x0, f.y1}}, false);
  for (int direction = 0; direction < 2; ++direction) {
    const double low = direction == 0 ? f.x0 : f.y0;
    const double high = direction == 0 ? f.x1 : f.y1;
    int decimals = 0;
    const double spacing = axis_tick_spacing(high - low, decimals);
    if (!(spacing > 0.0)) continue;
    // For low 120, high 480 and spacing 100, the indices run from 2 to 4, giving ticks at 200, 300
    // and 400. Because 4 − 2 < 3, all three are labelled.
    const double first = std::ceil(low / spacing);
    const double last = std::floor(high / spacing);
    // An axis with 100 or more intervals gets no ticks. So does one whose index range is not
    // finite.
    if (!(last - first < 100.0)) continue;
    const bool every = last - first < 3.0;
    for (double k = first; k <= last; k += 1.0) {
      const double value = k * spacing;
      char label[64];
      std::snprintf(label, sizeof label, "%.*lf", decimals, value);
      // With three or more intervals only the even multiples of the spacing carry labels.
      const bool labelled = every || std::fmod(std::fabs(k), 2.0) == 0.0;
      if (direction == 0) {
        // Ticks point inwards from both opposite edges of the frame, and each label is repeated
        // outside both edges.
        line({value, f.y0}, {value, f.y0 + u});
        line({value, f.y1}, {value, f.y1 - u});
        if (labelled) {
          text_with({value, f.y0 - 1.5 * u}, label, 9, 6, 0.1);
          text_with({value, f.y1 + 0.5 * u}, label, 9, 6, 0.1);
        }
      } else {
        line({f.x0, value}, {f.x0 + u, value});
        line({f.x1, value}, {f.x1 - u, value});
        if (labelled) {
          text_with({f.x0 + 1.5 * u, value}, label, 9, 6, 0.1);
          text_with({f.x1 + 0.5 * u, value}, label, 9, 6, 0.1);
        }
      }
    }
  }
  group_end();
}

}  // namespace quavi
