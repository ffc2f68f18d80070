// Packed degrees ddd.mmss against values read off by hand.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "refsys/angles.h"

namespace quavi {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// 1e-12 rad is 6 micrometres on the earth and far above the few ulps the conversion loses.
constexpr double kAngleTolerance = 1e-12;

struct PackedCase {
  const char* name;
  double packed;
  double degrees;  // expected, decimal
};

constexpr PackedCase kPackedCases[] = {
    {"whole degrees", 3.0, 3.0},
    {"zone width of UTM", 6.0, 6.0},
    {"minutes", 7.40, 7.0 + 40.0 / 60.0},
    {"minutes past the zone border", 7.55, 7.0 + 55.0 / 60.0},
    {"arc seconds of a datum rotation", 0.0001477, 1.477 / 3600.0},
    {"negative arc seconds", -0.0001477, -1.477 / 3600.0},
    {"negative minutes and seconds", -12.3456789, -(12.0 + 34.0 / 60.0 + 56.789 / 3600.0)},
    {"all parts with decimals", 12.3456789, 12.0 + 34.0 / 60.0 + 56.789 / 3600.0},
    // 0.57 * 10000 is 5699.999999999999 in binary; read digit by digit it would be 56' 99.99".
    {"whole minutes below one ulp", 0.57, 57.0 / 60.0},
    {"whole minutes below one ulp, larger", 100.57, 100.0 + 57.0 / 60.0},
    {"seconds digits of 60 and more just count", 7.0070, 7.0 + 70.0 / 3600.0},
    {"minus half a circle", -180.0, -180.0},
};

class PackedToRadiansTest : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedToRadiansTest, ReadsDegreesMinutesSeconds) {
  const PackedCase& c = GetParam();
  EXPECT_NEAR(packed_to_radians(c.packed), c.degrees * kDegree, kAngleTolerance);
}

TEST_P(PackedToRadiansTest, RadiansToPackedGivesTheSameAngleBack) {
  // Packed values are not unique (7.5460 and 7.55 are both 7 deg 55'), so compare the angles.
  const PackedCase& c = GetParam();
  double radians = c.degrees * kDegree;
  EXPECT_NEAR(packed_to_radians(radians_to_packed(radians)), radians, kAngleTolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, PackedToRadiansTest, ::testing::ValuesIn(kPackedCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(RadiansToPacked, WritesDegreesMinutesSecondsDigits) {
  // 7 deg 40' 30" -> 7.4030; the digits come out through floating point, hence 1e-10.
  EXPECT_NEAR(radians_to_packed((7.0 + 40.0 / 60.0 + 30.0 / 3600.0) * kDegree), 7.4030, 1e-10);
  EXPECT_NEAR(radians_to_packed(-(1.477 / 3600.0) * kDegree), -0.0001477, 1e-12);
}

TEST(RadiansToDegrees, ScalesByHalfCircle) {
  EXPECT_DOUBLE_EQ(radians_to_degrees(kPi), 180.0);
  EXPECT_DOUBLE_EQ(radians_to_degrees(-kPi / 4.0), -45.0);
}

TEST(PackedToRadians, GarbageStaysFiniteOrNanWithoutOverflow) {
  // A garbled input line must not reach the integer split (undefined behaviour).
  EXPECT_TRUE(std::isnan(packed_to_radians(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isinf(packed_to_radians(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isfinite(packed_to_radians(1e300)));
}

}  // namespace
}  // namespace quavi
