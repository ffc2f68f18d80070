// HP-GL for pen plotters: pens are the colour indices, coordinates integer plotter units
// (truncated), no groups or fills; polygons are drawn as their edges, ellipses as polygons of
// 60 chords (a plotter has no ellipse command, and a plot without its ellipses would lose
// what it is read for).
#include <cmath>
#include <cstdio>
#include <string>

#include "plot/device_formats.h"

namespace quavi {

namespace {

int unit(double device) { return static_cast<int>(device); }

// Labels are drawn from the plotter's 8-bit character set, HP Roman-8: the Latin-1 letters
// 0xA0 to 0xFF at their Roman-8 codes; '?' for the few signs Roman-8 lacks (copyright,
// registered, superscripts, multiplication and division signs, ...).
constexpr char kRoman8[96] = {
    '\x20', '\xB8', '\xBF', '\xBB', '\xBA', '\xBC', '?', '\xBD',  // A0
    '\xAB', '?', '\xF9', '\xFB', '?', '?', '?', '\xB0',  // A8
    '\xB3', '\xFE', '?', '?', '\xA8', '\xF3', '\xF4', '\xF2',  // B0
    '?', '?', '\xFA', '\xFD', '\xF7', '\xF8', '\xF5', '\xB9',  // B8
    '\xA1', '\xE0', '\xA2', '\xE1', '\xD8', '\xD0', '\xD3', '\xB4',  // C0
    '\xA3', '\xDC', '\xA4', '\xA5', '\xE6', '\xE5', '\xA6', '\xA7',  // C8
    '\xE3', '\xB6', '\xE8', '\xE7', '\xDF', '\xE9', '\xDA', '?',  // D0
    '\xD2', '\xAD', '\xED', '\xAE', '\xDB', '\xB1', '\xF0', '\xDE',  // D8
    '\xC8', '\xC4', '\xC0', '\xE2', '\xCC', '\xD4', '\xD7', '\xB5',  // E0
    '\xC9', '\xC5', '\xC1', '\xCD', '\xD9', '\xD5', '\xD1', '\xDD',  // E8
    '\xE4', '\xB7', '\xCA', '\xC6', '\xC2', '\xEA', '\xCE', '?',  // F0
    '\xD6', '\xCB', '\xC7', '\xC3', '\xCF', '\xB2', '\xF1', '\xEF',  // F8
};

std::string roman8_label(const std::string& text) {
  std::string label;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\x03' || c == '\n' || c == '\r')
      label += ' ';  // the label ends at the first character 3; line ends would start a new line
    else if (byte >= 0xA0)
      label += kRoman8[byte - 0xA0];
    else if (byte >= 0x80)
      label += '?';
    else
      label += c;
  }
  return label;
}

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
  void ellipse(PlotPoint c, double across, double along, double azimuth, bool) override {
    constexpr int kChords = 60;
    const double se = std::sin(azimuth), ce = std::cos(azimuth);
    std::string path;
    int first_x = 0, first_y = 0, last_x = 0, last_y = 0;
    for (int k = 0; k <= kChords; ++k) {
      const double t = 2.0 * M_PI * (k % kChords) / kChords;
      const double a = along * std::cos(t), b = across * std::sin(t);
      // Along the azimuth (east sin, north cos) and across it (east cos, north −sin).
      const PlotPoint p{c.x + a * se + b * ce, c.y + a * ce - b * se};
      const int px = x(p), py = y(p);
      if (k == 0) {
        first_x = last_x = px, first_y = last_y = py;
        continue;
      }
      // A chord shorter than one plotter unit is no chord on the plotter.
      if (px == last_x && py == last_y) continue;
      path += (path.empty() ? "" : ",") + std::to_string(px) + "," + std::to_string(py);
      last_x = px, last_y = py;
    }
    if (path.empty()) return;
    out.put("PU%d,%d;", first_x, first_y);
    out.write("PD" + path + ";\n");
  }
  void text(PlotPoint at, const std::string& text, const TextStyle& look) override {
    if (look.colour != colour_) out.put("SP%d;", look.colour);
    out.put("PU%d,%d;PD;", x(at), y(at));
    out.write("LB" + roman8_label(text) + "\x03");
    if (look.colour != colour_) out.put("SP%d;", colour_);
    out.put("\n");
  }

 private:
  int x(PlotPoint p) const { return unit(frame.device_x(p.x)); }
  int y(PlotPoint p) const { return unit(frame.device_y(p.y)); }
};

}  // namespace

std::unique_ptr<PlotDevice> make_hpgl_device(PlotSink& sink) { return std::make_unique<HpglDevice>(sink); }

}  // namespace quavi
