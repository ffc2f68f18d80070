// The network plot's further layers: measurement lines, camera viewing directions and fitted
// circles with their residual files.
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/output_file.h"
#include "engine/rotation_accuracy.h"
#include "model/observation_types.h"
#include "plot/network_plot_state.h"

namespace quavi::plot_internal {

// Abscissae from the line's start point to their point, ordinates between their two points
// (dotted); bars and tapes with a tick pattern between their points.
void NetworkPlot::collect_measurement_lines() {
  std::unordered_map<int, int> group_types;
  table_for_each(t_.KLASS, [&] { group_types[t_.KLASS.record.name] = t_.KLASS.record.type; });
  std::vector<std::pair<int, ObservationRecord>> observations;
  table_for_each(t_.MWERT, [&] {
    const ObservationRecord& o = t_.MWERT.record;
    auto group = group_types.find(o.group);
    if (o.inactive || group == group_types.end()) return;
    switch (group->second) {
      case type_Abszisse: case type_Ordinate: case type_Strebe: case type_StrebePythagoras: case type_Messband:
        observations.emplace_back(group->second, o);
        break;
      default: break;
    }
  });
  for (const auto& [type, o] : observations) {
    int from = -1, to = -1;
    switch (type) {
      case type_Abszisse:
        if (!table_find(t_.MESSLINIE, o.names[0])) continue;
        table_get(t_.MESSLINIE);
        from = t_.MESSLINIE.record.start;
        to = o.names[1];
        break;
      case type_Messband: from = o.names[0], to = o.names[1]; break;
      default: from = o.names[1], to = o.names[2]; break;  // Ordinate, Strebe, StrebePythagoras
    }
    const int a = point_index_of(from), b = point_index_of(to);
    if (a < 0 || b < 0 || a == b) continue;
    line_segments_.push_back({a, b, type == type_Abszisse || type == type_Ordinate});
  }
}

void NetworkPlot::draw_measurement_lines(PlotCanvas& canvas) {
  if (line_segments_.empty()) return;
  canvas.group_begin("Messungslinien");
  canvas.set_line_width(0.5);
  canvas.set_colour(1);
  for (const LineSegment& l : line_segments_) {
    const PlotPoint a = points_[static_cast<std::size_t>(l.from)].at, b = points_[static_cast<std::size_t>(l.to)].at;
    if (l.dotted)
      canvas.styled_line(a, b, dotted);
    else
      draw_pattern(canvas, a, b, "        |    ");
  }
  canvas.group_end();
}

void NetworkPlot::collect_camera_directions() {
  std::vector<PhotoRecord> photos;
  table_for_each(t_.FOTO, [&] { photos.push_back(t_.FOTO.record); });
  const UnknownAccuracy accuracy = run_.accuracy();
  for (const PhotoRecord& photo : photos) {
    const int point = point_index_of(photo.name);
    if (point < 0 || !table_find(t_.PARAM, photo.rotation)) continue;
    table_get(t_.PARAM);
    const ParameterRecord rotation = t_.PARAM.record;
    const RotationForms forms = rotation_forms(accuracy, run_.settings.rotation_matrix_type, rotation.unknown,
                                               rotation.value, rotation.value0);
    const DerivedForm& ats = forms.azimuth_tilt_swing;
    const double sigma = adjusted_ && ats.estimated ? derived_sigma(ats, 0, run_.engine.s0_squared) : 0.0;
    cameras_.push_back({point, ats.value[0], sigma});
  }
}

// Each camera's viewing direction: a line from the photo's point and a filled wedge over the
// azimuth's confidence range ("KonfidenzBereichAzimut" times its standard deviation). The
// lengths follow the plot's size: the line 5 and the wedge 4 hundredths of it.
void NetworkPlot::draw_camera_directions(PlotCanvas& canvas, double L) {
  if (cameras_.empty()) return;
  const double m = 0.01 * L;
  const double k = run_.settings.confidence_azimuth;
  canvas.group_begin("Fotos");
  canvas.set_colour(5);
  canvas.set_line_width(1.0);
  for (const CameraDirection& c : cameras_) {
    const PlotPoint at = points_[static_cast<std::size_t>(c.point)].at;
    auto towards = [&](double azimuth, double length) {
      return offset(at, length * std::sin(azimuth), length * std::cos(azimuth));
    };
    canvas.line(at, towards(c.azimuth, 5.0 * m));
    canvas.polygon({at, towards(c.azimuth - k * c.sigma, 4.0 * m), towards(c.azimuth, 4.0 * m),
                    towards(c.azimuth + k * c.sigma, 4.0 * m)},
                   true);
  }
  canvas.group_end();
}

// Each fitted circle with its radius and the radial residuals of its points, drawn from the
// circle outwards at the ellipses' scale; the residuals also go into a file per circle.
void NetworkPlot::draw_circles(PlotCanvas& canvas) {
  const std::vector<FittedCircle>& circles = circles_;
  if (circles.empty()) return;
  const double u = canvas.frame().u;
  const double half_right = 50.0 * M_PI / 200.0;  // 50 gon
  canvas.group_begin("Kreise");
  for (const FittedCircle& c : circles) {
    const std::string centre_name = point_name(t_, c.centre);
    const std::string radius_name = parameter_name(t_, c.radius_parameter);
    OutputFile file("quavi.kreis_" + file_name_part(centre_name) + "_" + file_name_part(radius_name) + ".residuum",
                    OutputFile::Mode::replace, OutputFile::Naming::fixed);
    canvas.set_colour(4);
    canvas.set_line_width(0.5);
    const PlotPoint centre{c.east, c.north};
    canvas.circle(centre, c.radius);
    char label[96];
    std::snprintf(label, sizeof label, "r(%s)=%.4lf", radius_name.c_str(), c.radius);
    canvas.text_with(offset(centre, (c.radius + u) * std::sin(half_right), (c.radius + u) * std::cos(half_right)), label, 4,
                     10, 0.1);
    canvas.line(centre, offset(centre, c.radius * std::sin(half_right), c.radius * std::cos(half_right)));
    for (const CirclePoint& p : c.points) {
      check_written(file.stream(),
                    std::fprintf(file.stream(), "%s %lf %lf\n", point_name(t_, p.point), p.direction, p.residual));
      const double factor = p.outlier ? run_.plot.scale_outlier : run_.plot.scale_residual;
      canvas.set_colour(p.outlier ? 5 : 4);
      const double phi = p.direction * M_PI / 200.0;
      const double outer = c.radius + p.residual * factor * f_e_;
      canvas.line(offset(centre, c.radius * std::sin(phi), c.radius * std::cos(phi)),
                  offset(centre, outer * std::sin(phi), outer * std::cos(phi)));
    }
    file.close();
  }
  canvas.group_end();
}

// Each fitted ellipse with its semi-axes and the residuals of its points, drawn from the foot
// point along the ellipse's normal at the ellipses' scale, so that at scale 1 a residual ends
// in its point; the residuals also go into a file per ellipse (point name, direction of the foot
// point from the centre and azimuth of the normal there in gon, signed distance in m).
void NetworkPlot::draw_ellipses(PlotCanvas& canvas) {
  if (ellipses_.empty()) return;
  const double u = canvas.frame().u;
  canvas.group_begin("Ellipsen");
  for (const FittedEllipse& e : ellipses_) {
    const std::string centre_name = point_name(t_, e.centre);
    const std::string parameter = parameter_name(t_, e.parameter);
    OutputFile file("quavi.ellipse_" + file_name_part(centre_name) + "_" + file_name_part(parameter) + ".residuum",
                    OutputFile::Mode::replace, OutputFile::Naming::fixed);
    canvas.set_colour(4);
    canvas.set_line_width(0.5);
    const PlotPoint centre{e.east, e.north};
    const double a = std::fabs(e.a), b = std::fabs(e.b);
    canvas.ellipse(centre, b, a, e.azimuth, false);
    const auto towards = [&](double azimuth, double length) {
      return offset(centre, length * std::sin(azimuth), length * std::cos(azimuth));
    };
    // The b axis lies a right angle before the a axis (v = Δe·sin θ + Δn·cos θ).
    const double b_azimuth = e.azimuth - 0.5 * M_PI;
    char label[96];
    std::snprintf(label, sizeof label, "A(%s)=%.4lf", parameter.c_str(), e.a);
    canvas.text_with(towards(e.azimuth, a + u), label, 4, 10, 0.1);
    std::snprintf(label, sizeof label, "B(%s)=%.4lf", parameter.c_str(), e.b);
    canvas.text_with(towards(b_azimuth, b + u), label, 4, 10, 0.1);
    canvas.line(centre, towards(e.azimuth, a));
    canvas.line(centre, towards(b_azimuth, b));
    for (const EllipsePoint& p : e.points) {
      check_written(file.stream(), std::fprintf(file.stream(), "%s %lf %lf %lf\n", point_name(t_, p.point),
                                                p.direction, p.normal, p.residual));
      const double factor = p.outlier ? run_.plot.scale_outlier : run_.plot.scale_residual;
      canvas.set_colour(p.outlier ? 5 : 4);
      const PlotPoint foot{p.foot_east, p.foot_north};
      const double normal = p.normal * M_PI / 200.0, length = p.residual * factor * f_e_;
      canvas.line(foot, offset(foot, length * std::sin(normal), length * std::cos(normal)));
    }
    file.close();
  }
  canvas.group_end();
}

}  // namespace quavi::plot_internal
