// The device layer on its own: texts as each reader needs them, state commands written once,
// HP-GL's integer coordinates, the overlay's conversion against PROJ's values, the axis tick
// rule and the connection pattern of the observation symbols.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "base/messages.h"
#include "model/observation_types.h"
#include "plot/canvas.h"
#include "plot/device.h"
#include "plot/observation_symbols.h"
#include "support/files.h"

namespace quavi {
namespace {

struct EscapeCase {
  const char* name;
  std::string input;
  std::string svg;
  std::string postscript;  // after cleaning and escaping
};

// Expected texts written by hand from the rules: XML's five-character references; a
// PostScript string keeps ( ) \ only escaped, and the cleaning drops ";" and line ends, turns
// "\" into "/" and two blanks into one; Latin-1 bytes as their numbers (228 = 0xE4 = \344).
const EscapeCase kEscapes[] = {
    {"markup", "A&B<C>\"D\"", "A&amp;B&lt;C&gt;&quot;D&quot;", "A&B<C>\"D\""},
    {"latin1", "M\xFCller \xE4", "M&#252;ller &#228;", "M\\374ller \\344"},
    {"postscript_cleaning", "a;b\\c  d\n(e)", "a;b\\c  d (e)", "ab/c d\\(e\\)"},
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, AsEachReaderNeedsThem) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(svg_escaped(c.input), c.svg);
  EXPECT_EQ(postscript_escaped(postscript_cleaned(c.input)), c.postscript);
}

INSTANTIATE_TEST_SUITE_P(Device, Escapes, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Draws into a temporary stream through the writer of `format` and returns the bytes.
template <class Draw>
std::string drawn(int format, const PlotFrame& frame, Draw&& draw) {
  std::FILE* stream = std::tmpfile();
  {
    PlotSink sink(stream);
    auto device = make_plot_device(format, sink);
    PlotCanvas canvas(*device, TextStyle{});
    PlotLegend legend;
    legend.title_block = false;
    legend.axes = false;
    canvas.open(frame, legend);
    draw(canvas);
    canvas.close();
    sink.flush();
  }
  std::string bytes = testing::read_stream(stream);
  std::fclose(stream);
  return bytes;
}

// The number after the first `key` at or after `from` (NaN when none).
double value_after(const std::string& text, const std::string& key, std::size_t from = 0) {
  const std::size_t k = text.find(key, from);
  if (k == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + k + key.size(), nullptr);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
  return n;
}

// 100 m × 100 m on a 595 × 841 page: s = 595 / 110.
PlotFrame square_frame() { return make_plot_frame(0.0, 0.0, 100.0, 100.0, 595.0, 841.0, 0.01); }

TEST(Device, FrameFollowsThePageMapping) {
  const PlotFrame f = square_frame();
  EXPECT_DOUBLE_EQ(f.s, 595.0 / 110.0);
  EXPECT_DOUBLE_EQ(f.u, 1.1);
  EXPECT_TRUE(f.legend_below);  // the x ratio is the smaller
  EXPECT_DOUBLE_EQ(f.device_x(0.0), 4.4 * f.s);
  EXPECT_DOUBLE_EQ(f.device_y(0.0), 15.4 * f.s);  // 4 u margin and 10 u legend
  EXPECT_DOUBLE_EQ(f.svg_y(100.0), 11.0 * f.s);   // 10 u above the window
}

TEST(Device, SameColourTwiceWritesOneCommand) {
  // Colour 4 is #FF0000: "1.000000 0.000000 0.000000 C".
  const std::string eps = drawn(3, square_frame(), [](PlotCanvas& c) {
    c.set_colour(4);
    c.set_colour(4);
    c.line({0, 0}, {10, 10});
    c.set_colour(4);
  });
  EXPECT_EQ(count(eps, "1.000000 0.000000 0.000000 C\n"), 1u) << eps;
  const std::string hpgl = drawn(1, square_frame(), [](PlotCanvas& c) {
    c.set_colour(4);
    c.set_colour(4);
  });
  EXPECT_EQ(count(hpgl, "SP4;"), 1u);
}

TEST(Device, PostScriptTextsFollowAllLines) {
  const std::string eps = drawn(3, square_frame(), [](PlotCanvas& c) {
    c.text({10, 10}, "P;1\\a");
    c.line({0, 0}, {10, 10});
  });
  const std::size_t text = eps.find("(P1/a) Z S");
  ASSERT_NE(text, std::string::npos) << eps;
  EXPECT_GT(text, eps.find(" L S\n"));
}

TEST(Device, SvgTextWithoutLeadingBlanks) {
  const std::string svg = drawn(2, square_frame(), [](PlotCanvas& c) { c.text({10, 10}, "   A&B"); });
  EXPECT_NE(svg.find(">A&amp;B</text>"), std::string::npos) << svg;
}

TEST(Device, HpglCoordinatesAreTruncated) {
  // s = 595/110 = 5.409...; x = 2 m lies at (2 + 4.4)·s = 34.618 device units, y = 3 m at
  // (3 + 15.4)·s = 99.527: truncated 34 and 99, where rounding would give 35 and 100.
  const std::string hpgl = drawn(1, square_frame(), [](PlotCanvas& c) { c.line({2, 3}, {50, 50}); });
  EXPECT_NE(hpgl.find("PU34,99;"), std::string::npos) << hpgl;
}

TEST(Device, HpglLabelsInRoman8) {
  // HP Roman-8 codes (the plotter's 8-bit set): u-umlaut 0xCF, A/O/U-umlaut 0xD8, 0xDA, 0xDB,
  // sharp s 0xDE, e-acute 0xC5; the copyright sign has none. hp2xx draws these glyphs.
  const std::string hpgl =
      drawn(1, square_frame(), [](PlotCanvas& c) { c.text({10, 10}, "M\xFCller \xC4\xD6\xDC\xDF \xE9\xA9"); });
  EXPECT_NE(hpgl.find("LBM\xCFller \xD8\xDA\xDB\xDE \xC5?\x03"), std::string::npos) << hpgl;
}

TEST(Device, OverlayLineAgainstProj) {
  // Two points of tests/refsys/data/overlay_reference.txt, with PROJ's WGS84 values:
  // (3500000.00000, 5589710.95983) -> 50.4432474623 N, 8.9989406242 E and
  // (3575160.83188, 5788044.67730) -> 52.2208374903 N, 10.0987367096 E.
  PlotFrame frame = make_plot_frame(3500000.0, 5589710.0, 3576000.0, 5789000.0, 1000.0, 1000.0, 0.01);
  const std::string overlay = drawn(4, frame, [](PlotCanvas& c) {
    c.set_line_width(1.0);
    c.line({3500000.00000, 5589710.95983}, {3575160.83188, 5788044.67730});
  });
  EXPECT_EQ(overlay.find("[Symbol 1]\nTyp=3\nGroup=1\n"), 0u) << overlay;
  EXPECT_EQ(count(overlay, "[Symbol "), 1u);
  EXPECT_NE(overlay.find("Size=1\nArt=1\nPunkte=2\nXKoord0="), std::string::npos);
  EXPECT_NE(overlay.find("[Overlay]\nSymbols=1\n[MapLage]\nMapName=Top. Karte 1:50.000 Nieders.\nDimmFc=100\nZoomFc=100\n"),
            std::string::npos);
  EXPECT_EQ(overlay.substr(overlay.size() - 8), "RefOn=0\n");
  const double m[7] = {0.0, value_after(overlay, "XKoord0="), value_after(overlay, "YKoord0="),
                       value_after(overlay, "XKoord1="), value_after(overlay, "YKoord1="),
                       value_after(overlay, "CenterLat="), value_after(overlay, "CenterLong=")};
  // 1e-7 degrees is about a centimetre; PROJ's small-angle rotations differ by 0.3 mm.
  EXPECT_NEAR(m[1], 8.9989406242, 1e-7);
  EXPECT_NEAR(m[2], 50.4432474623, 1e-7);
  EXPECT_NEAR(m[3], 10.0987367096, 1e-7);
  EXPECT_NEAR(m[4], 52.2208374903, 1e-7);
  EXPECT_NEAR(m[5], (50.4432474623 + 52.2208374903) / 2.0, 1e-7);
  EXPECT_NEAR(m[6], (8.9989406242 + 10.0987367096) / 2.0, 1e-7);
}

TEST(Device, OverlayRefusesCoordinatesOutsideAnyZone) {
  std::FILE* error_file = std::tmpfile();
  set_error_stream(error_file);
  int exit_code = 0;
  try {
    drawn(4, square_frame(), [](PlotCanvas& c) { c.line({0, 0}, {10, 10}); });
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
  }
  set_error_stream(nullptr);
  std::fclose(error_file);
  EXPECT_EQ(exit_code, 204);
}

struct TickCase {
  double extent;
  double spacing;
  int decimals;
};

// The power of ten not above the extent, halved below three intervals.
const TickCase kTicks[] = {
    {1200.0, 500.0, 0},  // 1000 would give 1.2 intervals
    {4000.0, 1000.0, 0},
    {0.35, 0.1, 1},
    {0.25, 0.05, 2},
    {2.0e7, 5.0e6, 0},
};

TEST(Device, AxisTickSpacing) {
  for (const TickCase& c : kTicks) {
    int decimals = -1;
    EXPECT_DOUBLE_EQ(axis_tick_spacing(c.extent, decimals), c.spacing) << c.extent;
    EXPECT_EQ(decimals, c.decimals) << c.extent;
  }
}

TEST(ObservationSymbols, ConnectionIsSolidWhereADrawnPatternHasDashes) {
  // The direction pattern "---------     " has 14 characters, 9 of them dashes. Step j of the 21
  // of a half falls on character (2j + 1)·14 / 42, a dash while (2j + 1)·14 < 9·42, i.e. for
  // j = 0 .. 12: 13 solid steps from the first point. The distance pattern "    |         "
  // has no dash and leaves the other half dashed.
  ASSERT_STREQ(observation_type(type_H).plot_style, "---------     ");
  PairFlags flags;
  flags.from_first.set(type_H);
  flags.from_second.set(type_S);
  EXPECT_EQ(connection_pattern(flags), std::string(13, 'S') + std::string(29, 'G'));
  PairFlags mirrored;
  mirrored.from_second.set(type_H);
  EXPECT_EQ(connection_pattern(mirrored), std::string(29, 'G') + std::string(13, 'S'));
}

TEST(ObservationSymbols, DistanceTickAtItsStep) {
  // "    |         ": the tick ends the fifth of 14 steps, at 5/14 of the way; the line from
  // (0, 0) to (14, 0) puts it at x = 5, across the line (north-south), one symbol unit long.
  const PlotFrame frame = square_frame();
  const std::string svg = drawn(2, frame, [](PlotCanvas& c) { draw_pattern(c, {0, 0}, {14, 0}, "    |         "); });
  const std::size_t line = svg.find("<line ");
  ASSERT_NE(line, std::string::npos) << svg;
  const double m[5] = {0.0, value_after(svg, "x1=\"", line), value_after(svg, "y1=\"", line),
                       value_after(svg, "x2=\"", line), value_after(svg, "y2=\"", line)};
  EXPECT_NEAR(m[1], frame.device_x(5.0), 1e-6);
  EXPECT_NEAR(m[3], frame.device_x(5.0), 1e-6);
  EXPECT_NEAR(std::fabs((m[4]) - (m[2])), frame.length(frame.u), 1e-6);
}

}  // namespace
}  // namespace quavi
