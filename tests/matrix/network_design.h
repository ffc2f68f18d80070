// A generated 2D network for the matrix tests and benchmarks: points on a jittered 100 m grid,
// each a station with an orientation unknown that observes a direction and a distance to each
// of its 4 to 8 nearest neighbours. The design matrix is stored as the engine stores it:
// transposed, one row per unknown (x, y, orientation of point p at 3p, 3p+1, 3p+2) and one
// column per observation. Directions are in gon, distances in metres.
//
// Free: rank defect 3 (two translations, one rotation; the distances fix the scale). Fixed:
// two coordinate observations on each of the first two points remove the defect.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "matrix/sparse.h"

namespace quavi::testing {

struct NetworkDesign {
  int32_t points = 0;
  int32_t unknowns = 0;
  int32_t observations = 0;
  SPARSE A{"a.mat"};   // u × n, kind 8
  SPARSE P{"p.mat"};   // n × n, kind 5
  SPARSE l{"kl.mat"};  // n × 1, kind 1
};

namespace detail {

struct Observation {
  int32_t from, to;
  bool direction;
};

// The k nearest neighbours of every point, looked up in the grid cells around it.
inline std::vector<std::pair<int32_t, int32_t>> neighbour_pairs(const std::vector<double>& x,
                                                                const std::vector<double>& y, int32_t side,
                                                                std::mt19937_64& rng) {
  const int32_t points = static_cast<int32_t>(x.size());
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<std::pair<double, int32_t>> candidates;
  for (int32_t p = 0; p < points; ++p) {
    const int32_t row = p / side, col = p % side;
    candidates.clear();
    for (int32_t r = std::max(row - 2, 0); r <= row + 2; ++r)
      for (int32_t c = std::max(col - 2, 0); c <= std::min(col + 2, side - 1); ++c) {
        int32_t q = r * side + c;
        if (q == p || q >= points) continue;
        double dx = x[static_cast<std::size_t>(q)] - x[static_cast<std::size_t>(p)];
        double dy = y[static_cast<std::size_t>(q)] - y[static_cast<std::size_t>(p)];
        candidates.push_back({dx * dx + dy * dy, q});
      }
    std::sort(candidates.begin(), candidates.end());
    const std::size_t k = std::min<std::size_t>(4 + rng() % 5, candidates.size());
    for (std::size_t q = 0; q < k; ++q) pairs.push_back({p, candidates[q].second});
  }
  return pairs;
}

}  // namespace detail

inline void make_network_design(int32_t points, bool free_network, uint64_t seed, NetworkDesign& net) {
  constexpr double kRhoGon = 200.0 / 3.14159265358979323846;
  constexpr double kSigmaDirection = 0.0003;  // gon
  constexpr double kSigmaDistance = 0.002;    // m
  constexpr double kSigmaFixed = 0.0001;      // m, the coordinate observations of the datum
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> jitter(-30.0, 30.0), noise(-0.001, 0.001);
  const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(points))));
  std::vector<double> x(static_cast<std::size_t>(points)), y(static_cast<std::size_t>(points));
  for (int32_t p = 0; p < points; ++p) {
    x[static_cast<std::size_t>(p)] = 100.0 * (p / side) + jitter(rng);
    y[static_cast<std::size_t>(p)] = 100.0 * (p % side) + jitter(rng);
  }
  auto pairs = detail::neighbour_pairs(x, y, side, rng);
  const int32_t fixed = free_network ? 0 : std::min(points, 2) * 2;
  net.points = points;
  net.unknowns = 3 * points;
  net.observations = static_cast<int32_t>(2 * pairs.size()) + fixed;
  s_define(net.A, S_GENERAL, net.unknowns, net.observations, 1.0);
  s_define(net.P, S_DIAGONAL, net.observations, net.observations, 1.0);
  s_define(net.l, S_FULL, net.observations, 1, 1.0);
  int32_t k = 0;
  for (auto [from, to] : pairs) {
    const double dx = x[static_cast<std::size_t>(to)] - x[static_cast<std::size_t>(from)];
    const double dy = y[static_cast<std::size_t>(to)] - y[static_cast<std::size_t>(from)];
    const double s2 = dx * dx + dy * dy, s = std::sqrt(s2);
    // Direction r = t - o with t = atan2(dy, dx): dt/dx_to = -dy/s², dt/dy_to = dx/s².
    net.A.s_set(net.A, 3 * from, k, kRhoGon * dy / s2);
    net.A.s_set(net.A, 3 * from + 1, k, -kRhoGon * dx / s2);
    net.A.s_set(net.A, 3 * from + 2, k, -1.0);
    net.A.s_set(net.A, 3 * to, k, -kRhoGon * dy / s2);
    net.A.s_set(net.A, 3 * to + 1, k, kRhoGon * dx / s2);
    net.P.s_set(net.P, k, k, 1.0 / (kSigmaDirection * kSigmaDirection));
    net.l.s_set(net.l, k, 0, noise(rng));
    ++k;
    net.A.s_set(net.A, 3 * from, k, -dx / s);
    net.A.s_set(net.A, 3 * from + 1, k, -dy / s);
    net.A.s_set(net.A, 3 * to, k, dx / s);
    net.A.s_set(net.A, 3 * to + 1, k, dy / s);
    net.P.s_set(net.P, k, k, 1.0 / (kSigmaDistance * kSigmaDistance));
    net.l.s_set(net.l, k, 0, noise(rng));
    ++k;
  }
  for (int32_t c = 0; c < fixed; ++c, ++k) {
    net.A.s_set(net.A, 3 * (c / 2) + c % 2, k, 1.0);
    net.P.s_set(net.P, k, k, 1.0 / (kSigmaFixed * kSigmaFixed));
    net.l.s_set(net.l, k, 0, noise(rng));
  }
}

}  // namespace quavi::testing
