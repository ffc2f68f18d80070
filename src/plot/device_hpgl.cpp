// HP-GL for pen plotters: pens are the colour indices, coordinates integer plotter units
// (truncated), no ellipses, groups or fills; polygons are drawn as their edges.
#include <cmath>
#include <cstdio>
#include <string>

#include "plot/device_formats.h"

namespace quavi {

namespace {

int unit(double device) { return static_cast<int>(device); }

class HpglDevice : public PlotDevice {
 public:
  using PlotDevice::PlotDevice;

  void open(const PlotFrame& f, const PlotHeader&) override {
    frame = f;
    out.put("IN;PU;SP0;LT;VS36;");
    // Fifteen pens with the plot's colours: readers know eight pens unless told more.
    out.put("NP%d;", kPlotColourCount);
    for (int pen = 1; pen < kPlotColourCount; ++pen) {
      unsigned r = 0, g = 0, b = 0;
      std::sscanf(plot_colour(pen), "#%2x%2x%2x", &r, &g, &b);
      out.put("PC%d,%u,%u,%u;", pen, r, g, b);
    }
    out.put("SC%d,%d,%d,%d,1;", 0, unit(f.device_width), 0, unit(f.device_height));
    out.put("\n");
  }
  // Pen up, home, pen away. No page advance, cutter or error output: a reader of the file
  // would start an empty second page for them.
  void close() override { out.put("PU;PA0,0;SP;\n"); }
  void colour(int index) override {
    colour_ = index;
    out.put("SP%d;", index);
  }
  void line_width(double width) override { width_ = width; }
  void line(PlotPoint a, PlotPoint b) override {
    // A line shorter than one plotter unit is no line on the plotter.
    if (x(a) == x(b) && y(a) == y(b)) return;
    out.put("PU%d,%d;", x(a), y(a));
    out.put("PD%d,%d;", x(b), y(b));
    out.put("\n");
  }
  void polygon(const std::vector<PlotPoint>& corners, bool) override {
    for (std::size_t k = 0; k < corners.size(); ++k) line(corners[k], corners[(k + 1) % corners.size()]);
  }
  void circle(PlotPoint c, double r, bool) override {
    out.put("PU%d,%d;PD;", x(c), y(c));
    // Chords of 6 degrees: with the default of 5 the last chord of a circle comes out with no
    // length in common readers, which then warn about it.
    out.put("CI%d,6;", std::max(1, unit(frame.length(r))));
    out.put("\n");
  }
  void text(PlotPoint at, const std::string& text, int) override {
    out.put("PU%d,%d;PD;", x(at), y(at));
    std::string label;
    // The label ends at the first character 3; line ends would start a new label line.
    for (char c : text) label += (c == '\x03' || c == '\n' || c == '\r') ? ' ' : c;
    out.write("LB" + label + "\x03");
    out.put("\n");
  }

 private:
  int x(PlotPoint p) const { return unit(frame.device_x(p.x)); }
  int y(PlotPoint p) const { return unit(frame.device_y(p.y)); }
};

}  // namespace

std::unique_ptr<PlotDevice> make_hpgl_device(PlotSink& sink) { return std::make_unique<HpglDevice>(sink); }

}  // namespace quavi
