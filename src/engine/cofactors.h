// The cofactors Qxx = N^-1 of the unknowns after a solve, behind one interface for the two ways
// the engine obtains them: the packed Qxx of the dense sweep (or the diagonal default of the
// functions without an adjustment), or the sparse factor of N with its selected inverse.
//
// Everything an adjustment reads from Qxx belongs to pairs of unknowns that share an
// observation, and those lie on the pattern of the factor; any other entry (a relative ellipse
// between distant points, a function over distant unknowns) costs one solve for its column,
// and the last columns solved are kept for the next entries of the same column.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "matrix/normal_factor.h"
#include "matrix/sparse.h"

namespace quavi {

// How the final solutions of a run obtain Qxx. `automatic` becomes one of the other two by the
// size of the network when the run's adjustment starts; a test may set either beforehand.
enum class CofactorPath { automatic, dense, sparse };

// Below this many unknowns the dense sweep is the faster tool (it also serves -D, which dumps
// Qxx whole, and the solutions the sparse path does not cover). Measured on generated 2D
// networks (final solution): 176 unknowns sweep 1 ms, factor 3 ms; 296 unknowns 6 ms and 3 ms;
// 746 unknowns 92 ms and 7 ms.
inline constexpr int kSparseCofactorUnknowns = 250;

class Cofactors {
 public:
  Cofactors() = default;
  Cofactors(const Cofactors&) = delete;
  Cofactors& operator=(const Cofactors&) = delete;

  // Read the dense Qxx (any kind the SPARSE holds; an empty matrix reads as 0).
  void use_dense(const SPARSE* qxx);
  // The factor of N that the next sparse solution fills (kept across solutions, so that a
  // solution on the same pattern only refactors).
  NormalFactor& factor();
  // Read the factor's selected inverse (select_inverse() must have succeeded).
  void use_factor();
  bool sparse() const { return sparse_; }
  // On the sparse path, Qxx = Q − U·M·U' with Q the inverse the factor gives, U (size() × rank,
  // column by column) and M (rank × rank, symmetric, row by row): the correction that
  // conditions A2·x + w2 = 0 bring (U = N^-1·A2', M = (A2·N^-1·A2')^-1), or a free network's
  // datum (see set_fixed). use_factor() drops it.
  void set_correction(std::vector<double> U, std::vector<double> M, int rank);
  // A free network's factor is that of N with a few unknowns held fixed (their rows and columns
  // reduced to the diagonal): those unknowns' rows and columns of the base Qm are 0, and the
  // correction maps Qm to the datum's Qxx. use_factor() drops the list.
  void set_fixed(const std::vector<int>& fixed);

  // Qxx(i,j), either order; 0 for an index -1 or outside Qxx.
  double at(int i, int j) const;
  // Number of unknowns Qxx covers.
  int size() const;
  // The largest diagonal element of Qxx (0 when empty), found once per Qxx.
  double largest_variance() const;
  // Whether every entry can be read (false for the diagonal default).
  bool complete() const;
  // f·Qxx·f' for a row f given by its nonzeros (unknown index, value): from the entries on
  // the pattern when every pair lies there, else from one solve.
  double quadratic_form(const std::vector<std::pair<int, double>>& f) const;
  // diagonal := the diagonal of H·Qxx·H' (kind 5, one element per row of H): each row's
  // quadratic form, which for an observation's row reads only pairs on the pattern.
  void row_quadratic_forms(const SPARSE& h, SPARSE& diagonal) const;
  // z := Qxx·f for a vector of size() values.
  void times(const std::vector<double>& f, std::vector<double>& z) const;

 private:
  const std::vector<double>& column(int j) const;
  double base_at(int i, int j) const;
  bool fixed(int i) const { return !fixed_.empty() && fixed_[static_cast<std::size_t>(i)] != 0; }
  // f'·U for a row given by its nonzeros, or for a vector of size() values.
  std::vector<double> times_u(const std::vector<std::pair<int, double>>& f) const;
  double correction(const std::vector<double>& fu, const std::vector<double>& gu) const;

  const SPARSE* dense_ = nullptr;
  std::unique_ptr<NormalFactor> factor_;
  bool sparse_ = false;
  std::vector<double> u_, m_;
  int rank_ = 0;
  std::vector<char> fixed_;  // empty when no unknown is held fixed
  mutable std::deque<std::pair<int, std::vector<double>>> columns_;
  mutable double largest_variance_ = -1.0;  // -1 until found
};

}  // namespace quavi
