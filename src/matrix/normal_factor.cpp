// CHOLMOD's supernodal Cholesky factor of the normal matrix, its solves, and the selected
// inverse by Takahashi's recurrence on a simplicial copy of the factor.
#include "matrix/normal_factor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>

#include <suitesparse/cholmod.h>

#include "base/eps.h"
#include "base/timer.h"
#include "matrix/convert2sparse.h"

namespace quavi {

static_assert(std::is_same_v<SuiteSparse_long, int64_t>, "SuiteSparse_long must be the 64-bit index");

namespace {

std::size_t at(int64_t k) { return static_cast<std::size_t>(k); }

// A view of N's upper triangle as CHOLMOD's symmetric compressed columns (no copy).
cholmod_sparse upper_view(int32_t n, std::vector<int64_t>& ap, std::vector<int64_t>& ai, std::vector<double>& ax) {
  cholmod_sparse a{};
  a.nrow = a.ncol = static_cast<std::size_t>(n);
  a.nzmax = ai.size();
  a.p = ap.data();
  a.i = ai.data();
  a.x = ax.data();
  a.stype = 1;
  a.itype = CHOLMOD_LONG;
  a.xtype = CHOLMOD_REAL;
  a.dtype = CHOLMOD_DOUBLE;
  a.sorted = 1;
  a.packed = 1;
  return a;
}

}  // namespace

NormalFactor::NormalFactor(FactorOrdering ordering) : ordering_(ordering), common_(new cholmod_common) {
  cholmod_l_start(common_);
  common_->print = 0;  // the caller reports; the library stays silent
  common_->error_handler = nullptr;
  common_->supernodal = CHOLMOD_SUPERNODAL;
  common_->nmethods = 1;
  common_->method[0].ordering = ordering == FactorOrdering::metis ? CHOLMOD_METIS : CHOLMOD_AMD;
  common_->postorder = 1;
}

NormalFactor::~NormalFactor() {
  release_factor();
  cholmod_l_finish(common_);
  delete common_;
}

void NormalFactor::release_factor() {
  if (factor_ != nullptr) cholmod_l_free_factor(&factor_, common_);
  factor_ = nullptr;
}

FactorStatus NormalFactor::load(const SPARSE& N) {
  if ((N.kind != S_SYMMETRIC && N.kind != S_SYMSPARSE) || N.rows != N.cols) return FactorStatus::wrong_kind;
  std::vector<int64_t> ap, ai;
  std::vector<double> ax;
  MATRIX_S_to_sparse(N, N.rows, ap, ai, ax, eps());
  // Keep the upper triangle only: the library reads nothing else, and the copy halves.
  int64_t kept = 0;
  int64_t begin = 0;
  for (int32_t j = 0; j < N.rows; ++j) {
    const int64_t end = ap[at(j) + 1];
    for (int64_t k = begin; k < end; ++k)
      if (ai[at(k)] <= j) {
        ai[at(kept)] = ai[at(k)];
        ax[at(kept)] = ax[at(k)] * N.scale;
        ++kept;
      }
    begin = end;
    ap[at(j) + 1] = kept;
  }
  ai.resize(at(kept));
  ax.resize(at(kept));
  const bool same = N.rows == size_ && ap == ap_ && ai == ai_;
  size_ = N.rows;
  ap_ = std::move(ap);
  ai_ = std::move(ai);
  ax_ = std::move(ax);
  if (!same) release_factor();
  return same ? FactorStatus::ok : FactorStatus::pattern_changed;
}

FactorStatus NormalFactor::factor(const SPARSE& N) {
  z_ready_ = false;
  FactorStatus loaded = load(N);
  if (loaded == FactorStatus::wrong_kind) {
    release_factor();
    size_ = 0;
    ap_.clear();
    ai_.clear();
    ax_.clear();
    return status_ = loaded;
  }
  return run_factorisation(true);
}

FactorStatus NormalFactor::refactor(const SPARSE& N) {
  z_ready_ = false;
  if (factor_ == nullptr && size_ == 0 && ap_.empty()) return status_ = FactorStatus::not_analysed;
  FactorStatus loaded = load(N);
  if (loaded != FactorStatus::ok) {
    failed_column_ = -1;
    return status_ = loaded;
  }
  return run_factorisation(false);
}

FactorStatus NormalFactor::run_factorisation(bool analyse_allowed) {
  Stopwatch watch;
  failed_column_ = -1;
  status_ = FactorStatus::ok;
  if (size_ == 0) return status_;
  cholmod_sparse a = upper_view(size_, ap_, ai_, ax_);
  if (factor_ == nullptr) {
    if (!analyse_allowed) return status_ = FactorStatus::not_analysed;
    factor_ = cholmod_l_analyze(&a, common_);
    if (factor_ == nullptr) {
      add_inversion_seconds(watch.lap_seconds());
      return status_ = FactorStatus::out_of_memory;
    }
  }
  cholmod_l_factorize(&a, factor_, common_);
  if (common_->status == CHOLMOD_NOT_POSDEF) {
    status_ = FactorStatus::not_positive_definite;
    failed_column_ = static_cast<const int64_t*>(factor_->Perm)[factor_->minor];
  } else if (common_->status < CHOLMOD_OK) {
    status_ = FactorStatus::out_of_memory;
  } else {
    check_pivots();
  }
  add_inversion_seconds(watch.lap_seconds());
  return status_;
}

// The first pivot (in elimination order) that is tiny against its diagonal element of N.
void NormalFactor::check_pivots() {
  const int64_t* perm = static_cast<const int64_t*>(factor_->Perm);
  const double* x = static_cast<const double*>(factor_->x);
  auto diagonal_of_n = [&](int64_t column) {
    // The diagonal closes its column of the sorted upper triangle when it is stored.
    const int64_t end = ap_[at(column) + 1];
    if (end > ap_[at(column)] && ai_[at(end - 1)] == column) return ax_[at(end - 1)];
    return 0.0;
  };
  auto tiny = [&](int64_t k, double l_kk) {
    const int64_t unknown = perm[k];
    if (l_kk * l_kk < kFactorPivotShare * diagonal_of_n(unknown)) {
      status_ = FactorStatus::not_positive_definite;
      failed_column_ = unknown;
      return true;
    }
    return false;
  };
  if (factor_->is_super) {
    const int64_t* super = static_cast<const int64_t*>(factor_->super);
    const int64_t* pi = static_cast<const int64_t*>(factor_->pi);
    const int64_t* px = static_cast<const int64_t*>(factor_->px);
    for (std::size_t s = 0; s < factor_->nsuper; ++s) {
      const int64_t rows = pi[s + 1] - pi[s];
      for (int64_t k = super[s]; k < super[s + 1]; ++k) {
        const int64_t local = k - super[s];
        if (tiny(k, x[at(px[s] + local * rows + local)])) return;
      }
    }
  } else {
    const int64_t* p = static_cast<const int64_t*>(factor_->p);
    for (int64_t k = 0; k < size_; ++k)
      if (tiny(k, x[at(p[k])])) return;
  }
}

int64_t NormalFactor::factor_nonzeros() const {
  if (factor_ == nullptr) return 0;
  if (factor_->is_super) return static_cast<int64_t>(factor_->xsize);
  const int64_t* nz = static_cast<const int64_t*>(factor_->nz);
  int64_t total = 0;
  for (int64_t k = 0; k < size_; ++k) total += nz[k];
  return total;
}

std::size_t NormalFactor::peak_library_bytes() const { return common_->memory_usage; }

std::vector<int64_t> NormalFactor::permutation() const {
  if (factor_ == nullptr) return {};
  const int64_t* perm = static_cast<const int64_t*>(factor_->Perm);
  return std::vector<int64_t>(perm, perm + size_);
}

bool NormalFactor::solve(const double* b, double* x) const { return solve(b, x, 1); }

bool NormalFactor::solve(const double* B, double* X, int32_t count) const {
  if (!factored()) return false;
  if (size_ == 0 || count <= 0) return true;
  Stopwatch watch;
  cholmod_dense b{};
  b.nrow = static_cast<std::size_t>(size_);
  b.ncol = static_cast<std::size_t>(count);
  b.nzmax = b.nrow * b.ncol;
  b.d = b.nrow;
  b.x = const_cast<double*>(B);
  b.xtype = CHOLMOD_REAL;
  b.dtype = CHOLMOD_DOUBLE;
  cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, factor_, &b, common_);
  if (x == nullptr) return false;
  std::memcpy(X, x->x, b.nzmax * sizeof(double));
  cholmod_l_free_dense(&x, common_);
  add_inversion_seconds(watch.lap_seconds());
  return true;
}

bool NormalFactor::column(int32_t j, std::vector<double>& out) const {
  if (!factored() || j < 0 || j >= size_) return false;
  std::vector<double> e(static_cast<std::size_t>(size_), 0.0);
  e[static_cast<std::size_t>(j)] = 1.0;
  out.resize(e.size());
  return solve(e.data(), out.data());
}

// Takahashi's recurrence on N = L·L' with Z = N^-1, column j from the last to the first, R
// the rows below the diagonal of column j of L:
//   Z(i,j) = -(1/L(j,j)) · Σ_{k in R} Z(i,k)·L(k,j)   for i in R
//   Z(j,j) = (1/L(j,j) - Σ_{k in R} L(k,j)·Z(k,j)) / L(j,j)
// Every Z(i,k) with i, k in R lies on the pattern of column min(i,k) of L, which is filled
// in already, so the recurrence never leaves the pattern.
bool NormalFactor::select_inverse() {
  z_ready_ = false;
  if (!factored()) return false;
  Stopwatch watch;
  z_start_.clear();
  z_rows_.clear();
  z_values_.clear();
  inverse_permutation_.assign(at(size_), 0);
  if (size_ == 0) return z_ready_ = true;
  cholmod_factor* l = cholmod_l_copy_factor(factor_, common_);
  if (l == nullptr) return false;
  // Simplicial, LL', packed and in column order: column k at p[k] .. p[k+1].
  if (!cholmod_l_change_factor(CHOLMOD_REAL, 1, 0, 1, 1, l, common_)) {
    cholmod_l_free_factor(&l, common_);
    return false;
  }
  const int64_t* lp = static_cast<const int64_t*>(l->p);
  const int64_t* perm = static_cast<const int64_t*>(l->Perm);
  for (int64_t k = 0; k < size_; ++k) inverse_permutation_[at(perm[k])] = k;
  z_start_.assign(lp, lp + size_ + 1);
  z_rows_.assign(static_cast<const int64_t*>(l->i), static_cast<const int64_t*>(l->i) + lp[size_]);
  std::vector<double> lx(static_cast<const double*>(l->x), static_cast<const double*>(l->x) + lp[size_]);
  cholmod_l_free_factor(&l, common_);
  // Rows ascending within each column (the diagonal first), for the lookup and the merge.
  for (int64_t k = 0; k < size_; ++k) {
    const int64_t begin = z_start_[at(k)], end = z_start_[at(k) + 1];
    if (!std::is_sorted(z_rows_.begin() + begin, z_rows_.begin() + end)) {
      std::vector<std::pair<int64_t, double>> column;
      for (int64_t q = begin; q < end; ++q) column.push_back({z_rows_[at(q)], lx[at(q)]});
      std::sort(column.begin(), column.end());
      for (int64_t q = begin; q < end; ++q) {
        z_rows_[at(q)] = column[at(q - begin)].first;
        lx[at(q)] = column[at(q - begin)].second;
      }
    }
    if (end == begin || z_rows_[at(begin)] != k) return false;
  }

  z_values_.assign(z_rows_.size(), 0.0);
  std::vector<int64_t> position(at(size_), -1);  // row -> its place in R of the current column
  std::vector<double> y;
  for (int64_t j = size_ - 1; j >= 0; --j) {
    const int64_t diagonal = z_start_[at(j)], end = z_start_[at(j) + 1];
    const int64_t first = diagonal + 1, m = end - first;
    y.assign(at(m), 0.0);
    for (int64_t a = 0; a < m; ++a) position[at(z_rows_[at(first + a)])] = a;
    for (int64_t a = 0; a < m; ++a) {
      const int64_t k = z_rows_[at(first + a)];
      const double l_kj = lx[at(first + a)];
      const int64_t k_begin = z_start_[at(k)], k_end = z_start_[at(k) + 1];
      y[at(a)] += z_values_[at(k_begin)] * l_kj;
      int64_t met = 0;
      for (int64_t q = k_begin + 1; q < k_end; ++q) {
        const int64_t b = position[at(z_rows_[at(q)])];
        if (b < 0) continue;
        ++met;
        y[at(b)] += z_values_[at(q)] * l_kj;
        y[at(a)] += z_values_[at(q)] * lx[at(first + b)];
      }
      // Every later row of R must lie on column k, else the recurrence would drop terms.
      if (met != m - a - 1) {
        z_values_.clear();
        return false;
      }
    }
    const double l_jj = lx[at(diagonal)];
    double sum = 0.0;
    for (int64_t a = 0; a < m; ++a) {
      const double z_ij = -y[at(a)] / l_jj;
      z_values_[at(first + a)] = z_ij;
      sum += lx[at(first + a)] * z_ij;
    }
    z_values_[at(diagonal)] = (1.0 / l_jj - sum) / l_jj;
    for (int64_t a = 0; a < m; ++a) position[at(z_rows_[at(first + a)])] = -1;
  }
  add_inversion_seconds(watch.lap_seconds());
  return z_ready_ = true;
}

std::optional<double> NormalFactor::cofactor(int32_t i, int32_t j) const {
  if (!z_ready_ || i < 0 || j < 0 || i >= size_ || j >= size_) return std::nullopt;
  int64_t row = inverse_permutation_[at(i)], col = inverse_permutation_[at(j)];
  if (row < col) std::swap(row, col);
  const auto begin = z_rows_.begin() + z_start_[at(col)], end = z_rows_.begin() + z_start_[at(col) + 1];
  const auto found = std::lower_bound(begin, end, row);
  if (found == end || *found != row) return std::nullopt;
  return z_values_[at(found - z_rows_.begin())];
}

}  // namespace quavi
