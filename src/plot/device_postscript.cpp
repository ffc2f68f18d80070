// Encapsulated PostScript. The texts are collected apart and appended after all drawing, so
// that no line or filled ellipse covers a point name. They are held in memory rather than in a
// file beside the plot: two runs in one folder must not share a text file.
#include <cmath>
#include <string>

#include "plot/device_formats.h"

namespace quavi {

namespace {

constexpr const char* kProcedures[] = {
    "250 dict begin\n", "\n", "/A /setgray load def\n", "/B /setdash load def\n", "/C /setrgbcolor load def\n",
    "/D /rlineto load def\n", "/E {dup stringwidth pop} bind def\n", "/F /fill load def\n",
    "/G /rmoveto load def\n", "/L /lineto load def\n", "/M {stroke moveto} bind def\n", "/m {moveto} bind def\n",
    "/N /newpath load def\n", "/O {M {D} repeat P V C F U S} def\n", "/o {M {D} repeat P V A F U S} def\n",
    "/P /closepath load def\n", "/Q {M {D} repeat P V C F U N} def\n", "/q {M {D} repeat P V A F U N} def\n",
    "/t {M {D} repeat P S} def\n", "/R /rotate load def\n", "/S /stroke load def\n", "/T /translate load def\n",
    "/U /grestore load def\n", "/V /gsave load def\n", "/W /setlinewidth load def\n",
    "/X {M dup 0 D dup -0.5 mul dup G 0 exch D S} bind def\n", "/Y {findfont exch scalefont setfont} bind def\n",
    "/Z /show load def\n", "/A0 {0 exch M 0 D D D D D 0 D P V A F U N} bind def\n",
    "/A1 {0 exch M 0 D D D D D 0 D P V A F U S} bind def\n", "/A2 {0 exch M 0 D D D D D 0 D P V C F U N} bind def\n",
    "/A3 {0 exch M 0 D D D D D 0 D P V C F U S} bind def\n", "/A4 {0 exch M 0 D D D D D 0 D P S} bind def\n",
    "/C0 {0 360 arc V A F U N} bind def\n", "/C1 {0 360 arc V A F U S} bind def\n",
    "/C2 {0 360 arc V C F U N} bind def\n", "/C3 {0 360 arc V C F U S} bind def\n", "/C4 {0 360 arc S} bind def\n",
    // Point names are Latin-1: Helvetica re-encoded so that "show" finds their glyphs.
    "/Helvetica findfont dup length dict begin\n",
    "  {1 index /FID ne {def} {pop pop} ifelse} forall\n",
    "  /Encoding ISOLatin1Encoding def currentdict end\n",
    "/Helvetica-Latin1 exch definefont pop\n",
    "/F0 {/Helvetica-Latin1 Y} bind def\n", "/Ellipsedict 7 dict def\n", "/Ellipse {\n", "  Ellipsedict begin\n",
    "  /angle exch def\n", "  /yrad exch def\n", "  /xrad exch def\n", "  /y exch def\n", "  /x exch def\n",
    "  /transmatrix matrix currentmatrix def\n", "  x y translate\n", "  angle neg rotate\n",
    "  xrad yrad scale\n", "  0 0 1 0 360 arc\n", "  transmatrix setmatrix\n", "  end\n", "} def\n",
    "/#copies 1 def\n",
};

// Writes Encapsulated PostScript in two streams. The drawing calls go straight to the sink, while
// texts are kept in `texts_` and written at `close`. `open` must come first: it stores the frame,
// writes the prolog that defines the one- and two-letter procedures used below, and resets the
// text state.
class PostScriptDevice : public PlotDevice {
 public:
  using PlotDevice::PlotDevice;

  void open(const PlotFrame& f, const PlotHeader& header) override {
    frame = f;
    // The percent signs are passed as arguments because `put` is printf-style, so a literal "%" in
    // the format would be read as a directive.
    out.put("%s!PS-Adobe-2.0 EPSF-3.0\n", "%");
    // The bounding box is rounded up to whole device units, so a drawing 612.3 wide is given 613.
    out.put("%sBoundingBox: %d %d %d %d\n", "%%", 0, 0, static_cast<int>(std::ceil(f.device_width)),
            static_cast<int>(std::ceil(f.device_height)));
    out.put("%sPages: 1 1\n", "%%");
    out.put("%sTitle: %s\n", "%%", postscript_cleaned(header.title).c_str());
    out.put("%sCreator: %s\n", "%%", postscript_cleaned(header.creator).c_str());
    out.put("%sCreationDate:\n", "%%");
    out.put("%sFor:\n", "%%");
    out.put("%sOrientation: Landscape\n", "%%");
    out.put("%sEndComments\n", "%%");
    out.put("%sBeginProlog\n", "%%");
    out.put("%s Begin pslib header\n", "%%");
    // Each prolog line goes through "%s" so its contents are never read as a format.
    for (const char* line : kProcedures) out.put("%s", line);
    out.put("%sEndProlog\n", "%%");
    out.put("%sBeginSetup\n", "%%");
    out.put("%sEndSetup\n", "%%");
    out.put("%sPage: 1 1\n", "%%");
    out.put("1 setlinecap 1 setlinejoin\n");
    // Resetting `text_colour_` to -1 makes the first text write its colour into `texts_`, whatever
    // the drawing colour is at that point.
    texts_.clear();
    text_colour_ = -1;
  }

  void close() override {
    // The buffered texts come after every drawing command, so they are painted on top. "end"
    // closes the dictionary that the prolog opened with "250 dict begin".
    out.write(texts_);
    texts_.clear();
    out.put("stroke\n");
    out.put("showpage\n");
    out.put("end\n");
    out.put("%sEOF\n", "%%");
  }

  void colour(int index) override {
    colour_ = index;
    out.write(rgb(index));
  }
  void line_width(double width) override {
    width_ = width;
    // The width is written as given, not scaled by the frame.
    out.put("%f W\n", width);
  }
  void line(PlotPoint a, PlotPoint b) override {
    out.put("%lf %lf m ", frame.device_x(a.x), frame.device_y(a.y));
    out.put("%lf %lf L S\n", frame.device_x(b.x), frame.device_y(b.y));
  }
  // An empty corner list writes nothing. The first corner is repeated to close the outline. When
  // the polygon is filled, "V F U" fills inside gsave/grestore, so the path survives for the
  // stroke that follows.
  void polygon(const std::vector<PlotPoint>& corners, bool filled) override {
    if (corners.empty()) return;
    out.put("N %lf %lf m ", frame.device_x(corners[0].x), frame.device_y(corners[0].y));
    for (std::size_t k = 1; k < corners.size(); ++k)
      out.put("%lf %lf L ", frame.device_x(corners[k].x), frame.device_y(corners[k].y));
    out.put("%lf %lf L ", frame.device_x(corners[0].x), frame.device_y(corners[0].y));
    if (filled) out.put("V F U ");
    out.put("S\n");
  }
  void circle(PlotPoint c, double r, bool filled) override {
    if (filled) out.write(rgb(colour_));
    out.put("%lf %lf %lf %s\n", frame.device_x(c.x), frame.device_y(c.y), frame.length(r), filled ? "C3" : "C4");
  }
  // The azimuth is turned from radians into degrees, and the procedure rotates by its negative. At
  // azimuth 0 the along semi-axis points north; at π/2 (90) it points east.
  void ellipse(PlotPoint c, double across, double along, double azimuth, bool filled) override {
    // Ellipse draws only the path; the stroke (or fill) ends it, with the current colour.
    out.put("N %lf %lf %lf %lf %lf Ellipse %s\n", frame.device_x(c.x), frame.device_y(c.y), frame.length(across),
            frame.length(along), azimuth * 180.0 / M_PI, filled ? "V F U S" : "S");
  }
  // Every text is first cleaned (line ends and ";" dropped, double blanks made single, backslash
  // turned to slash) and then escaped. A colour command is added only when the colour differs from
  // that of the previous buffered text.
  void text(PlotPoint at, const std::string& text, const TextStyle& look) override {
    if (look.colour != text_colour_) {
      texts_ += rgb(look.colour);
      text_colour_ = look.colour;
    }
    const int size = look.size;
    char position[96];
    // F0 takes the size from the stack and sets Helvetica-Latin1 at that size; m moves to the
    // position; Z shows the string.
    std::snprintf(position, sizeof position, "%lf %lf m %d F0 (", frame.device_x(at.x), frame.device_y(at.y), size);
    texts_ += position;
    texts_ += postscript_escaped(postscript_cleaned(text));
    texts_ += ") Z S\n";
  }
  // A group becomes only a comment block in the file.
  void group_begin(const std::string& name) override {
    out.put("%s\n%s %s\n%s\n", "%", "%", postscript_cleaned(name).c_str(), "%");
  }

 private:
  // "#RRGGBB" is parsed into three fractions of 255 followed by the C (setrgbcolor) procedure. For
  // example, "#C00000" gives "0.752941 0.000000 0.000000 C". An index out of range falls back to
  // colour 6 through `plot_colour`.
  static std::string rgb(int index) {
    unsigned r = 0, g = 0, b = 0;
    std::sscanf(plot_colour(index), "#%2x%2x%2x", &r, &g, &b);
    char text[64];
    std::snprintf(text, sizeof text, "%f %f %f C\n", r / 255.0, g / 255.0, b / 255.0);
    return text;
  }

  std::string texts_;
  int text_colour_ = -1;
};

}  // namespace

std::unique_ptr<PlotDevice> make_postscript_device(PlotSink& sink) {
  return std::make_unique<PostScriptDevice>(sink);
}

}  // namespace quavi
