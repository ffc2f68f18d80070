// The two linear-programming solvers of the robust estimates.
//
// L1 (after Barrodale and Roberts, SIAM J. Numer. Anal. 10 (1973) 839-848): the residuals r =
// b̃ − Ã·x and the unknowns x are the variables of a reduced simplex tableau whose rows hold the
// basic variables and whose columns hold the nonbasic ones (all at value zero):
//     basic(p) = β(p) − Σ_j T(p, j)·nonbasic(j).
// At the start every residual is basic and every unknown nonbasic (T = Ã, β = b̃). Stage 1
// brings the unknowns into the basis one by one; stage 2 exchanges a zero residual for a basic
// one while that lowers Σ|r|. Along the edge of a nonbasic variable the objective is convex and
// piecewise linear in the step; both stages step to its minimum at once, through as many
// vertices as lower it (the weighted median of the breakpoints), which is what makes the
// method faster than the plain simplex. The rows of basic unknowns are not needed by either
// stage, so they are dropped as soon as they are formed: the tableau then keeps the sparsity of
// the design much longer; x follows at the end from the rows as they were when each unknown
// entered.
//
// L-infinity (after Barrodale and Phillips, ACM TOMS 1 (1975) 264-270): the simplex on the dual
// of min z subject to |b̃ − Ã·x| ≤ z, whose u + 1 basic columns are observations of a
// reference set. Its simplex multipliers are (x, z): the reference residuals all have the
// magnitude z, and an observation outside with a larger residual enters the reference.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/robust.h"
#include "matrix/dense.h"
#include "run/messages.h"

namespace quavi {

namespace {

double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

void show_iteration(int iterations) { console("%5d\b\b\b\b\b", iterations); }

// The reduced L1 tableau over rows 1 … n and columns 1 … u of the caller's tableau.
class L1Tableau {
 public:
  L1Tableau(SPARSE& t, int n, int u, const SPARSE& b, double tolerance) : t_(t), n_(n), u_(u) {
    beta_.resize(static_cast<std::size_t>(n));
    row_var_.resize(static_cast<std::size_t>(n));
    col_var_.resize(static_cast<std::size_t>(u));
    double largest = 0.0, largest_b = 0.0;
    for (int p = 0; p < n; ++p) {
      beta_[p] = value_of(b, 0, p + 1);
      largest_b = std::max(largest_b, std::fabs(beta_[p]));
      row_var_[p] = p;
      SparseIterator it;
      for (int32_t c = s_first(t, p + 1, it, 0); c >= 0; c = s_next(it)) largest = std::max(largest, std::fabs(*it.value));
    }
    for (int j = 0; j < u; ++j) col_var_[j] = unknown_code(j);
    pivot_floor_ = std::max(tolerance, 1e-12) * std::max(1.0, largest);
    degenerate_ = 1e-11 * std::max(1.0, largest_b);
  }

  // Variable codes: residual i is i, unknown k is −(k + 1).
  static int unknown_code(int k) { return -(k + 1); }
  static bool is_unknown(int code) { return code < 0; }

  int n() const { return n_; }
  int u() const { return u_; }
  double entry(int p, int j) const { return t_.s_get(t_, p + 1, j + 1) * t_.scale; }
  bool residual_row(int p) const { return !is_unknown(row_var_[p]); }
  int row_var(int p) const { return row_var_[p]; }
  int col_var(int j) const { return col_var_[j]; }
  double beta(int p) const { return beta_[p]; }
  double pivot_floor() const { return pivot_floor_; }
  bool degenerate(int p) const { return std::fabs(beta_[p]) <= degenerate_; }

  // The nonzero entries of column j in the residual rows.
  void column(int j, std::vector<std::pair<int, double>>& out) const {
    out.clear();
    for (int p = 0; p < n_; ++p) {
      if (!residual_row(p) || t_.row_table[p + 1].count == 0) continue;
      const double v = entry(p, j);
      if (v != 0.0) out.push_back({p, v});
    }
  }

  // Marginal costs of every column: g(j) = −Σ sign(β)·T(p, j) over the residual rows with a
  // nonzero β, and dg(j) = Σ |T(p, j)| over the degenerate ones (their residual grows in
  // either direction).
  void costs(std::vector<double>& g, std::vector<double>& dg) const {
    g.assign(static_cast<std::size_t>(u_), 0.0);
    dg.assign(static_cast<std::size_t>(u_), 0.0);
    for (int p = 0; p < n_; ++p) {
      if (!residual_row(p)) continue;
      const bool zero = degenerate(p);
      const double sign = beta_[p] > 0.0 ? -1.0 : 1.0;
      SparseIterator it;
      for (int32_t c = s_first(t_, p + 1, it, 0); c >= 0; c = s_next(it)) {
        const double v = *it.value * t_.scale;
        if (zero)
          dg[c - 1] += std::fabs(v);
        else
          g[c - 1] += sign * v;
      }
    }
  }

  // Exchanges the basic variable of row p with the nonbasic variable of column j. `col` is
  // column j's nonzeros in the residual rows. A row that becomes an unknown's row is dropped.
  void pivot(int p, int j, const std::vector<std::pair<int, double>>& col) {
    const double piv = entry(p, j);
    std::vector<SparseEntry> prow;
    SparseIterator it;
    for (int32_t c = s_first(t_, p + 1, it, 0); c >= 0; c = s_next(it))
      prow.push_back({c, c == j + 1 ? 1.0 / piv : *it.value * t_.scale / piv});
    beta_[p] /= piv;
    std::vector<SparseEntry> merged;
    for (const auto& [q, f] : col) {
      if (q == p) continue;
      merged.clear();
      const SparseRow& row = t_.row_table[q + 1];
      const SparseEntry* qe = sparse_entries(t_, q + 1);
      std::size_t a = 0, k = 0;
      while (a < static_cast<std::size_t>(row.count) || k < prow.size()) {
        const int32_t ca = a < static_cast<std::size_t>(row.count) ? qe[a].column : INT32_MAX;
        const int32_t ck = k < prow.size() ? prow[k].column : INT32_MAX;
        double qv = 0.0, pv = 0.0;
        int32_t c;
        if (ca <= ck) {
          // Column j of row q is replaced, not updated: it becomes −f/piv.
          qv = ca == j + 1 ? 0.0 : qe[a].value * t_.scale;
          c = ca;
          ++a;
        } else {
          c = ck;
        }
        if (ck == c) pv = prow[k++].value;
        const double v = qv - f * pv;
        // A result far below its operands is cancellation noise: keep the row sparse.
        if (std::fabs(v) > 1e-13 * (std::fabs(qv) + std::fabs(f * pv)) && std::fabs(v) > 1e-300)
          merged.push_back({c, v / t_.scale});
      }
      s_assign_row(t_, q + 1, merged.data(), static_cast<int32_t>(merged.size()));
      beta_[q] -= f * beta_[p];
    }
    std::swap(row_var_[p], col_var_[j]);
    if (is_unknown(row_var_[p])) {
      UnknownRow kept{-row_var_[p] - 1, beta_[p], {}};
      for (const SparseEntry& e : prow) kept.terms.push_back({col_var_[e.column - 1], e.value});
      unknown_rows_.push_back(std::move(kept));
      s_assign_row(t_, p + 1, nullptr, 0);
    } else {
      for (SparseEntry& e : prow) e.value /= t_.scale;
      s_assign_row(t_, p + 1, prow.data(), static_cast<int32_t>(prow.size()));
    }
  }

  // x from the rows of the unknowns as they entered: each holds x_k = β − Σ c·variable over
  // the variables nonbasic at that moment, residuals and unknowns that entered later. Those
  // identities hold at every point, so substituting the final residuals (β of the residual
  // rows, zero for the nonbasic ones) in reverse order of entry gives x at the final vertex.
  void solution(std::vector<double>& x) const {
    std::vector<double> r(static_cast<std::size_t>(n_), 0.0);
    for (int p = 0; p < n_; ++p)
      if (residual_row(p)) r[row_var_[p]] = beta_[p];
    x.assign(static_cast<std::size_t>(u_), 0.0);
    for (auto row = unknown_rows_.rbegin(); row != unknown_rows_.rend(); ++row) {
      double value = row->beta;
      for (const auto& [var, c] : row->terms) value -= c * (is_unknown(var) ? x[-var - 1] : r[var]);
      x[row->unknown] = value;
    }
  }

 private:
  struct UnknownRow {
    int unknown;
    double beta;
    std::vector<std::pair<int, double>> terms;  // (variable code, coefficient)
  };
  std::vector<UnknownRow> unknown_rows_;
  SPARSE& t_;
  int n_, u_;
  std::vector<double> beta_;
  std::vector<int> row_var_, col_var_;
  double pivot_floor_ = 0.0;
  double degenerate_ = 0.0;
};

struct Breakpoint {
  double t;       // step at which the row's residual reaches zero
  double weight;  // |T(p, j)|: the slope of |residual| along the edge
  int row;
};

// Stage 1: unknown column j enters at the minimum of Σ|β − T·t| over all t, the weighted
// median of the breakpoints β/T. Returns the pivot row or −1 when the column is zero.
int stage1_row(const L1Tableau& tab, const std::vector<std::pair<int, double>>& col) {
  std::vector<Breakpoint> points;
  double total = 0.0;
  for (const auto& [p, v] : col) {
    if (std::fabs(v) <= tab.pivot_floor()) continue;
    points.push_back({tab.beta(p) / v, std::fabs(v), p});
    total += std::fabs(v);
  }
  if (points.empty()) return -1;
  std::sort(points.begin(), points.end(), [](const Breakpoint& a, const Breakpoint& b) {
    return a.t < b.t || (a.t == b.t && a.weight > b.weight);
  });
  double sum = 0.0;
  for (const Breakpoint& bp : points) {
    sum += bp.weight;
    if (sum >= 0.5 * total) return bp.row;
  }
  return points.back().row;
}

// Stage 2: the nonbasic residual of column j moves in direction s with initial slope `slope`
// (< 0); each breakpoint passed adds twice its weight. Returns the row where the slope turns
// non-negative, or −1 when it never does (only rounding can cause that).
int stage2_row(const L1Tableau& tab, const std::vector<std::pair<int, double>>& col, double s, double slope) {
  std::vector<Breakpoint> points;
  for (const auto& [p, v] : col) {
    if (std::fabs(v) <= tab.pivot_floor() || tab.degenerate(p)) continue;
    const double t = tab.beta(p) / (s * v);
    if (t > 0.0) points.push_back({t, std::fabs(v), p});
  }
  std::sort(points.begin(), points.end(), [](const Breakpoint& a, const Breakpoint& b) {
    return a.t < b.t || (a.t == b.t && a.weight > b.weight);
  });
  for (const Breakpoint& bp : points) {
    slope += 2.0 * bp.weight;
    if (slope >= -1e-12) return bp.row;
  }
  return -1;
}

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

void l1_simplex(SPARSE& tableau, int n, int u, SPARSE& b, double tolerance, int& rank, int& status, int& iterations,
                std::vector<double>& x, std::vector<double>& e, std::vector<unsigned char>& basis) {
  // The design as given, one row per observation, for the residuals at the end.
  SPARSE design("h.mat");
  s_define(design, S_GENERAL, n, u, 1.0);
  std::vector<double> bvalues(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    SparseIterator it;
    for (int32_t c = s_first(tableau, i + 1, it, 0); c >= 0; c = s_next(it))
      if (c >= 1 && c <= u) s_append(design, i, c - 1, *it.value * tableau.scale);
    bvalues[i] = value_of(b, 0, i + 1);
  }
  L1Tableau tab(tableau, n, u, b, tolerance);
  iterations = 0;
  rank = 0;
  status = 0;
  std::vector<std::pair<int, double>> col;

  // Stage 1: every unknown into the basis.
  for (int j = 0; j < u; ++j) {
    tab.column(j, col);
    const int p = stage1_row(tab, col);
    if (p < 0) continue;
    tab.pivot(p, j, col);
    ++rank;
    show_iteration(++iterations);
  }

  // Stage 2: while a zero residual can leave its bound and lower Σ|r|.
  std::vector<double> g, dg;
  const long limit = 20L * (n + u) + 100;
  bool optimal = false;
  while (rank == u && iterations < limit) {
    tab.costs(g, dg);
    int best = -1;
    double best_slope = -1e-9, direction = 1.0;
    for (int j = 0; j < u; ++j) {
      if (L1Tableau::is_unknown(tab.col_var(j))) continue;
      const double up = 1.0 + g[j] + dg[j], down = 1.0 - g[j] + dg[j];
      if (up < best_slope) best = j, best_slope = up, direction = 1.0;
      if (down < best_slope) best = j, best_slope = down, direction = -1.0;
    }
    if (best < 0) {
      optimal = true;
      // A zero slope along some edge means a whole edge of optima.
      for (int j = 0; j < u && status == 0; ++j)
        if (!L1Tableau::is_unknown(tab.col_var(j)) && std::min(1.0 + g[j] + dg[j], 1.0 - g[j] + dg[j]) < 1e-9)
          status = 1;
      break;
    }
    tab.column(best, col);
    const int p = stage2_row(tab, col, direction, best_slope);
    if (p < 0) break;
    tab.pivot(p, best, col);
    show_iteration(++iterations);
  }
  if (rank == u && !optimal) status = 2;

  basis.assign(static_cast<std::size_t>(n), 0);
  for (int j = 0; j < u; ++j)
    if (!L1Tableau::is_unknown(tab.col_var(j))) basis[tab.col_var(j)] = 1;
  tab.solution(x);
  e.assign(static_cast<std::size_t>(n), 0.0);
  double objective = 0.0;
  for (int i = 0; i < n; ++i) {
    double ax = 0.0;
    SparseIterator it;
    for (int32_t c = s_first(design, i, it, 0); c >= 0; c = s_next(it)) ax += *it.value * x[c];
    e[i] = basis[i] ? 0.0 : bvalues[i] - ax;
    objective += std::fabs(e[i]);
  }
  s_define(tableau, S_GENERAL, n + 3, u + 3, 1.0);
  tableau.s_set(tableau, n + 2, u + 2, objective);
}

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
