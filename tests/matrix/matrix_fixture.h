// Helpers of the matrix tests: dense mirrors of SPARSE matrices, random fillings of every
// kind, random symmetric positive definite systems, and a fixture that captures the error
// file so warnings and fatal messages can be checked.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/messages.h"
#include "matrix/sparse.h"
#include "support/files.h"

namespace quavi::testing {

using Dense = std::vector<std::vector<double>>;

// The matrix value (stored values times the scale), both triangles of the symmetric kinds.
inline Dense to_dense(const SPARSE& m) {
  Dense d(static_cast<std::size_t>(m.rows), std::vector<double>(static_cast<std::size_t>(m.cols), 0.0));
  for (int32_t i = 0; i < m.rows; ++i)
    for (int32_t j = 0; j < m.cols; ++j) d[i][j] = m.s_get(m, i, j) * m.scale;
  return d;
}

inline Dense dense_product(const Dense& a, const Dense& b) {
  Dense c(a.size(), std::vector<double>(b.empty() ? 0 : b[0].size(), 0.0));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < b.size(); ++k)
      for (std::size_t j = 0; j < c[i].size(); ++j) c[i][j] += a[i][k] * b[k][j];
  return c;
}

inline Dense dense_transpose(const Dense& a) {
  Dense t(a.empty() ? 0 : a[0].size(), std::vector<double>(a.size()));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[i].size(); ++j) t[j][i] = a[i][j];
  return t;
}

inline double max_difference(const Dense& a, const Dense& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[i].size(); ++j) worst = std::max(worst, std::fabs(a[i][j] - b[i][j]));
  return worst;
}

// Fills m (already defined) with random values, about `density` of the pattern; symmetric
// kinds get symmetric values by construction.
inline void fill_random(SPARSE& m, double density, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> value(-2.0, 2.0), chance(0.0, 1.0);
  for (int32_t i = 0; i < m.rows; ++i) {
    int32_t first = (m.kind == S_SYMMETRIC || m.kind == S_SYMSPARSE || m.kind == S_DIAGONAL) ? i : 0;
    int32_t last = m.kind == S_DIAGONAL ? i + 1 : m.cols;
    for (int32_t j = first; j < last && j < m.cols; ++j)
      if (chance(rng) < density) m.s_set(m, i, j, value(rng));
  }
}

// N = B·B' + size·I in the given symmetric kind, B uniform in [-1, 1]: positive definite with
// a condition number of a few units.
inline void random_spd(SPARSE& N, int32_t size, int32_t kind, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Dense b(static_cast<std::size_t>(size), std::vector<double>(static_cast<std::size_t>(size)));
  for (auto& row : b)
    for (double& v : row) v = value(rng);
  s_define(N, kind, size, size, 1.0);
  for (int32_t i = 0; i < size; ++i)
    for (int32_t j = i; j < size; ++j) {
      double sum = i == j ? size : 0.0;
      for (int32_t k = 0; k < size; ++k) sum += b[i][k] * b[j][k];
      N.s_set(N, i, j, sum);
    }
}

// Captures the error file and silences the console for one test.
class MessageCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_messages();
    errors_ = std::tmpfile();
    set_error_stream(errors_);
    set_quiet(true);
  }
  void TearDown() override {
    set_error_stream(nullptr);
    if (errors_) std::fclose(errors_);
    reset_messages();
  }
  std::string errors() { return read_stream(errors_); }

 private:
  std::FILE* errors_ = nullptr;
};

}  // namespace quavi::testing
