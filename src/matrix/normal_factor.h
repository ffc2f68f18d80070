// The sparse Cholesky factor N = L·L' of the normal matrix (CHOLMOD, supernodal, the machine's
// BLAS) and the selected inverse: the cofactors Qxx = N^-1 on the pattern of L.
//
// Everything an adjustment reads from Qxx belongs to pairs of unknowns that share an
// observation, and every such pair lies on the pattern of L (N's own pattern is contained in
// it). So Qxx never has to be formed whole: the selected inverse costs time and memory of the
// order of the factor, and any other column of Qxx costs one solve.
//
// N comes in the two symmetric kinds the engine forms (4 and 12); its values are taken with
// N's scale (the factor is that of scale·stored), and every result is in those units, scale 1.
// Elements with |value| <= eps() are not part of the pattern, as in ldl_solve.
//
// Failures never end the run: a matrix that is not positive definite, or whose pivot falls
// below kFactorPivotShare of its diagonal element (a rank defect that rounding hides), is
// reported with the unknown (original index) where the elimination stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "matrix/sparse.h"

struct cholmod_common_struct;
struct cholmod_factor_struct;

namespace quavi {

// A pivot d_k = L(k,k)² below this share of N(k,k) counts as zero: N is then singular in
// working precision, though CHOLMOD itself only stops at pivots <= 0.
inline constexpr double kFactorPivotShare = 1e-10;

// Nested dissection gives 2D networks about 35-45 % less fill than minimum degree, and from 10^4
// points on a factor and selected inverse about twice as fast; minimum degree suits chains
// (levelling lines), where nested dissection spends more on the ordering than it saves.
enum class FactorOrdering {
  amd,    // approximate minimum degree
  metis,  // nested dissection
};

enum class FactorStatus {
  ok,
  not_positive_definite,  // a pivot <= 0 or below kFactorPivotShare of its diagonal
  not_analysed,           // refactor or solve without a factor
  pattern_changed,        // refactor with another pattern (factor() re-analyses instead)
  wrong_kind,             // N neither kind 4 nor kind 12, or not square
  out_of_memory,
};

class NormalFactor {
 public:
  explicit NormalFactor(FactorOrdering ordering = FactorOrdering::metis);
  ~NormalFactor();
  NormalFactor(const NormalFactor&) = delete;
  NormalFactor& operator=(const NormalFactor&) = delete;

  // Analyses the pattern of N (unless it equals the analysed one) and factors it. The
  // selected inverse of an earlier factor is dropped.
  FactorStatus factor(const SPARSE& N);
  // New values on the analysed pattern (the next iteration, the next round of data snooping);
  // pattern_changed, and no factor, when N's pattern differs.
  FactorStatus refactor(const SPARSE& N);

  FactorStatus status() const { return status_; }
  bool factored() const { return status_ == FactorStatus::ok; }
  // Original index of the unknown whose pivot failed, -1 when none did.
  int64_t failed_column() const { return failed_column_; }

  int32_t size() const { return size_; }
  // Stored entries of L including its diagonal (supernodal: with the zeros of its blocks).
  int64_t factor_nonzeros() const;
  // Peak memory CHOLMOD held so far, bytes.
  std::size_t peak_library_bytes() const;
  // The fill-reducing permutation: position k of the elimination holds unknown permutation()[k].
  std::vector<int64_t> permutation() const;

  // x := N^-1·b; b and x of size() values (they may be the same array). False without a factor.
  bool solve(const double* b, double* x) const;
  // X := N^-1·B for `count` right-hand sides, column by column (column c at c·size()).
  bool solve(const double* B, double* X, int32_t count) const;

  // The entries of Qxx on the pattern of L (with the zeros of its supernodal blocks, so a few
  // more than the true fill). False without a factor.
  bool select_inverse();
  bool has_selected_inverse() const { return z_ready_; }
  // Qxx(i,j) (original indices, either order) when it lies on the pattern; nothing otherwise
  // (then `column` gives it) and nothing before select_inverse().
  std::optional<double> cofactor(int32_t i, int32_t j) const;
  // Column j of Qxx by one solve with the unit vector e_j; size() values. False without a factor.
  bool column(int32_t j, std::vector<double>& out) const;
  // Entries of the selected inverse in one triangle with the diagonal (those `cofactor` finds);
  // it is held in the layout of L's blocks, factor_nonzeros() doubles.
  int64_t selected_nonzeros() const { return z_ready_ ? selected_nonzeros_ : 0; }

 private:
  FactorStatus run_factorisation(bool analyse_allowed);
  FactorStatus load(const SPARSE& N);
  void release_factor();
  void check_pivots();

  FactorOrdering ordering_;
  cholmod_common_struct* common_ = nullptr;
  cholmod_factor_struct* factor_ = nullptr;
  FactorStatus status_ = FactorStatus::not_analysed;
  int64_t failed_column_ = -1;
  int32_t size_ = 0;

  // N's upper triangle in compressed columns, with the scale applied; the analysed pattern.
  std::vector<int64_t> ap_, ai_;
  std::vector<double> ax_;

  // The selected inverse in the permuted order, in the layout of L's supernodal blocks (the
  // lower triangle of each diagonal block); supernode_of_ maps a column to its supernode.
  std::vector<double> z_values_;
  std::vector<int64_t> supernode_of_;
  int64_t selected_nonzeros_ = 0;
  std::vector<int64_t> inverse_permutation_;  // unknown -> elimination position
  bool z_ready_ = false;
};

}  // namespace quavi
