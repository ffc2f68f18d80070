// The drawing state on top of a format writer: colour, text size and line width (a format
// command only when a value changes), styled lines (dashed, dotted, arrows), point symbols,
// and the legend with its scale bars and the coordinate axes, drawn at open.
#pragma once

#include <string>
#include <vector>

#include "plot/device.h"

namespace quavi {

// A scale bar: `length` metres on the page stand for the quantity named by `label` (its unit
// text and layer name, " [mm] Ellipsen").
struct ScaleBar {
  bool shown = false;
  double length = 0.0;
  std::string label;
};

struct PlotLegend {
  bool title_block = true;
  bool axes = true;
  std::string title;       // the input file name
  std::string creator;     // program, version, maker line
  std::string run_header;  // may hold several lines
  ScaleBar ellipses;
  ScaleBar changes;
};

enum LineStyle : int { solid = 1, dashed = 2, short_dashed = 3, dotted = 4, arrow = 5 };

// Point symbol kinds: 1 free point (circle), 2 fixed point (triangle), 3 filled circle,
// 4 square.
enum PointSymbol : int { symbol_free = 1, symbol_fixed = 2, symbol_filled = 3, symbol_square = 4 };

class PlotCanvas {
 public:
  PlotCanvas(PlotDevice& device, const TextStyle& text_style) : device_(device), text_style_(text_style) {}

  // Writes the header, then the legend and the axes (in their own groups).
  void open(const PlotFrame& frame, const PlotLegend& legend);
  void close() { device_.close(); }
  const PlotFrame& frame() const { return frame_; }

  void set_colour(int index);
  void set_text_size(int size) { text_size_ = size; }
  void set_line_width(double width);

  void line(PlotPoint a, PlotPoint b) { device_.line(a, b); }
  void styled_line(PlotPoint a, PlotPoint b, int style);
  void circle(PlotPoint c, double r) { device_.circle(c, r, false); }
  void filled_circle(PlotPoint c, double r) { device_.circle(c, r, true); }
  void ellipse(PlotPoint c, double across, double along, double azimuth, bool filled) {
    device_.ellipse(c, across, along, azimuth, filled);
  }
  void polygon(const std::vector<PlotPoint>& corners, bool filled) { device_.polygon(corners, filled); }
  void text(PlotPoint at, const std::string& text) {
    device_.text(at, text, {colour_, text_size_, line_width_});
  }
  // One text in its own colour, size and width; the drawing state is left as it is.
  void text_with(PlotPoint at, const std::string& text, int colour, int size, double width) {
    device_.text(at, text, {colour, size, width});
  }
  void text_default(PlotPoint at, const std::string& text) {
    text_with(at, text, text_style_.colour, text_style_.size, text_style_.width);
  }
  void group_begin(const std::string& name) { device_.group_begin(name); }
  void group_end() { device_.group_end(); }

  // The symbol of a point and its name beside it, as one numbered group.
  void point(PlotPoint at, int symbol, const std::string& name, int number);
  // Distance from a point's centre at which lines to it start, outside its symbol.
  double symbol_clearance(int symbol) const;

 private:
  void legend(const PlotLegend& legend);
  void scale_bar(PlotPoint at, const ScaleBar& bar);
  void axes();

  PlotDevice& device_;
  TextStyle text_style_;  // of point names and other plain texts (".Plot" TextColor, TextSize, StrokeWidth)
  PlotFrame frame_;
  int colour_ = -1;
  int text_size_ = 12;
  double line_width_ = -1.0;
};

// The tick spacing of an axis over `extent` metres: the power of ten not above the extent,
// halved when fewer than three intervals would result; `decimals` the digits its labels need.
double axis_tick_spacing(double extent, int& decimals);

}  // namespace quavi
