// CHOLMOD's supernodal Cholesky factor of the normal matrix, its solves, and the selected
// inverse by Takahashi's recurrence on a simplicial copy of the factor.
#include "matrix/normal_factor.h"

#include <suitesparse/cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "base/eps.h"
#include "base/timer.h"
#include "matrix/convert2sparse.h"

namespace quavi {

static_assert(std::is_same_v<SuiteSparse_long, int64_t>, "SuiteSparse_long must be the 64-bit index");

extern "C" {
// The BLAS the library itself uses (Fortran interface, 32-bit integers, hidden lengths of the
// character arguments at the end).
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b, const int* ldb,
            std::size_t, std::size_t, std::size_t, std::size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
}

namespace {

std::size_t at(int64_t k) { return static_cast<std::size_t>(k); }

// A view of N's upper triangle as CHOLMOD's symmetric compressed columns (no copy).
cholmod_sparse upper_view(int32_t n, std::vector<int64_t>& ap, std::vector<int64_t>& ai,
                          std::vector<double>& ax) {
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

// Takahashi's recurrence by supernodes, from the last to the first. A supernode holds the
// columns D of L with the rows D (the triangle L_D) and the rows R below (the block L_R); with
// Z = N^-1 and Y = L_R·L_D^-1:
//   Z(R,D) = -Z(R,R)·Y
//   Z(D,D) = L_D^-T·(L_D^-1 - L_R'·Z(R,D))
// Z(R,R) lies on the pattern of later supernodes (the rows R of a supernode form a clique of
// the filled graph), so the recurrence never leaves the pattern of L, and Z takes the layout
// of L's blocks: the memory of the factor once more, the time of the order of the factor's,
// in the dense kernels of the BLAS.
bool NormalFactor::select_inverse() {
  z_ready_ = false;
  z_values_.clear();
  if (!factored()) return false;
  inverse_permutation_.assign(at(size_), 0);
  if (size_ == 0) return z_ready_ = true;
  if (!factor_->is_super) return false;
  Stopwatch watch;
  const int64_t* perm = static_cast<const int64_t*>(factor_->Perm);
  for (int64_t k = 0; k < size_; ++k) inverse_permutation_[at(perm[k])] = k;
  const int64_t* super = static_cast<const int64_t*>(factor_->super);
  const int64_t* pi = static_cast<const int64_t*>(factor_->pi);
  const int64_t* px = static_cast<const int64_t*>(factor_->px);
  const int64_t* ls = static_cast<const int64_t*>(factor_->s);
  const double* lx = static_cast<const double*>(factor_->x);
  const int64_t supernodes = static_cast<int64_t>(factor_->nsuper);
  supernode_of_.assign(at(size_), 0);
  for (int64_t t = 0; t < supernodes; ++t)
    for (int64_t k = super[t]; k < super[t + 1]; ++k) supernode_of_[at(k)] = t;

  z_values_.assign(factor_->xsize, 0.0);
  selected_nonzeros_ = 0;
  std::vector<double> zrr, y, zrd, w;
  std::vector<int64_t> place;  // place of row R[a] within the supernode that holds column R[b]
  for (int64_t s = supernodes - 1; s >= 0; --s) {
    const int64_t d = super[s + 1] - super[s], rows = pi[s + 1] - pi[s], r = rows - d;
    const int64_t* row = ls + pi[s];  // d rows of the diagonal block, then the r rows of R
    const double* l = lx + px[s];     // rows × d, by columns
    double* z = z_values_.data() + px[s];
    selected_nonzeros_ += d * rows - d * (d - 1) / 2;

    // Z(R,R), both triangles, gathered column by column from the supernodes that own them.
    zrr.assign(at(r * r), 0.0);
    place.assign(at(r), 0);
    for (int64_t b = 0; b < r;) {
      const int64_t t = supernode_of_[at(row[d + b])];
      const int64_t* t_row = ls + pi[t];
      const int64_t t_rows = pi[t + 1] - pi[t];
      int64_t p = 0;
      for (int64_t a = b; a < r; ++a) {
        while (p < t_rows && t_row[p] < row[d + a]) ++p;
        if (p == t_rows || t_row[p] != row[d + a]) {
          z_values_.clear();  // the pattern is not closed: the recurrence would drop terms
          return false;
        }
        place[at(a)] = p;
      }
      const double* zt = z_values_.data() + px[t];
      int64_t b_end = b;
      while (b_end < r && row[d + b_end] < super[t + 1]) ++b_end;
      for (; b < b_end; ++b) {
        const double* column = zt + (row[d + b] - super[t]) * t_rows;
        for (int64_t a = b; a < r; ++a) zrr[at(a + b * r)] = zrr[at(b + a * r)] = column[place[at(a)]];
      }
    }

    int n_d = static_cast<int>(d), n_r = static_cast<int>(r), n_rows = static_cast<int>(rows);
    const double one = 1.0, minus_one = -1.0, zero = 0.0;
    const char left = 'L', right = 'R', lower = 'L', no = 'N', yes = 'T';
    // w := L_D^-1
    w.assign(at(d * d), 0.0);
    for (int64_t k = 0; k < d; ++k) w[at(k + k * d)] = 1.0;
    dtrsm_(&left, &lower, &no, &no, &n_d, &n_d, &one, l, &n_rows, w.data(), &n_d, 1, 1, 1, 1);
    if (r > 0) {
      // y := L_R·L_D^-1; Z(R,D) := -Z(R,R)·y; w := L_D^-1 - L_R'·Z(R,D)
      y.resize(at(r * d));
      for (int64_t k = 0; k < d; ++k)
        std::copy(l + k * rows + d, l + (k + 1) * rows, y.begin() + static_cast<std::ptrdiff_t>(k * r));
      dtrsm_(&right, &lower, &no, &no, &n_r, &n_d, &one, l, &n_rows, y.data(), &n_r, 1, 1, 1, 1);
      zrd.resize(at(r * d));
      dgemm_(&no, &no, &n_r, &n_d, &n_r, &minus_one, zrr.data(), &n_r, y.data(), &n_r, &zero, zrd.data(),
             &n_r, 1, 1);
      dgemm_(&yes, &no, &n_d, &n_d, &n_r, &minus_one, l + d, &n_rows, zrd.data(), &n_r, &one, w.data(), &n_d,
             1, 1);
      for (int64_t k = 0; k < d; ++k)
        std::copy(zrd.begin() + static_cast<std::ptrdiff_t>(k * r),
                  zrd.begin() + static_cast<std::ptrdiff_t>((k + 1) * r), z + k * rows + d);
    }
    // Z(D,D) := L_D^-T·w, kept in the lower triangle of the block like L_D.
    dtrsm_(&left, &lower, &yes, &no, &n_d, &n_d, &one, l, &n_rows, w.data(), &n_d, 1, 1, 1, 1);
    for (int64_t k = 0; k < d; ++k)
      for (int64_t i = k; i < d; ++i) z[k * rows + i] = w[at(i + k * d)];
  }
  add_inversion_seconds(watch.lap_seconds());
  return z_ready_ = true;
}

std::optional<double> NormalFactor::cofactor(int32_t i, int32_t j) const {
  if (!z_ready_ || i < 0 || j < 0 || i >= size_ || j >= size_) return std::nullopt;
  int64_t row = inverse_permutation_[at(i)], col = inverse_permutation_[at(j)];
  if (row < col) std::swap(row, col);
  const int64_t t = supernode_of_[at(col)];
  const int64_t* pi = static_cast<const int64_t*>(factor_->pi);
  const int64_t* px = static_cast<const int64_t*>(factor_->px);
  const int64_t* super = static_cast<const int64_t*>(factor_->super);
  const int64_t* begin = static_cast<const int64_t*>(factor_->s) + pi[t];
  const int64_t* end = static_cast<const int64_t*>(factor_->s) + pi[t + 1];
  // The rows of the block from the column itself down; above it lies the block's upper part.
  const int64_t* first = begin + (col - super[t]);
  const int64_t* found = std::lower_bound(first, end, row);
  if (found == end || *found != row) return std::nullopt;
  return z_values_[at(px[t] + (col - super[t]) * (end - begin) + (found - begin))];
}

}  // namespace quavi
