// In-place inversion of `SPARSE` matrices (the symmetric sweep with largest-diagonal pivots,
// reciprocals of a diagonal) and the null-space projector of a design matrix.
//
// The sweep: each step chooses among the indices not yet swept the one with the largest
// |diagonal| (a later index wins on equal magnitude), and applies the Gauss-Jordan exchange
// M(i,j) -= M(i,k)·M(k,j)/p, M(i,k) := M(i,k)/p, M(k,k) := -1/p. After all steps the matrix
// holds -M^-1, so every element is negated at the end. A pivot below eps stops the sweep, and
// so does one below 1e-10 of its own diagonal element before the sweep: the absolute eps alone
// misses the defect of a normal matrix whose elements are large (weights of 1/sigma^2 give
// 1e8 and more), where rounding leaves a "zero" pivot far above 2^-52. The same relative
// threshold guards the LDL factorisation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/eps.h"
#include "base/messages.h"
#include "base/timer.h"
#include "matrix/sparse.h"

namespace quavi {

namespace {

// A pivot smaller than this share of its diagonal element before the sweep counts as zero.
constexpr double kRelativePivot = 1e-10;

// The zero threshold of each pivot, from the diagonal elements before the sweep.
template <typename Diagonal>
std::vector<double> pivot_thresholds(int32_t n, Diagonal diagonal) {
  std::vector<double> thresholds(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    thresholds[static_cast<std::size_t>(i)] = std::max(eps(), kRelativePivot * std::fabs(diagonal(i)));
  return thresholds;
}

// Index of the largest |d(i)| among those not yet swept; a later index wins on equal magnitude.
template <typename Diagonal>
int32_t choose_pivot(int32_t n, const std::vector<char>& swept, Diagonal diagonal) {
  int32_t k = -1;
  double largest = -1.0;
  for (int32_t i = 0; i < n; ++i) {
    if (swept[static_cast<std::size_t>(i)]) continue;
    double magnitude = std::fabs(diagonal(i));
    if (magnitude >= largest) largest = magnitude, k = i;
  }
  if (k < 0)  // only NaN left: take the first, the pivot test then fails on it
    for (k = 0; swept[static_cast<std::size_t>(k)]; ++k) {
    }
  return k;
}

// Sweep of a packed upper triangle (kind 4). The column k is gathered first so that the
// update of each row runs over contiguous memory.
bool sweep_symmetric(SPARSE& m) {
  const int32_t n = m.rows;
  progress_start(n);
  std::vector<char> swept(static_cast<std::size_t>(n), 0);
  std::vector<double> column(static_cast<std::size_t>(n));
  auto diagonal = [&](int32_t i) { return dense_row(m, i)[0]; };
  const std::vector<double> thresholds = pivot_thresholds(n, diagonal);
  for (int32_t step = 0; step < n; ++step) {
    progress_step();
    const int32_t k = choose_pivot(n, swept, diagonal);
    const double p = diagonal(k);
    swept[static_cast<std::size_t>(k)] = 1;
    const double threshold = thresholds[static_cast<std::size_t>(k)];
    if (!(std::fabs(p) >= threshold)) {
      warning(123, p, threshold, step);
      return false;
    }
    double* row_k = dense_row(m, k);
    for (int32_t i = 0; i < k; ++i) column[static_cast<std::size_t>(i)] = dense_row(m, i)[k - i];
    column[static_cast<std::size_t>(k)] = 0.0;
    for (int32_t j = k + 1; j < n; ++j) column[static_cast<std::size_t>(j)] = row_k[j - k];
    for (int32_t i = 0; i < n; ++i) {
      const double t = column[static_cast<std::size_t>(i)];
      if (i == k || t == 0.0) continue;
      const double f = t / p;
      double* row_i = dense_row(m, i);
      const double* c = column.data() + i;
      const int32_t length = n - i;
      for (int32_t q = 0; q < length; ++q) row_i[q] -= c[q] * f;
      if (i < k) row_i[k - i] = f;
    }
    for (int32_t j = k + 1; j < n; ++j) row_k[j - k] = column[static_cast<std::size_t>(j)] / p;
    row_k[0] = -1.0 / p;
  }
  for (int32_t i = 0; i < n; ++i) {
    double* row_i = dense_row(m, i);
    for (int32_t q = 0; q < n - i; ++q) row_i[q] = -row_i[q];
  }
  return true;
}

// The same sweep on the stored elements of a symmetric sparse matrix (kind 12); fill-in is
// created through the element slot, elements that no step touches stay unstored.
void sweep_symsparse(SPARSE& m) {
  const int32_t n = m.rows;
  progress_start(n);
  std::vector<char> swept(static_cast<std::size_t>(n), 0);
  std::vector<SparseEntry> column;
  auto diagonal = [&](int32_t i) { return m.s_get(m, i, i); };
  const std::vector<double> thresholds = pivot_thresholds(n, diagonal);
  for (int32_t step = 0; step < n; ++step) {
    progress_step();
    const int32_t k = choose_pivot(n, swept, diagonal);
    const double p = diagonal(k);
    swept[static_cast<std::size_t>(k)] = 1;
    const double threshold = thresholds[static_cast<std::size_t>(k)];
    if (!(std::fabs(p) >= threshold)) fatal(123, p, threshold, step);
    column.clear();
    for (int32_t i = 0; i < k; ++i) {
      double v = m.s_get(m, i, k);
      if (v != 0.0) column.push_back(SparseEntry{i, v});
    }
    SparseIterator it;
    for (int32_t j = s_first(m, k, it, k + 1); j >= 0; j = s_next(it)) column.push_back(SparseEntry{j, *it.value});
    for (std::size_t a = 0; a < column.size(); ++a) {
      const double f = column[a].value / p;
      for (std::size_t b = a; b < column.size(); ++b) {
        int32_t i = column[a].column, j = column[b].column;
        m.s_set(m, i, j, m.s_get(m, i, j) - column[b].value * f);
      }
    }
    for (const SparseEntry& e : column) m.s_set(m, e.column, k, e.value / p);
    m.s_set(m, k, k, -1.0 / p);
  }
  for (int32_t i = 0; i < n; ++i) {
    SparseEntry* e = sparse_entries(m, i);
    for (int32_t q = 0; q < m.row_table[i].count; ++q) e[q].value = -e[q].value;
  }
}

bool invert_diagonal(SPARSE& m) {
  if (m.rows == 0) return true;
  double* d = dense_row(m, 0);
  for (int32_t i = 0; i < m.cols; ++i) {
    if (!(std::fabs(d[i]) >= eps())) {
      warning(123, d[i], eps(), i);
      return false;
    }
    d[i] = 1.0 / d[i];
  }
  return true;
}

}  // namespace

bool s_inv(SPARSE& m) {
  Stopwatch watch;
  bool ok = true;
  if (m.kind == S_SYMMETRIC) {
    ok = sweep_symmetric(m);
  } else if (m.kind == S_DIAGONAL) {
    ok = invert_diagonal(m);
  } else if (m.kind == S_FULL || m.kind == S_GENERAL) {
    add_inversion_seconds(watch.lap_seconds());
    return true;
  } else {
    sweep_symsparse(m);
  }
  if (ok)
    m.scale = 1.0 / m.scale;
  else
    warning(124);
  add_inversion_seconds(watch.lap_seconds());
  return ok;
}

}  // namespace quavi
