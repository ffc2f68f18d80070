// The map overlay of a topographic map viewer: sections of symbols in WGS84 degrees,
// converted from Gauss-Krueger coordinates on the Bessel ellipsoid, and the map's centre as
// the mean of every converted point. World coordinates are not mapped onto a page.
#include <cmath>
#include <optional>
#include <string>

#include "base/messages.h"
#include "plot/device_formats.h"
#include "refsys/angles.h"
#include "refsys/catalogue.h"

namespace quavi {

namespace {

constexpr const char* kMapName = "Top. Karte 1:50.000 Nieders.";

// The viewer's colour of a plot colour.
int overlay_colour(int index) {
  switch (index) {
    case 1: return 5;
    case 4: return 1;
    case 6: return 3;
    case 9: return 3;
    default: return 9;
  }
}

struct Degrees {
  double longitude;
  double latitude;
};

class OverlayDevice : public PlotDevice {
 public:
  using PlotDevice::PlotDevice;

  void open(const PlotFrame& f, const PlotHeader&) override {
    frame = f;
    prepare_reference_systems();
    const ReferenceCatalogue& catalogue = reference_catalogue();
    const int source = find_ellipsoid("Bessel");
    const int target = find_ellipsoid("WGS84");
    bessel_ = catalogue.ellipsoids[source].parameters;
    wgs84_ = catalogue.ellipsoids[target].parameters;
    gauss_krueger_ = catalogue.zones[find_zone("GK")].parameters;
    same_ellipsoid_ = source == target;
    if (!same_ellipsoid_) shift_ = catalogue.datum_shifts[find_datum_shift_between(source, target)].shift;
    symbols_ = 0;
    sum_latitude_ = sum_longitude_ = 0.0;
    converted_ = 0;
  }

  void close() override {
    out.put("[Overlay]\n");
    out.put("Symbols=%d\n", symbols_);
    out.put("[MapLage]\n");
    out.put("MapName=%s\n", kMapName);
    out.put("DimmFc=100\n");
    out.put("ZoomFc=100\n");
    const double n = converted_ > 0 ? converted_ : 1;
    out.put("CenterLat=%.8lf\n", sum_latitude_ / n);
    out.put("CenterLong=%.8lf\n", sum_longitude_ / n);
    out.put("RefOn=0\n");
  }

  void colour(int index) override { colour_ = index; }
  void line_width(double width) override { width_ = width; }

  void line(PlotPoint a, PlotPoint b) override { styled_line(a, b, 1); }
  // Dotted lines are one symbol with the viewer's line style 4, not many pieces.
  bool dotted_line(PlotPoint a, PlotPoint b) override {
    styled_line(a, b, 4);
    return true;
  }
  void styled_line(PlotPoint a, PlotPoint b, int style) {
    const Degrees da = convert(a), db = convert(b);
    out.put("[Symbol %d]\n", ++symbols_);
    out.put("Typ=%d\n", 3);
    out.put("Group=1\n");
    out.put("Col=%d\n", overlay_colour(colour_));
    out.put("Zoom=%d\n", 2);
    out.put("Size=%d\n", static_cast<int>(width_));
    out.put("Art=%d\n", style);
    out.put("Punkte=%d\n", 2);
    out.put("XKoord%d=%.8lf\n", 0, da.longitude);
    out.put("YKoord%d=%.8lf\n", 0, da.latitude);
    out.put("XKoord%d=%.8lf\n", 1, db.longitude);
    out.put("YKoord%d=%.8lf\n", 1, db.latitude);
  }
  void polygon(const std::vector<PlotPoint>& corners, bool) override {
    for (std::size_t k = 0; k < corners.size(); ++k) line(corners[k], corners[(k + 1) % corners.size()]);
  }
  void circle(PlotPoint c, double r, bool) override {
    const Degrees d = convert(c);
    out.put("[Symbol %d]\n", ++symbols_);
    out.put("Typ=6\n");
    out.put("Group=1\n");
    out.put("Width=%d\n", static_cast<int>(r * 0.5));
    out.put("Height=%d\n", static_cast<int>(r * 0.5));
    out.put("Dir=100\n");
    out.put("Art=1\n");
    out.put("Col=%d\n", overlay_colour(colour_));
    out.put("Zoom=%d\n", 2);
    out.put("Size=%d\n", 101);
    out.put("Area=1\n");
    out.put("XKoord=%.8lf\n", d.longitude);
    out.put("YKoord=%.8lf\n", d.latitude);
  }
  void text(PlotPoint at, const std::string& text, const TextStyle& look) override {
    const Degrees d = convert(at);
    std::string shown;
    for (char c : text) shown += (c == '\n' || c == '\r') ? ' ' : c;
    out.put("[Symbol %d]\n", ++symbols_);
    out.put("Typ=2\n");
    out.put("Group=1\n");
    out.put("Col=%d\n", overlay_colour(look.colour));
    out.put("Area=2\n");
    out.put("Zoom=%d\n", 2);
    out.put("Size=%d\n", 101);
    out.put("Font=%d\n", 1);
    out.put("Dir=100\n");
    out.put("XKoord=%.8lf\n", d.longitude);
    out.put("YKoord=%.8lf\n", d.latitude);
    out.write("Text=" + shown + "\n");
  }

 private:
  // Gauss-Krueger (Rechtswert = x, Hochwert = y) on Bessel to WGS84 degrees. Coordinates that
  // lie in no Gauss-Krueger zone (a local network near 0, 0) end the run: a map position made
  // up for them would put the network somewhere on the map without a word.
  Degrees convert(PlotPoint p) {
    std::optional<Geographic> g = map_to_geographic(p.x, p.y, bessel_, gauss_krueger_);
    if (g && !same_ellipsoid_) {
      const Cartesian X = apply_datum_shift(shift_, geographic_to_cartesian(g->phi, g->lambda, 0.0, bessel_));
      g = cartesian_to_geographic(X.X, X.Y, X.Z, wgs84_);
    }
    if (!g || !std::isfinite(g->phi) || !std::isfinite(g->lambda) || p.x < 1e6) fatal(204, p.x, p.y);
    const Degrees d{radians_to_degrees(g->lambda), radians_to_degrees(g->phi)};
    sum_longitude_ += d.longitude;
    sum_latitude_ += d.latitude;
    ++converted_;
    return d;
  }

  EllipsoidParameters bessel_{};
  EllipsoidParameters wgs84_{};
  ProjectionParameters gauss_krueger_{};
  DatumShift shift_{};
  bool same_ellipsoid_ = false;
  int symbols_ = 0;
  double sum_latitude_ = 0.0;
  double sum_longitude_ = 0.0;
  long converted_ = 0;
};

}  // namespace

std::unique_ptr<PlotDevice> make_overlay_device(PlotSink& sink) { return std::make_unique<OverlayDevice>(sink); }

}  // namespace quavi
