// Cofactors of the unknowns from the dense Qxx or from the sparse factor of N.
#include "engine/cofactors.h"

#include <algorithm>

namespace quavi {

namespace {

// Columns off the pattern kept for reuse: the six unknowns of a relative ellipse's two points
// and a little more.
constexpr std::size_t kKeptColumns = 16;

}  // namespace

// Switches reads to the dense Qxx. The factor is kept for a later sparse solution. The cached
// columns and the largest variance are reset, so that nothing read from an earlier Qxx survives.
void Cofactors::use_dense(const SPARSE* qxx) {
  largest_variance_ = -1.0;
  dense_ = qxx;
  sparse_ = false;
  columns_.clear();
}

// Creates the factor on first use only, so a later solution on the same pattern can refactor it.
// The caller is about to refill it, so columns solved from the old factor are dropped. This does
// not switch to the sparse path; use_factor() must follow.
NormalFactor& Cofactors::factor() {
  largest_variance_ = -1.0;
  if (!factor_) factor_ = std::make_unique<NormalFactor>();
  columns_.clear();
  return *factor_;
}

// Drops any correction and fixed list. set_fixed and set_correction must therefore come after this
// call, or they are erased.
void Cofactors::use_factor() {
  largest_variance_ = -1.0;
  sparse_ = true;
  columns_.clear();
  u_.clear();
  m_.clear();
  rank_ = 0;
  fixed_.clear();
}

// Needs factor() to have been called, since the list is sized by the factor; every index must lie
// in [0, size()). Columns are dropped because the fixed unknowns' columns become zero.
void Cofactors::set_fixed(const std::vector<int>& fixed) {
  largest_variance_ = -1.0;
  fixed_.assign(static_cast<std::size_t>(factor_->size()), 0);
  for (int i : fixed) fixed_[static_cast<std::size_t>(i)] = 1;
  columns_.clear();
}

// The cached columns are left in place: they hold the base Qm, and the correction is subtracted
// from it on each read.
void Cofactors::set_correction(std::vector<double> U, std::vector<double> M, int rank) {
  largest_variance_ = -1.0;
  u_ = std::move(U);
  m_ = std::move(M);
  rank_ = rank;
}

// U is stored column by column, so entry (i, a) lies at u_[a·u + i]. Indices outside [0, u) add
// nothing. Example: f = {(2, 0.5)} with rank 1 gives fu[0] = 0.5·u_[2].
std::vector<double> Cofactors::times_u(const std::vector<std::pair<int, double>>& f) const {
  const int u = factor_->size();
  std::vector<double> fu(static_cast<std::size_t>(rank_), 0.0);
  for (int a = 0; a < rank_; ++a)
    for (const auto& [index, value] : f)
      if (index >= 0 && index < u)
        fu[static_cast<std::size_t>(a)] += value * u_[static_cast<std::size_t>(a) * u + index];
  return fu;
}

// fu'·M·gu over the full rank × rank M.
double Cofactors::correction(const std::vector<double>& fu, const std::vector<double>& gu) const {
  double sum = 0.0;
  for (int a = 0; a < rank_; ++a)
    for (int b = 0; b < rank_; ++b)
      sum += fu[static_cast<std::size_t>(a)] * m_[static_cast<std::size_t>(a) * rank_ + b] *
             gu[static_cast<std::size_t>(b)];
  return sum;
}

int Cofactors::size() const {
  if (sparse_) return factor_->size();
  return dense_ == nullptr || dense_->s_get == nullptr ? 0 : dense_->rows;
}

// The -1 sentinel is reset by every setter, so the u diagonal reads run once per Qxx.
double Cofactors::largest_variance() const {
  if (largest_variance_ < 0.0) {
    largest_variance_ = 0.0;
    for (int i = 0, u = size(); i < u; ++i) largest_variance_ = std::max(largest_variance_, at(i, i));
  }
  return largest_variance_;
}

bool Cofactors::complete() const {
  if (sparse_) return true;
  return dense_ != nullptr && dense_->kind == S_SYMMETRIC;
}

// Linear search of at most 16 columns, dropping the oldest first. Adding to a deque's back or
// removing its front leaves references to the other elements valid. The returned reference
// therefore holds until its column is evicted or a setter clears the cache.
const std::vector<double>& Cofactors::column(int j) const {
  for (const auto& [index, values] : columns_)
    if (index == j) return values;
  if (columns_.size() >= kKeptColumns) columns_.pop_front();
  columns_.emplace_back(j, std::vector<double>());
  std::vector<double>& values = columns_.back().second;
  // A column of Qm: the factor's blocks of the fixed unknowns are their own diagonal, so the
  // other entries of a free unknown's column are 0 there already.
  if (fixed(j))
    values.assign(static_cast<std::size_t>(factor_->size()), 0.0);
  else
    factor_->column(j, values);
  return values;
}

// A pair on the factor's pattern is read from the selected inverse. Any other pair solves for
// column j once, and that column is then cached.
double Cofactors::base_at(int i, int j) const {
  if (fixed(i) || fixed(j)) return 0.0;
  if (const std::optional<double> q = factor_->cofactor(i, j)) return *q;
  return column(j)[static_cast<std::size_t>(i)];
}

// On the sparse path, Qxx(i,j) = Qm(i,j) − U_i·M·U_j'. On the dense path, the symmetric kinds
// store only i ≤ j, so the indices are swapped; a diagonal kind reads 0 off its diagonal.
double Cofactors::at(int i, int j) const {
  if (sparse_) {
    const int u = factor_->size();
    if (i < 0 || j < 0 || i >= u || j >= u) return 0.0;
    if (rank_ == 0) return base_at(i, j);
    return base_at(i, j) - correction(times_u({{i, 1.0}}), times_u({{j, 1.0}}));
  }
  if (dense_ == nullptr) return 0.0;
  const SPARSE& q = *dense_;
  if (i < 0 || j < 0 || q.s_get == nullptr || i >= q.rows || j >= q.cols || i >= q.cols || j >= q.rows) return 0.0;
  if (q.kind == S_SYMMETRIC || q.kind == S_SYMSPARSE) {
    if (i > j) std::swap(i, j);
  }
  if (q.kind == S_DIAGONAL && i != j) return 0.0;
  return q.s_get(q, i, j) * q.scale;
}

void Cofactors::row_quadratic_forms(const SPARSE& h, SPARSE& diagonal) const {
  s_define(diagonal, S_DIAGONAL, h.rows, h.rows, 1.0);
  std::vector<std::pair<int, double>> row;
  // Each row's nonzeros are gathered with h's scale applied, then reduced to one quadratic form.
  for (int32_t k = 0; k < h.rows; ++k) {
    row.clear();
    SparseIterator it;
    for (int32_t j = s_first(h, k, it, 0); j != -1; j = s_next(it)) row.emplace_back(j, *it.value * h.scale);
    diagonal.s_set(diagonal, k, k, quadratic_form(row));
  }
}

double Cofactors::quadratic_form(const std::vector<std::pair<int, double>>& f) const {
  double sum = 0.0;
  if (sparse_) {
    const int u = factor_->size();
    bool on_pattern = true;
    // Pairs with p ≤ q are summed, with off-diagonal pairs doubled. For example, f = (a at i, b at
    // j) gives a²Q_ii + 2ab·Q_ij + b²Q_jj. Repeated indices in f come out right as well.
    for (std::size_t p = 0; p < f.size() && on_pattern; ++p) {
      if (f[p].first < 0 || f[p].first >= u || fixed(f[p].first)) continue;
      for (std::size_t q = p; q < f.size(); ++q) {
        if (f[q].first < 0 || f[q].first >= u || fixed(f[q].first)) continue;
        const std::optional<double> c = factor_->cofactor(f[p].first, f[q].first);
        if (!c) {
          on_pattern = false;
          break;
        }
        sum += (p == q ? 1.0 : 2.0) * f[p].second * f[q].second * *c;
      }
    }
    // One pair off the pattern voids the partial sum. Instead, f is scattered into a vector
    // (duplicates add, fixed entries 0), N·z = f is solved, and f·z is taken.
    if (!on_pattern) {
      std::vector<double> dense(static_cast<std::size_t>(u), 0.0), z(static_cast<std::size_t>(u), 0.0);
      for (const auto& [index, value] : f)
        if (index >= 0 && index < u && !fixed(index)) dense[static_cast<std::size_t>(index)] += value;
      factor_->solve(dense.data(), z.data());
      sum = 0.0;
      for (int i = 0; i < u; ++i) sum += dense[static_cast<std::size_t>(i)] * z[static_cast<std::size_t>(i)];
    }
    if (rank_ == 0) return sum;
    // Fixed unknowns are kept here, since U covers every unknown.
    const std::vector<double> fu = times_u(f);
    return sum - correction(fu, fu);
  }
  for (std::size_t p = 0; p < f.size(); ++p)
    for (std::size_t q = 0; q < f.size(); ++q) sum += f[p].second * f[q].second * at(f[p].first, f[q].first);
  return sum;
}

// f must hold at least size() values.
void Cofactors::times(const std::vector<double>& f, std::vector<double>& z) const {
  const int u = size();
  z.assign(static_cast<std::size_t>(u), 0.0);
  if (sparse_) {
    if (fixed_.empty()) {
      factor_->solve(f.data(), z.data());
    } else {
      // Fixed entries are zeroed before the solve, matching the zero rows of Qm.
      std::vector<double> free_part(f);
      for (int i = 0; i < u; ++i)
        if (fixed(i)) free_part[static_cast<std::size_t>(i)] = 0.0;
      factor_->solve(free_part.data(), z.data());
    }
    if (rank_ == 0) return;
    std::vector<std::pair<int, double>> entries;
    for (int i = 0; i < u; ++i)
      if (f[static_cast<std::size_t>(i)] != 0.0) entries.emplace_back(i, f[static_cast<std::size_t>(i)]);
    const std::vector<double> fu = times_u(entries);
    // Subtracts U·(M·U'f) one column of U at a time.
    for (int a = 0; a < rank_; ++a) {
      double mfu = 0.0;
      for (int b = 0; b < rank_; ++b)
        mfu += m_[static_cast<std::size_t>(a) * rank_ + b] * fu[static_cast<std::size_t>(b)];
      for (int i = 0; i < u; ++i) z[static_cast<std::size_t>(i)] -= u_[static_cast<std::size_t>(a) * u + i] * mfu;
    }
    return;
  }
  // The dense path takes u² reads through at().
  for (int i = 0; i < u; ++i)
    for (int j = 0; j < u; ++j) z[static_cast<std::size_t>(i)] += at(i, j) * f[static_cast<std::size_t>(j)];
}

}  // namespace quavi
