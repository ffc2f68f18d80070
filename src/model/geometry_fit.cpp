// Closed-form estimates: the 3D similarity transformation from point pairs (a unit quaternion
// from the null vector of a 4 × 4 system) and the roots of cubics (Cardano, trigonometric
// form for three real roots) and quartics (Ferrari through the resolvent cubic).
#include <algorithm>
#include <cmath>

#include "matrix/dense.h"
#include "model/geometry.h"

namespace quavi {

namespace {

using Complex = std::complex<double>;

void rotate(const double* R, const double* a, double* out) {
  for (int r = 0; r < 3; ++r) out[r] = R[3 * r] * a[0] + R[3 * r + 1] * a[1] + R[3 * r + 2] * a[2];
}

void rotate_transposed(const double* R, const double* a, double* out) {
  for (int c = 0; c < 3; ++c) out[c] = R[c] * a[0] + R[3 + c] * a[1] + R[6 + c] * a[2];
}

}  // namespace

// For a rotation q with b' = q·a'·q* the quaternion products give (q ⊗ a' - b' ⊗ q) = A_i·q = 0
// with A_i built from s = a' + b' and e = a' - b'; the least-squares q is the singular vector
// of the smallest singular value of N = Σ A_i'·A_i (Horn's closed form in its linear version).
int similarity_3d(int n, const double* a, const double* b, Similarity3D& out) {
  if (n < 2) return 0;
  double abar[3] = {0, 0, 0}, bbar[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) abar[k] += a[3 * i + k] / n, bbar[k] += b[3 * i + k] / n;
  DenseMatrix N(4, 4);
  for (int i = 0; i < n; ++i) {
    double s[3], e[3];
    for (int k = 0; k < 3; ++k) {
      double ar = a[3 * i + k] - abar[k], br = b[3 * i + k] - bbar[k];
      s[k] = ar + br;
      e[k] = ar - br;
    }
    const double A[4][4] = {{0, -e[0], -e[1], -e[2]},
                            {e[0], 0, s[2], -s[1]},
                            {e[1], -s[2], 0, s[0]},
                            {e[2], s[1], -s[0], 0}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) N[r][c] += A[k][r] * A[k][c];
  }
  DenseVector w;
  DenseMatrix v;
  svd(N, 4, 4, w, v);
  svd_sort(w, v, 4);
  const double q0 = v[0][3], q1 = v[1][3], q2 = v[2][3], q3 = v[3][3];
  // The rotation q·a·q* written as a matrix acting on column vectors.
  double* R = out.R;
  R[0] = q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3;
  R[1] = 2.0 * (q1 * q2 - q0 * q3);
  R[2] = 2.0 * (q1 * q3 + q0 * q2);
  R[3] = 2.0 * (q1 * q2 + q0 * q3);
  R[4] = q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3;
  R[5] = 2.0 * (q2 * q3 - q0 * q1);
  R[6] = 2.0 * (q1 * q3 - q0 * q2);
  R[7] = 2.0 * (q2 * q3 + q0 * q1);
  R[8] = q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3;
  double numerator = 0.0, denominator = 0.0;
  for (int i = 0; i < n; ++i) {
    double ar[3], br[3], rotated[3];
    for (int k = 0; k < 3; ++k) ar[k] = a[3 * i + k] - abar[k], br[k] = b[3 * i + k] - bbar[k];
    rotate(R, ar, rotated);
    numerator += br[0] * rotated[0] + br[1] * rotated[1] + br[2] * rotated[2];
    denominator += ar[0] * ar[0] + ar[1] * ar[1] + ar[2] * ar[2];
  }
  const double m = denominator > 0.0 ? numerator / denominator : 1.0;
  double rotated[3];
  rotate(R, abar, rotated);
  for (int k = 0; k < 3; ++k) {
    out.scale[k] = m;
    out.t[k] = bbar[k] - m * rotated[k];
  }
  out.omega = std::atan2(-R[5], R[8]);
  out.phi = std::asin(std::clamp(R[2], -1.0, 1.0));
  out.kappa = std::atan2(-R[1], R[0]);
  return 1;
}

Similarity3D inverse_similarity_3d(const Similarity3D& s) {
  Similarity3D inverse;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inverse.R[3 * r + c] = s.R[3 * c + r];
  const double m = 1.0 / s.scale[0];
  double rotated[3];
  rotate_transposed(s.R, s.t, rotated);
  for (int k = 0; k < 3; ++k) {
    inverse.scale[k] = m;
    inverse.t[k] = -m * rotated[k];
  }
  inverse.omega = std::atan2(-inverse.R[5], inverse.R[8]);
  inverse.phi = std::asin(std::clamp(inverse.R[2], -1.0, 1.0));
  inverse.kappa = std::atan2(-inverse.R[1], inverse.R[0]);
  return inverse;
}

void apply_similarity_3d(const Similarity3D& s, const double* a, double* b) {
  double rotated[3];
  rotate(s.R, a, rotated);
  for (int k = 0; k < 3; ++k) b[k] = s.scale[k] * rotated[k] + s.t[k];
}

void apply_inverse_similarity_3d(const Similarity3D& s, const double* b, double* a) {
  double d[3] = {b[0] - s.t[0], b[1] - s.t[1], b[2] - s.t[2]};
  rotate_transposed(s.R, d, a);
  for (int k = 0; k < 3; ++k) a[k] /= s.scale[0];
}

// --- polynomial roots ------------------------------------------------------------------------

namespace {

// One or two Newton steps sharpen a real root found in closed form.
template <typename Polynomial, typename Derivative>
double polish(double x, Polynomial f, Derivative df) {
  for (int step = 0; step < 2; ++step) {
    double slope = df(x);
    if (slope == 0.0) break;
    double next = x - f(x) / slope;
    if (!std::isfinite(next) || std::fabs(f(next)) >= std::fabs(f(x))) break;
    x = next;
  }
  return x;
}

// Real roots first, each group in ascending order of the real part.
void order_roots(Complex* roots, int count) {
  std::stable_sort(roots, roots + count, [](const Complex& p, const Complex& q) {
    bool pr = p.imag() == 0.0, qr = q.imag() == 0.0;
    if (pr != qr) return pr;
    return p.real() < q.real();
  });
}

// Roots of x² + b·x + c; returns the number of real ones.
int solve_monic_quadratic(double b, double c, Complex* roots) {
  const double discriminant = b * b / 4.0 - c;
  if (discriminant >= 0.0) {
    // The root of larger magnitude first, the other from the product c: no cancellation.
    const double big = -b / 2.0 - std::copysign(std::sqrt(discriminant), b);
    roots[0] = big;
    roots[1] = big != 0.0 ? c / big : 0.0;
    return 2;
  }
  const double imaginary = std::sqrt(-discriminant);
  roots[0] = Complex(-b / 2.0, imaginary);
  roots[1] = Complex(-b / 2.0, -imaginary);
  return 0;
}

}  // namespace

int solve_cubic(double a, double b, double c, double d, Complex roots[3]) {
  const double B = b / a, C = c / a, D = d / a;
  // x = t - B/3 gives t³ + p·t + q.
  const double p = C - B * B / 3.0;
  const double q = 2.0 * B * B * B / 27.0 - B * C / 3.0 + D;
  const double shift = -B / 3.0;
  const double discriminant = q * q / 4.0 + p * p * p / 27.0;
  auto f = [&](double x) { return ((x + B) * x + C) * x + D; };
  auto df = [&](double x) { return (3.0 * x + 2.0 * B) * x + C; };
  int real;
  if (discriminant > 0.0) {
    const double A = -std::copysign(std::cbrt(std::fabs(q) / 2.0 + std::sqrt(discriminant)), q);
    const double Bc = A != 0.0 ? -p / (3.0 * A) : 0.0;
    roots[0] = polish(A + Bc + shift, f, df);
    roots[1] = Complex(-(A + Bc) / 2.0 + shift, std::sqrt(3.0) / 2.0 * (A - Bc));
    roots[2] = std::conj(roots[1]);
    real = 1;
  } else if (p == 0.0) {
    roots[0] = roots[1] = roots[2] = shift;
    real = 3;
  } else {
    const double r = 2.0 * std::sqrt(-p / 3.0);
    const double phi = std::acos(std::clamp(3.0 * q / (p * r), -1.0, 1.0)) / 3.0;
    for (int k = 0; k < 3; ++k) roots[k] = polish(r * std::cos(phi - 2.0 * M_PI * k / 3.0) + shift, f, df);
    real = 3;
  }
  order_roots(roots, 3);
  return real;
}

int solve_quartic(double a, double b, double c, double d, Complex roots[4]) {
  // x = y - a/4 gives y⁴ + p·y² + q·y + r.
  const double a2 = a * a;
  const double p = b - 3.0 * a2 / 8.0;
  const double q = c - a * b / 2.0 + a2 * a / 8.0;
  const double r = d - a * c / 4.0 + a2 * b / 16.0 - 3.0 * a2 * a2 / 256.0;
  const double shift = -a / 4.0;
  int real = 0;
  const double size = std::max({std::fabs(p), std::sqrt(std::fabs(r)), 1.0});
  if (std::fabs(q) < 1e-14 * size * size * size) {
    // Biquadratic: y² = z with z² + p·z + r = 0.
    Complex z[2];
    solve_monic_quadratic(p, r, z);
    for (int k = 0; k < 2; ++k) {
      Complex y = std::sqrt(z[k]);
      roots[2 * k] = y + shift;
      roots[2 * k + 1] = -y + shift;
    }
    for (int k = 0; k < 4; ++k)
      if (std::fabs(roots[k].imag()) <= 1e-12 * (1.0 + std::fabs(roots[k].real()))) roots[k] = roots[k].real();
  } else {
    // (y² + p/2 + m)² = 2m·y² - q·y + m² + m·p + p²/4 - r is a perfect square when
    // 8m³ + 8p·m² + (2p² - 8r)·m - q² = 0; that cubic has a positive root since q ≠ 0.
    Complex resolvent[3];
    int resolvent_real = solve_cubic(8.0, 8.0 * p, 2.0 * p * p - 8.0 * r, -q * q, resolvent);
    double m = 0.0;
    for (int k = 0; k < resolvent_real; ++k) m = std::max(m, resolvent[k].real());
    const double root2m = std::sqrt(2.0 * m);
    const double offset = q / (2.0 * root2m);
    Complex y[4];
    solve_monic_quadratic(-root2m, p / 2.0 + m + offset, y);
    solve_monic_quadratic(root2m, p / 2.0 + m - offset, y + 2);
    for (int k = 0; k < 4; ++k) roots[k] = y[k] + shift;
  }
  auto f = [&](double x) { return (((x + a) * x + b) * x + c) * x + d; };
  auto df = [&](double x) { return ((4.0 * x + 3.0 * a) * x + 2.0 * b) * x + c; };
  for (int k = 0; k < 4; ++k)
    if (roots[k].imag() == 0.0) {
      roots[k] = polish(roots[k].real(), f, df);
      ++real;
    }
  order_roots(roots, 4);
  return real;
}

}  // namespace quavi
