// The dense basis inverse of the L1 simplex (engine/robust_l1.cpp): M⁻¹ of the u × u matrix M
// of the rows held tight at a vertex, changed by one replaced row per pivot.
//
// A replaced row k gives M'⁻¹ = M⁻¹ − (w/z_k)·(z − e_k)' (Sherman-Morrison, w = M⁻¹·e_k,
// z = a'·M⁻¹). Applied one at a time these updates stream the whole u × u array through memory
// at every pivot; they are kept aside instead and applied a block at a time, which reads and
// writes the array once per block, and every product in between takes the pending corrections
// into account.
//
// Sizes: every dense vector passed in holds u values, every sparse row has columns 0 … u − 1;
// vectors passed out are resized to u. Memory: u² + 2·48·u doubles. Nothing is checked: the
// caller keeps M regular by pivoting only on entries above its floor, and a zero z_k in
// `replace_row` would fill M⁻¹ with non-finite values.
#pragma once

#include <cstddef>
#include <vector>

#include "matrix/sparse.h"

namespace quavi {

class BasisInverse {
 public:
  // M⁻¹ = I: at the first vertex every tight row is the unit row of an unknown.
  explicit BasisInverse(int u);

  // w := M⁻¹·e_k (column k), 0 <= k < u.
  void column(int k, std::vector<double>& w) const;

  // z := a'·M⁻¹ for a sparse row a.
  void row_times(const std::vector<SparseEntry>& a, std::vector<double>& z) const;

  // y := c'·M⁻¹ for a dense c.
  void dense_row_times(const std::vector<double>& c, std::vector<double>& y) const;

  // out := M⁻¹·v.
  void times(const std::vector<double>& v, std::vector<double>& out) const;

  // Row k of M replaced: w = M⁻¹·e_k and z = a'·M⁻¹ of the new row, both before the change;
  // z[k] must be nonzero.
  void replace_row(int k, const std::vector<double>& w, const std::vector<double>& z);

 private:
  static constexpr int kBlock = 48;

  std::size_t index(int r, int c) const { return static_cast<std::size_t>(r) * static_cast<std::size_t>(u_) + c; }

  // v −= f·(pending correction j)'s row part.
  void subtract_right(int j, double f, std::vector<double>& v) const;

  // base := base − Σ left_j·right_j', row by row so each row of base stays in cache.
  void flush();

  int u_;
  std::vector<double> base_;          // M⁻¹ as of the last flush, row-major
  std::vector<double> left_, right_;  // pending corrections, kBlock × u each
  std::vector<std::vector<int>> nonzero_;  // columns of a sparse right part, empty when dense
  int pending_ = 0;
};

}  // namespace quavi
