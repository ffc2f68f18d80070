// Relative confidence ellipses against an independent computation from Qxx: for two plane
// points Σ = s0²·(Q22 + Q11 − Q12 − Q21), whose eigenvalues and major axis follow in closed
// form for a 2 × 2 matrix; the third axis is the height axis with length 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/relative_ellipses.h"
#include "input/directives.h"
#include "input/loading.h"
#include "support/files.h"
#include "test_snooping_network.h"

namespace quavi::testing {
namespace {

constexpr double kGon = 200.0 / M_PI;

TEST(RelativeEllipses, AgreeWithTheClosedFormFromQxx) {
  std::string dir = scratch_dir("relative");
  GeneratedNetwork g;
  g.side = 4;
  g.extra_lines = {".Funktionen", "RelativeKonfidenzellipse = 6 11", "RelativeKonfidenzellipse = 2 2",
                   "RelativeKonfidenzellipse = 16 7", ".End"};
  write_network(g, dir + "/net.mka");
  RunResult r = run_adjustment(dir + "/net.mka", {"-a", "-i10"}, true);
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  ASSERT_EQ(r.ellipses.size(), 3u);
  auto point = [&](const std::string& name) {
    const int k = std::stoi(name) - 1;  // ids follow the input order of the names
    return r.points[static_cast<std::size_t>(k)];
  };
  for (const RelativeEllipse& e : r.ellipses) {
    const PointRecord p1 = point(e.first_name), p2 = point(e.second_name);
    auto q = [&](int i, int j) { return i < 0 || j < 0 ? 0.0 : r.qxx[i][j]; };
    double s[2][2];
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        s[a][b] = r.s0_squared * (q(p2.unknown[a], p2.unknown[b]) + q(p1.unknown[a], p1.unknown[b]) -
                                  q(p1.unknown[a], p2.unknown[b]) - q(p2.unknown[a], p1.unknown[b]));
    const double mean = 0.5 * (s[0][0] + s[1][1]);
    const double radius = std::hypot(0.5 * (s[0][0] - s[1][1]), s[0][1]);
    const double major = std::sqrt(mean + radius), minor = std::sqrt(std::max(mean - radius, 0.0));
    EXPECT_NEAR(e.axis_a[0], major, 1e-9 * major + 1e-15) << e.first_name << "-" << e.second_name;
    EXPECT_NEAR(e.axis_b[0], minor, 1e-9 * major + 1e-15);
    EXPECT_NEAR(e.axis_c[0], 0.0, 1e-12);
    EXPECT_NEAR(e.difference[0], p2.north - p1.north, 1e-9);
    EXPECT_NEAR(e.midpoint[1], 0.5 * (p1.east + p2.east), 1e-9);
    if (major == 0.0) continue;
    // Major axis (north, east) of the 2 × 2 matrix: angle θ from north with
    // tan 2θ = 2·s_ne / (s_nn − s_ee); the axis (cos θ, sin θ) in (north, east) has the
    // bearing Hz = θ, folded into [0, 200].
    const double theta = 0.5 * std::atan2(2.0 * s[0][1], s[0][0] - s[1][1]);
    double hz = theta * kGon;
    while (hz < 0.0) hz += 200.0;
    while (hz >= 200.0) hz -= 200.0;
    const double difference = std::fabs(std::remainder(e.axis_a[1] - hz, 200.0));
    EXPECT_LT(difference, 1e-6) << e.axis_a[1] << " " << hz;
    EXPECT_NEAR(e.axis_a[2], 100.0, 1e-9);
    EXPECT_TRUE(std::fabs(e.axis_c[2]) < 1e-9 || std::fabs(e.axis_c[2] - 200.0) < 1e-9) << e.axis_c[2];
  }
  // The same point twice: no difference, no size.
  EXPECT_EQ(r.ellipses[1].axis_a[0], 0.0);
  EXPECT_EQ(r.ellipses[1].difference[0], 0.0);
  std::filesystem::remove_all(dir);
}

TEST(RelativeEllipses, AxisAnglesFoldIntoTheHalfCircle) {
  struct Case {
    double hz_in, v_in, hz, v;
  } cases[] = {{250.0, 100.0, 50.0, 100.0}, {30.0, 100.0, 30.0, 100.0}, {399.0, 40.0, 199.0, 40.0}};
  for (const Case& c : cases) {
    const double h = c.v_in / kGon, a = c.hz_in / kGon;
    // (north, east, height) of a direction with bearing a and zenith angle h.
    const double vector[3] = {std::sin(h) * std::cos(a), std::sin(h) * std::sin(a), std::cos(h)};
    double hz, v;
    axis_angles(vector, hz, v);
    EXPECT_NEAR(hz, c.hz, 1e-9) << c.hz_in;
    EXPECT_NEAR(v, c.v, 1e-9) << c.hz_in;
  }
}

TEST(RelativeEllipses, APairWithoutTwoNamesGivesWarning138) {
  std::FILE* errors = std::tmpfile();
  set_error_stream(errors);
  NetworkData data;
  ObservationCovariance covariance;
  RunOptions options;
  Loading load(data, covariance, options);
  add_relative_ellipse(load, "6");
  add_relative_ellipse(load, "");
  add_relative_ellipse(load, "6 11");
  EXPECT_EQ(data.directives.relative_ellipses.size(), 1u);
  const std::string text = read_stream(errors);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_NE(text.find("W0138"), std::string::npos) << text;
  set_error_stream(nullptr);
  std::fclose(errors);
}

}  // namespace
}  // namespace quavi::testing
