// The page mapping, the colour table and the checked byte sink shared by the format writers.
#include "plot/device.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "base/output_file.h"
#include "plot/device_formats.h"

namespace quavi {

namespace {

constexpr const char* kColours[kPlotColourCount] = {
    "#FF00FF", "#00C0C0", "#00FF00", "#FFFF00", "#FF0000", "#C0C000", "#000000", "#FFFFFF",
    "#C00000", "#0000FF", "#DDDACF", "#EAD692", "#404000", "#C000C0", "#005FC0",
};

// Bytes are collected and handed to stdio in pieces of this size: one check per piece.
constexpr std::size_t kSinkChunk = 1 << 16;

// Width of the legend column right of the window, in symbol units: room for the program line
// at 8 points on a page of the default size.
constexpr double kLegendColumn = 45.0;

}  // namespace

const char* plot_colour(int index) {
  if (index < 0 || index >= kPlotColourCount) index = 6;
  return kColours[index];
}

PlotFrame make_plot_frame(double x0, double y0, double x1, double y1, double page_width, double page_height,
                          double symbol_size) {
  PlotFrame f;
  f.x0 = x0, f.y0 = y0, f.x1 = x1, f.y1 = y1;
  f.page_width = page_width;
  f.page_height = page_height;
  const double dx = 1.1 * std::fabs(x1 - x0);
  const double dy = 1.1 * std::fabs(y1 - y0);
  const double extent = std::max(dx, dy);
  f.u = symbol_size * extent;
  f.dash = 0.01 * extent;
  // A window that is thin in one direction (all points on a line) takes its scale from the
  // other; the caller never hands over a window without extent.
  const double sx = dx > 0.0 ? page_width / dx : HUGE_VAL;
  const double sy = dy > 0.0 ? page_height / dy : HUGE_VAL;
  f.s = std::min(sx, sy);
  f.legend_below = sx <= sy;
  f.ox = x0 - 4.0 * f.u;
  f.oy = y0 - 4.0 * f.u - (f.legend_below ? 10.0 * f.u : 0.0);
  f.device_width = (x1 - f.ox + 4.0 * f.u + (f.legend_below ? 0.0 : kLegendColumn * f.u)) * f.s;
  f.device_height = (y1 - f.oy + 4.0 * f.u) * f.s;
  return f;
}

std::unique_ptr<PlotDevice> make_plot_device(int format, PlotSink& sink) {
  switch (format) {
    case 1: return make_hpgl_device(sink);
    case 2: return make_svg_device(sink);
    case 3: return make_postscript_device(sink);
    case 4: return make_overlay_device(sink);
    default: return nullptr;
  }
}

void default_page_size(int format, double& width, double& height) {
  switch (format) {
    case 1: width = 32000.0, height = 24000.0; break;
    case 2: width = 800.0, height = 600.0; break;
    default: width = 595.0, height = 841.0; break;
  }
}

PlotSink::~PlotSink() {
  // A sink destroyed while the run unwinds drops its bytes: the output file is removed anyway.
}

void PlotSink::put(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof text) {
    buffer_.append(text, static_cast<std::size_t>(n));
  } else {
    std::string long_text(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(long_text.data(), long_text.size(), format, args);
    va_end(args);
    long_text.resize(static_cast<std::size_t>(n));
    buffer_ += long_text;
  }
  if (buffer_.size() >= kSinkChunk) flush();
}

void PlotSink::write(const std::string& text) {
  buffer_ += text;
  if (buffer_.size() >= kSinkChunk) flush();
}

void PlotSink::flush() {
  if (buffer_.empty()) return;
  const std::size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), stream_);
  check_written(stream_, written == buffer_.size() ? 0 : -1);
  buffer_.clear();
}

std::string svg_escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c >= 0x80) {
          // The file declares no encoding, so it is read as UTF-8: a Latin-1 byte goes in as
          // its character number, which is the same in Unicode.
          out += "&#" + std::to_string(c) + ";";
        } else if (c < 0x20 && c != '\t') {
          out += ' ';  // XML allows no other control characters
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string postscript_cleaned(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ';') continue;
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c == '\\' ? '/' : c;
  }
  return out;
}

std::string postscript_escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x80 || c < 0x20) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace quavi
