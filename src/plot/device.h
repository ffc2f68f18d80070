// The plot's device layer: drawing operations in world coordinates (metres of the network, east
// as x, north as y) that a format writer maps onto a page and writes as HP-GL, SVG,
// Encapsulated PostScript or a map overlay file.
//
// The page: the world window grows by a tenth (dx = 1.1·(x1 − x0), dy likewise); the scale s
// (device units per metre) is the smaller of page width / dx and page height / dy; the symbol
// unit u = symbol size · max(dx, dy) in metres; a margin of 4·u surrounds the window, and the
// legend takes a band of 10·u below it when the page is relatively wider, else a column of
// 45·u to its right. Device x = (x − ox)·s; device y = (y − oy)·s, or in SVG, whose y axis
// points down, (10·u + y1 − y)·s.
//
// Texts are ISO 8859-1 bytes; each writer encodes them so that its reader shows them (SVG as
// character references, PostScript with a Latin-1 font and octal escapes).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quavi {

struct PlotPoint {
  double x = 0.0;  // east [m]
  double y = 0.0;  // north [m]
};

inline constexpr int kPlotColourCount = 15;
// "#RRGGBB" of colour index 0 to 14.
const char* plot_colour(int index);

// The page every writer maps onto; fixed at open.
struct PlotFrame {
  double x0 = 0.0, y0 = 0.0, x1 = 1.0, y1 = 1.0;  // world window [m]
  double page_width = 0.0, page_height = 0.0;     // device units
  double s = 1.0;                                 // device units per metre
  double ox = 0.0, oy = 0.0;                      // world origin of the device
  double u = 0.01;                                // symbol unit [m]
  double dash = 0.01;                             // dash unit [m]
  bool legend_below = true;
  double device_width = 0.0, device_height = 0.0;  // extent of the drawing with margins and legend

  double device_x(double x) const { return (x - ox) * s; }
  double device_y(double y) const { return (y - oy) * s; }
  // SVG: y down, 10 symbol units above the window.
  double svg_y(double y) const { return (10.0 * u + y1 - y) * s; }
  double length(double d) const { return d * s; }
};

// The window, scale and margins for a world window and a page (device units); symbol_size is
// the fraction of the larger extent that one symbol unit takes.
PlotFrame make_plot_frame(double x0, double y0, double x1, double y1, double page_width, double page_height,
                          double symbol_size);

// How one text looks: colour index, size in points, stroke width.
struct TextStyle {
  int colour = 6;
  int size = 12;
  double width = 0.1;
};

// What the file header names: the title (the input file name) and the program's line.
struct PlotHeader {
  std::string title;
  std::string creator;  // program, version and maker line
};

// The bytes of a plot on their way into the output stream; writes are checked (fatal 175).
class PlotSink {
 public:
  explicit PlotSink(std::FILE* stream) : stream_(stream) {}
  ~PlotSink();
  PlotSink(const PlotSink&) = delete;
  PlotSink& operator=(const PlotSink&) = delete;
  void put(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void write(const std::string& text);
  void flush();

 private:
  std::FILE* stream_;
  std::string buffer_;
};

// One format writer. The caller (the canvas) keeps the drawing state and calls `colour`,
// `line_width` only when a value changes; every drawing call gets world coordinates.
class PlotDevice {
 public:
  explicit PlotDevice(PlotSink& sink) : out(sink) {}
  virtual ~PlotDevice() = default;
  PlotDevice(const PlotDevice&) = delete;
  PlotDevice& operator=(const PlotDevice&) = delete;

  virtual void open(const PlotFrame& frame, const PlotHeader& header) = 0;
  virtual void close() = 0;
  virtual void colour(int index) = 0;
  virtual void line_width(double width) = 0;
  virtual void line(PlotPoint a, PlotPoint b) = 0;
  virtual void polygon(const std::vector<PlotPoint>& corners, bool filled) = 0;
  virtual void circle(PlotPoint centre, double radius, bool filled) = 0;
  // across: semi-axis across the direction, along: semi-axis along it; azimuth in radians from
  // north towards east. Formats without ellipses write nothing.
  virtual void ellipse(PlotPoint, double /*across*/, double /*along*/, double /*azimuth*/, bool /*filled*/) {}
  // A text in its own look; the drawing state (colour, line width) stays as it is.
  virtual void text(PlotPoint at, const std::string& text, const TextStyle& look) = 0;
  // A dotted line as one element of the format; false when the format has none (the canvas
  // then draws the dots).
  virtual bool dotted_line(PlotPoint, PlotPoint) { return false; }
  virtual void rect(PlotPoint, PlotPoint) {}
  virtual void group_begin(const std::string&) {}
  virtual void group_end() {}
  virtual void point_begin(int /*number*/) {}
  virtual void point_end() {}

 protected:
  PlotSink& out;
  PlotFrame frame;
  int colour_ = 7;
  double width_ = 0.1;
};

// The writer of format index 1 HP-GL, 2 SVG, 3 PostScript, 4 overlay; nullptr for others.
std::unique_ptr<PlotDevice> make_plot_device(int format, PlotSink& sink);

// The page size of a format when the input names none (device units).
void default_page_size(int format, double& width, double& height);

// Texts as each format needs them.
std::string svg_escaped(const std::string& text);          // &, <, >, " and bytes >= 0x80 as references
std::string postscript_escaped(const std::string& text);   // ( ) \ as escapes, bytes >= 0x80 as \ooo
std::string postscript_cleaned(const std::string& text);   // no line ends, no ";", one blank for two, \ -> /

}  // namespace quavi
