// Small dense numeric routines for the approximate values, the transformations and the robust
// estimators: row-major matrices with row access a[i][j], their sum and products, symmetric
// inversion by the sweep, the singular value decomposition and its sorting, the debug dump
// and the error stop `nr_error`. All indices are 0-based.
#pragma once

#include <vector>

namespace quavi {

using DenseVector = std::vector<double>;

class DenseMatrix {
 public:
  DenseMatrix() = default;
  // rows × cols zeros; "allocation failure 1 in dmatrix()" when there is no memory.
  DenseMatrix(int rows, int cols) { resize(rows, cols); }
  void resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  double* operator[](int i) { return values_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(cols_); }
  const double* operator[](int i) const {
    return values_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(cols_);
  }

 private:
  int rows_ = 0;
  int cols_ = 0;
  std::vector<double> values_;
};

// n zeros; "allocation failure in dvector()" when there is no memory.
DenseVector dvector(int n);

// Prints "Numerical Recipes run-time error...", the text and "...now exiting to system..." on
// the error stream and ends the run with exit code 1.
[[noreturn]] void nr_error(const char* text);

// File <name>.m: "X<name> = [", rows of "%.6lf " elements, "]".
void mat_dump(const char* name, const DenseMatrix& m, int rows, int cols);

// c := a + b (rows × cols).
void mat_sum(const DenseMatrix& a, const DenseMatrix& b, DenseMatrix& c, int rows, int cols);
// c := a·b with a rows × inner, b inner × cols.
void mat_product(const DenseMatrix& a, const DenseMatrix& b, DenseMatrix& c, int rows, int inner, int cols);
// c := a'·b with a inner × rows, b inner × cols.
void mat_product_at_b(const DenseMatrix& a, const DenseMatrix& b, DenseMatrix& c, int rows, int inner, int cols);

// result := a^-1 for a symmetric n × n a (a is not changed), both triangles written.
// Returns 0 on success, 1 when the largest remaining |diagonal| falls below 1e-20.
int mat_inv_sym(const DenseMatrix& a, int n, DenseMatrix& result);

// A = U·W·V' for an m × n matrix, m >= n (Golub-Reinsch: Householder bidiagonalisation and
// implicit-shift QR). a is overwritten by U (m × n), w receives the n singular values, v the
// n × n matrix V. m < n or more than 30 QR sweeps for one value stop the run (nr_error).
void svd(DenseMatrix& a, int m, int n, DenseVector& w, DenseMatrix& v);

// Sorts w descending (selection sort, a later index wins on equal values) and swaps the
// columns of v alike.
void svd_sort(DenseVector& w, DenseMatrix& v, int n);

}  // namespace quavi
