// Least-squares solution with datum and constraints. Formulas: the Gauss-Markov model with
// normal equations N = A'PA, n = A'Pl; free networks by N⁺ = (N + BB')^-1 and
// Qxx = N⁺·N·N⁺; constraints A2·x + w2 = 0 by the bordered inverse written out with
// Q00 = N^-1, Q22 = (A2·Q00·A2')^-1, Q12 = Q00·A2'·Q22 (Koch, Parameter Estimation and
// Hypothesis Testing in Linear Models, ch. 3.4). On the sparse path N is factored instead
// (engine/cofactors.h): x̂ by solves and Qxx from the selected inverse of the factor; a free
// network by the factor of N with d unknowns held fixed and the S-transformation onto the
// datum (Koch, ch. 3.2.6), whose corrections cost d solves each for the defect and for Qm·B.
#include "engine/solution.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/iteration.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/timer.h"
#include "engine/assembly.h"
#include "engine/cofactors.h"
#include "engine/datum.h"
#include "engine/run.h"
#include "matrix/normal_solver.h"
#include "store/network_tables.h"

namespace quavi {

namespace {

double value_of(const SPARSE& m, int32_t i, int32_t j) { return m.s_get(m, i, j) * m.scale; }

// x̂ = Qxx·n − Q12·w2 with Qxx = Q00 − Q00·A2'·Q12'; N holds Q00 on entry and Qxx on return.
void solve_constrained(const SPARSE& A2, const SPARSE& w2, SPARSE& N, const SPARSE& kn, SPARSE& x) {
  SPARSE q22("q22.mat"), w("w.mat"), q12("q12.mat"), xm("x.mat"), y("y.mat"), z("z.mat");
  console("%-25s", "\n       A2*Q00*A2'  ");
  s_h_p_ht(A2, &N, nullptr, q22, nullptr, S_SYMMETRIC, true);
  console("%-25s", "\nQ22 = (A2*Q00*A2')^");
  if (!s_inv(q22)) fatal(2);
  console("%-25s", "\nQ12 = Q00*A2'*Q22");
  s_a_mal_bt(N, A2, w, S_FULL);
  s_a_mal_b(w, q22, q12, S_FULL);
  console("%-25s", "\nQxx = Q00-Q00*A2'*Q12'");
  s_a_mal_bt(w, q12, xm, S_SYMMETRIC);
  s_sub_into(N, xm);
  console("%-25s", "\nx~ = Qxx*n - Q12*w2");
  s_a_mal_b(N, kn, y, S_FULL);
  s_a_mal_b(q12, w2, z, S_FULL);
  s_sub(y, z, x, S_FULL);
}

// v = A·x̂ − l, v'P, s0² = v'Pv / r and the diagonal of A·Qxx·A' (from `sparse` when given).
double residuals(const SPARSE& A, const SPARSE& P, const SPARSE& l, const SPARSE& Qxx, const Cofactors* sparse,
                 const SPARSE& x, SPARSE& v, SPARSE& qlldach, SPARSE& vtp, int r, bool debug) {
  SPARSE a("a.mat"), ax("ax.mat"), s0("s0.mat");
  console("%-25s", "\nv = A * x~ - l");
  s_transpose(A, a);
  s_a_mal_b(a, x, ax, S_FULL);
  s_sub(ax, l, v, S_FULL);
  console("%-25s", "\ns0\xFD = v' * P * v");
  s_at_mal_b(v, P, vtp, S_FULL);
  s_a_mal_b(vtp, v, s0, S_FULL);
  const double s0_squared = r == 0 ? 0.0 : std::fabs(value_of(s0, 0, 0) / r);
  s0.s_set(s0, 0, 0, s0_squared / s0.scale);
  console("%-25s", "\nQl^l^ = A *Qxx* A'");
  if (sparse != nullptr)
    sparse->row_quadratic_forms(a, qlldach);  // pairs within a row lie on the pattern
  else
    s_h_p_ht(a, &Qxx, nullptr, qlldach, nullptr, S_DIAGONAL, true);
  if (debug) {
    s_dump(a, false);
    s_dump(ax, false);
    s_dump(v, false);
    s_dump(s0, false);
  }
  return s0_squared;
}

// s0² from l'Pl − x̂'n, without forming v (iterations only).
double fast_variance_factor(const SPARSE& P, const SPARSE& l, const SPARSE& x, const SPARSE& kn, int r,
                            bool debug) {
  SPARSE ltpl("ltPl.mat"), xn("xn.mat");
  s_ht_p_h(l, &P, ltpl, S_FULL);
  s_at_mal_b(x, kn, xn, S_FULL);
  if (debug) {
    s_dump(ltpl, false);
    s_dump(xn, false);
  }
  return r == 0 ? 0.0 : std::fabs((value_of(ltpl, 0, 0) - value_of(xn, 0, 0)) / r);
}

// Steps of iterative refinement of x against the symmetric sparse N: a long chain (a levelling
// line of thousands of points) has a condition number near the square of its length, and the
// plain solve then falls short of the digits the report prints.
void refine(const SPARSE& N, const NormalFactor& factor, const std::vector<double>& b, std::vector<double>& x) {
  constexpr int kRefinementSteps = 2;
  const std::size_t u = x.size();
  std::vector<double> r(u), dx(u);
  for (int step = 0; step < kRefinementSteps; ++step) {
    r = b;
    for (int32_t i = 0; i < N.rows; ++i) {
      const SparseEntry* e = sparse_entries(N, i);
      for (int32_t q = 0; q < N.row_table[i].count; ++q) {
        const int32_t j = e[q].column;
        const double value = e[q].value * N.scale;
        r[static_cast<std::size_t>(i)] -= value * x[static_cast<std::size_t>(j)];
        if (j != i) r[static_cast<std::size_t>(j)] -= value * x[static_cast<std::size_t>(i)];
      }
    }
    factor.solve(r.data(), dx.data());
    for (std::size_t i = 0; i < u; ++i) x[i] += dx[i];
  }
}

// A dense vector of row i of a sparse matrix (values with its scale).
std::vector<double> dense_row_of(const SPARSE& m, int32_t i, int u) {
  std::vector<double> row(static_cast<std::size_t>(u), 0.0);
  SparseIterator it;
  for (int32_t j = s_first(m, i, it, 0); j != -1; j = s_next(it))
    if (j < u) row[static_cast<std::size_t>(j)] = *it.value * m.scale;
  return row;
}

// The unknowns to hold fixed for a minimally constrained solution of a free network: d rows of B
// (u × d) that span its columns, chosen by pivoted orthogonalisation, largest remainder first.
// B's rows at the datum points are the free motions there, so fixing these unknowns removes the
// defect; the far points a rotation or scale moves most keep the reduced system well
// conditioned. Empty when B has no d independent rows.
std::vector<int> fixed_unknowns(const std::vector<double>& B, int u, int d) {
  std::vector<double> rows(B);  // row-major u × d, orthogonalised in place
  std::vector<int> fixed;
  std::vector<char> taken(static_cast<std::size_t>(u), 0);
  double largest = 0.0;
  for (int k = 0; k < d; ++k) {
    int best = -1;
    double best_norm = 0.0;
    for (int i = 0; i < u; ++i) {
      if (taken[static_cast<std::size_t>(i)]) continue;
      double norm = 0.0;
      for (int a = 0; a < d; ++a) norm += rows[static_cast<std::size_t>(i) * d + a] * rows[static_cast<std::size_t>(i) * d + a];
      if (norm > best_norm) best_norm = norm, best = i;
    }
    if (k == 0) largest = best_norm;
    if (best < 0 || best_norm <= 1e-20 * largest) return {};
    taken[static_cast<std::size_t>(best)] = 1;
    fixed.push_back(best);
    std::vector<double> q(rows.begin() + static_cast<std::ptrdiff_t>(best) * d,
                          rows.begin() + static_cast<std::ptrdiff_t>(best + 1) * d);
    const double length = std::sqrt(best_norm);
    for (double& e : q) e /= length;
    for (int i = 0; i < u; ++i) {
      double* r = rows.data() + static_cast<std::ptrdiff_t>(i) * d;
      double along = 0.0;
      for (int a = 0; a < d; ++a) along += r[a] * q[static_cast<std::size_t>(a)];
      for (int a = 0; a < d; ++a) r[a] -= along * q[static_cast<std::size_t>(a)];
    }
  }
  return fixed;
}

// The inverse of a small regular matrix (n × n, row-major) by Gauss-Jordan with partial
// pivoting; false when it is singular.
bool invert_small(std::vector<double>& m, int n) {
  std::vector<double> inv(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) inv[static_cast<std::size_t>(i) * n + i] = 1.0;
  double scale = 0.0;
  for (double e : m) scale = std::max(scale, std::fabs(e));
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int i = col + 1; i < n; ++i)
      if (std::fabs(m[static_cast<std::size_t>(i) * n + col]) > std::fabs(m[static_cast<std::size_t>(pivot) * n + col]))
        pivot = i;
    const double p = m[static_cast<std::size_t>(pivot) * n + col];
    if (std::fabs(p) <= 1e-14 * scale) return false;
    for (int j = 0; j < n; ++j) {
      std::swap(m[static_cast<std::size_t>(pivot) * n + j], m[static_cast<std::size_t>(col) * n + j]);
      std::swap(inv[static_cast<std::size_t>(pivot) * n + j], inv[static_cast<std::size_t>(col) * n + j]);
    }
    for (int j = 0; j < n; ++j) {
      m[static_cast<std::size_t>(col) * n + j] /= p;
      inv[static_cast<std::size_t>(col) * n + j] /= p;
    }
    for (int i = 0; i < n; ++i) {
      if (i == col) continue;
      const double f = m[static_cast<std::size_t>(i) * n + col];
      if (f == 0.0) continue;
      for (int j = 0; j < n; ++j) {
        m[static_cast<std::size_t>(i) * n + j] -= f * m[static_cast<std::size_t>(col) * n + j];
        inv[static_cast<std::size_t>(i) * n + j] -= f * inv[static_cast<std::size_t>(col) * n + j];
      }
    }
  }
  m = std::move(inv);
  return true;
}

// x̂ and Qxx by the sparse factor (kept in the run's cofactors, refactored on the same pattern);
// unless in fast mode its selected inverse becomes the base of the run's Qxx. N is released
// afterwards. False when N (for a free network: N with the datum's d unknowns held fixed) is
// singular; fatal 2 when A2·Q0·A2' is.
//
// The base Q0 of a fixed network is N^-1. A free network (B, u × d, the datum conditions) has
// Q0 = N⁺ = (N + BB')^-1, whose BB' would fill the factor; instead N is factored with d
// unknowns F held fixed (their rows and columns reduced to the diagonal), Qm = N_RR^-1 padded
// with zeros at F. The defect G (N·G = 0, G_F = I) costs d solves, and with K = G·(B'G)^-1,
// Y = Qm·B (d solves) and C = B'·Y the S-transformation S = I − K·B' gives the datum's
//   Qxx = S·Qm·S' = Qm − K·Y' − Y·K' + K·C·K',   N⁺ = Qxx + K·K',   x̂ = N⁺·n,
// a rank-2d correction of Qm (N⁺·N·N⁺ = Qxx, as (N + BB')·N⁺ = I shows).
//
// Conditions A2·x + w2 = 0 (c rows): W = Q0·A2' costs c applications of Q0, Q22 = (A2·W)^-1,
// x̂ = x0 − W·Q22·(A2·x0 + w2) with x0 = Q0·n, and Qxx = Q0 − W·Q22·W'.
bool solve_by_factor(Run& run, SPARSE& N, const SPARSE& kn, const SPARSE* B, const SPARSE* A2, const SPARSE* w2,
                     SPARSE& x) {
  NormalFactor& factor = run.cofactors.factor();
  const int u = N.rows;
  const int d = B != nullptr ? B->cols : 0;
  auto dot = [&](const std::vector<double>& row, const double* v) {
    double sum = 0.0;
    for (int i = 0; i < u; ++i) sum += row[static_cast<std::size_t>(i)] * v[i];
    return sum;
  };

  // The free network's datum: B by rows, the unknowns held fixed, and N's columns there.
  std::vector<double> b_rows;
  std::vector<int> fixed;
  std::vector<std::vector<double>> fixed_columns;
  if (d > 0) {
    b_rows.assign(static_cast<std::size_t>(u) * d, 0.0);
    for (int i = 0; i < u; ++i)
      for (int a = 0; a < d; ++a) b_rows[static_cast<std::size_t>(i) * d + a] = value_of(*B, i, a);
    fixed = fixed_unknowns(b_rows, u, d);
    if (fixed.empty()) {
      s_free(N);
      return false;
    }
    std::vector<int> slot(static_cast<std::size_t>(u), -1);
    for (int k = 0; k < d; ++k) {
      slot[static_cast<std::size_t>(fixed[static_cast<std::size_t>(k)])] = k;
    }
    fixed_columns.assign(static_cast<std::size_t>(d), std::vector<double>(static_cast<std::size_t>(u), 0.0));
    for (int32_t i = 0; i < N.rows; ++i) {
      SparseEntry* e = sparse_entries(N, i);
      for (int32_t q = 0; q < N.row_table[i].count; ++q) {
        const int32_t j = e[q].column;
        if (i == j) continue;
        const int si = slot[static_cast<std::size_t>(i)], sj = slot[static_cast<std::size_t>(j)];
        if (si < 0 && sj < 0) continue;
        if (si >= 0) fixed_columns[static_cast<std::size_t>(si)][static_cast<std::size_t>(j)] = e[q].value * N.scale;
        if (sj >= 0) fixed_columns[static_cast<std::size_t>(sj)][static_cast<std::size_t>(i)] = e[q].value * N.scale;
        e[q].value = 0.0;
      }
    }
  }
  if (factor.factor(N) != FactorStatus::ok) {
    s_free(N);
    return false;
  }
  // v := Qm·b (N^-1·b for a fixed network), refined against the factored matrix.
  auto solve_m = [&](std::vector<double> b, std::vector<double>& v) {
    for (int f : fixed) b[static_cast<std::size_t>(f)] = 0.0;
    v.assign(static_cast<std::size_t>(u), 0.0);
    factor.solve(b.data(), v.data());
    refine(N, factor, b, v);
    for (int f : fixed) v[static_cast<std::size_t>(f)] = 0.0;
  };

  std::vector<double> K, Y, C;  // u × d column by column, and d × d row-major
  if (d > 0) {
    std::vector<double> G(static_cast<std::size_t>(u) * d), column;
    for (int k = 0; k < d; ++k) {
      std::vector<double> rhs(static_cast<std::size_t>(u));
      for (int i = 0; i < u; ++i) rhs[static_cast<std::size_t>(i)] = -fixed_columns[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
      solve_m(std::move(rhs), column);
      column[static_cast<std::size_t>(fixed[static_cast<std::size_t>(k)])] = 1.0;
      std::copy(column.begin(), column.end(), G.begin() + static_cast<std::ptrdiff_t>(k) * u);
    }
    std::vector<std::vector<double>> b_columns(static_cast<std::size_t>(d), std::vector<double>(static_cast<std::size_t>(u)));
    for (int a = 0; a < d; ++a)
      for (int i = 0; i < u; ++i) b_columns[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] = b_rows[static_cast<std::size_t>(i) * d + a];
    std::vector<double> H(static_cast<std::size_t>(d) * d);  // B'G, then its inverse
    for (int a = 0; a < d; ++a)
      for (int k = 0; k < d; ++k)
        H[static_cast<std::size_t>(a) * d + k] = dot(b_columns[static_cast<std::size_t>(a)], G.data() + static_cast<std::ptrdiff_t>(k) * u);
    if (!invert_small(H, d)) {
      s_free(N);
      return false;
    }
    K.assign(static_cast<std::size_t>(u) * d, 0.0);
    for (int a = 0; a < d; ++a)
      for (int k = 0; k < d; ++k) {
        const double h = H[static_cast<std::size_t>(k) * d + a];
        if (h == 0.0) continue;
        for (int i = 0; i < u; ++i)
          K[static_cast<std::size_t>(a) * u + i] += G[static_cast<std::size_t>(k) * u + i] * h;
      }
    Y.assign(static_cast<std::size_t>(u) * d, 0.0);
    for (int a = 0; a < d; ++a) {
      solve_m(b_columns[static_cast<std::size_t>(a)], column);
      std::copy(column.begin(), column.end(), Y.begin() + static_cast<std::ptrdiff_t>(a) * u);
    }
    C.assign(static_cast<std::size_t>(d) * d, 0.0);
    for (int a = 0; a < d; ++a)
      for (int b = 0; b < d; ++b)
        C[static_cast<std::size_t>(a) * d + b] =
            0.5 * (dot(b_columns[static_cast<std::size_t>(a)], Y.data() + static_cast<std::ptrdiff_t>(b) * u) +
                   dot(b_columns[static_cast<std::size_t>(b)], Y.data() + static_cast<std::ptrdiff_t>(a) * u));
  }
  // v := Q0·b.
  auto apply_q0 = [&](const std::vector<double>& b, std::vector<double>& v) {
    solve_m(b, v);
    if (d == 0) return;
    std::vector<double> kb(static_cast<std::size_t>(d)), yb(static_cast<std::size_t>(d));
    for (int a = 0; a < d; ++a) {
      kb[static_cast<std::size_t>(a)] = dot(b, K.data() + static_cast<std::ptrdiff_t>(a) * u);
      yb[static_cast<std::size_t>(a)] = dot(b, Y.data() + static_cast<std::ptrdiff_t>(a) * u);
    }
    for (int a = 0; a < d; ++a) {
      double ka = -yb[static_cast<std::size_t>(a)] + kb[static_cast<std::size_t>(a)];  // the K·K' of N⁺
      for (int b2 = 0; b2 < d; ++b2) ka += C[static_cast<std::size_t>(a) * d + b2] * kb[static_cast<std::size_t>(b2)];
      const double ya = -kb[static_cast<std::size_t>(a)];
      for (int i = 0; i < u; ++i)
        v[static_cast<std::size_t>(i)] += K[static_cast<std::size_t>(a) * u + i] * ka + Y[static_cast<std::size_t>(a) * u + i] * ya;
    }
  };

  std::vector<double> b(static_cast<std::size_t>(u)), solution;
  for (int i = 0; i < u; ++i) b[static_cast<std::size_t>(i)] = value_of(kn, i, 0);
  apply_q0(b, solution);
  const int c = A2 != nullptr ? A2->rows : 0;
  std::vector<double> W, q22;
  if (c > 0) {
    console("%-25s", "\nQ22 = (A2*Q00*A2')^");
    std::vector<std::vector<double>> a2(static_cast<std::size_t>(c));
    W.assign(static_cast<std::size_t>(u) * c, 0.0);
    std::vector<double> column;
    for (int k = 0; k < c; ++k) {
      a2[static_cast<std::size_t>(k)] = dense_row_of(*A2, k, u);
      apply_q0(a2[static_cast<std::size_t>(k)], column);
      std::copy(column.begin(), column.end(), W.begin() + static_cast<std::ptrdiff_t>(k) * u);
    }
    SPARSE s22("q22.mat");
    s_define(s22, S_SYMMETRIC, c, c, 1.0);
    for (int k = 0; k < c; ++k)
      for (int l = k; l < c; ++l)
        s22.s_set(s22, k, l,
                  0.5 * (dot(a2[static_cast<std::size_t>(k)], W.data() + static_cast<std::ptrdiff_t>(l) * u) +
                         dot(a2[static_cast<std::size_t>(l)], W.data() + static_cast<std::ptrdiff_t>(k) * u)));
    if (!s_inv(s22)) fatal(2);
    q22.assign(static_cast<std::size_t>(c) * c, 0.0);
    for (int k = 0; k < c; ++k)
      for (int l = 0; l < c; ++l)
        q22[static_cast<std::size_t>(k) * c + l] = value_of(s22, std::min(k, l), std::max(k, l));
    // x̂ = x0 − W·Q22·(A2·x0 + w2)
    std::vector<double> misclosure(static_cast<std::size_t>(c));
    for (int k = 0; k < c; ++k)
      misclosure[static_cast<std::size_t>(k)] = dot(a2[static_cast<std::size_t>(k)], solution.data()) + value_of(*w2, k, 0);
    for (int k = 0; k < c; ++k) {
      double m = 0.0;
      for (int l = 0; l < c; ++l) m += q22[static_cast<std::size_t>(k) * c + l] * misclosure[static_cast<std::size_t>(l)];
      for (int i = 0; i < u; ++i) solution[static_cast<std::size_t>(i)] -= W[static_cast<std::size_t>(k) * u + i] * m;
    }
  }
  s_free(N);
  s_define(x, S_FULL, u, 1, 1.0);
  for (int i = 0; i < u; ++i) x.s_set(x, i, 0, solution[static_cast<std::size_t>(i)]);
  if (!run.engine.fast_mode) {
    console("%-25s", "\nQxx = (L*L')^ (selektiv)");
    if (!factor.select_inverse()) return false;
    run.cofactors.use_factor();
    if (d == 0) {
      if (c > 0) run.cofactors.set_correction(std::move(W), std::move(q22), c);
      return true;
    }
    // Qxx = Qm − U·M·U' with U = [K Y W]: M = [[−C, I, 0], [I, 0, 0], [0, 0, Q22]], where a
    // condition's base is N⁺ and so −C becomes −(C + I).
    const int rank = 2 * d + c;
    std::vector<double> U(static_cast<std::size_t>(u) * rank), M(static_cast<std::size_t>(rank) * rank, 0.0);
    std::copy(K.begin(), K.end(), U.begin());
    std::copy(Y.begin(), Y.end(), U.begin() + static_cast<std::ptrdiff_t>(d) * u);
    std::copy(W.begin(), W.end(), U.begin() + static_cast<std::ptrdiff_t>(2 * d) * u);
    for (int a = 0; a < d; ++a) {
      for (int b2 = 0; b2 < d; ++b2)
        M[static_cast<std::size_t>(a) * rank + b2] = -C[static_cast<std::size_t>(a) * d + b2] - (c > 0 && a == b2 ? 1.0 : 0.0);
      M[static_cast<std::size_t>(a) * rank + d + a] = 1.0;
      M[static_cast<std::size_t>(d + a) * rank + a] = 1.0;
    }
    for (int k = 0; k < c; ++k)
      for (int l = 0; l < c; ++l)
        M[static_cast<std::size_t>(2 * d + k) * rank + 2 * d + l] = q22[static_cast<std::size_t>(k) * c + l];
    run.cofactors.set_fixed(fixed);
    run.cofactors.set_correction(std::move(U), std::move(M), rank);
  }
  return true;
}

}  // namespace

CofactorPath resolve_cofactor_path(Run& run) {
  if (run.cofactor_path == CofactorPath::automatic)
    run.cofactor_path = run.tables.counters.unknowns < kSparseCofactorUnknowns || run.options.debug
                            ? CofactorPath::dense
                            : CofactorPath::sparse;
  return run.cofactor_path;
}

double solve(Run& run, const SPARSE& A, const SPARSE& P, const SPARSE& l, const SPARSE* B, const SPARSE* A2,
             const SPARSE* w2, SPARSE& N, SPARSE& x, SPARSE& v, SPARSE& qlldach, SPARSE& vtp) {
  Stopwatch watch;
  EngineState& state = run.engine;
  const bool debug = run.options.debug;
  const bool constrained = A2 != nullptr && w2 != nullptr;
  const bool free = B != nullptr;
  const int n = A.cols, u = A.rows;
  const int d = free ? B->cols : 0;
  const int c = constrained ? A2->rows : 0;
  const int r = n - u + d + c;

  if (debug) {
    s_dump(P, false);
    s_dump(A, true);
    if (free) s_dump(*B, false);
    if (constrained) s_dump(*A2, false), s_dump(*w2, false);
  }
  const NormalSolver solver = state.fast_mode && !constrained
                                  ? choose_normal_solver(run.options.solve_ldl, run.options.solve_cg)
                                  : NormalSolver::inverse;
  const bool sparse_solver = solver != NormalSolver::inverse;
  // The factor replaces the inversion where the sparse path covers the solution; -D dumps the
  // dense Qxx whole. The factor of a free network needs B to hold only motions the
  // observations leave free, which 'R' and 'M' do not promise (they add a condition on a
  // rotation or scale the observations may fix). A free network's iterations take the factor
  // even when -a named LDL or CG: those would solve N + B·B', which the datum's B·B' fills
  // densely (a minute at 2,000 points), for the same x̂.
  const bool by_factor = (!sparse_solver || free) && !debug && !(free && (run.options.free_R || run.options.free_M)) &&
                         resolve_cofactor_path(run) == CofactorPath::sparse;

  SPARSE kn("kn.mat"), NN("NN.mat");
  console("%-25s", "\nN = A' * P * A");
  console("%-25s", "\nn = A' * P * l");
  s_h_p_ht(A, &P, &l, N, &kn, by_factor ? S_SYMSPARSE : normal_matrix_kind(solver, !sparse_solver), true);
  if (debug) {
    s_dump(kn, false);
    s_dump_as(N, "n.mat");
  }
  if (free && !by_factor) {
    s_copy(N, NN);
    if (debug) s_dump_as(NN, "nn.mat");
    s_add_bbt(N, *B, true);
  }
  console("%-25s", constrained ? "\nQ00 = N^" : (free ? "\nN+ = (N + B*B')^" : "\nQxx = N^"));

  bool solved;
  if (by_factor) {
    console("%-25s", "\nx~ = (L*L')^ * n");
    solved = solve_by_factor(run, N, kn, B, constrained ? A2 : nullptr, constrained ? w2 : nullptr, x);
  } else if (constrained) {
    solved = invert_normal_matrix(N);
  } else {
    console("%-25s", free ? "\nx~ = N+ * n" : "\nx~ = Qxx * n");
    solved = solve_normal_equations(solver, N, kn, x, debug);
  }
  if (!solved) report_rank_defect(A, debug);
  if (!by_factor && !state.fast_mode) run.cofactors.use_dense(&N);

  if (free && debug) {
    console("%-25s", "\n0 = B * B' * n (bei Gesamtspurminimierung)");
    SPARSE bbt("BBt.mat"), bbtn("BBtn.mat");
    s_a_mal_bt(*B, *B, bbt, S_SYMMETRIC);
    s_a_mal_b(bbt, kn, bbtn, S_FULL);
    s_dump(bbt, false);
    s_dump(bbtn, false);
    if (!sparse_solver) s_dump_as(N, "n_plus.mat");
  }
  if (constrained && !by_factor) {
    solve_constrained(*A2, *w2, N, kn, x);
  } else if (free && !sparse_solver && !by_factor) {
    console("%-25s", "\nQxx = (N + B*B')^ *N* (N + B*B')^");
    SPARSE qxx("QXX.mat");
    s_h_p_ht(N, &NN, nullptr, qxx, nullptr, S_SYMMETRIC, true);
    s_copy(qxx, N);
  }
  if (debug) {
    s_dump(x, false);
    if (!sparse_solver) s_dump(N, false);
  }

  double s0_squared;
  if (!state.fast_mode)
    s0_squared = residuals(A, P, l, N, by_factor ? &run.cofactors : nullptr, x, v, qlldach, vtp, r, debug);
  else
    s0_squared = fast_variance_factor(P, l, x, kn, r, debug);
  state.s0_squared = s0_squared;
  state.redundancy = r;
  console("(%.3lf sec)", watch.lap_seconds());
  return s0_squared;
}

double solve_network(Run& run) {
  MatrixSet& m = run.matrices;
  const bool free = run.options.free_network;
  const bool constrained = !run.tables.conditions.empty();
  return solve(run, m.a, m.p, m.kl, free ? &m.B : nullptr, constrained ? &m.a2 : nullptr,
               constrained ? &m.w2 : nullptr, m.qxx, m.xdach, m.v, m.qlldach, m.vtp);
}

void iterate(Run& run, int stage) {
  EngineState& state = run.engine;
  state.fast_mode = true;
  iteration_loop(run.options.iterations[stage], stage == 0 ? "Vor" : "End", [&](bool first) {
    build_a_matrix(run, false, first);
    IterationStep step;
    step.variance_factor = solve_network(run);
    step.sigma_scale = run.engine.sigma_scale;
    apply_corrections(run);
    const SPARSE& x = run.matrices.xdach;
    for (int32_t i = 0; i < x.rows; ++i) step.sum_squared_increments += value_of(x, i, 0) * value_of(x, i, 0);
    step.unknowns = x.rows;
    return step;
  });
  state.fast_mode = false;
}

}  // namespace quavi
