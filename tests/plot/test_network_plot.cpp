// The network plot on tables prepared in-process: residual vectors of local-coordinate
// observations, whose types have no equation of their own yet, placed into MWERT by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/run.h"
#include "model/observation_types.h"
#include "plot/network_plot.h"
#include "store/network_tables.h"
#include "support/files.h"
#include "support/in_process_run.h"

namespace quavi {
namespace {

struct Line {
  double x1, y1, x2, y2;
};

double number_after(const std::string& text, const std::string& key, std::size_t& from) {
  from = text.find(key, from);
  if (from == std::string::npos) return std::nan("");
  from += key.size();
  return std::strtod(text.c_str() + from, nullptr);
}

// The <line> elements between the comment of layer `name` and the next layer's comment.
std::vector<Line> layer_lines(const std::string& svg, const std::string& name) {
  std::size_t at = svg.find("<!-- " + name + " -->");
  const std::size_t end = svg.find("<!-- ", at + 5);
  std::vector<Line> lines;
  while (at != std::string::npos && (at = svg.find("<line ", at)) != std::string::npos && at < end) {
    Line l;
    l.x1 = number_after(svg, "x1=\"", at);
    l.y1 = number_after(svg, "y1=\"", at);
    l.x2 = number_after(svg, "x2=\"", at);
    l.y2 = number_after(svg, "y2=\"", at);
    lines.push_back(l);
  }
  return lines;
}

// Puts a group of `type` and one observation of it at `point` with `residual` into the tables.
void add_observation(NetworkTables& t, const char* group_name, int type, int point, double residual) {
  const int group = intern_parameter_name(t, group_name);
  if (!table_find(t.KLASS, group)) {
    t.KLASS.record = GroupRecord{};
    t.KLASS.record.name = group;
    t.KLASS.record.type = type;
    t.KLASS.record.outlier_group = -1;
    table_insert_id(t.KLASS, group);
  }
  ObservationRecord o{};
  for (int& name : o.names) name = -1;
  o.names[0] = point;
  o.group = group;
  o.residual = residual;
  o.tuple = -1;
  t.MWERT.record = o;
  table_insert_id(t.MWERT, 1000 + static_cast<long>(t.MWERT.count));
}

TEST(NetworkPlot, ResidualVectorsPointAlongTheirResiduals) {
  // Point 1: east residual +3 mm ("Re'"), north -4 mm ("Ho'"): the arrow runs 3 east, 4 south,
  // on the SVG page (y down) along (0.6, 0.8). Point 2: north +2 mm only: straight up. The
  // longer vector (5 mm) is drawn a tenth of the points' box long: 0.1 · 100 m · s.
  const std::string dir = testing::scratch_dir("plot_residuals");
  const std::string input = dir + "/r.mka";
  testing::write_file(input, ".Unbekannte\nP 1 11 1000.0 2000.0\nP 2 11 1100.0 2100.0\n.End\nHo 1 1000.0\n");
  std::string svg;
  testing::StageRun run = testing::run_stages(
      input, {}, [&](quavi::Run&) {},
      [&](quavi::Run& r) {
        NetworkTables& t = r.tables;
        const int p1 = intern_point_name(t, "1"), p2 = intern_point_name(t, "2");
        add_observation(t, "re", type_Ret, p1, 0.003);
        add_observation(t, "ho", type_Hot, p1, -0.004);
        add_observation(t, "ho", type_Hot, p2, 0.002);
        plot_network(r, dir + "/r.svg", 2);
        svg = testing::read_file(dir + "/r.svg");
      });
  ASSERT_EQ(run.exit_code, 0) << run.error_file;
  const std::vector<Line> arrows = layer_lines(svg, "Restklaffen");
  ASSERT_EQ(arrows.size(), 6u) << svg;  // shaft and two head strokes each
  // s from the point symbols: 100 m east between the two points.
  std::size_t at = svg.find("<g id=\"pkt-");
  ASSERT_NE(at, std::string::npos);
  const double x_first = number_after(svg, "cx=\"", at);
  at = svg.find("<g id=\"pkt-", at);
  const double x_second = number_after(svg, "cx=\"", at);
  const double s = std::fabs(x_second - x_first) / 100.0;
  const Line& shaft1 = arrows[0];
  const Line& shaft2 = arrows[3];
  const double length1 = std::hypot(shaft1.x2 - shaft1.x1, shaft1.y2 - shaft1.y1);
  EXPECT_NEAR(length1, 0.1 * 100.0 * s, 1e-6 * s);
  // Page positions are written with six decimals: 1e-6 of a unit on a shaft of ~50 units.
  EXPECT_NEAR((shaft1.x2 - shaft1.x1) / length1, 0.6, 1e-7);
  EXPECT_NEAR((shaft1.y2 - shaft1.y1) / length1, 0.8, 1e-7);
  EXPECT_NEAR(shaft2.x2 - shaft2.x1, 0.0, 2e-6);
  EXPECT_NEAR(shaft2.y2 - shaft2.y1, -0.4 * 0.1 * 100.0 * s, 1e-6 * s);
}

}  // namespace
}  // namespace quavi
