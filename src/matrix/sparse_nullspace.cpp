// The null-space projector of a design matrix, for the rank-defect report.
//
// Starting from S = I, each observation row a projects its direction out of S:
// S := S - (S·a)(S·a)'/(a'·S·a). After all rows S is the orthogonal projector onto the null
// space of the design, so its trace is the rank defect and S(i,i) is unknown i's share of it.
//
// An observation that is already a combination of earlier ones has S·a = 0 in exact
// arithmetic; rounding leaves noise in S·a, and a'·S·a is then of the order of that noise and of
// either sign. The update noise·noise'/d is harmless while d is not much smaller than the
// noise, but nothing bounds d away from zero, so such rows are skipped: when a'·S·a is below
// kDependentShare of a'·a, i.e. less than a millionth of the row's length lies outside the
// span of the rows before it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/eps.h"
#include "matrix/sparse.h"

namespace quavi {

namespace {

constexpr double kDependentShare = 1e-12;

using Row = std::vector<SparseEntry>;

// row := row + updates (both sorted by column); sums below eps are dropped, as the element
// write of the sparse kinds would drop them.
void merge_update(Row& row, const Row& updates, Row& scratch) {
  scratch.clear();
  std::size_t p = 0, q = 0;
  auto keep = [&](int32_t column, double v) {
    if (std::fabs(v) >= eps()) scratch.push_back(SparseEntry{column, v});
  };
  while (p < row.size() || q < updates.size()) {
    if (q == updates.size() || (p < row.size() && row[p].column < updates[q].column)) {
      scratch.push_back(row[p++]);
    } else if (p == row.size() || updates[q].column < row[p].column) {
      keep(updates[q].column, updates[q].value);
      ++q;
    } else {
      keep(row[p].column, row[p].value + updates[q].value);
      ++p, ++q;
    }
  }
  row.swap(scratch);
}

}  // namespace

double s_nullspace(const SPARSE& a, SPARSE& s) {
  const int32_t u = a.rows;
  // S is kept with both triangles during the sweep over the observations, so that S·a reads
  // whole rows; its upper triangle goes into s at the end.
  std::vector<Row> S(static_cast<std::size_t>(u));
  for (int32_t i = 0; i < u; ++i) S[static_cast<std::size_t>(i)].push_back(SparseEntry{i, 1.0});
  SPARSE at("aT.spr");
  s_transpose(a, at);

  std::vector<double> sum(static_cast<std::size_t>(u), 0.0);
  std::vector<char> touched(static_cast<std::size_t>(u), 0);
  std::vector<int32_t> list;
  Row aTS, update, scratch;
  for (int32_t k = 0; k < at.rows; ++k) {
    const SparseEntry* aT = sparse_entries(at, k);
    const int32_t count = at.row_table[k].count;
    double length2 = 0.0;
    for (int32_t q = 0; q < count; ++q) {
      const int32_t m = aT[q].column;
      length2 += aT[q].value * aT[q].value;
      for (const SparseEntry& e : S[static_cast<std::size_t>(m)]) {
        auto j = static_cast<std::size_t>(e.column);
        if (!touched[j]) touched[j] = 1, list.push_back(e.column);
        sum[j] += e.value * aT[q].value;
      }
    }
    std::sort(list.begin(), list.end());
    aTS.clear();
    for (int32_t j : list) {
      auto jj = static_cast<std::size_t>(j);
      if (std::fabs(sum[jj]) >= eps()) aTS.push_back(SparseEntry{j, sum[jj]});
      sum[jj] = 0.0, touched[jj] = 0;
    }
    list.clear();
    SparseRow aT_row{count, count, const_cast<SparseEntry*>(aT)};
    SparseRow aTS_row{static_cast<int32_t>(aTS.size()), static_cast<int32_t>(aTS.size()), aTS.data()};
    double d;
    if (!s_row_dot(aT_row, aTS_row, d) || !(d > kDependentShare * length2)) continue;
    for (const SparseEntry& ei : aTS) {
      update.clear();
      for (const SparseEntry& ej : aTS) update.push_back(SparseEntry{ej.column, -(ei.value * ej.value) / d});
      merge_update(S[static_cast<std::size_t>(ei.column)], update, scratch);
    }
  }

  s_define(s, S_SYMSPARSE, u, u, 1.0);
  double trace = 0.0;
  for (int32_t i = 0; i < u; ++i) {
    const Row& row = S[static_cast<std::size_t>(i)];
    auto upper = std::lower_bound(row.begin(), row.end(), i,
                                  [](const SparseEntry& e, int32_t column) { return e.column < column; });
    if (upper != row.end() && upper->column == i) trace += upper->value;
    s_assign_row(s, i, row.data() + (upper - row.begin()), static_cast<int32_t>(row.end() - upper));
  }
  return trace;
}

}  // namespace quavi
