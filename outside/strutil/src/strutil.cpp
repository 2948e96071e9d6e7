/*
 * Compares texts without regard to case and writes integers in a given radix. itoa and _itow share
 * one template, so narrow and wide results have the same digits.
 */
#include "strutil.h"

#include <cctype>

namespace
{
// Writes the digits of value in radix into buffer, most significant first.
template <typename Char>
Char* FormatInteger(int value, Char* buffer, int radix)
{
    if (!buffer)
        return buffer;
    if (radix < 2 || radix > 36)
    {
        buffer[0] = 0;
        return buffer;
    }
    const bool negative = value < 0 && radix == 10;
    // Unsigned subtraction gives the magnitude without overflow, even for INT_MIN: 2147483648.
    unsigned int rest = negative ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    Char reversed[ITOA_BUFFER_SIZE];
    size_t count = 0;
    // Digits come out lowest first, 42 as '2', '4', and are reversed below. Testing at the end
    // gives 0 its one digit.
    do
    {
        const unsigned int digit = rest % static_cast<unsigned int>(radix);
        reversed[count++] = static_cast<Char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        rest /= static_cast<unsigned int>(radix);
    } while (rest != 0);
    size_t position = 0;
    if (negative)
        buffer[position++] = '-';
    while (count > 0)
        buffer[position++] = reversed[--count];
    buffer[position] = 0;
    return buffer;
}
} // namespace

int stricmp(const char* left, const char* right)
{
    // Two nulls are equal; a single null sorts before any text.
    if (left == right)
        return 0;
    if (!left)
        return -1;
    if (!right)
        return 1;
    for (;; ++left, ++right)
    {
        // tolower is undefined for negative values other than EOF, hence the cast.
        const int a = std::tolower(static_cast<unsigned char>(*left));
        const int b = std::tolower(static_cast<unsigned char>(*right));
        if (a != b || a == 0)
            return a - b;
    }
}

char* itoa(int value, char* buffer, int radix)
{
    return FormatInteger(value, buffer, radix);
}

wchar_t* _itow(int value, wchar_t* buffer, int radix)
{
    return FormatInteger(value, buffer, radix);
}
