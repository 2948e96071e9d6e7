/*
 * Pins the numeric edge cases of the MathLib helpers: rounding, conversions that clamp, the limits
 * of exact doubles, NaN handling and epsilon comparisons. Results are compared exactly, and where
 * equality cannot tell two values apart, as with the two zeros or with NaNs, the tests compare raw
 * bit patterns through Bits. The tests share no mutable state, so each can run alone.
 */
#include "ticket/MathLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace MathLib;

namespace
{
const double INF = std::numeric_limits<double>::infinity();
const double QNAN = std::numeric_limits<double>::quiet_NaN();

// 0.0 == -0.0 holds and a NaN equals nothing, so only the bits can check either. memcpy reads them
// without breaking the aliasing rules.
uint64_t Bits(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof(bits));
    return bits;
}
} // namespace

TEST(MathLib, RoundsHalvesAwayFromZeroAndKeepsHugeValues)
{
    struct Case
    {
        double in;
        double out;
    };
    // 4503599627370497 is 2^52 + 1, where neighbouring doubles lie 1 apart. Adding 0.5 there hits
    // a tie that goes to the even 4503599627370498, so such values must come back untouched. The
    // -0.4 row accepts either zero.
    const Case cases[] = {
        {2.5, 3.0},
        {-2.5, -3.0},
        {2.4999, 2.0},
        {-0.4, -0.0},
        {0.49999999999999994, 1.0}, // the sum with 0.5 rounds up before the floor
        {4503599627370497.0, 4503599627370497.0},
        {-4503599627370497.0, -4503599627370497.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Round(c.in), c.out) << c.in;
    EXPECT_EQ(Bits(Round(-0.0)), Bits(0.0));
    EXPECT_TRUE(std::isnan(Round(QNAN)));
}

TEST(MathLib, RoundingConversionsClampToTheTargetRange)
{
    EXPECT_EQ(RoundToInt(3e10), 2147483647);
    EXPECT_EQ(RoundToInt(-3e10), -2147483647 - 1);
    EXPECT_EQ(RoundToInt(-2.5), -3);
    EXPECT_EQ(RoundToUnsigned(-1.0), 0u);
    // This rounds down to the maximum and is still in range, while 5e9 below is really clamped.
    EXPECT_EQ(RoundToUnsigned(4294967295.4), 4294967295u);
    EXPECT_EQ(RoundToUnsigned(5e9), 4294967295u);
    EXPECT_EQ(RoundToI64(1e19), INT64_MAX);
    EXPECT_EQ(RoundToI64(-1e19), INT64_MIN);
    EXPECT_EQ(RoundToU64(-3.0), 0u);
    EXPECT_EQ(RoundToU64(2.5), 3u);

    // 2^63 is one more than INT64_MAX. For a NaN, the signed targets give their minimum and the
    // unsigned one gives 0. Unlike the rounding functions, cast_value truncates: -7.9 becomes -7.
    EXPECT_EQ(cast_value<long long>(9223372036854775808.0), INT64_MAX);
    EXPECT_EQ(cast_value<long long>(QNAN), INT64_MIN);
    EXPECT_EQ(cast_value<int>(QNAN), INT32_MIN);
    EXPECT_EQ(cast_value<unsigned int>(QNAN), 0u);
    EXPECT_EQ(cast_value<int>(-7.9), -7);
    EXPECT_EQ(cast_value<unsigned int>(-0.5), 0u);
}

TEST(MathLib, ConvertsBetweenU64AndDouble)
{
    EXPECT_EQ(DoubleToU64(-INF), UINT64_MAX);
    EXPECT_EQ(DoubleToU64(INF), UINT64_MAX);
    EXPECT_EQ(DoubleToU64(QNAN), UINT64_MAX);
    EXPECT_EQ(DoubleToU64(-0.5), 0u);
    EXPECT_EQ(DoubleToU64(9223372036854775808.0), 9223372036854775808ULL);
    // 2^64 - 2048, the largest double below 2^64, is the last value that converts without
    // clamping.
    EXPECT_EQ(DoubleToU64(18446744073709549568.0), 18446744073709549568ULL);
    EXPECT_EQ(DoubleToU64(1e30), UINT64_MAX);
    EXPECT_EQ(DoubleToU64(12345.9), 12345u);

    EXPECT_EQ(U64ToDouble(UINT64_MAX), 18446744073709549568.0);
    // 2^63 + 1024 lies halfway between two doubles and goes up to 2^63 + 2048; one less goes down
    // to 2^63.
    EXPECT_EQ(U64ToDouble(9223372036854775808ULL + 1024), 9223372036854777856.0);
    EXPECT_EQ(U64ToDouble(9223372036854775808ULL + 1023), 9223372036854775808.0);
    EXPECT_EQ(U64ToDouble(42), 42.0);

    EXPECT_TRUE(FitsIntoDouble(9007199254740992LL));
    EXPECT_FALSE(FitsIntoDouble(9007199254740993LL));
    EXPECT_TRUE(FitsIntoDouble(-9007199254740992LL));
    EXPECT_FALSE(FitsIntoDouble(-9007199254740993LL));
    EXPECT_TRUE(FitsIntoDouble(9007199254740992ULL));
    EXPECT_FALSE(FitsIntoDouble(9007199254740993ULL));
    EXPECT_TRUE(FitsIntoLongLong(9223372036854775807ULL));
    EXPECT_FALSE(FitsIntoLongLong(9223372036854775808ULL));
}

TEST(MathLib, NotANumberCoversNaNsAndInfinities)
{
    EXPECT_TRUE(IsNotANumber(INF));
    EXPECT_TRUE(IsNotANumber(-INF));
    EXPECT_TRUE(IsNotANumber(QNAN));
    EXPECT_FALSE(IsNotANumber(1e308));
    EXPECT_TRUE(IsNotANumber(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(IsNotANumber(1.0f));
    EXPECT_EQ(Bits(CastToNotANumber(INF)), 0x7FF8000000000000ULL);
    EXPECT_EQ(Bits(CastToNotANumber(-QNAN)), 0x7FF8000000000000ULL);
    EXPECT_EQ(CastToNotANumber(1.5), 1.5);
    EXPECT_EQ(Bits(NOT_A_DOUBLE_NUMBER), NOT_A_DOUBLE_NUMBER_BITS);
    // These patterns are 2^-52 and, on the next line, 2^-43.
    EXPECT_EQ(Bits(StdEpsilon), 0x3CB0000000000000ULL);
    EXPECT_EQ(Bits(StarksEpsilon), 0x3D40000000000000ULL);
    EXPECT_EQ(NOT_A_I64_NUMBER, INT64_MAX);
    EXPECT_STREQ(szNOT_A_NUMBER, "1.#QNAN");
}

TEST(MathLib, EpsilonHelpersSnapWithinTheTolerance)
{
    EXPECT_EQ(MagneticInt(2.9999999999999, 1e-12), 3.0);
    EXPECT_EQ(MagneticInt(2.9, 1e-12), 2.9);
    EXPECT_EQ(MagneticInt(1e-14, 1e-13), 0.0);
    EXPECT_EQ(MagneticInt(1e-12, 1e-13), 1e-12);
    EXPECT_EQ(EpsilonFloor(2.9999999999999996, StarksEpsilon), 3.0);
    EXPECT_EQ(std::floor(2.9999999999999996), 2.0);
    EXPECT_EQ(EpsilonCeil(3.0000000000000004, StarksEpsilon), 3.0);
    EXPECT_EQ(EpsilonFloorToInt(-1e20, StdEpsilon), INT32_MIN);
    EXPECT_EQ(EpsilonCeilToUnsigned(-5.0, StdEpsilon), 0u);
    // The difference of 1e-7 is larger than 1e-8, so the tolerance has to grow with the operands;
    // ExplicitEpsilonEqual below takes it as an absolute distance.
    EXPECT_TRUE(EpsilonEqual(100.0, 100.0000001, 1e-8));
    EXPECT_FALSE(EpsilonEqual(100.0, 100.1, 1e-8));
    EXPECT_TRUE(ExplicitEpsilonEqual(0.0, 1e-9, 1e-8));
    EXPECT_FALSE(EpsilonEqual(QNAN, QNAN, 1.0));
}
