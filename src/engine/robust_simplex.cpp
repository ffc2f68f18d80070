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

// M⁻¹ of the u tight rows, dense, changed by one row per pivot. A replaced row k gives
// M'⁻¹ = M⁻¹ − (w/z_k)·(z − e_k)' (Sherman-Morrison, w = M⁻¹·e_k, z = a'·M⁻¹). Applied one at a
// time these updates stream the whole u × u array through memory at every pivot; they are kept
// aside instead and applied a block at a time, which reads and writes the array once per
// block, and every product in between takes the pending corrections into account.
class BasisInverse {
 public:
  explicit BasisInverse(int u)
      : u_(u), base_(static_cast<std::size_t>(u) * static_cast<std::size_t>(u), 0.0),
        left_(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(u)),
        right_(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(u)), nonzero_(kBlock) {
    for (int k = 0; k < u; ++k) base_[index(k, k)] = 1.0;
  }

  // w := M⁻¹·e_k.
  void column(int k, std::vector<double>& w) const {
    w.resize(static_cast<std::size_t>(u_));
    for (int r = 0; r < u_; ++r) w[r] = base_[index(r, k)];
    for (int j = 0; j < pending_; ++j) {
      const double f = right_[index(j, k)];
      if (f == 0.0) continue;
      const double* left = &left_[index(j, 0)];
      for (int r = 0; r < u_; ++r) w[r] -= f * left[r];
    }
  }

  // z := a'·M⁻¹ for a sparse row a.
  void row_times(const std::vector<SparseEntry>& a, std::vector<double>& z) const {
    z.assign(static_cast<std::size_t>(u_), 0.0);
    for (const SparseEntry& e : a) {
      const double* row = &base_[index(e.column, 0)];
      for (int c = 0; c < u_; ++c) z[c] += e.value * row[c];
    }
    for (int j = 0; j < pending_; ++j) {
      double f = 0.0;
      for (const SparseEntry& e : a) f += e.value * left_[index(j, e.column)];
      subtract_right(j, f, z);
    }
  }

  // y := c'·M⁻¹ for a dense c.
  void dense_row_times(const std::vector<double>& c, std::vector<double>& y) const {
    y.assign(static_cast<std::size_t>(u_), 0.0);
    for (int r = 0; r < u_; ++r) {
      if (c[r] == 0.0) continue;
      const double* row = &base_[index(r, 0)];
      for (int col = 0; col < u_; ++col) y[col] += c[r] * row[col];
    }
    for (int j = 0; j < pending_; ++j) {
      const double* left = &left_[index(j, 0)];
      double f = 0.0;
      for (int r = 0; r < u_; ++r) f += c[r] * left[r];
      subtract_right(j, f, y);
    }
  }

  // out := M⁻¹·v.
  void times(const std::vector<double>& v, std::vector<double>& out) const {
    out.assign(static_cast<std::size_t>(u_), 0.0);
    for (int r = 0; r < u_; ++r) {
      const double* row = &base_[index(r, 0)];
      double sum = 0.0;
      for (int c = 0; c < u_; ++c) sum += row[c] * v[c];
      out[r] = sum;
    }
    for (int j = 0; j < pending_; ++j) {
      const double* right = &right_[index(j, 0)];
      double f = 0.0;
      for (int c = 0; c < u_; ++c) f += right[c] * v[c];
      const double* left = &left_[index(j, 0)];
      for (int r = 0; r < u_; ++r) out[r] -= f * left[r];
    }
  }

  // Row k of M replaced: w = M⁻¹·e_k and z = a'·M⁻¹ of the new row, both before the change.
  void replace_row(int k, const std::vector<double>& w, const std::vector<double>& z) {
    const double zk = z[k];
    double* left = &left_[index(pending_, 0)];
    double* right = &right_[index(pending_, 0)];
    std::vector<int>& nonzero = nonzero_[pending_];
    nonzero.clear();
    for (int c = 0; c < u_; ++c) {
      left[c] = w[c] / zk;
      right[c] = c == k ? z[c] - 1.0 : z[c];
      if (right[c] != 0.0) nonzero.push_back(c);
    }
    if (nonzero.size() * 4 >= static_cast<std::size_t>(u_)) nonzero.clear();  // dense: no list
    if (++pending_ == kBlock) flush();
  }

 private:
  static constexpr int kBlock = 48;

  std::size_t index(int r, int c) const { return static_cast<std::size_t>(r) * static_cast<std::size_t>(u_) + c; }

  // v −= f·(pending correction j)'s row part.
  void subtract_right(int j, double f, std::vector<double>& v) const {
    if (f == 0.0) return;
    const double* right = &right_[index(j, 0)];
    if (!nonzero_[j].empty()) {
      for (int c : nonzero_[j]) v[c] -= f * right[c];
    } else {
      for (int c = 0; c < u_; ++c) v[c] -= f * right[c];
    }
  }

  // base := base − Σ left_j·right_j', row by row so each row of base stays in cache.
  void flush() {
    for (int r = 0; r < u_; ++r) {
      double* row = &base_[index(r, 0)];
      for (int j = 0; j < pending_; ++j) {
        const double f = left_[index(j, r)];
        if (f == 0.0) continue;
        const double* right = &right_[index(j, 0)];
        if (!nonzero_[j].empty()) {
          for (int c : nonzero_[j]) row[c] -= f * right[c];
        } else {
          for (int c = 0; c < u_; ++c) row[c] -= f * right[c];
        }
      }
    }
    pending_ = 0;
  }

  int u_;
  std::vector<double> base_;          // M⁻¹ as of the last flush, row-major
  std::vector<double> left_, right_;  // pending corrections, kBlock × u each
  std::vector<std::vector<int>> nonzero_;  // columns of a sparse right part, empty when dense
  int pending_ = 0;
};

// The L1 vertex in revised form. A vertex is fixed by u tight constraints, one per tableau
// column ("slot"): a residual held at zero (its observation row a_i) or an unknown not yet in
// the basis (x_j = 0, the unit row e_j). With M the u × u matrix of those rows, the tableau
// entries are never stored: column k is T(i, k) = σ_k·a_i·w_k with w_k = M⁻¹·e_k (σ_k = +1 for
// an unknown, −1 for a residual), and β is the residual b̃ − Ã·x itself. M⁻¹ is kept dense and
// updated by one rank-one correction per pivot, so a pivot costs O(u²) instead of the
// O(n·u) of a filled-in tableau, and the marginal costs need one row vector c'·M⁻¹, kept up
// to date as the signs of the residuals change.
class L1Vertex {
 public:
  L1Vertex(const SPARSE& t, int n, int u, const SPARSE& b, double tolerance)
      : n_(n), u_(u), rows_(static_cast<std::size_t>(n)), b_(static_cast<std::size_t>(n)),
        r_(static_cast<std::size_t>(n), 0.0), sign_(static_cast<std::size_t>(n), 0),
        slot_of_(static_cast<std::size_t>(n), -1), slot_var_(static_cast<std::size_t>(u)),
        inv_(u), x_(static_cast<std::size_t>(u), 0.0),
        y_(static_cast<std::size_t>(u), 0.0) {
    double largest = 0.0, largest_b = 0.0;
    for (int i = 0; i < n; ++i) {
      SparseIterator it;
      for (int32_t c = s_first(t, i + 1, it, 0); c >= 0; c = s_next(it)) {
        if (c < 1 || c > u) continue;
        const double v = *it.value * t.scale;
        rows_[i].push_back({c - 1, v});
        largest = std::max(largest, std::fabs(v));
      }
      b_[i] = value_of(b, 0, i + 1);
      largest_b = std::max(largest_b, std::fabs(b_[i]));
    }
    for (int k = 0; k < u; ++k) slot_var_[k] = unknown_code(k);
    pivot_floor_ = std::max(tolerance, 1e-12) * std::max(1.0, largest);
    degenerate_ = 1e-11 * std::max(1.0, largest_b);
    update_residuals();
  }

  // Variable codes: residual i is i, unknown k is −(k + 1).
  static int unknown_code(int k) { return -(k + 1); }
  static bool is_unknown(int code) { return code < 0; }

  int n() const { return n_; }
  int u() const { return u_; }
  int col_var(int k) const { return slot_var_[k]; }
  bool tight(int i) const { return slot_of_[i] >= 0; }
  double beta(int i) const { return r_[i]; }
  double pivot_floor() const { return pivot_floor_; }
  bool degenerate(int i) const { return std::fabs(r_[i]) <= degenerate_; }

  // The nonzero entries T(i, k) of slot k over the observations not held at zero.
  void column(int k, std::vector<std::pair<int, double>>& out) {
    out.clear();
    inv_.column(k, w_);
    const double sigma = is_unknown(slot_var_[k]) ? 1.0 : -1.0;
    for (int i = 0; i < n_; ++i) {
      if (tight(i)) continue;
      const double v = row_times(rows_[i], w_);
      if (v != 0.0) out.push_back({i, sigma * v});
    }
  }

  // Marginal costs of every slot: g(k) = −Σ sign(β)·T(i, k) over the free residuals with a
  // nonzero β, and dg(k) = Σ |T(i, k)| over the degenerate ones (their residual grows in
  // either direction). `fresh` recomputes c'·M⁻¹ instead of trusting the running update.
  void costs(std::vector<double>& g, std::vector<double>& dg, bool fresh) {
    if (fresh || !track_costs_) refresh();
    g.assign(static_cast<std::size_t>(u_), 0.0);
    dg.assign(static_cast<std::size_t>(u_), 0.0);
    for (int k = 0; k < u_; ++k) g[k] = (is_unknown(slot_var_[k]) ? -1.0 : 1.0) * y_[k];
    for (int i = 0; i < n_; ++i) {
      if (tight(i) || !degenerate(i)) continue;
      inv_.row_times(rows_[i], z_);
      for (int k = 0; k < u_; ++k) dg[k] += std::fabs(z_[k]);
    }
  }

  // Exchanges slot k with the free residual of observation p (T(p, k) from `col`): the
  // entering variable moves to its breakpoint, p becomes tight, and M⁻¹ follows by the
  // rank-one update M'⁻¹ = M⁻¹ − w_k·(z − e_k)'/z_k with z = a_p'·M⁻¹.
  void pivot(int p, int k, const std::vector<std::pair<int, double>>& col) {
    double tpk = 0.0;
    for (const auto& [i, v] : col)
      if (i == p) tpk = v;
    const double sigma = is_unknown(slot_var_[k]) ? 1.0 : -1.0;
    const double step = r_[p] / tpk;  // value of the entering variable
    inv_.column(k, w_);
    for (int c = 0; c < u_; ++c) x_[c] += sigma * step * w_[c];
    inv_.row_times(rows_[p], z_);
    // The cost row follows the same correction: (c'·M⁻¹)·w_k·(z − e_k)'/z_k.
    if (track_costs_) {
      const double f = y_[k] / z_[k];
      for (int c = 0; c < u_; ++c) y_[c] -= f * (c == k ? z_[c] - 1.0 : z_[c]);
    }
    inv_.replace_row(k, w_, z_);
    const int leaving = slot_var_[k];
    if (!is_unknown(leaving)) slot_of_[leaving] = -1;
    slot_var_[k] = p;
    slot_of_[p] = k;
    update_residuals();
  }

  // b̃(i) − ã(i)·x for a given x.
  double residual_at(int i, const std::vector<double>& x) const { return b_[i] - row_times(rows_[i], x); }

  // x at the final vertex, refined once against the tight rows (M·x = the tight values).
  void solution(std::vector<double>& x) {
    std::vector<double> defect(static_cast<std::size_t>(u_));
    for (int k = 0; k < u_; ++k) {
      const int var = slot_var_[k];
      defect[k] = is_unknown(var) ? -x_[-var - 1] : b_[var] - row_times(rows_[var], x_);
    }
    inv_.times(defect, w_);
    for (int r = 0; r < u_; ++r) x_[r] += w_[r];
    x = x_;
  }

  // Refreshes x from the tight values, x = M⁻¹·(b̃ of the tight residuals, 0 for unknowns),
  // the residuals and the cost row, whose running updates gather rounding errors.
  void refresh() {
    std::vector<double> rhs(static_cast<std::size_t>(u_), 0.0);
    for (int k = 0; k < u_; ++k)
      if (!is_unknown(slot_var_[k])) rhs[k] = b_[slot_var_[k]];
    inv_.times(rhs, x_);
    update_residuals();
    recompute_cost_row();
    track_costs_ = true;
  }

 private:
  static double row_times(const std::vector<SparseEntry>& row, const std::vector<double>& v) {
    double sum = 0.0;
    for (const SparseEntry& e : row) sum += e.value * v[e.column];
    return sum;
  }
  // Adds s·a'·M⁻¹ to the cost row.
  void add_to_cost_row(const std::vector<SparseEntry>& a, double s) {
    inv_.row_times(a, z_);
    for (int c = 0; c < u_; ++c) y_[c] += s * z_[c];
  }
  void recompute_cost_row() {
    std::vector<double> c(static_cast<std::size_t>(u_), 0.0);
    for (int i = 0; i < n_; ++i)
      if (sign_[i] != 0)
        for (const SparseEntry& e : rows_[i]) c[e.column] += sign_[i] * e.value;
    inv_.dense_row_times(c, y_);
  }
  // β := b̃ − Ã·x for the free residuals; the cost row follows every change of sign class.
  void update_residuals() {
    for (int i = 0; i < n_; ++i) {
      int s = 0;
      if (!tight(i)) {
        r_[i] = b_[i] - row_times(rows_[i], x_);
        if (!degenerate(i)) s = r_[i] > 0.0 ? 1 : -1;
      } else {
        r_[i] = 0.0;
      }
      if (s != sign_[i]) {
        if (track_costs_) add_to_cost_row(rows_[i], s - sign_[i]);
        sign_[i] = static_cast<signed char>(s);
      }
    }
  }

  int n_, u_;
  std::vector<std::vector<SparseEntry>> rows_;  // Ã by observations
  std::vector<double> b_, r_;
  std::vector<signed char> sign_;  // sign of each free, nondegenerate residual, else 0
  std::vector<int> slot_of_;       // slot of a tight residual, else −1
  std::vector<int> slot_var_;      // variable code held at zero in each slot
  BasisInverse inv_;               // M⁻¹
  std::vector<double> x_, y_;      // the unknowns and the cost row c'·M⁻¹, c = Σ sign·a_i
  std::vector<double> w_, z_;
  double pivot_floor_ = 0.0;
  double degenerate_ = 0.0;
  bool track_costs_ = false;  // stage 1 needs no costs
};

struct Breakpoint {
  double t;       // step at which the row's residual reaches zero
  double weight;  // |T(p, j)|: the slope of |residual| along the edge
  int row;
};

// Stage 1: unknown column j enters at the minimum of Σ|β − T·t| over all t, the weighted
// median of the breakpoints β/T. Returns the pivot row or −1 when the column is zero.
int stage1_row(const L1Vertex& tab, const std::vector<std::pair<int, double>>& col) {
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
int stage2_row(const L1Vertex& tab, const std::vector<std::pair<int, double>>& col, double s, double slope) {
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
  L1Vertex tab(tableau, n, u, b, tolerance);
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

  // Stage 2: while a zero residual can leave its bound and lower Σ|r|. The running cost row
  // is refreshed now and then, and always before the optimum is accepted.
  constexpr int kRefreshEvery = 50;
  std::vector<double> g, dg;
  const long limit = 20L * (n + u) + 100;
  bool optimal = false;
  int since_refresh = kRefreshEvery;
  while (rank == u && iterations < limit) {
    bool fresh = since_refresh >= kRefreshEvery;
    int best = -1;
    double best_slope = -1e-9, direction = 1.0;
    for (;;) {
      tab.costs(g, dg, fresh);
      if (fresh) since_refresh = 0;
      best = -1;
      best_slope = -1e-9;
      for (int j = 0; j < u; ++j) {
        if (L1Vertex::is_unknown(tab.col_var(j))) continue;
        const double up = 1.0 + g[j] + dg[j], down = 1.0 - g[j] + dg[j];
        if (up < best_slope) best = j, best_slope = up, direction = 1.0;
        if (down < best_slope) best = j, best_slope = down, direction = -1.0;
      }
      if (best >= 0 || fresh) break;
      fresh = true;
    }
    if (best < 0) {
      optimal = true;
      // A zero slope along some edge means a whole edge of optima.
      for (int j = 0; j < u && status == 0; ++j)
        if (!L1Vertex::is_unknown(tab.col_var(j)) && std::min(1.0 + g[j] + dg[j], 1.0 - g[j] + dg[j]) < 1e-9)
          status = 1;
      break;
    }
    tab.column(best, col);
    const int p = stage2_row(tab, col, direction, best_slope);
    if (p < 0) break;
    tab.pivot(p, best, col);
    ++since_refresh;
    show_iteration(++iterations);
  }
  if (rank == u && !optimal) status = 2;

  basis.assign(static_cast<std::size_t>(n), 0);
  for (int j = 0; j < u; ++j)
    if (!L1Vertex::is_unknown(tab.col_var(j))) basis[tab.col_var(j)] = 1;
  tab.solution(x);
  e.assign(static_cast<std::size_t>(n), 0.0);
  double objective = 0.0;
  for (int i = 0; i < n; ++i) {
    e[i] = basis[i] ? 0.0 : tab.residual_at(i, x);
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
