/*
 * Checks that ticket values survive being written as XML text and read back. Doubles go out
 * through BestDouble and return through XmlTextToDouble, while strings go out through EncodeString
 * and return through DecodeString. NormalizeXmlText shows what reading does to blanks, control
 * bytes and high bytes, which is why the encoder has to escape them. The tests share no state, so
 * their order does not matter.
 */
#include "XmlTicketReader.h"
#include "XmlTicketText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

namespace
{
std::string Best(double value)
{
    std::ostringstream os;
    os << BestDouble(value, 5);
    return os.str();
}

TEST(BestDoubleTest, WritesTheTicketNumberForms)
{
    // A three-digit exponent is a multiple of three: 12345678.9 becomes 12.3456789 times 10^6, and
    // 0.01 becomes 10 times 10^-3. NaN and both infinities share one text, so the sign of an
    // infinity is lost.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1."},
        {100.0, "100."},
        {1234.5, "1234.5"},
        {123456.7, "123456.7"},
        {1000000.0, "1.e+06"},
        {12345678.9, "12.3456789e+006"},
        {0.5, "500.e-003"},
        {0.01, "10.e-003"},
        {0.001, "1.e-03"},
        {0.1, "100.00000000000001e-003"},
        {3.14159, "3.1415899999999999"},
        {1e100, "10.e+099"},
        {1e300, "1.0000000000000001e+300"},
        {1e-300, "1.e-300"},
        {-2.5, "-2.5"},
        {4000000000.0, "4.e+09"},
        {0.0, "0.0000000000000000e+00"},
        {-0.0, "-0.0000000000000000e+00"},
        {std::numeric_limits<double>::quiet_NaN(), "1.#QNAN"},
        {std::numeric_limits<double>::infinity(), "1.#QNAN"},
        {-std::numeric_limits<double>::infinity(), "1.#QNAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Best(c.value), c.text) << c.value;
}

TEST(BestDoubleTest, EveryFiniteTextReadsBackToTheSameDouble)
{
    const double values[] = {1.0,     0.1,         1.0 / 3.0, -123456.789, 1e-5,    2.5e-7,  6.02214076e23,
                             DBL_MAX, -DBL_MAX,    DBL_MIN,   4.9406564584124654e-324,          1e-310,
                             1e5,     999999.99999, 12345678.9, 0.0};
    for (double v : values)
    {
        const double back = XmlTextToDouble(Best(v));
        // The match is exact, with no tolerance, so the text must carry enough digits to select
        // the same double, even for subnormals such as 1e-310.
        EXPECT_EQ(back, v) << Best(v);
        // 0.0 and -0.0 compare equal, so only the sign bit can tell them apart.
        EXPECT_EQ(std::signbit(back), std::signbit(v)) << Best(v);
    }
    EXPECT_TRUE(std::isnan(XmlTextToDouble(Best(std::numeric_limits<double>::infinity()))));
}

TEST(EncodeStringTest, EscapesWhatTheXmlLayerAndTheReaderWouldChange)
{
    const struct
    {
        // A std::string keeps its length, so a case can hold a NUL byte.
        std::string raw;
        const char* encoded;
    } cases[] = {
        {"plain text", "plain text"},
        {"\tA", "\\tA"},
        {"\r\n", "\\r\\n"},
        {"\\", "\\\\"},
        {"\xC3\xA9", "\\xC3\\xA9"},
        {"a  b", "a \\x20b"},
        {"a   b", "a \\x20 b"},
        {"<&\">", "\\x3C&\"\\x3E"},
        {std::string("\0\x1F\x7F", 3), "\\x00\\x1F\\x7F"},
        // Blanks at either end survive the reader's trimming.
        {" ", "\\x20"},
        {" a", "\\x20a"},
        {"a ", "a\\x20"},
        {"  a  ", "\\x20 a \\x20"},
        {"", ""},
    };
    // In a run of blanks no two stay adjacent: three between letters become blank, \x20, blank. A
    // blank at either end is always escaped, so trimming cannot remove it.
    for (const auto& c : cases)
    {
        EXPECT_EQ(EncodeString(c.raw), c.encoded) << c.raw;
        EXPECT_EQ(DecodeString(c.encoded), c.raw) << c.encoded;
    }
}

TEST(DecodeStringTest, KeepsUnknownEscapesAndDropsOpenOnes)
{
    // An escape cut off by the end of the text is dropped, but a complete one that is not
    // recognised stays as written.
    const struct
    {
        const char* encoded;
        std::string decoded;
    } cases[] = {
        {"\\", ""},
        {"a\\qb", "a\\qb"},
        {"\\xG1", "\\xG1"},
        {"\\x4g", "\\x4g"},
        {"\\x4a", "\\x4a"}, // lower-case hex is no escape
        {"a\\", "a"},
        {"a\\x", "a"},
        {"a\\x4", "a"},
        {"\\x41\\x42", "AB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeString(c.encoded), c.decoded) << c.encoded;
}

TEST(NeedsHexTest, MarksControlHighAndMarkupBytes)
{
    const NEEDS_HEX needsHex;
    for (int c = 0; c < 256; ++c)
    {
        const bool expected = c < 0x20 || c >= 0x7F || c == '\\' || c == '<' || c == '>';
        // Where char is signed, bytes from 0x80 up arrive negative, yet they must still be marked.
        EXPECT_EQ(needsHex(static_cast<char>(c)), expected) << c;
    }
    // Only the low four bits count: 0xAB gives 11, written B.
    EXPECT_EQ(EncodeHex(0xAB), 'B');
    EXPECT_EQ(DecodeHex('F'), 15);
    EXPECT_EQ(DecodeHex('9'), 9);
}

TEST(XmlTextConversionTest, ReadsNumbersAsAStreamExtractionWould)
{
    EXPECT_EQ(XmlTextToInt("8010"), 8010);
    EXPECT_EQ(XmlTextToInt("-12abc"), -12);
    EXPECT_EQ(XmlTextToInt("+7"), 7);
    EXPECT_EQ(XmlTextToInt("abc"), 0);
    EXPECT_EQ(XmlTextToInt("0x10"), 0);
    // Out-of-range values clamp to the nearest limit instead of wrapping.
    EXPECT_EQ(XmlTextToInt("99999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ(XmlTextToInt("-99999999999"), std::numeric_limits<int>::min());
    EXPECT_EQ(XmlTextToInt("-2147483648"), std::numeric_limits<int>::min());
    EXPECT_EQ(XmlTextToInt64("-9223372036854775808"), std::numeric_limits<long long>::min());
    EXPECT_EQ(XmlTextToInt64("9223372036854775808"), std::numeric_limits<long long>::max());
    EXPECT_EQ(XmlTextToUInt64("18446744073709551615"), std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(XmlTextToUInt64("18446744073709551616"), std::numeric_limits<unsigned long long>::max());
    // A negative sign wraps modulo 2^64 here, so the maximum is not a clamp.
    EXPECT_EQ(XmlTextToUInt64("-1"), std::numeric_limits<unsigned long long>::max());

    EXPECT_EQ(XmlTextToDouble("2.5"), 2.5);
    EXPECT_EQ(XmlTextToDouble("12.3456789e+006"), 12345678.9);
    EXPECT_EQ(XmlTextToDouble("1.5xyz"), 1.5);
    EXPECT_EQ(XmlTextToDouble("inf"), 0.0);
    EXPECT_EQ(XmlTextToDouble("0x1p3"), 0.0);
    // An exponent without digits fails the whole conversion; the leading 1 is not kept.
    EXPECT_EQ(XmlTextToDouble("1e"), 0.0);
    EXPECT_EQ(XmlTextToDouble("1e999"), DBL_MAX);
    EXPECT_TRUE(std::isnan(XmlTextToDouble("1.#QNAN")));
    // The NaN marker must be the entire text, otherwise the numeric prefix "1." is read.
    EXPECT_EQ(XmlTextToDouble("1.#QNANX"), 1.0);
}

TEST(NormalizeXmlTextTest, TrimsAndCollapsesBlanksAsTheReaderDoes)
{
    EXPECT_EQ(NormalizeXmlText("  a \t\n b  "), "a b");
    // Control and high bytes count as blanks: 0x01 and 0xFF are trimmed at the ends, and 0x85
    // becomes one blank.
    EXPECT_EQ(NormalizeXmlText("\x01x\x85y\xFF"), "x y");
    EXPECT_EQ(NormalizeXmlText(" \x01 "), "");
    // Entities pass through undecoded.
    EXPECT_EQ(NormalizeXmlText("a&amp;b"), "a&amp;b");
}
} // namespace
