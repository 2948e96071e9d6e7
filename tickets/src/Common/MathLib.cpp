/*
 * Rounds doubles, turns them into integers that saturate at the type's limits, and compares with a
 * tolerance. The RoundTo functions run Round first and then a clamping cast, and the Epsilon
 * conversions do the same after floor or ceil. Unsigned 64-bit values from 2^63 up are converted
 * through the bits of the double.
 */
#include "ticket/MathLib.h"

#include <cmath>
#include <cstring>

namespace MathLib
{
namespace
{
template <typename To, typename From>
To BitCast(From from)
{
    static_assert(sizeof(To) == sizeof(From), "sizes differ");
    To to;
    std::memcpy(&to, &from, sizeof(to));
    return to;
}

const double TWO_POW_63 = 9223372036854775808.0;
// Doubles are 2048 apart just below 2^64 and 1024 apart just below 2^63, which gives these two
// limits.
const double LARGEST_BELOW_TWO_POW_64 = 18446744073709549568.0;
const double LARGEST_BELOW_TWO_POW_63 = 9223372036854774784.0;
const DOUBLE_BITS TWO_POW_63_BITS = 0x43E0000000000000ULL;
} // namespace

const double NOT_A_DOUBLE_NUMBER = BitCast<double>(NOT_A_DOUBLE_NUMBER_BITS);
const float NOT_A_FLOAT_NUMBER = BitCast<float>(NOT_A_FLOAT_NUMBER_BITS);

bool IsNotANumber(double v)
{
    const DOUBLE_BITS exponent = 0x7FF0000000000000ULL;
    // An exponent of all ones covers the infinities as well as NaN, so both count as not a number
    // here.
    return (BitCast<DOUBLE_BITS>(v) & exponent) == exponent;
}

bool IsNotANumber(float v)
{
    const FLOAT_BITS exponent = 0x7F800000U;
    return (BitCast<FLOAT_BITS>(v) & exponent) == exponent;
}

double CastToNotANumber(double v)
{
    return IsNotANumber(v) ? NotANumber<double>() : v;
}

bool FitsIntoDouble(long long v)
{
    return v >= i64MinExactDouble && v <= i64MaxExactDouble;
}

bool FitsIntoDouble(unsigned long long v)
{
    return v <= u64MaxExactDouble;
}

bool FitsIntoLongLong(unsigned long long v)
{
    return v <= static_cast<unsigned long long>(INT64_MAX);
}

double Round(double v)
{
    // From 2^52 up a double has no fraction, and adding 0.5 could itself round to a neighbour.
    if (std::fabs(v) > 4503599627370495.0)
        return v;
    if (v == 0.0)
        return 0.0;
    if (v > 0)
        return std::floor(v + 0.5);
    // Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
    return -std::floor(0.5 - v);
}

template <>
int cast_value<int>(double v)
{
    // The limits are tested before the cast because casting an out-of-range double or a NaN is
    // undefined; NaN takes the minimum.
    if (v > 2147483647.0)
        return INT32_MAX;
    if (v < -2147483648.0 || std::isnan(v))
        return INT32_MIN;
    return static_cast<int>(v);
}

template <>
unsigned int cast_value<unsigned int>(double v)
{
    if (v > 4294967295.0)
        return UINT32_MAX;
    if (v < 0 || std::isnan(v))
        return 0;
    return static_cast<unsigned int>(v);
}

template <>
long long cast_value<long long>(double v)
{
    // INT64_MAX has no exact double, so the test is against 2^63 itself, with >=.
    if (v >= TWO_POW_63)
        return INT64_MAX;
    if (v < -TWO_POW_63 || std::isnan(v))
        return INT64_MIN;
    return static_cast<long long>(v);
}

int RoundToInt(double v)
{
    return cast_value<int>(Round(v));
}

unsigned int RoundToUnsigned(double v)
{
    return cast_value<unsigned int>(Round(v));
}

long long RoundToI64(double v)
{
    return cast_value<long long>(Round(v));
}

unsigned long long RoundToU64(double v)
{
    return DoubleToU64(Round(v));
}

double U64ToDouble(unsigned long long u)
{
    const unsigned long long twoPow63 = 1ULL << 63;
    if (u < twoPow63)
        return static_cast<double>(u);
    // The shift by 11 drops the low bits, so adding 1024 first rounds to nearest: 2^63 + 1024
    // becomes 2^63 + 2048. The cap keeps a carry out of the exponent bits.
    unsigned long long m = (u - twoPow63) + 1024;
    if (m > twoPow63 - 1)
        m = twoPow63 - 1;
    return BitCast<double>(TWO_POW_63_BITS | (m >> 11));
}

unsigned long long DoubleToU64(double v)
{
    if (IsNotANumber(v))
        return UINT64_MAX;
    if (v < 0)
        return 0;
    if (v > LARGEST_BELOW_TWO_POW_64)
        return UINT64_MAX;
    // Shifting by 11 moves the 52 fraction bits to just below bit 63 and pushes the exponent out;
    // the OR supplies the leading one.
    if (v > LARGEST_BELOW_TWO_POW_63)
        return (1ULL << 63) | (BitCast<DOUBLE_BITS>(v) << 11);
    return static_cast<unsigned long long>(v);
}

double EpsilonFloor(double v, double eps)
{
    // The margin is relative: 2.9999999 with eps 1e-6 floors to 3, while a v of 0 gets no margin.
    return std::floor(v + std::fabs(v * eps));
}

double EpsilonCeil(double v, double eps)
{
    return std::ceil(v - std::fabs(v * eps));
}

int EpsilonFloorToInt(double v, double eps)
{
    return cast_value<int>(EpsilonFloor(v, eps));
}

int EpsilonCeilToInt(double v, double eps)
{
    return cast_value<int>(EpsilonCeil(v, eps));
}

unsigned int EpsilonFloorToUnsigned(double v, double eps)
{
    return cast_value<unsigned int>(EpsilonFloor(v, eps));
}

unsigned int EpsilonCeilToUnsigned(double v, double eps)
{
    return cast_value<unsigned int>(EpsilonCeil(v, eps));
}

bool EpsilonEqual(double a, double b, double eps)
{
    // The tolerance scales with b alone, so swapping a and b can change the answer.
    return std::fabs(a - b) <= std::fabs(b) * eps;
}

bool ExplicitEpsilonEqual(double a, double b, double eps)
{
    return std::fabs(a - b) <= eps;
}

double MagneticInt(double v, double eps)
{
    const double r = Round(v);
    // A relative tolerance around 0 would be 0, so values near zero are compared with eps itself.
    if (r == 0.0)
        return ExplicitEpsilonEqual(v, r, eps) ? r : v;
    return EpsilonEqual(v, r, eps) ? r : v;
}
} // namespace MathLib
