// Singular value decomposition by the Golub-Reinsch algorithm (Householder reduction to
// bidiagonal form, accumulation of the transformations, implicit-shift QR on the bidiagonal),
// in the well-known svdcmp formulation of Numerical Recipes, here 0-based.
#include <cmath>
#include <utility>

#include "matrix/dense.h"

namespace quavi {

namespace {

// sqrt(a² + b²) without destructive underflow or overflow.
double pythag(double a, double b) {
  double absa = std::fabs(a), absb = std::fabs(b);
  // Dividing by the larger magnitude keeps the squared ratio ≤ 1, so nothing overflows. For
  // example, (3, 4) gives 4·√(1 + 0.5625) = 5. Two zeros give 0 without dividing.
  if (absa > absb) return absa * std::sqrt(1.0 + (absb / absa) * (absb / absa));
  return absb == 0.0 ? 0.0 : absb * std::sqrt(1.0 + (absa / absb) * (absa / absb));
}

// Returns |a| with b's sign. Both +0.0 and −0.0 count as non-negative.
double sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Householder reduction to bidiagonal form: diagonal in w, superdiagonal in rv1.
double bidiagonalise(DenseMatrix& a, int m, int n, DenseVector& w, DenseVector& rv1) {
  // Step i applies a left reflection that zeroes column i below the diagonal, then a right
  // reflection that zeroes row i beyond the superdiagonal. Their vectors stay in a, in column i
  // from row i and in row i from column i+1, for the accumulate steps. `scale` divides each vector
  // by its absolute sum before squaring, to avoid over- and underflow, and is multiplied back
  // afterwards.
  double g = 0.0, scale = 0.0, anorm = 0.0;
  for (int i = 0; i < n; ++i) {
    const int l = i + 1;
    // This holds the superdiagonal element left by the previous step's right reflection, so rv1[0]
    // is 0.
    rv1[i] = scale * g;
    double s = 0.0;
    g = scale = 0.0;
    if (i < m) {
      for (int k = i; k < m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0.0) {
        for (int k = i; k < m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        double f = a[i][i];
        g = -sign_of(std::sqrt(s), f);
        double h = f * g - s;
        a[i][i] = f - g;
        for (int j = l; j < n; ++j) {
          s = 0.0;
          for (int k = i; k < m; ++k) s += a[k][i] * a[k][j];
          f = s / h;
          for (int k = i; k < m; ++k) a[k][j] += f * a[k][i];
        }
        for (int k = i; k < m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    s = 0.0;
    g = scale = 0.0;
    // In the last column row i has nothing right of the superdiagonal, so no right reflection is
    // formed.
    if (i < m && i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0.0) {
        for (int k = l; k < n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        double f = a[i][l];
        g = -sign_of(std::sqrt(s), f);
        double h = f * g - s;
        a[i][l] = f - g;
        for (int k = l; k < n; ++k) rv1[k] = a[i][k] / h;
        for (int j = l; j < m; ++j) {
          s = 0.0;
          for (int k = l; k < n; ++k) s += a[j][k] * a[i][k];
          for (int k = l; k < n; ++k) a[j][k] += s * rv1[k];
        }
        for (int k = l; k < n; ++k) a[i][k] *= scale;
      }
    }
    // The largest |w[i]| + |rv1[i]| is the scale against which diagonalise judges elements
    // negligible.
    anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  return anorm;
}

void accumulate_right(DenseMatrix& a, int n, DenseMatrix& v, const DenseVector& rv1) {
  double g = 0.0;
  // The right reflections are applied in reverse, starting from the identity at the bottom right.
  // `g` holds rv1[i+1], the element row i's right reflection produced, and zero means that
  // reflection was skipped.
  int l = n;
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0.0) {
        for (int j = l; j < n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;  // double division avoids underflow
        for (int j = l; j < n; ++j) {
          double s = 0.0;
          for (int k = l; k < n; ++k) s += a[i][k] * v[k][j];
          for (int k = l; k < n; ++k) v[k][j] += s * v[k][i];
        }
      }
      for (int j = l; j < n; ++j) v[i][j] = v[j][i] = 0.0;
    }
    v[i][i] = 1.0;
    g = rv1[i];
    l = i;
  }
}

void accumulate_left(DenseMatrix& a, int m, int n, const DenseVector& w) {
  // U overwrites a from the last column back. This step must come after accumulate_right, which
  // still reads the row vectors stored in a. A zero w[i] means column i had no reflection, so the
  // column is zeroed and then becomes a unit vector.
  for (int i = std::min(m, n) - 1; i >= 0; --i) {
    const int l = i + 1;
    double g = w[i];
    for (int j = l; j < n; ++j) a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        double s = 0.0;
        for (int k = l; k < m; ++k) s += a[k][i] * a[k][j];
        double f = (s / a[i][i]) * g;
        for (int k = i; k < m; ++k) a[k][j] += f * a[k][i];
      }
      for (int j = i; j < m; ++j) a[j][i] *= g;
    } else {
      for (int j = i; j < m; ++j) a[j][i] = 0.0;
    }
    ++a[i][i];
  }
}

// Plane rotation of columns p and q of a matrix with `rows` rows.
void rotate_columns(DenseMatrix& x, int rows, int p, int q, double c, double s) {
  for (int j = 0; j < rows; ++j) {
    double y = x[j][p], z = x[j][q];
    x[j][p] = y * c + z * s;
    x[j][q] = z * c - y * s;
  }
}

// Implicit-shift QR on the bidiagonal until every superdiagonal element is negligible.
void diagonalise(DenseMatrix& a, int m, int n, DenseVector& w, DenseMatrix& v, DenseVector& rv1, double anorm) {
  // Singular values are settled from the last one upwards, with at most 30 iterations each. A
  // quantity x counts as zero when x + anorm == anorm, that is, below rounding at anorm's scale.
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool flag = true;
      int l, nm = 0;
      for (l = k; l >= 0; --l) {  // rv1[0] is always zero, so the test stops at l = 0
        nm = l - 1;
        if (std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (flag) {  // cancellation of rv1[l] when w[l-1] is negligible
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
          double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          double g = w[i];
          double h = pythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          rotate_columns(a, m, nm, i, c, s);
        }
      }
      double z = w[k];
      if (l == k) {  // converged: make the singular value non-negative
        if (z < 0.0) {
          w[k] = -z;
          // Negating column k of V keeps A = U·diag(w)·V' while w[k] changes sign.
          for (int j = 0; j < n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 30) nr_error("No convergence in 30 SVDCMP iterations");
      double x = w[l];  // shift from the bottom 2 × 2 minor
      nm = k - 1;
      double y = w[nm], g = rv1[nm], h = rv1[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
      double c = 1.0, s = 1.0;
      // The rotations alternate between V on the right and U (held in a) on the left, chasing the
      // bulge down the bidiagonal from l to k.
      for (int j = l; j <= nm; ++j) {  // the QR transformation
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        rotate_columns(v, n, j, i, c, s);
        z = pythag(f, h);
        w[j] = z;
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        rotate_columns(a, m, j, i, c, s);
      }
      // After the chase the block's first superdiagonal element is cleared, and its bottom
      // elements take the last rotation's values.
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

}  // namespace

// On return a holds U (m × n), w the n singular values unsorted, and v holds V (n × n), with the
// input equal to U·diag(w)·V'. m >= n is required.
void svd(DenseMatrix& a, int m, int n, DenseVector& w, DenseMatrix& v) {
  if (m < n) nr_error("SVDCMP: You must augment A with extra zero rows");
  w.assign(static_cast<std::size_t>(n), 0.0);
  v.resize(n, n);
  DenseVector rv1(static_cast<std::size_t>(n), 0.0);
  double anorm = bidiagonalise(a, m, n, w, rv1);
  accumulate_right(a, n, v, rv1);
  accumulate_left(a, m, n, w);
  diagonalise(a, m, n, w, v, rv1, anorm);
}

void svd_sort(DenseVector& w, DenseMatrix& v, int n) {
  // This is a selection sort into descending order that also swaps the matching columns of v; U is
  // not rearranged here. For example, {1, 3, 2} goes to {3, 1, 2} and then to {3, 2, 1}. The >=
  // picks the last of equal maxima.
  for (int i = 0; i < n; ++i) {
    int k = i;
    double largest = w[i];
    for (int j = i + 1; j < n; ++j)
      if (w[j] >= largest) largest = w[j], k = j;
    if (k == i) continue;
    std::swap(w[k], w[i]);
    for (int r = 0; r < v.rows(); ++r) std::swap(v[r][i], v[r][k]);
  }
}

}  // namespace quavi
