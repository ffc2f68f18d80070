// Conjugate gradients for N·x = n in the least-squares formulation of the classic "sparse"
// routine: it minimises |N·x - n|² (CG on N'N), with r = N·x - b, g = -N'·r and the
// Fletcher-Reeves-Polak-Ribiere update γ = Σ(ξ+g)·ξ / g'g. The products walk the stored
// elements of N (both triangles of the symmetric kinds) instead of reading all u² elements.
#include <cmath>
#include <vector>

#include "base/eps.h"
#include "base/messages.h"
#include "base/timer.h"
#include "matrix/conjugate_gradient.h"

namespace quavi {

namespace {

using Vector = std::vector<double>;

// y := M·v (transposed: M'·v), with M's scale.
void multiply(const SPARSE& M, const Vector& v, Vector& y, bool transposed) {
  y.assign(static_cast<std::size_t>(M.rows), 0.0);
  const bool symmetric = M.kind != S_FULL && M.kind != S_GENERAL && M.kind != S_DIAGONAL;
  for (int32_t i = 0; i < M.rows; ++i) {
    SparseIterator it;
    int32_t start = (M.kind == S_SYMMETRIC || M.kind == S_DIAGONAL) ? i : 0;
    for (int32_t j = s_first(M, i, it, start); j >= 0; j = s_next(it)) {
      const double m = *it.value * M.scale;
      const auto ii = static_cast<std::size_t>(i), jj = static_cast<std::size_t>(j);
      if (transposed && !symmetric)
        y[jj] += m * v[ii];
      else
        y[ii] += m * v[jj];
      if (symmetric && i != j) y[jj] += m * v[ii];
    }
  }
}

double dot(const Vector& a, const Vector& b) {
  double sum = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
  return sum;
}

// r := M·x - b.
void residual(const SPARSE& M, const Vector& x, const Vector& b, Vector& r) {
  multiply(M, x, r, false);
  for (std::size_t k = 0; k < r.size(); ++k) r[k] -= b[k];
}

}  // namespace

bool cg_solve(const SPARSE& N, const SPARSE& n, SPARSE& x) {
  Stopwatch watch;
  const int32_t u = N.rows;
  s_define(x, S_FULL, u, 1, 1.0);
  Vector b(static_cast<std::size_t>(u)), xs(static_cast<std::size_t>(u), 0.0), saved, r, g, h, xi;
  for (int32_t i = 0; i < u; ++i) b[static_cast<std::size_t>(i)] = n.s_get(n, i, 0) * n.scale;
  const double tolerance = dot(b, b) * u * eps() * eps();

  residual(N, xs, b, r);
  double rp = dot(r, r), rsq = rp, gamma = 0.0;
  multiply(N, r, g, true);
  for (double& value : g) value = -value;
  h = g;
  bool singular = false;
  int64_t iteration = 1;
  while (iteration <= 10 * static_cast<int64_t>(u)) {
    multiply(N, h, xi, false);
    const double xi2 = dot(xi, xi);
    if (xi2 == 0.0) {
      console("Very singular matrix in SPARSE");
      console("Too many interations in routine SPARSE");
      singular = true;
      break;
    }
    const double alpha = dot(g, h) / xi2;
    saved = xs;
    for (std::size_t k = 0; k < xs.size(); ++k) xs[k] += alpha * h[k];
    residual(N, xs, b, r);
    rsq = dot(r, r);
    if (rsq == rp || rsq <= tolerance) break;
    if (rsq > rp) {
      xs = saved;
      break;
    }
    rp = rsq;
    multiply(N, r, xi, true);
    const double gg = dot(g, g);
    double dgg = 0.0;
    for (std::size_t k = 0; k < xi.size(); ++k) dgg += (xi[k] + g[k]) * xi[k];
    if (gg == 0.0) break;
    gamma = dgg / gg;
    for (std::size_t k = 0; k < g.size(); ++k) {
      g[k] = -xi[k];
      h[k] = g[k] + gamma * h[k];
    }
    ++iteration;
    console("%6d %12.6le %12.6le\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b",
            static_cast<int>(iteration), rsq, gamma);
  }
  if (!singular)
    for (int32_t i = 0; i < u; ++i) dense_row(x, i)[0] = xs[static_cast<std::size_t>(i)];
  warning(131, rsq, static_cast<int>(iteration));
  add_inversion_seconds(watch.lap_seconds());
  return true;
}

}  // namespace quavi
