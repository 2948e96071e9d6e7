#include "StringUtils.h"

#include <gtest/gtest.h>
#include <wx/strconv.h>

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

namespace
{
// Seen while the test program loads: after the libraries' own set-up, before
// main and before any thread.
const bool g_utf8ConverterMadeAtLoad = wxConvUTF8Ptr != nullptr;

std::wstring Wide(std::initializer_list<uint32_t> characters)
{
    std::wstring result;
    for (uint32_t c : characters)
        result += static_cast<wchar_t>(c);
    return result;
}
} // namespace

TEST(StringUtils, ByteWiseConversionsSignExtendAndNarrowToLow8Bits)
{
    struct Case
    {
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"A\xE9", Wide({0x41, 0xFFFFFFE9})},
        {std::string("a\0b", 3), Wide({'a', 0, 'b'})},
        {"\x7F\x80\xFF", Wide({0x7F, 0xFFFFFF80, 0xFFFFFFFF})},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringUtils::wstringFromstring(c.narrow), c.wide);
        EXPECT_EQ(StringUtils::stringFromwstring(c.wide), c.narrow);
    }
    EXPECT_EQ(StringUtils::stringFromwstring(Wide({0xE9, 0x20AC})), "\xE9\xAC");
}

TEST(StringUtils, Utf8ConversionsFallBackToByteWiseCopy)
{
    struct Case
    {
        std::string utf8;
        std::wstring wide;
    };
    const Case fromUtf8[] = {
        {"", L""},
        {"\xC3\xA9", Wide({0xE9})},
        {"\xE9", Wide({0xFFFFFFE9})},
        {"\xF0\x9F\x98\x80", Wide({0x1F600})},
        {std::string("ab\0\xE9", 4), L"ab"},
        {std::string("\0ab", 3), Wide({0, 'a', 'b'})},
    };
    for (const Case& c : fromUtf8)
        EXPECT_EQ(StringUtils::UniFromUTF8(c.utf8), c.wide) << c.utf8;

    const Case toUtf8[] = {
        {"", L""},
        {"\xC3\xA9", Wide({0xE9})},
        {"\xE2\x82\xAC", Wide({0x20AC})},
        {"\xF0\x9F\x98\x80", Wide({0x1F600})},
    };
    for (const Case& c : toUtf8)
        EXPECT_EQ(StringUtils::UTF8FromUni(c.wide), c.utf8);
    // A character the converter rejects: byte-wise low 8 bits of the whole text.
    EXPECT_EQ(StringUtils::UTF8FromUni(Wide({'a', 0xFFFFFFE9})), "a\xE9");
}

TEST(StringUtils, Utf8FromWideWritesWhatTheConverterWrites)
{
    const std::wstring texts[] = {
        Wide({'a', 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF}),
        Wide({0xD800, 'x', 0xDFFF}), // lone surrogates are written as they are
        Wide({'a', 'b', 0, 0xE9}),   // up to the first NUL
        std::wstring(1000, L'q') + Wide({0x1F600}),
    };
    for (const std::wstring& text : texts)
    {
        const size_t length = wxConvUTF8.WC2MB(nullptr, text.c_str(), 0);
        std::string expected(length, '\0');
        wxConvUTF8.WC2MB(&expected[0], text.c_str(), length + 1);
        std::string written;
        EXPECT_EQ(StringUtils::UnicodeToUTF8(text, written), static_cast<int>(length));
        EXPECT_EQ(written, expected);
    }
}

TEST(StringUtils, Utf8ToWideReadsWhatTheConverterReads)
{
    const std::string texts[] = {
        "a",
        std::string(5000, 'q') + "\x7F",
        std::string(1000, 'q') + "\xC3\xA9",
        std::string("ab\0cd", 5),
        std::string("ab\0\xE9", 4),
        std::string("\0ab", 3),
        "\x80",
        std::string(10, 'q') + "\xE9",
    };
    for (const std::string& text : texts)
    {
        const int length = static_cast<int>(wxConvUTF8.MB2WC(nullptr, text.c_str(), 0));
        std::wstring expected = StringUtils::wstringFromstring(text);
        if (length > 0)
        {
            expected.assign(static_cast<size_t>(length), L'\0');
            wxConvUTF8.MB2WC(&expected[0], text.c_str(), static_cast<size_t>(length) + 1);
        }
        std::wstring read = L"kept";
        EXPECT_EQ(StringUtils::UTF8ToUnicode(text, read), std::max(length, 0)) << text.size();
        EXPECT_EQ(read, expected) << text.size();
    }
}

TEST(StringUtils, ConversionCountsAndUnchangedOutputs)
{
    std::wstring wide = L"kept";
    EXPECT_EQ(StringUtils::UTF8ToUnicode("", wide), 0);
    EXPECT_EQ(wide, L"kept");
    EXPECT_EQ(StringUtils::UTF8ToUnicode("\xC3\xA9x", wide), 2);
    EXPECT_EQ(wide, Wide({0xE9, 'x'}));
    EXPECT_EQ(StringUtils::UTF8ToUnicode("\xE9", wide), 0);
    EXPECT_EQ(wide, Wide({0xFFFFFFE9}));

    std::string narrow = "kept";
    EXPECT_EQ(StringUtils::UnicodeToUTF8(L"", narrow), 0);
    EXPECT_EQ(narrow, "");
    EXPECT_EQ(StringUtils::UnicodeToUTF8(Wide({0x20AC}), narrow), 3);
    EXPECT_EQ(narrow, "\xE2\x82\xAC");
}

TEST(StringUtils, HexadecimalConversions)
{
    struct Case
    {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"  1A", 26}, {"0x10", 16},      {"0X10", 16},         {"zz", -1},  {"80000000", -1},
        {"7fffffff", INT_MAX}, {"1a;ext=1", 26}, {"", -1}, {"ff", 255}, {nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtils::ConvertHexStrToInt(c.text), c.value) << (c.text ? c.text : "(null)");

    EXPECT_EQ(StringUtils::ConvertIntToHexStr(0), "0");
    EXPECT_EQ(StringUtils::ConvertIntToHexStr(255), "ff");
    EXPECT_EQ(StringUtils::ConvertIntToHexStr(4096), "1000");
    EXPECT_EQ(StringUtils::ConvertIntToHexStr(-1), "ffffffff");
    EXPECT_EQ(StringUtils::ConvertIntToHexStr(-2), "fffffffe");
}

TEST(StringUtils, LowerAndNumberExtraction)
{
    char text[] = "Content-Type: TEXT/Xml";
    EXPECT_EQ(StringUtils::lower(text), text);
    EXPECT_STREQ(text, "content-type: text/xml");
    EXPECT_EQ(StringUtils::StringToInteger("  42abc"), 42);
    EXPECT_EQ(StringUtils::StringToInteger("-7"), -7);
    EXPECT_DOUBLE_EQ(StringUtils::StringToDouble(" 2.5e1x"), 25.0);
}

TEST(StringUtils, Utf8ConverterIsReadyBeforeAnyThreadConverts)
{
    EXPECT_TRUE(g_utf8ConverterMadeAtLoad) << "made lazily, two first conversions would race";
    std::vector<std::thread> threads;
    std::vector<std::wstring> results(4);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = StringUtils::UniFromUTF8("caf\xC3\xA9"); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::wstring& result : results)
        EXPECT_EQ(result, Wide({'c', 'a', 'f', 0xE9}));
}

TEST(StringUtils, OutsideTextIsDecodedAsUtf8AndKeepsOnlyWhatXmlHolds)
{
    struct Case
    {
        std::string text;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"B\xC3\xBCro", L"B\u00fcro"},
        {"Tab\tLine\nEnd\r", L"Tab\tLine\nEnd\r"},
        {"a\x01" "b\x1F" "c", L"abc"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF" "d", L"d"},
        {"\xF0\x9F\x98\x80", Wide({0x1F600})},
        // No UTF-8: read as Latin-1.
        {"B\xFCro", L"B\u00fcro"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtils::XMLTextFromUTF8(c.text), c.wide) << c.text;
}
