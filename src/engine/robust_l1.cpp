// The L1 solver of the robust estimates (after Barrodale and Roberts, SIAM J. Numer. Anal. 10
// (1973) 839-848): the residuals r = b̃ − Ã·x and the unknowns x are the variables of a
// reduced simplex tableau whose rows hold the basic variables and whose columns hold the
// nonbasic ones (all at value zero):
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
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/robust.h"
#include "engine/robust_simplex.h"
#include "engine/simplex_basis.h"

namespace quavi {

namespace {

using robust_simplex::show_iteration;
using robust_simplex::value_of;

// The L1 vertex in revised form. A vertex is fixed by u tight constraints, one per tableau
// column ("slot"): a residual held at zero (its observation row a_i) or an unknown not yet in
// the basis (x_j = 0, the unit row e_j). With M the u × u matrix of those rows, the tableau
// entries are never stored: column k is T(i, k) = σ_k·a_i·w_k with w_k = M⁻¹·e_k (σ_k = +1 for
// an unknown, −1 for a residual), and β is the residual b̃ − Ã·x itself. M⁻¹ is kept dense and
// updated by one rank-one correction per pivot (engine/simplex_basis.h), so a pivot costs
// O(u²) instead of the O(n·u) of a filled-in tableau, and the marginal costs need one row
// vector c'·M⁻¹, kept up to date as the signs of the residuals change.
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

}  // namespace quavi
