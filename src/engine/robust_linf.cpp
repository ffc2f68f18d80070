// The L-infinity solver of the robust estimates (after Barrodale and Phillips, ACM TOMS 1
// (1975) 264-270): the simplex on the dual of min z subject to |b̃ − Ã·x| ≤ z, whose u + 1
// basic columns are observations of a reference set. Its simplex multipliers are (x, z): the
// reference residuals all have the magnitude z, and an observation outside with a larger
// residual enters the reference.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/robust.h"
#include "engine/robust_simplex.h"
#include "matrix/dense.h"

namespace quavi {

namespace {

using robust_simplex::show_iteration;
using robust_simplex::value_of;

// Dense Gauss elimination with partial pivoting: solves m·y = r in place (r becomes y); false
// when a pivot vanishes.
bool dense_solve(DenseMatrix m, std::vector<double>& r) {
  const int n = m.rows();
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[pivot][c])) pivot = i;
    if (std::fabs(m[pivot][c]) < 1e-300) return false;
    if (pivot != c) {
      for (int k = 0; k < n; ++k) std::swap(m[c][k], m[pivot][k]);
      std::swap(r[c], r[pivot]);
    }
    for (int i = c + 1; i < n; ++i) {
      const double f = m[i][c] / m[c][c];
      if (f == 0.0) continue;
      for (int k = c; k < n; ++k) m[i][k] -= f * m[c][k];
      r[i] -= f * r[c];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) r[i] -= m[i][k] * r[k];
    r[i] /= m[i][i];
  }
  return true;
}

// inv := m⁻¹ by Gauss-Jordan elimination with partial pivoting (m is destroyed).
bool dense_inverse(DenseMatrix& m, DenseMatrix& inv) {
  const int n = m.rows();
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) inv[i][k] = i == k ? 1.0 : 0.0;
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[pivot][c])) pivot = i;
    if (std::fabs(m[pivot][c]) < 1e-300) return false;
    if (pivot != c)
      for (int k = 0; k < n; ++k) std::swap(m[c][k], m[pivot][k]), std::swap(inv[c][k], inv[pivot][k]);
    const double d = 1.0 / m[c][c];
    for (int k = 0; k < n; ++k) m[c][k] *= d, inv[c][k] *= d;
    for (int i = 0; i < n; ++i) {
      const double f = m[i][c];
      if (i == c || f == 0.0) continue;
      for (int k = 0; k < n; ++k) m[i][k] -= f * m[c][k], inv[i][k] -= f * inv[c][k];
    }
  }
  return true;
}

using ObservationRows = std::vector<std::vector<SparseEntry>>;

double row_times(const std::vector<SparseEntry>& row, const std::vector<double>& x) {
  double sum = 0.0;
  for (const SparseEntry& e : row) sum += e.value * x[e.column];
  return sum;
}

// The first u observations (in order) whose rows are linearly independent, by elimination
// against the rows already taken.
std::vector<int> independent_rows(const ObservationRows& rows, int u) {
  std::vector<int> chosen, pivots;
  std::vector<std::vector<double>> reduced;
  std::vector<double> v(static_cast<std::size_t>(u));
  for (int i = 0; i < static_cast<int>(rows.size()) && static_cast<int>(chosen.size()) < u; ++i) {
    std::fill(v.begin(), v.end(), 0.0);
    double norm = 0.0;
    for (const SparseEntry& e : rows[i]) v[e.column] = e.value, norm = std::max(norm, std::fabs(e.value));
    if (norm == 0.0) continue;
    for (std::size_t k = 0; k < reduced.size(); ++k) {
      const double f = v[pivots[k]];
      if (f != 0.0)
        for (int c = 0; c < u; ++c) v[c] -= f * reduced[k][c];
    }
    int best = 0;
    for (int c = 1; c < u; ++c)
      if (std::fabs(v[c]) > std::fabs(v[best])) best = c;
    if (std::fabs(v[best]) <= 1e-10 * norm) continue;
    const double inv = 1.0 / v[best];
    for (double& value : v) value *= inv;
    reduced.push_back(v);
    pivots.push_back(best);
    chosen.push_back(i);
  }
  return chosen;
}

}  // namespace

void linf_simplex(SPARSE& tableau, int n, int u, SPARSE& b, double tolerance, int& rank, int& status,
                  int& iterations, std::vector<double>& x, double& z) {
  ObservationRows rows(static_cast<std::size_t>(n));
  for (int j = 0; j < u; ++j) {
    SparseIterator it;
    for (int32_t i = s_first(tableau, j, it, 0); i >= 0 && i < n; i = s_next(it))
      rows[i].push_back({j, *it.value * tableau.scale});
  }
  std::vector<double> bv(static_cast<std::size_t>(n));
  double largest_b = 0.0;
  for (int i = 0; i < n; ++i) largest_b = std::max(largest_b, std::fabs(bv[i] = value_of(b, i, 0)));
  iterations = 0;
  status = 0;
  x.assign(static_cast<std::size_t>(u), 0.0);
  z = 0.0;

  // Reference: u independent observations and one more. The signs that make the dual start
  // feasible come from the null vector λ of the reference rows: Au'·λu = −a_extra'.
  std::vector<int> ref = independent_rows(rows, u);
  rank = static_cast<int>(ref.size());
  if (rank < u) return;
  std::vector<unsigned char> in_ref(static_cast<std::size_t>(n), 0);
  for (int i : ref) in_ref[i] = 1;
  int extra = -1;
  for (int i = 0; i < n && extra < 0; ++i)
    if (!in_ref[i]) extra = i;
  DenseMatrix aut(u, u);
  for (int k = 0; k < u; ++k)
    for (const SparseEntry& e : rows[ref[k]]) aut[e.column][k] = e.value;
  if (extra < 0) {
    // No redundancy: the reference is fitted exactly.
    DenseMatrix au(u, u);
    std::vector<double> rhs(static_cast<std::size_t>(u));
    for (int k = 0; k < u; ++k) {
      for (int c = 0; c < u; ++c) au[k][c] = aut[c][k];
      rhs[k] = bv[ref[k]];
    }
    if (!dense_solve(au, rhs)) status = 2;
    x = rhs;
  } else {
    std::vector<double> lambda(static_cast<std::size_t>(u), 0.0);
    for (const SparseEntry& e : rows[extra]) lambda[e.column] = -e.value;
    if (!dense_solve(aut, lambda)) status = 2;
    ref.push_back(extra);
    const int m = u + 1;
    std::vector<double> sign(static_cast<std::size_t>(m), 1.0), cost(static_cast<std::size_t>(m));
    for (int k = 0; k < u; ++k) sign[k] = lambda[k] < 0.0 ? -1.0 : 1.0;
    // Basis columns [s·a'; 1] and their inverse by Gauss-Jordan elimination.
    DenseMatrix basis(m, m), binv(m, m);
    for (int k = 0; k < m; ++k) {
      for (const SparseEntry& e : rows[ref[k]]) basis[e.column][k] = sign[k] * e.value;
      basis[u][k] = 1.0;
    }
    if (!dense_inverse(basis, binv)) status = 2;
    for (int k = 0; k < m; ++k) cost[k] = sign[k] * bv[ref[k]];
    const double optimality = 1e-10 * std::max(1.0, largest_b);
    const double pivot_floor = std::max(tolerance, 1e-13);
    const long limit = 50L * (n + u) + 100;
    std::vector<double> pi(static_cast<std::size_t>(m)), d(static_cast<std::size_t>(m));
    while (status == 0) {
      // Multipliers π' = c_B'·B⁻¹ are the current (x, z).
      std::fill(pi.begin(), pi.end(), 0.0);
      for (int k = 0; k < m; ++k)
        for (int c = 0; c < m; ++c) pi[c] += cost[k] * binv[k][c];
      x.assign(pi.begin(), pi.begin() + u);
      z = pi[u];
      int enter = -1;
      double worst = optimality, s = 1.0;
      for (int i = 0; i < n; ++i) {
        const double r = bv[i] - row_times(rows[i], x);
        if (std::fabs(r) - z > worst) enter = i, worst = std::fabs(r) - z, s = r < 0.0 ? -1.0 : 1.0;
      }
      if (enter < 0) break;
      if (iterations >= limit) {
        status = 2;
        break;
      }
      // d = B⁻¹·[s·a'; 1]; the leaving column by the ratio test on the dual values B⁻¹·e_u.
      for (int k = 0; k < m; ++k) {
        double sum = binv[k][u];
        for (const SparseEntry& e : rows[enter]) sum += binv[k][e.column] * s * e.value;
        d[k] = sum;
      }
      int leave = -1;
      double ratio = 0.0;
      for (int k = 0; k < m; ++k) {
        if (d[k] <= pivot_floor) continue;
        const double q = std::max(binv[k][u], 0.0) / d[k];
        if (leave < 0 || q < ratio || (q == ratio && d[k] > d[leave])) leave = k, ratio = q;
      }
      if (leave < 0) {
        status = 2;
        break;
      }
      const double inv = 1.0 / d[leave];
      for (int c = 0; c < m; ++c) binv[leave][c] *= inv;
      for (int k = 0; k < m; ++k) {
        if (k == leave || d[k] == 0.0) continue;
        const double f = d[k];
        for (int c = 0; c < m; ++c) binv[k][c] -= f * binv[leave][c];
      }
      ref[leave] = enter;
      sign[leave] = s;
      cost[leave] = s * bv[enter];
      show_iteration(++iterations);
    }
  }
  z = 0.0;
  for (int i = 0; i < n; ++i) {
    const double r = row_times(rows[i], x) - bv[i];
    z = std::max(z, std::fabs(r));
    b.s_set(b, i, 0, r / b.scale);
  }
}

}  // namespace quavi
