// The transformation formulas on points worked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "model/transformation.h"

namespace quavi {
namespace {

constexpr double kHalfPi = 1.5707963267948966;

TEST(Transformation, SimilarityAndLocalSystemDirections) {
  // κ = 100 gon turns r1 into (0, −1, 0) and r2 into (1, 0, 0).
  const double values[7] = {10.0, 20.0, 30.0, 0.0, 0.0, kHalfPi, 2.0};
  const double x[3] = {1.0, 2.0, 3.0};
  double X[3];
  similarity_to_network(values, x, X);
  EXPECT_NEAR(X[0], 6.0, 1e-12);
  EXPECT_NEAR(X[1], 22.0, 1e-12);
  EXPECT_NEAR(X[2], 36.0, 1e-12);
  // R itself on X − t = (−4, 2, 6) gives (−2, −4, 6), halved.
  double local[3];
  network_to_local_system(values, X, local);
  EXPECT_NEAR(local[0], -1.0, 1e-12);
  EXPECT_NEAR(local[1], -2.0, 1e-12);
  EXPECT_NEAR(local[2], 3.0, 1e-12);

  const double identity[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  similarity_to_network(identity, x, X);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(X[i], x[i]);
}

TEST(Transformation, AffineBack) {
  const double scales_only[12] = {1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 4.0, 5.0};
  const double X[3] = {3.0, 5.0, 6.0};
  double x[3];
  affine_back(scales_only, X, x);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], 1.0, 1e-15);
  // rxb = 100 gon: the first output takes the third difference.
  const double turned[12] = {0.0, 0.0, 0.0, 0.0, 0.0, kHalfPi, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0};
  const double Y[3] = {7.0, 8.0, 9.0};
  affine_back(turned, Y, x);
  EXPECT_NEAR(x[0], 9.0, 1e-12);
  EXPECT_NEAR(x[1], 8.0, 1e-12);
  EXPECT_NEAR(x[2], 9.0, 1e-12);
}

TEST(Transformation, Projective) {
  const double unit[8] = {0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  double first, second;
  projective_2d(unit, 3.5, -2.0, first, second);
  EXPECT_EQ(first, 3.5);
  EXPECT_EQ(second, -2.0);
  // N = 0.5·2 + 0.25·4 + 1 = 3: first (3·2 + 1·4 + 2)/3 = 4, second (1·2 + 2·4 + 2)/3 = 4.
  const double p[8] = {1.0, 3.0, 2.0, 2.0, 1.0, 2.0, 0.25, 0.5};
  projective_2d(p, 2.0, 4.0, first, second);
  EXPECT_NEAR(first, 4.0, 1e-15);
  EXPECT_NEAR(second, 4.0, 1e-15);
}

}  // namespace
}  // namespace quavi
