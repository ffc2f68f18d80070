// Products of `SPARSE` matrices: a·b, a·b', a'·b, and the normal-equation product
// N = h·p·h' with n = h·p·l.
//
// The normal-equation product walks stored elements only. Row i of N is gathered from the
// columns of h that row i of hp touches (hp = row i of h·p), each column giving the unknowns
// it couples, so the work is that of N's nonzeros, never u². The sums are formed in the same
// order as the row-pair dot products they replace (ascending columns of h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/eps.h"
#include "base/messages.h"
#include "matrix/sparse.h"

namespace quavi {

namespace {

// These are the two kinds whose other triangle is mirrored across the diagonal by for_each_in_row
// and by the sparse branch of s_at_mal_b.
bool symmetric_kind(int32_t kind) { return kind == S_SYMMETRIC || kind == S_SYMSPARSE; }

// The result pattern of row i: [first, last).
void row_pattern(int32_t kind, int32_t i, int32_t cols, int32_t& first, int32_t& last) {
  // Full and general kinds take the whole row, the symmetric kinds start at the diagonal (upper
  // triangle only), and the diagonal kind takes just [i, i+1). For example, a diagonal result with
  // i = 2 and cols = 5 gives [2, 3). A diagonal row past the last column comes out empty.
  first = (kind == S_FULL || kind == S_GENERAL) ? 0 : i;
  last = kind == S_DIAGONAL ? std::min(i + 1, cols) : cols;
  if (kind == S_DIAGONAL && i >= cols) first = last;
}

void store(SPARSE& c, int32_t i, int32_t j, double v) {
  // Sparse kinds skip exact zeros, so no explicit zero elements are stored. Dense kinds are
  // written at every position of the pattern.
  if (v != 0.0 || !is_sparse_kind(c.kind)) c.s_set(c, i, j, v);
}

// Calls f(k, value) for every element of the logical row j of m, both triangles of the
// symmetric kinds included.
template <typename F>
void for_each_in_row(const SPARSE& m, int32_t j, F f) {
  // A diagonal matrix has one element in row j, at (j, j).
  if (m.kind == S_DIAGONAL) {
    f(j, m.s_get(m, j, j));
    return;
  }
  // Left of the diagonal, row j of a symmetric kind is read column-wise as (k, j) for k < j. The
  // dense symmetric kind passes zeros too, so every k is visited. The sparse kind passes only
  // nonzeros.
  if (symmetric_kind(m.kind)) {
    for (int32_t k = 0; k < j && k < m.cols; ++k) {
      double v = m.s_get(m, k, j);
      if (v != 0.0 || m.kind == S_SYMMETRIC) f(k, v);
    }
  }
  SparseIterator it;
  // For the symmetric kinds the iterator starts at column j, so the elements k < j given by the
  // loop above are not visited twice.
  for (int32_t k = s_first(m, j, it, symmetric_kind(m.kind) ? j : 0); k >= 0; k = s_next(it)) f(k, *it.value);
}

// Both triangles of a symmetric sparse matrix as a general sparse one.
void symmetric_to_general(const SPARSE& p, SPARSE& full) {
  // Each stored element (i, c) with c ≠ i is also put into row c as (c, i). For example, a stored
  // (0, 2) = 5 gives (2, 5) in row 0 and (0, 5) in row 2. Diagonal elements are copied once.
  s_define(full, S_GENERAL, p.rows, p.cols, p.scale);
  std::vector<std::vector<SparseEntry>> rows(static_cast<std::size_t>(p.rows));
  for (int32_t i = 0; i < p.rows; ++i) {
    const SparseEntry* e = sparse_entries(p, i);
    for (int32_t k = 0; k < p.row_table[i].count; ++k) {
      rows[static_cast<std::size_t>(i)].push_back(e[k]);
      if (e[k].column != i) rows[static_cast<std::size_t>(e[k].column)].push_back(SparseEntry{i, e[k].value});
    }
  }
  for (int32_t i = 0; i < p.rows; ++i) {
    auto& r = rows[static_cast<std::size_t>(i)];
    // Sorting by column makes every row of `full` ascending, whatever order its mirrored entries
    // arrived in. row_times_p relies on ascending rows.
    std::sort(r.begin(), r.end(), [](const SparseEntry& x, const SparseEntry& y) { return x.column < y.column; });
    s_assign_row(full, i, r.data(), static_cast<int32_t>(r.size()));
  }
}

// Scratch of the sparse path: an accumulator over the unknowns with the list of touched ones.
struct Accumulator {
  // `value` is dense over all unknowns and `touched` marks the indices in use. `list` holds each
  // touched index once, in first-touch order. Only listed indices are ever nonzero, so clear and
  // drain reset just those, and the cost per row follows the touched entries rather than the size.
  std::vector<double> value;
  std::vector<char> touched;
  std::vector<int32_t> list;
  explicit Accumulator(int32_t size)
      : value(static_cast<std::size_t>(std::max(size, 0)), 0.0), touched(value.size(), 0) {}
  void add(int32_t j, double v) {
    auto k = static_cast<std::size_t>(j);
    if (!touched[k]) touched[k] = 1, list.push_back(j);
    value[k] += v;
  }
  void clear() {
    for (int32_t j : list) value[static_cast<std::size_t>(j)] = 0.0, touched[static_cast<std::size_t>(j)] = 0;
    list.clear();
  }
  // Sorted (column, value) pairs with |value| > threshold, and back to empty.
  void drain(std::vector<SparseEntry>& out, double threshold, bool strictly) {
    // Sorting the list makes the output ascending by column. `strictly` picks > or >= against the
    // threshold: row_times_p drops |v| <= eps, while the normal-equation path keeps |v| >= eps.
    std::sort(list.begin(), list.end());
    out.clear();
    for (int32_t j : list) {
      auto k = static_cast<std::size_t>(j);
      double v = value[k];
      if (strictly ? std::fabs(v) > threshold : std::fabs(v) >= threshold) out.push_back(SparseEntry{j, v});
      // Each slot is reset as it is read, so the accumulator is empty again for the next row.
      value[k] = 0.0, touched[k] = 0;
    }
    list.clear();
  }
};

// hp := row i of h·p as a sorted sparse row, elements with |value| <= eps dropped.
void row_times_p(const SPARSE& h, int32_t i, const SPARSE& p, const SPARSE* p_rows, Accumulator& acc,
                 std::vector<SparseEntry>& hp) {
  const SparseEntry* e = sparse_entries(h, i);
  const int32_t count = h.row_table[i].count;
  hp.clear();
  // The diagonal case gives hp(c) = p(c, c)·h(i, c). For example, h row {(1, 2.0), (3, 0.5)} with
  // p(1, 1) = 4 and p(3, 3) = 2 gives {(1, 8), (3, 1)}. Each loop stops at the first column >=
  // p.rows, which relies on h's row being ascending.
  if (p.kind == S_DIAGONAL) {
    for (int32_t q = 0; q < count && e[q].column < p.rows; ++q) {
      double sum = p.s_get(p, e[q].column, e[q].column) * e[q].value;
      if (std::fabs(sum) > eps()) hp.push_back(SparseEntry{e[q].column, sum});
    }
  } else if (p_rows) {
    // Row c of p is scattered into the accumulator, scaled by h(i, c), so only stored elements of
    // p are touched.
    for (int32_t q = 0; q < count && e[q].column < p.rows; ++q) {
      const SparseEntry* pk = sparse_entries(*p_rows, e[q].column);
      for (int32_t r = 0; r < p_rows->row_table[e[q].column].count; ++r)
        acc.add(pk[r].column, pk[r].value * e[q].value);
    }
    acc.drain(hp, eps(), true);
  } else {
    // Without a row-wise p, each column of hp is a full dot product through s_get, costing p.cols
    // × count calls.
    for (int32_t c = 0; c < p.cols; ++c) {
      double sum = 0.0;
      for (int32_t q = 0; q < count && e[q].column < p.rows; ++q) sum += p.s_get(p, e[q].column, c) * e[q].value;
      if (std::fabs(sum) > eps()) hp.push_back(SparseEntry{c, sum});
    }
  }
}

// Path A: h general sparse, N of kind 1, 4 or 12.
void normal_sparse_path(const SPARSE& h, const SPARSE* p, const SPARSE* l, SPARSE& N, SPARSE* n, int32_t kind,
                        bool progress) {
  const int32_t u = h.rows;
  // Row c of ht lists the unknowns whose row of h has column c. So hp(c)·ht(c, j) is one term of
  // N(i, j) = Σ_c hp(c)·h(j, c).
  SPARSE ht("ht.spr");
  s_transpose(h, ht);
  SPARSE p_full("pfull.spr");
  const SPARSE* p_rows = nullptr;
  // A general p is used row-wise as it stands. A sparse symmetric p is first expanded to both
  // triangles. Any other kind leaves p_rows null and goes through the s_get branch of row_times_p.
  if (p && p->kind == S_GENERAL) p_rows = p;
  if (p && p->kind != S_GENERAL && is_sparse_kind(p->kind)) {
    symmetric_to_general(*p, p_full);
    p_rows = &p_full;
  }
  // hp_acc spans p's columns. n_acc spans the unknowns, which are the columns of N.
  Accumulator hp_acc(p ? p->cols : 0), n_acc(u);
  std::vector<SparseEntry> hp, row;
  for (int32_t i = 0; i < u; ++i) {
    const SparseEntry* hp_entries = sparse_entries(h, i);
    // Without p, hp is simply row i of h.
    int32_t hp_count = h.row_table[i].count;
    if (p) {
      row_times_p(h, i, *p, p_rows, hp_acc, hp);
      hp_entries = hp.data();
      hp_count = static_cast<int32_t>(hp.size());
    }
    // The symmetric kinds gather only j >= i, the upper triangle.
    const int32_t first = kind == S_FULL ? 0 : i;
    for (int32_t q = 0; q < hp_count; ++q) {
      const int32_t c = hp_entries[q].column;
      // ht has h.cols rows, and hp is ascending, so every later column also lies outside h.
      if (c >= ht.rows) break;
      const SparseEntry* column = sparse_entries(ht, c);
      const int32_t length = ht.row_table[c].count;
      for (int32_t r = 0; r < length; ++r)
        if (column[r].column >= first) n_acc.add(column[r].column, hp_entries[q].value * column[r].value);
    }
    if (kind == S_SYMSPARSE) {
      n_acc.drain(row, eps(), false);
      s_assign_row(N, i, row.data(), static_cast<int32_t>(row.size()));
    } else {
      // Dense kinds are written straight into the row. The dense symmetric row is packed from the
      // diagonal on, so j goes to position j − i.
      double* target = dense_row(N, i);
      const int32_t offset = kind == S_SYMMETRIC ? i : 0;
      for (int32_t j : n_acc.list) target[j - offset] = n_acc.value[static_cast<std::size_t>(j)];
      n_acc.clear();
    }
    if (l && n) {
      double sum = 0.0;
      // n(i) = Σ_c hp(c)·l(c, 0). The loop stops at the first column beyond l's rows, which relies
      // on hp's ascending order.
      for (int32_t q = 0; q < hp_count && hp_entries[q].column < l->rows; ++q)
        sum += hp_entries[q].value * l->s_get(*l, hp_entries[q].column, 0);
      dense_row(*n, i)[0] = sum;
    }
    if (progress) progress_step();
  }
}

// Path B: the diagonal of h·p·h' for a general sparse h (and n = h·p·l when asked for).
void normal_diagonal_path(const SPARSE& h, const SPARSE* p, const SPARSE* l, SPARSE& N, SPARSE* n, bool progress) {
  // N(i, i) = Σ_a Σ_b h(i, a)·p(b, a)·h(i, b) over the stored elements of row i, taking p as the
  // identity when absent. For example, row {(0, 1), (2, 2)} without p gives 1 + 4 = 5.
  for (int32_t i = 0; i < h.rows; ++i) {
    const SparseEntry* e = sparse_entries(h, i);
    const int32_t count = h.row_table[i].count;
    double sum = 0.0;
    for (int32_t a = 0; a < count; ++a)
      for (int32_t b = 0; b < count; ++b) {
        double pv = p ? p->s_get(*p, e[b].column, e[a].column) : (a == b ? 1.0 : 0.0);
        sum += e[a].value * pv * e[b].value;
      }
    if (i < N.cols) N.s_set(N, i, i, sum);
    if (l && n) {
      double right = 0.0;
      // Each hp(c) needs a pass over row i, so n costs l->rows × count lookups per row.
      for (int32_t c = 0; c < l->rows; ++c) {
        double hp = 0.0;
        for (int32_t a = 0; a < count; ++a)
          hp += e[a].value * (p ? p->s_get(*p, e[a].column, c) : (e[a].column == c ? 1.0 : 0.0));
        right += hp * l->s_get(*l, c, 0);
      }
      dense_row(*n, i)[0] = right;
    }
    if (progress) progress_step();
  }
}

// Path C: any other pair of kinds, through a dense work row.
void normal_dense_path(const SPARSE& h, const SPARSE* p, const SPARSE* l, SPARSE& N, SPARSE* n, int32_t kind,
                       bool progress) {
  std::vector<double> work(static_cast<std::size_t>(std::max(h.cols, 0)));
  for (int32_t i = 0; i < h.rows; ++i) {
    // `work` is row i of h·p over h's columns. Every entry is overwritten on each row, so no
    // clearing is needed between rows.
    for (int32_t c = 0; c < h.cols; ++c) {
      double sum = 0.0;
      if (!p) {
        sum = h.s_get(h, i, c);
      } else if (p->kind == S_DIAGONAL) {
        if (c < p->rows) sum = h.s_get(h, i, c) * p->s_get(*p, c, c);
      } else {
        for (int32_t k = 0; k < h.cols && k < p->rows; ++k) sum += h.s_get(h, i, k) * p->s_get(*p, k, c);
      }
      work[static_cast<std::size_t>(c)] = sum;
    }
    int32_t first, last;
    row_pattern(kind, i, N.cols, first, last);
    // N(i, j) = Σ_k h(j, k)·work(k), only at the positions the result kind stores.
    for (int32_t j = first; j < last; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < h.cols; ++k) sum += h.s_get(h, j, k) * work[static_cast<std::size_t>(k)];
      store(N, i, j, sum);
    }
    if (l && n) {
      double sum = 0.0;
      for (int32_t c = 0; c < h.cols && c < l->rows; ++c) sum += work[static_cast<std::size_t>(c)] * l->s_get(*l, c, 0);
      dense_row(*n, i)[0] = sum;
    }
    if (progress) progress_step();
  }
}

}  // namespace

void s_a_mal_b(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind) {
  // A general b is rejected. The product walks a's stored row when a is general or diagonal and b
  // is one of the dense-kind matrices. It takes full dot products when a is full or symmetric. Any
  // other pair is reported with the code 10·a.kind + b.kind.
  if (b.kind == S_GENERAL) matrix_operation_undefined("s_a_mal_b", b.kind, kSparseSource, __LINE__);
  const bool b_dense = b.kind == S_FULL || b.kind == S_SYMMETRIC || b.kind == S_DIAGONAL;
  const bool walk_a = (a.kind == S_GENERAL || a.kind == S_DIAGONAL) && b_dense;
  const bool all_k = a.kind == S_FULL || a.kind == S_SYMMETRIC;
  if (!walk_a && !all_k) matrix_operation_undefined("s_a_mal_b", 10 * a.kind + b.kind, kSparseSource, __LINE__);
  s_define(c, kind, a.rows, b.cols, a.scale * b.scale);
  for (int32_t i = 0; i < a.rows; ++i) {
    int32_t first, last;
    row_pattern(kind, i, c.cols, first, last);
    for (int32_t j = first; j < last; ++j) {
      double sum = 0.0;
      if (walk_a) {
        SparseIterator it;
        for (int32_t k = s_first(a, i, it, 0); k >= 0; k = s_next(it))
          if (k < b.rows) sum += *it.value * b.s_get(b, k, j);
      } else if (b.kind == S_DIAGONAL) {
        // With a diagonal b, c(i, j) = a(i, j)·b(j, j), and j >= a.cols contributes nothing.
        if (j < a.cols) sum = a.s_get(a, i, j) * b.s_get(b, j, j);
      } else {
        for (int32_t k = 0; k < a.cols && k < b.rows; ++k) sum += a.s_get(a, i, k) * b.s_get(b, k, j);
      }
      store(c, i, j, sum);
    }
  }
}

void s_a_mal_bt(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind) {
  if (c.kind == S_GENERAL) matrix_operation_undefined("s_a_mal_bt", c.kind, kSparseSource, __LINE__);
  // c(i, j) = Σ_k a(i, k)·b(j, k). Row j of b comes from for_each_in_row, so both triangles of a
  // symmetric b are included.
  s_define(c, kind, a.rows, b.rows, a.scale * b.scale);
  for (int32_t i = 0; i < a.rows; ++i) {
    int32_t first, last;
    row_pattern(kind, i, c.cols, first, last);
    for (int32_t j = first; j < last; ++j) {
      double sum = 0.0;
      for_each_in_row(b, j, [&](int32_t k, double v) {
        if (k < a.cols) sum += a.s_get(a, i, k) * v;
      });
      store(c, i, j, sum);
    }
  }
}

void s_at_mal_b(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind) {
  s_define(c, kind, a.cols, b.cols, a.scale * b.scale);
  if (is_sparse_kind(b.kind)) {
    // (a'·b)(i,j) = Σ_k a(k,i)·b(k,j): every stored element of b, both of its triangles when
    // b is symmetric, contributes to one column of the result.
    const bool symmetric = b.kind != S_GENERAL;
    // A dense buffer of the whole result collects the sums. A stored b(k, j) adds a(k, i)·b(k, j)
    // to column j of every row i. For example, a symmetric stored (0, 2) = 3 also adds a(2, i)·3
    // to column 0.
    std::vector<double> sums(static_cast<std::size_t>(c.rows) * static_cast<std::size_t>(c.cols), 0.0);
    auto add = [&](int32_t k, int32_t j, double v) {
      if (k >= a.rows) return;
      for (int32_t i = 0; i < a.cols; ++i)
        sums[static_cast<std::size_t>(i) * static_cast<std::size_t>(c.cols) + static_cast<std::size_t>(j)] +=
            a.s_get(a, k, i) * v;
    };
    for (int32_t k = 0; k < b.rows; ++k) {
      const SparseEntry* e = sparse_entries(b, k);
      for (int32_t q = 0; q < b.row_table[k].count; ++q) {
        add(k, e[q].column, e[q].value);
        if (symmetric && e[q].column != k) add(e[q].column, k, e[q].value);
      }
    }
    for (int32_t i = 0; i < c.rows; ++i) {
      int32_t first, last;
      row_pattern(kind, i, c.cols, first, last);
      for (int32_t j = first; j < last; ++j)
        store(c, i, j, sums[static_cast<std::size_t>(i) * static_cast<std::size_t>(c.cols) + static_cast<std::size_t>(j)]);
    }
    return;
  }
  for (int32_t i = 0; i < c.rows; ++i) {
    int32_t first, last;
    row_pattern(kind, i, c.cols, first, last);
    for (int32_t j = first; j < last; ++j) {
      double sum = 0.0;
      if (b.kind == S_DIAGONAL) {
        // With a diagonal b, c(i, j) = a(j, i)·b(j, j).
        if (j < a.rows) sum = a.s_get(a, j, i) * b.s_get(b, j, j);
      } else {
        for (int32_t k = 0; k < b.rows && k < a.rows; ++k) sum += a.s_get(a, k, i) * b.s_get(b, k, j);
      }
      store(c, i, j, sum);
    }
  }
}

void s_h_p_ht(const SPARSE& h, const SPARSE* p, const SPARSE* l, SPARSE& N, SPARSE* n, int32_t kind,
              bool progress) {
  const double p_scale = p ? p->scale : 1.0;
  // N carries h.scale²·p.scale. n carries h.scale·l.scale·p.scale and is defined only when both l
  // and n are given.
  s_define(N, kind, h.rows, h.rows, h.scale * h.scale * p_scale);
  if (l && n) s_define(*n, S_FULL, h.rows, 1, h.scale * l->scale * p_scale);
  // Each path calls progress_step once per row of h, matching the h.rows steps announced here.
  if (progress) progress_start(h.rows);
  if (h.kind == S_GENERAL && (kind == S_FULL || kind == S_SYMMETRIC || kind == S_SYMSPARSE))
    normal_sparse_path(h, p, l, N, n, kind, progress);
  else if (h.kind == S_GENERAL && kind == S_DIAGONAL)
    normal_diagonal_path(h, p, l, N, n, progress);
  else
    normal_dense_path(h, p, l, N, n, kind, progress);
}

void s_ht_p_h(const SPARSE& a, const SPARSE* p, SPARSE& N, int32_t kind) {
  SPARSE ht("ht.spr");
  // N = a'·p·a is formed as h·p·h' with h = a'. N therefore has a.cols rows, and no right-hand
  // side is formed.
  s_transpose(a, ht);
  s_h_p_ht(ht, p, nullptr, N, nullptr, kind, true);
}

}  // namespace quavi
