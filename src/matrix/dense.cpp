// The dense matrices, their sum and products, the symmetric sweep inversion, the dump and
// the error stop.
#include "matrix/dense.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "base/messages.h"
#include "base/output_file.h"

namespace quavi {

namespace {
// Below this pivot the dense inversion gives up; the callers' matrices are small and well
// scaled, so an absolute bound serves.
constexpr double kDensePivotLimit = 1e-20;
}  // namespace

void DenseMatrix::resize(int rows, int cols) {
  try {
    values_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
  } catch (const std::bad_alloc&) {
    nr_error("allocation failure 1 in dmatrix()");
  }
  rows_ = rows;
  cols_ = cols;
}

DenseVector dvector(int n) {
  try {
    return DenseVector(static_cast<std::size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    nr_error("allocation failure in dvector()");
  }
}

void nr_error(const char* text) {
  std::FILE* err = error_stream();
  std::fprintf(err, "Numerical Recipes run-time error...\n");
  std::fprintf(err, "%s\n", text);
  std::fprintf(err, "...now exiting to system...\n");
  std::fflush(err);
  // The error file may be a file the user never opens: the console shows the failure too.
  if (err != stderr) console("\nNumerical Recipes run-time error: %s\n", text);
  throw RunEnd{1};
}

void mat_dump(const char* name, const DenseMatrix& m, int rows, int cols) {
  OutputFile output(std::string(name) + ".m", OutputFile::Mode::replace, OutputFile::Naming::fixed);
  std::FILE* file = output.stream();
  std::fprintf(file, "X%s = [\n", name);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) std::fprintf(file, "%.6lf ", m[i][j]);
    std::fprintf(file, "\n");
  }
  std::fprintf(file, "]\n");
  output.close();
}

void mat_sum(const DenseMatrix& a, const DenseMatrix& b, DenseMatrix& c, int rows, int cols) {
  DenseMatrix sum(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) sum[i][j] = a[i][j] + b[i][j];
  c = std::move(sum);
}

void mat_product(const DenseMatrix& a, const DenseMatrix& b, DenseMatrix& c, int rows, int inner, int cols) {
  DenseMatrix product(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      double sum = 0.0;
      for (int k = 0; k < inner; ++k) sum += a[i][k] * b[k][j];
      product[i][j] = sum;
    }
  c = std::move(product);
}

void mat_product_at_b(const DenseMatrix& a, const DenseMatrix& b, DenseMatrix& c, int rows, int inner, int cols) {
  DenseMatrix product(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      double sum = 0.0;
      for (int k = 0; k < inner; ++k) sum += a[k][i] * b[k][j];
      product[i][j] = sum;
    }
  c = std::move(product);
}

// The sweep of the sparse store on a full copy: largest remaining |diagonal| as pivot (a later
// index wins on equal magnitude), Gauss-Jordan exchange, negation at the end.
int mat_inv_sym(const DenseMatrix& a, int n, DenseMatrix& result) {
  DenseMatrix m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m[i][j] = a[i][j];
  std::vector<char> swept(static_cast<std::size_t>(n), 0);
  std::vector<double> column(static_cast<std::size_t>(n));
  for (int step = 0; step < n; ++step) {
    int k = -1;
    double largest = -1.0;
    for (int i = 0; i < n; ++i)
      if (!swept[static_cast<std::size_t>(i)] && std::fabs(m[i][i]) >= largest) largest = std::fabs(m[i][i]), k = i;
    if (k < 0 || !(std::fabs(m[k][k]) >= kDensePivotLimit)) return 1;
    swept[static_cast<std::size_t>(k)] = 1;
    const double p = m[k][k];
    for (int i = 0; i < n; ++i) column[static_cast<std::size_t>(i)] = i == k ? 0.0 : m[i][k];
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double f = column[static_cast<std::size_t>(i)] / p;
      for (int j = 0; j < n; ++j) m[i][j] -= f * column[static_cast<std::size_t>(j)];
      m[i][k] = f;
    }
    for (int j = 0; j < n; ++j) m[k][j] = column[static_cast<std::size_t>(j)] / p;
    m[k][k] = -1.0 / p;
  }
  result.resize(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) result[i][j] = result[j][i] = -m[i][j];
  return 0;
}

}  // namespace quavi
