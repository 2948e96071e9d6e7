#pragma once

// Number conventions of tickets: which values count as not a number, the
// value each integer type reads for one, rounding with halves away from
// zero, clamping conversions and comparisons with a tolerance. Settings
// files are read back through these rules: keep them exact.

#include <cstdint>

namespace MathLib
{
typedef uint64_t DOUBLE_BITS;
typedef uint32_t FLOAT_BITS;

const double StdEpsilon = 2.220446049250313e-16;     // 2^-52
const double StarksEpsilon = 1.1368683772161603e-13; // 2^-43

const DOUBLE_BITS NOT_A_DOUBLE_NUMBER_BITS = 0x7FF8000000000000ULL;
const FLOAT_BITS NOT_A_FLOAT_NUMBER_BITS = 0x7FC00000U;
extern const double NOT_A_DOUBLE_NUMBER;
extern const float NOT_A_FLOAT_NUMBER;

const int NOT_A_INT_NUMBER = INT32_MIN;
const unsigned int NOT_A_UNSIGNED_NUMBER = UINT32_MAX;
const long long NOT_A_I64_NUMBER = INT64_MAX;
const unsigned long long NOT_A_U64_NUMBER = UINT64_MAX;
const char szNOT_A_NUMBER[8] = "1.#QNAN";

const unsigned long long u64MaxExactDouble = 9007199254740992ULL;
const long long i64MaxExactDouble = 9007199254740992LL;
const long long i64MinExactDouble = -9007199254740992LL;

const unsigned char uALIGN_BYTE = 1;
const unsigned char uALIGN_WORD = 2;
const unsigned char uALIGN_DWORD = 4;
const unsigned char uALIGN_QWORD = 8;
const unsigned char uALIGN_BEST_TRADITIONAL = 4;

// True for every NaN and both infinities (all exponent bits set).
bool IsNotANumber(double v);
bool IsNotANumber(float v);

template <typename T>
T NotANumber();
template <>
inline double NotANumber<double>()
{
    return NOT_A_DOUBLE_NUMBER;
}

// The canonical form in which tickets store a double.
double CastToNotANumber(double v);

bool FitsIntoDouble(long long v);
bool FitsIntoDouble(unsigned long long v);
bool FitsIntoLongLong(unsigned long long v);

// Halves away from zero; magnitudes above 2^52-1 come back unchanged.
double Round(double v);

// Clamps to T's range, truncating towards zero.
template <typename T>
T cast_value(double v);
template <>
int cast_value<int>(double v);
template <>
unsigned int cast_value<unsigned int>(double v);
template <>
long long cast_value<long long>(double v);

int RoundToInt(double v);
unsigned int RoundToUnsigned(double v);
long long RoundToI64(double v);
unsigned long long RoundToU64(double v);

double U64ToDouble(unsigned long long u);
unsigned long long DoubleToU64(double v);

double EpsilonFloor(double v, double eps);
double EpsilonCeil(double v, double eps);
int EpsilonFloorToInt(double v, double eps);
int EpsilonCeilToInt(double v, double eps);
unsigned int EpsilonFloorToUnsigned(double v, double eps);
unsigned int EpsilonCeilToUnsigned(double v, double eps);
bool EpsilonEqual(double a, double b, double eps);
bool ExplicitEpsilonEqual(double a, double b, double eps);
double MagneticInt(double v, double eps);
} // namespace MathLib
