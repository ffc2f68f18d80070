// The block-updated basis inverse of the L1 simplex. The pending corrections are applied on
// the fly by every product until kBlock of them have gathered. `nonzero_` lists the columns of
// a correction's row part when it touches fewer than a quarter of them: the rows of a sparse
// design give sparse corrections, and a short list is then cheaper to walk than the full row.
#include "engine/simplex_basis.h"

namespace quavi {

// The base starts as the u × u identity. Each of the kBlock correction slots gets a left row, a
// right row and a column list, all reused after every flush.
BasisInverse::BasisInverse(int u)
    : u_(u), base_(static_cast<std::size_t>(u) * static_cast<std::size_t>(u), 0.0),
      left_(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(u)),
      right_(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(u)), nonzero_(kBlock) {
  for (int k = 0; k < u; ++k) base_[index(k, k)] = 1.0;
}

// M⁻¹ = base − Σ left_j·right_j'. Column k is therefore base's column k minus each left_j scaled
// by right_j[k], and a zero right_j[k] skips that correction.
void BasisInverse::column(int k, std::vector<double>& w) const {
  w.resize(static_cast<std::size_t>(u_));
  for (int r = 0; r < u_; ++r) w[r] = base_[index(r, k)];
  for (int j = 0; j < pending_; ++j) {
    const double f = right_[index(j, k)];
    if (f == 0.0) continue;
    const double* left = &left_[index(j, 0)];
    for (int r = 0; r < u_; ++r) w[r] -= f * left[r];
  }
}

// z = a'·base − Σ (a'·left_j)·right_j'. A sparse a touches only the rows of base named by its
// entries.
void BasisInverse::row_times(const std::vector<SparseEntry>& a, std::vector<double>& z) const {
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

// Zero entries of c skip their whole row of base, which helps when the cost vector is mostly zero.
void BasisInverse::dense_row_times(const std::vector<double>& c, std::vector<double>& y) const {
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

// out = base·v − Σ left_j·(right_j'·v). Each pending correction costs two passes over u values
// instead of a row of the array.
void BasisInverse::times(const std::vector<double>& v, std::vector<double>& out) const {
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

// Slot `pending_` stores left = w/z_k and right = z − e_k. For u = 8, one nonzero in right keeps
// the list (1·4 < 8), while two nonzeros clear it (2·4 ≥ 8) and the row is walked in full.
void BasisInverse::replace_row(int k, const std::vector<double>& w, const std::vector<double>& z) {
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

// A zero factor adds nothing, so the row is not read at all.
void BasisInverse::subtract_right(int j, double f, std::vector<double>& v) const {
  if (f == 0.0) return;
  const double* right = &right_[index(j, 0)];
  if (!nonzero_[j].empty()) {
    for (int c : nonzero_[j]) v[c] -= f * right[c];
  } else {
    for (int c = 0; c < u_; ++c) v[c] -= f * right[c];
  }
}

// Each correction was built from w and z that already included the earlier ones, so the sum is
// exact and can be folded in any order, here row by row.
void BasisInverse::flush() {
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
  // The slots are only marked free. Their contents stay until `replace_row` overwrites them.
  pending_ = 0;
}

}  // namespace quavi
