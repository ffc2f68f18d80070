// Copies, transposition and the elementwise operations of `SPARSE` matrices.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/util.h"
#include "matrix/sparse.h"

namespace quavi {

namespace {

// First column of row i in the pattern of a matrix of the given kind, and whether only the
// diagonal belongs to it.
int32_t pattern_start(int32_t kind, int32_t i) {
  return (kind == S_FULL || kind == S_GENERAL) ? 0 : i;
}

// c := a·a.scale + sign·b·b.scale over c's pattern.
void add_scaled(const SPARSE& a, const SPARSE& b, double sign, SPARSE& c, int32_t kind) {
  std::string name = c.name;
  s_define(c, kind, a.rows, a.cols, 1.0);
  const double b_scale = sign * b.scale;
  for (int32_t i = 0; i < c.rows; ++i) {
    int32_t first = pattern_start(kind, i);
    int32_t last = kind == S_DIAGONAL ? i + 1 : c.cols;
    for (int32_t j = first; j < last; ++j) {
      double v = a.s_get(a, i, j) * a.scale;
      if (b.kind == S_DIAGONAL) {
        if (i == j) v += b.s_get(b, i, j) * b_scale;
      } else {
        v += b.s_get(b, i, j) * b_scale;
      }
      if (v != 0.0 || !is_sparse_kind(kind)) c.s_set(c, i, j, v);
    }
  }
}

}  // namespace

void s_copy(const SPARSE& a, SPARSE& b) {
  s_define(b, a.kind, a.rows, a.cols, a.scale);
  if (a.kind == S_DIAGONAL) {
    for (int32_t i = 0; i < a.rows && i < a.cols; ++i) b.s_set(b, i, i, a.s_get(a, i, i));
    return;
  }
  if (is_sparse_kind(a.kind)) {
    for (int32_t i = 0; i < a.rows; ++i)
      s_assign_row(b, i, sparse_entries(a, i), a.row_table[i].count);
    return;
  }
  for (int32_t i = 0; i < a.rows; ++i) {
    const SparseRow& row = a.row_table[i];
    if (row.count > 0)
      std::memcpy(b.row_table[i].elements, row.elements, static_cast<std::size_t>(row.count) * sizeof(double));
  }
}

void s_copy_rows(const SPARSE& a, SPARSE& b) {
  s_define(b, a.kind, a.rows, a.cols, a.scale);
  if (!is_sparse_kind(a.kind)) {
    s_copy(a, b);
    return;
  }
  for (int32_t i = 0; i < a.rows; ++i) s_assign_row(b, i, sparse_entries(a, i), a.row_table[i].count);
}

void s_transpose(const SPARSE& a, SPARSE& b) {
  s_define(b, a.kind, a.cols, a.rows, a.scale);
  if (a.kind == S_GENERAL) {
    // Counting sort by column: rows of b come out sorted because a's rows are walked in order.
    std::vector<int32_t> counts(static_cast<std::size_t>(a.cols), 0);
    for (int32_t i = 0; i < a.rows; ++i) {
      const SparseEntry* e = sparse_entries(a, i);
      for (int32_t k = 0; k < a.row_table[i].count; ++k) ++counts[static_cast<std::size_t>(e[k].column)];
    }
    for (int32_t j = 0; j < a.cols; ++j) {
      SparseRow& row = b.row_table[j];
      if (counts[static_cast<std::size_t>(j)] == 0) continue;
      row.elements = alloc_zeroed(static_cast<std::size_t>(counts[static_cast<std::size_t>(j)]), sizeof(SparseEntry));
      row.capacity = counts[static_cast<std::size_t>(j)];
    }
    for (int32_t i = 0; i < a.rows; ++i) {
      const SparseEntry* e = sparse_entries(a, i);
      for (int32_t k = 0; k < a.row_table[i].count; ++k) s_append(b, e[k].column, i, e[k].value);
    }
    return;
  }
  for (int32_t i = 0; i < a.rows; ++i) {
    SparseIterator it;
    int32_t start = (a.kind == S_SYMMETRIC || a.kind == S_DIAGONAL) ? i : 0;
    for (int32_t j = s_first(a, i, it, start); j >= 0; j = s_next(it)) b.s_set(b, j, i, *it.value);
  }
}

void s_add(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind) { add_scaled(a, b, 1.0, c, kind); }

void s_sub(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind) { add_scaled(a, b, -1.0, c, kind); }

// a := a·a.scale - b·b.scale. The scale is folded into the elements and then reset to 1, so
// that the matrix value is right whatever scale a carried.
void s_sub_into(SPARSE& a, const SPARSE& b) {
  for (int32_t i = 0; i < a.rows; ++i) {
    int32_t first = pattern_start(a.kind, i);
    int32_t last = a.kind == S_DIAGONAL ? i + 1 : a.cols;
    for (int32_t j = first; j < last; ++j) a.s_set(a, i, j, a.s_get(a, i, j) * a.scale - b.s_get(b, i, j) * b.scale);
  }
  a.scale = 1.0;
}

bool s_row_dot(const SparseRow& r1, const SparseRow& r2, double& out) {
  const SparseEntry* a = static_cast<const SparseEntry*>(r1.elements);
  const SparseEntry* b = static_cast<const SparseEntry*>(r2.elements);
  int32_t p = 0, q = 0;
  bool common = false;
  double sum = 0.0;
  while (p < r1.count && q < r2.count) {
    if (a[p].column < b[q].column) {
      ++p;
    } else if (a[p].column > b[q].column) {
      ++q;
    } else {
      sum += a[p].value * b[q].value;
      common = true;
      ++p, ++q;
    }
  }
  out = sum;
  return common;
}

// Only the row pairs that share a column of b can change, so the pairs are found through the
// columns of b (a handful of datum conditions) instead of trying all u² pairs.
void s_add_bbt(SPARSE& n, const SPARSE& b, bool sign) {
  SPARSE bt("bt.spr");
  s_transpose(b, bt);
  const double factor = (sign ? 1.0 : -1.0) * b.scale * b.scale / n.scale;
  std::vector<char> seen(static_cast<std::size_t>(std::max(b.rows, 0)), 0);
  std::vector<int32_t> partners;
  for (int32_t i = 0; i < n.rows && i < b.rows; ++i) {
    partners.clear();
    const SparseEntry* e = sparse_entries(b, i);
    for (int32_t k = 0; k < b.row_table[i].count; ++k) {
      const int32_t c = e[k].column;
      const SparseEntry* column = sparse_entries(bt, c);
      for (int32_t q = 0; q < bt.row_table[c].count; ++q) {
        int32_t j = column[q].column;
        if (!seen[static_cast<std::size_t>(j)]) seen[static_cast<std::size_t>(j)] = 1, partners.push_back(j);
      }
    }
    std::sort(partners.begin(), partners.end());
    for (int32_t j : partners) {
      seen[static_cast<std::size_t>(j)] = 0;
      bool in_pattern = n.kind == S_DIAGONAL ? j == i : (n.kind == S_FULL || n.kind == S_GENERAL || j >= i);
      if (!in_pattern || j >= n.cols) continue;
      double dot;
      if (s_row_dot(b.row_table[i], b.row_table[j], dot)) n.s_set(n, i, j, n.s_get(n, i, j) + factor * dot);
    }
  }
}

}  // namespace quavi
