#pragma once

#include <string>

// Conversions between wide text (32-bit characters), narrow bytes, UTF-8
// and hexadecimal numbers. The byte-wise pair copies character values; the
// UTF-8 pair falls back to the byte-wise pair when the converter rejects the
// input.
class StringUtils
{
public:
    static std::string stringFromwstring(const std::wstring& text);
    static std::wstring wstringFromstring(const std::string& text);

    static std::string UTF8FromUni(const std::wstring& text);
    static std::wstring UniFromUTF8(const std::string& text);
    static int UnicodeToUTF8(const std::wstring& in, std::string& out);
    static int UTF8ToUnicode(const std::string& in, std::wstring& out);
    // Outside text (a peer's names and values) as XML 1.0 can hold it:
    // decoded as UTF-8 (as Latin-1 when it is no UTF-8), without the
    // characters XML does not allow (control characters but tab and line
    // ends, U+FFFE, U+FFFF).
    static std::wstring XMLTextFromUTF8(const std::string& text);

    static int ConvertHexStrToInt(const char* text);
    static std::string ConvertIntToHexStr(int value);
    static char* lower(char* text);

    static int StringToInteger(const std::string& text);
    static double StringToDouble(const std::string& text);
};
