// Collecting the selected part of the network, laying out the page and drawing the layers of
// points, ellipses, observations, changes and residual vectors.
#include "plot/network_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/output_file.h"
#include "engine/point_ellipses.h"
#include "engine/run.h"
#include "model/geometry.h"
#include "model/observation_types.h"
#include "plot/canvas.h"
#include "plot/device.h"
#include "plot/network_plot_state.h"
#include "plot/observation_symbols.h"

namespace quavi {

namespace plot_internal {

namespace {

// The box starts inverted at ±infinity, so the first added point sets both corners. Points with a
// non-finite coordinate are ignored.
struct Box {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  void add(PlotPoint p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  double larger_side() const { return std::max(x1 - x0, y1 - y0); }
};

// Unit text of a legend bar for the exponent e of the largest value (metres).
std::string unit_text(int e) {
  static const char* const kUnits[] = {" [1/1000 mm]", " [1/100 mm]", " [1/10 mm]", " [mm]", " [cm]",
                                       " [dm]",        " [m]",        " [10 m]",    " [100 m]", " [km]"};
  // The table runs from e = -6 up to e = 3. For example, e = -3 gives " [mm]", while e = 5 falls
  // outside and gives " 1e5 m".
  if (e + 6 >= 0 && e + 6 < 10) return kUnits[e + 6];
  char text[32];
  std::snprintf(text, sizeof text, " 1e%d m", e);
  return text;
}

// The bar of a layer whose largest value `maximum` is drawn `factor` times as long: 10^e of
// the quantity, e = floor(log10(maximum)); with nothing to show, one metre.
ScaleBar legend_bar(double maximum, double factor, const char* layer) {
  // For a largest value of 0.0042 m, log10 is -2.38, so e = -3. The bar is then 0.001·factor long,
  // labelled " [mm] Ellipsen".
  const int e = maximum > 0.0 ? static_cast<int>(std::floor(std::log10(maximum))) : 0;
  ScaleBar bar;
  bar.shown = true;
  bar.length = std::pow(10.0, e) * factor;
  bar.label = unit_text(e) + " " + layer;
  return bar;
}

// The azimuth (radians from north towards east) of a relative ellipse's A axis: its Hz.
double relative_azimuth(const RelativeEllipse& e) { return e.axis_a[1] * M_PI / 200.0; }

// The plot's scale of a quantity: its largest value is drawn a tenth of the plot long.
double layer_factor(double maximum, double plot_size) {
  // A maximum that is zero, negative or NaN becomes 1 % of the plot size, which gives a factor of
  // 10. For example, L = 500 and a maximum of 0.02 give 2500. A plot size of zero gives 0.
  if (!(maximum > 0.0)) maximum = 0.01 * plot_size;
  return plot_size > 0.0 ? 0.1 * plot_size / maximum : 0.0;
}

// Program, version and maker line: the run line without its ";" and the run header.
std::string creator_line(const RunIdentity& id) {
  // The run header is cut off only when it ends the line, and then the blanks at both ends are
  // trimmed.
  std::string line = id.run_line;
  if (!line.empty() && line[0] == ';') line.erase(0, 1);
  if (line.size() >= id.run_header.size() &&
      line.compare(line.size() - id.run_header.size(), id.run_header.size(), id.run_header) == 0)
    line.resize(line.size() - id.run_header.size());
  while (!line.empty() && line.back() == ' ') line.pop_back();
  while (!line.empty() && line.front() == ' ') line.erase(0, 1);
  return line;
}

}  // namespace

// With no selection polygon every point counts. `polygon_` holds flat east/north pairs, so it has
// size/2 corners. When the border is included, any result other than 'o' counts; otherwise only
// 'i' does.
bool NetworkPlot::selected(PlotPoint p) const {
  if (polygon_.empty()) return true;
  const double q[2] = {p.x, p.y};
  const char where = point_in_polygon(q, polygon_.data(), static_cast<int>(polygon_.size() / 2));
  return run_.plot.selection_with_border ? where != 'o' : where == 'i';
}

// Returns -1 when the setup has no STDPKTE record; such a case is dropped later by
// `point_index_of`.
int NetworkPlot::station_point(int setup) {
  if (!table_find(t_.STDPKTE, setup)) return -1;
  table_get(t_.STDPKTE);
  return t_.STDPKTE.record.point;
}

// The selection polygon is built before the points are scanned, because `selected` reads it.
// Unknown selection ids only draw a warning. The method returns false when no point lies in the
// selection.
bool NetworkPlot::collect() {
  for (int id : run_.plot.selection) {
    if (table_find(t_.PUNKT, id)) {
      table_get(t_.PUNKT);
      polygon_.push_back(t_.PUNKT.record.east);
      polygon_.push_back(t_.PUNKT.record.north);
    } else {
      warning(206, point_name(t_, id));
    }
  }
  // Ellipses and changes belong to a final least-squares solution; after outlier stages alone
  // the accuracies are those of no such solution. The covariance of a point's two coordinates
  // lies on the pattern of the factor, so the sparse path gives it as well as the dense one.
  adjusted_ = run_.options.adjust && run_.state.final_solution;
  const UnknownAccuracy accuracy = run_.accuracy();
  table_for_each(t_.PUNKT, [&] {
    const PointRecord& r = t_.PUNKT.record;
    PlottedPoint p;
    p.at = {r.east, r.north};
    if (!selected(p.at)) return;
    p.id = r.id;
    p.unknown[0] = r.unknown[0];
    p.unknown[1] = r.unknown[1];
    p.datum = r.datum != 0;
    // A component with no unknown (-1) counts as fixed and gets no change. Index 1 is east and
    // index 0 is north.
    p.change = {r.unknown[1] != -1 ? r.east - r.east0 : 0.0, r.unknown[0] != -1 ? r.north - r.north0 : 0.0};
    if (adjusted_) p.ellipse = point_ellipse(accuracy, r.unknown[0], r.unknown[1]);
    points_.push_back(p);
  });
  if (points_.empty()) return false;
  // `index_of_` must be filled before the collectors below, since they map point ids to positions
  // in `points_` through it.
  for (std::size_t k = 0; k < points_.size(); ++k) {
    points_[k].name = point_name(t_, points_[k].id);
    index_of_[points_[k].id] = static_cast<int>(k);
  }
  collect_observations();
  collect_residual_vectors();
  collect_measurement_lines();
  collect_camera_directions();
  for (FittedCircle& c : fitted_circles(t_))
    if (selected({c.east, c.north})) circles_.push_back(std::move(c));
  for (FittedEllipse& e : fitted_ellipses(t_))
    if (selected({e.east, e.north})) ellipses_.push_back(std::move(e));
  return true;
}

void NetworkPlot::collect_observations() {
  std::unordered_map<int, int> group_types;
  table_for_each(t_.KLASS, [&] { group_types[t_.KLASS.record.name] = t_.KLASS.record.type; });
  std::vector<ObservationRecord> observations;
  table_for_each(t_.MWERT, [&] {
    if (!t_.MWERT.record.inactive) observations.push_back(t_.MWERT.record);
  });
  for (const ObservationRecord& o : observations) {
    auto group = group_types.find(o.group);
    if (group == group_types.end()) continue;
    const int type = group->second;
    const ObservationType& kind = observation_type(type);
    // Only types that have a plot style and name kinds whose second character is '0' are drawn as
    // connections.
    if (!kind.plot_style || !kind.name_kinds || kind.name_kinds[0] == '\0' || kind.name_kinds[1] != '0') continue;
    int from = -1;
    // For station-based types, or first name kind '3', the start point comes from the setup. For
    // kind '0' the first name is the point itself. In any other case `from` stays -1 and the
    // observation is skipped.
    if (kind.station_based || kind.name_kinds[0] == '3')
      from = station_point(o.names[0]);
    else if (kind.name_kinds[0] == '0')
      from = o.names[0];
    const int a = point_index_of(from);
    const int b = point_index_of(o.names[1]);
    if (a < 0 || b < 0 || a == b) continue;
    // Index 0 holds active observations and index 1 eliminated ones. The key puts the smaller
    // index first, so both directions share one entry, and the bitset chosen records the
    // direction. For example, a = 7 and b = 3 give key {3, 7} with the bit in `from_second`.
    PairFlags& pair = pairs_[o.eliminated != 0 ? 1 : 0][{std::min(a, b), std::max(a, b)}];
    (a < b ? pair.from_first : pair.from_second).set(static_cast<std::size_t>(type));
  }
}

// Ret observations give the east component and Hot observations the north component, paired per
// point. For point 5, a sequence of Ret, Hot, Ret gives one vector (east, north) and a second
// vector with east only.
void NetworkPlot::collect_residual_vectors() {
  std::unordered_map<int, int> group_types;
  table_for_each(t_.KLASS, [&] { group_types[t_.KLASS.record.name] = t_.KLASS.record.type; });
  std::unordered_map<int, std::size_t> open_entry;  // point index -> its latest entry
  table_for_each(t_.MWERT, [&] {
    const ObservationRecord& o = t_.MWERT.record;
    if (o.inactive || o.eliminated != 0) return;
    auto group = group_types.find(o.group);
    if (group == group_types.end() || (group->second != type_Ret && group->second != type_Hot)) return;
    const int point = point_index_of(o.names[0]);
    if (point < 0) return;
    const bool east = group->second == type_Ret;
    auto entry = open_entry.find(point);
    // A second observation of the same component starts a new vector.
    if (entry == open_entry.end() || (east ? residuals_[entry->second].has_east : residuals_[entry->second].has_north)) {
      residuals_.push_back(ResidualVector{point, {0.0, 0.0}, false, false});
      open_entry[point] = residuals_.size() - 1;
    }
    ResidualVector& r = residuals_[open_entry[point]];
    (east ? r.v.x : r.v.y) = o.residual;
    (east ? r.has_east : r.has_north) = true;
  });
}

void NetworkPlot::draw_observations(PlotCanvas& canvas, const std::map<std::pair<int, int>, PairFlags>& pairs) {
  for (const auto& [key, flags] : pairs) {
    const PlottedPoint& first = points_[static_cast<std::size_t>(key.first)];
    const PlottedPoint& second = points_[static_cast<std::size_t>(key.second)];
    const double clearance_first = canvas.symbol_clearance(first.any_fixed() ? symbol_fixed : symbol_free);
    const double clearance_second = canvas.symbol_clearance(second.any_fixed() ? symbol_fixed : symbol_free);
    draw_connection(canvas, first.at, second.at, clearance_first, clearance_second, flags);
  }
}

// The page window is built in several steps: points first, then the symbol scales, then every
// drawn end. L is taken before the window grows, so the layer factors and camera lengths depend
// only on the points.
void NetworkPlot::draw(PlotCanvas& canvas, const PlotHeader& header, int format) {
  const PlotSettings& settings = run_.plot;
  Box box;
  for (const PlottedPoint& p : points_) box.add(p.at);
  // A single point (or points closer than a millimetre) gets a window of one metre, so that
  // the page has a scale.
  if (box.larger_side() < 1e-3) {
    // A single point at (100, 200) gets the window 99.5 to 100.5 by 199.5 to 200.5.
    const PlotPoint centre{0.5 * (box.x0 + box.x1), 0.5 * (box.y0 + box.y1)};
    box.add({centre.x - 0.5, centre.y - 0.5});
    box.add({centre.x + 0.5, centre.y + 0.5});
  }
  const double L = box.larger_side();
  for (const PlottedPoint& p : points_) {
    if (!p.any_estimated()) continue;
    // Only points with an estimated component feed the largest semi-axis and the largest change.
    max_a_ = std::max(max_a_, p.ellipse.a);
    max_change_ = std::max(max_change_, std::hypot(p.change.x, p.change.y));
  }
  double max_residual = 0.0;
  for (const ResidualVector& r : residuals_) max_residual = std::max(max_residual, std::hypot(r.v.x, r.v.y));
  f_e_ = layer_factor(max_a_, L);
  f_k_ = layer_factor(max_change_, L);
  f_r_ = layer_factor(max_residual, L);
  const std::vector<RelativeEllipse>& relative = run_.directives.relative_ellipses;
  // The window takes in every drawn end: ellipse axes, changes, residual vectors.
  for (const PlottedPoint& p : points_) {
    const PointEllipse& e = p.ellipse;
    // Theta is taken from north towards east: the a axis ends at (sin θ, cos θ)·a, and the b axis
    // is perpendicular to it.
    box.add(offset(p.at, e.a * f_e_ * std::sin(e.theta), e.a * f_e_ * std::cos(e.theta)));
    box.add(offset(p.at, e.b * f_e_ * std::cos(e.theta), -e.b * f_e_ * std::sin(e.theta)));
    if (adjusted_) box.add(offset(p.at, p.change.x * f_k_, p.change.y * f_k_));
  }
  for (const ResidualVector& r : residuals_)
    box.add(offset(points_[static_cast<std::size_t>(r.point)].at, r.v.x * f_r_, r.v.y * f_r_));
  for (const CameraDirection& c : cameras_)
    box.add(offset(points_[static_cast<std::size_t>(c.point)].at, 0.15 * L * std::sin(c.azimuth),
                   0.15 * L * std::cos(c.azimuth)));
  // Circles whole, not only their observed points.
  for (const FittedCircle& c : circles_) {
    box.add({c.east - c.radius, c.north - c.radius});
    box.add({c.east + c.radius, c.north + c.radius});
  }
  for (const FittedEllipse& e : ellipses_) {
    const double r = std::fmax(std::fabs(e.a), std::fabs(e.b));
    box.add({e.east - r, e.north - r});
    box.add({e.east + r, e.north + r});
    for (const EllipsePoint& q : e.points) {
      const double factor = q.outlier ? run_.plot.scale_outlier : run_.plot.scale_residual;
      // The normal is given in gon and is turned into radians (200 gon = π). The residual uses the
      // outlier or the residual scale, and then the ellipse factor.
      const double normal = q.normal * M_PI / 200.0, length = q.residual * factor * f_e_;
      box.add({q.foot_east + length * std::sin(normal), q.foot_north + length * std::cos(normal)});
    }
  }
  if (adjusted_)
    for (const RelativeEllipse& e : relative) {
      // Relative ellipse midpoints are stored north first, so index 1 becomes x (east).
      const PlotPoint mid{e.midpoint[1], e.midpoint[0]};
      if (!selected(mid)) continue;
      const double azimuth = relative_azimuth(e);
      box.add(offset(mid, e.axis_a[0] * f_e_ * std::sin(azimuth), e.axis_a[0] * f_e_ * std::cos(azimuth)));
    }

  double page_width = 0.0, page_height = 0.0;
  default_page_size(format, page_width, page_height);
  // A symbol unit beyond the whole plot (or negative, or no number) would give no drawing.
  double symbol_size = run_.options.symbol_size;
  // A NaN fails both comparisons and so also falls back to 0.01, after a warning.
  if (!(symbol_size >= 0.0 && symbol_size <= 1.0)) {
    warning(207, symbol_size * 100.0);
    symbol_size = 0.01;
  }
  const PlotFrame frame =
      make_plot_frame(box.x0, box.y0, box.x1 + 1e-6, box.y1 + 1e-6, page_width, page_height, symbol_size);
  PlotLegend legend;
  legend.title = header.title;
  legend.creator = header.creator;
  legend.run_header = run_.identity.run_header;
  // Without an adjustment the bars show the default scale: nothing to draw, a metre drawn ten
  // times as long.
  legend.ellipses = legend_bar(max_a_, f_e_, "Ellipsen");
  legend.changes = legend_bar(max_change_, f_k_, "Klaffen");
  // The canvas must be opened with the frame before any group or drawing call.
  canvas.open(frame, legend);

  if (adjusted_) {
    canvas.group_begin("Ellipsen");
    canvas.set_colour(settings.ellipse_color);
    canvas.set_line_width(0.5);
    // The across semi-axis is b and the along semi-axis is a, both scaled by the ellipse factor.
    for (const PlottedPoint& p : points_)
      if (p.both_estimated()) canvas.ellipse(p.at, p.ellipse.b * f_e_, p.ellipse.a * f_e_, p.ellipse.theta, false);
    canvas.group_end();

    canvas.group_begin("Ellipsen - Halbachsen");
    canvas.set_line_width(0.25);
    canvas.set_colour(12);
    for (const PlottedPoint& p : points_) {
      if (!p.any_estimated()) continue;
      const PointEllipse& e = p.ellipse;
      canvas.line(p.at, offset(p.at, e.a * f_e_ * std::sin(e.theta), e.a * f_e_ * std::cos(e.theta)));
      // The b half axis is drawn only when both coordinates are estimated; the a half axis needs
      // just one.
      if (p.both_estimated())
        canvas.line(p.at, offset(p.at, e.b * f_e_ * std::cos(e.theta), -e.b * f_e_ * std::sin(e.theta)));
    }
    canvas.group_end();

    canvas.group_begin("relative Ellipsen");
    canvas.set_colour(settings.rel_ellipse_color);
    for (const RelativeEllipse& e : relative) {
      const PlotPoint mid{e.midpoint[1], e.midpoint[0]};
      if (!selected(mid)) continue;
      canvas.ellipse(mid, e.axis_b[0] * f_e_, e.axis_a[0] * f_e_, relative_azimuth(e), true);
    }
    canvas.group_end();
  }

  canvas.group_begin("Messwerte");
  canvas.set_line_width(0.5);
  // Active observations are drawn thin in colour 4, and eliminated ones wider in colour 13, after
  // the active ones.
  canvas.set_colour(4);
  draw_observations(canvas, pairs_[0]);
  canvas.set_line_width(1.0);
  canvas.set_colour(13);
  draw_observations(canvas, pairs_[1]);
  canvas.group_end();

  draw_measurement_lines(canvas);

  canvas.group_begin("Punkte");
  canvas.set_line_width(1.0);
  // With symbols switched off, the group is still opened and closed, but stays empty.
  if (settings.symbols)
    for (const PlottedPoint& p : points_) {
      // Datum points take colour 1; points with an estimated coordinate get the free symbol.
      canvas.set_colour(p.datum ? 1 : 4);
      canvas.point(p.at, p.any_estimated() ? symbol_free : symbol_fixed, p.name, p.id);
    }
  canvas.group_end();

  if (adjusted_) {
    canvas.group_begin("Klaffen");
    canvas.set_colour(6);
    canvas.set_line_width(1.5);
    for (const PlottedPoint& p : points_)
      if (p.any_estimated() && (p.change.x != 0.0 || p.change.y != 0.0))
        canvas.styled_line(p.at, offset(p.at, p.change.x * f_k_, p.change.y * f_k_), arrow);
    canvas.group_end();
  }

  if (!residuals_.empty()) {
    canvas.group_begin("Restklaffen");
    canvas.set_colour(4);
    canvas.set_line_width(1.5);
    for (const ResidualVector& r : residuals_) {
      const PlotPoint at = points_[static_cast<std::size_t>(r.point)].at;
      // Zero vectors are skipped, since an arrow of no length has no direction.
      if (r.v.x != 0.0 || r.v.y != 0.0) canvas.styled_line(at, offset(at, r.v.x * f_r_, r.v.y * f_r_), arrow);
    }
    canvas.group_end();
  }
  draw_camera_directions(canvas, L);
  draw_circles(canvas);
  draw_ellipses(canvas);
  canvas.close();
}

}  // namespace plot_internal

// Points are collected before the output file is opened, so a selection with no points leaves no
// file behind.
void plot_network(Run& run, const std::string& file_name, int format) {
  console("%-25s'%s'...", "\nPlot on", file_name.c_str());
  plot_internal::NetworkPlot plot(run);
  if (!plot.collect()) {
    warning(205, file_name.c_str());
    return;
  }
  OutputFile file(file_name);
  {
    PlotSink sink(file.stream());
    std::unique_ptr<PlotDevice> device = make_plot_device(format, sink);
    // An unknown format index ends the run here, since `make_plot_device` returns nullptr for it.
    if (!device) fatal(66, "undefiend");
    PlotCanvas canvas(*device, {run.plot.text_color, run.plot.text_size, run.plot.stroke_width});
    plot.draw(canvas, {run.identity.input_name, plot_internal::creator_line(run.identity)}, format);
    // The explicit flush is needed because the sink's destructor drops unwritten bytes. The inner
    // scope destroys the sink and the device before the file is closed.
    sink.flush();
  }
  file.close();
}

}  // namespace quavi
