// The network plot's working state, shared by the file that collects and lays out the network
// and the file with its further layers (measurement lines, cameras, circles). Internal to the
// plot layer.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/fitted_circles.h"
#include "engine/point_ellipses.h"
#include "engine/run.h"
#include "plot/canvas.h"
#include "plot/device.h"
#include "plot/observation_symbols.h"

namespace quavi::plot_internal {

// A selected 2D point with what is drawn at it.
struct PlottedPoint {
  int id = -1;
  std::string name;
  PlotPoint at;      // adjusted (current) east, north
  PlotPoint change;  // (east − east0, north − north0) of estimated coordinates, metres
  int unknown[2] = {-1, -1};  // north, east
  bool datum = false;
  PointEllipse ellipse;
  bool both_estimated() const { return unknown[0] != -1 && unknown[1] != -1; }
  bool any_estimated() const { return unknown[0] != -1 || unknown[1] != -1; }
  bool any_fixed() const { return unknown[0] == -1 || unknown[1] == -1; }
};

// A residual vector of local-system coordinate observations at a point (east, north).
struct ResidualVector {
  int point = -1;  // index into the selected points
  PlotPoint v;
  bool has_east = false;
  bool has_north = false;
};

// `p` moved by (east, north) metres.
inline PlotPoint offset(PlotPoint p, double east, double north) { return {p.x + east, p.y + north}; }

// One plot: `collect` gathers the selected points and what belongs to them from the run,
// `draw` lays out the page and draws the layers.
class NetworkPlot {
 public:
  explicit NetworkPlot(Run& run) : run_(run), t_(run.tables) {}

  bool collect();
  void draw(PlotCanvas& canvas, const PlotHeader& header, int format);

 private:
  bool selected(PlotPoint p) const;
  int point_index_of(int id) const {
    auto it = index_of_.find(id);
    return it == index_of_.end() ? -1 : it->second;
  }
  int station_point(int setup);
  void collect_observations();
  void collect_residual_vectors();
  void draw_observations(PlotCanvas& canvas, const std::map<std::pair<int, int>, PairFlags>& pairs);
  void draw_circles(PlotCanvas& canvas);
  void draw_ellipses(PlotCanvas& canvas);
  void collect_measurement_lines();
  void collect_camera_directions();
  void draw_camera_directions(PlotCanvas& canvas, double L);
  void draw_measurement_lines(PlotCanvas& canvas);

  Run& run_;
  NetworkTables& t_;
  bool adjusted_ = false;
  std::vector<double> polygon_;  // selection polygon (east, north) pairs
  std::vector<PlottedPoint> points_;
  std::unordered_map<int, int> index_of_;
  std::map<std::pair<int, int>, PairFlags> pairs_[2];  // by outlier mark 0, 1
  std::vector<ResidualVector> residuals_;
  std::vector<FittedCircle> circles_;  // those whose centre is selected
  std::vector<FittedEllipse> ellipses_;  // those whose centre is selected
  // Measurement-line observations between selected points: from, to (indices), and whether
  // the segment is dotted (abscissa, ordinate) or carries the bar pattern.
  struct LineSegment {
    int from, to;
    bool dotted;
  };
  std::vector<LineSegment> line_segments_;
  // Photos at selected points: where the camera looks (azimuth, radians from north towards
  // east) and the azimuth's standard deviation (radians).
  struct CameraDirection {
    int point;
    double azimuth, sigma;
  };
  std::vector<CameraDirection> cameras_;
  double f_e_ = 0.0, f_k_ = 0.0, f_r_ = 0.0;
  double max_a_ = 0.0, max_change_ = 0.0;
};

}  // namespace quavi::plot_internal
