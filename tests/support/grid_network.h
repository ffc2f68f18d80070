// A large generated network for the tests that need one: a jittered grid whose every point is
// a set-up observing its neighbours.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace quavi::testing {

// Into [0, 400) gon.
inline double to_circle(double gon) {
  gon = std::fmod(gon, 400.0);
  return gon < 0.0 ? gon + 400.0 : gon;
}

// `side` × `rows` points on a 100 m grid from (10000, 20000), each up to ±25 m off its node;
// every point is a set-up with an orientation of its own and directions and distances to its
// grid neighbours (up to eight); the first and the last point (opposite corners) are fixed.
// The observations carry small noise (±0.3 mgon, ±1 mm, uniform) from a generator seeded
// with `seed`, so that the adjustment has something to do. With `true_values` the new points
// and orientations hold their true values, else 0. The text ends with the observations' ".End".
inline std::string grid_network(int side, int rows, unsigned seed, bool true_values) {
  constexpr double kRho = 3.14159265358979323846 / 200.0;
  std::mt19937 random(seed);
  auto uniform = [&](double half) { return half * (2.0 * (random() / 4294967295.0) - 1.0); };
  const int count = side * rows;
  std::vector<std::array<double, 2>> points(count);
  for (int p = 0; p < count; ++p)
    points[p] = {10000.0 + 100.0 * (p / side) + uniform(25.0), 20000.0 + 100.0 * (p % side) + uniform(25.0)};
  std::string text = ".Unbekannte\n";
  char line[160];
  for (int p = 0; p < count; ++p) {
    const bool fixed = p == 0 || p == count - 1;
    const bool given = fixed || true_values;
    std::snprintf(line, sizeof line, "P %d %s %.4f %.4f\n", p + 1, fixed ? "00" : "11", given ? points[p][0] : 0.0,
                  given ? points[p][1] : 0.0);
    text += line;
  }
  text += ".End\n.Beobachtungen\ns H 0.0005\ns S 0.002\n";
  for (int p = 0; p < count; ++p) {
    const double orientation = to_circle(37.0 * p);
    std::snprintf(line, sizeof line, "S %d 1 %.6f\n", p + 1, true_values ? orientation : 0.0);
    text += line;
    const int row = p / side, col = p % side;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int r = row + dr, c = col + dc;
        if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r >= rows || c >= side) continue;
        const int q = r * side + c;
        const double dn = points[q][0] - points[p][0], de = points[q][1] - points[p][1];
        const double bearing = std::atan2(de, dn) / kRho;
        std::snprintf(line, sizeof line, "M %d H %.5f\nM %d S %.4f\n", q + 1,
                      to_circle(bearing - orientation + uniform(0.0003)), q + 1, std::hypot(dn, de) + uniform(0.001));
        text += line;
      }
  }
  return text + ".End\n";
}

}  // namespace quavi::testing
