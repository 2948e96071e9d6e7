/*
 * Checks the sign of case-insensitive comparisons and runs one table of conversions through both
 * the narrow and the wide function.
 */
#include "strutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(StrUtil, StricmpIgnoresAsciiCase)
{
    EXPECT_EQ(stricmp("Plain", "pLAIN"), 0);
    EXPECT_LT(stricmp("abc", "abd"), 0);
    // The shorter text ends first, so 'd' is compared with NUL.
    EXPECT_GT(stricmp("abcd", "ABC"), 0);
    EXPECT_LT(stricmp("", "a"), 0);
}

TEST(StrUtil, ItoaAndItowCoverEveryRadixWithinTheBuffer)
{
    struct Case
    {
        int value;
        int radix;
        const char* text;
    };
    // INT_MIN in radix 2 is the longest row: 32 digits and the NUL. Radix 1 and 37 lie just
    // outside the range and give empty texts.
    const Case cases[] = {
        {0, 10, "0"},           {255, 16, "ff"},       {-42, 10, "-42"},
        {INT_MIN, 10, "-2147483648"}, {-1, 16, "ffffffff"}, {5, 2, "101"},
        {INT_MIN, 2, "10000000000000000000000000000000"}, {35, 36, "z"}, {7, 1, ""}, {7, 37, ""},
    };
    for (const Case& c : cases)
    {
        char narrow[ITOA_BUFFER_SIZE];
        wchar_t wide[ITOA_BUFFER_SIZE];
        EXPECT_STREQ(itoa(c.value, narrow, c.radix), c.text);
        const std::string expected(c.text);
        EXPECT_EQ(std::wstring(_itow(c.value, wide, c.radix)), std::wstring(expected.begin(), expected.end()));
    }
}
