#include "StringUtils.h"

#include <wx/strconv.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <memory>
#include <sstream>

namespace
{
// The toolkit makes its UTF-8 converter on first use without a lock, so
// two threads converting first would race: it is made here, once, while
// the library loads and before any thread can convert.
[[maybe_unused]] const bool g_utf8ConverterReady = (wxGet_wxConvUTF8(), true);

// The UTF-8 form of the text up to its first NUL, as the converter writes
// it, in one pass: false, out unchanged, for a text holding a value past
// U+10FFFF, which the converter refuses.
bool EncodeUpToNul(const std::wstring& in, std::string& out)
{
    size_t end = 0;
    size_t length = 0;
    for (; end < in.size() && in[end] != L'\0'; ++end)
    {
        const uint32_t code = static_cast<uint32_t>(in[end]);
        if (code > 0x10FFFF)
            return false;
        length += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    out.resize(length);
    char* bytes = &out[0];
    for (size_t i = 0; i < end; ++i)
    {
        const uint32_t code = static_cast<uint32_t>(in[i]);
        if (code < 0x80)
        {
            *bytes++ = static_cast<char>(code);
            continue;
        }
        if (code < 0x800)
        {
            *bytes++ = static_cast<char>(0xC0 | (code >> 6));
        }
        else if (code < 0x10000)
        {
            *bytes++ = static_cast<char>(0xE0 | (code >> 12));
            *bytes++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        else
        {
            *bytes++ = static_cast<char>(0xF0 | (code >> 18));
            *bytes++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *bytes++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        *bytes++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
}

// The wide form of an ASCII text up to its first NUL, as the converter
// reads it, in one pass: false, out unchanged, when a byte past 0x7F comes
// before the first NUL or the text starts with NUL; the converter reads
// those.
bool DecodeAsciiUpToNul(const std::string& in, std::wstring& out)
{
    size_t end = 0;
    for (; end < in.size() && in[end] != '\0'; ++end)
    {
        if (static_cast<unsigned char>(in[end]) >= 0x80)
            return false;
    }
    if (end == 0)
        return false;
    out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

bool IsXMLCharacter(wchar_t c)
{
    const uint32_t code = static_cast<uint32_t>(c);
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}
} // namespace

std::string StringUtils::stringFromwstring(const std::wstring& text)
{
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<char>(static_cast<uint32_t>(text[i]) & 0xFF);
    return result;
}

std::wstring StringUtils::wstringFromstring(const std::string& text)
{
    std::wstring result(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<wchar_t>(static_cast<signed char>(text[i]));
    return result;
}

int StringUtils::UTF8ToUnicode(const std::string& in, std::wstring& out)
{
    if (in.empty())
        return 0;
    if (DecodeAsciiUpToNul(in, out))
        return static_cast<int>(out.size());
    const int length = static_cast<int>(wxConvUTF8.MB2WC(nullptr, in.c_str(), 0));
    if (length <= 0)
    {
        out = wstringFromstring(in);
        return 0;
    }
    const size_t capacity = static_cast<size_t>(length) + 2;
    std::unique_ptr<wchar_t[]> room(new wchar_t[capacity]());
    const int converted = static_cast<int>(wxConvUTF8.MB2WC(room.get(), in.c_str(), capacity));
    if (converted <= 0)
        return 0;
    out.assign(room.get());
    return length;
}

int StringUtils::UnicodeToUTF8(const std::wstring& in, std::string& out)
{
    if (!in.empty() && in[0] != L'\0' && EncodeUpToNul(in, out))
        return static_cast<int>(out.size());
    const int length = static_cast<int>(wxConvUTF8.WC2MB(nullptr, in.c_str(), 0));
    if (length <= 0)
    {
        out = stringFromwstring(in);
        return 0;
    }
    const size_t capacity = static_cast<size_t>(length) + 1;
    std::unique_ptr<char[]> room(new char[capacity]());
    const int converted = static_cast<int>(wxConvUTF8.WC2MB(room.get(), in.c_str(), capacity));
    if (converted <= 0)
        return 0;
    out.assign(room.get());
    return length;
}

std::string StringUtils::UTF8FromUni(const std::wstring& text)
{
    std::string result;
    UnicodeToUTF8(text, result);
    return result;
}

std::wstring StringUtils::UniFromUTF8(const std::string& text)
{
    std::wstring result;
    UTF8ToUnicode(text, result);
    return result;
}

std::wstring StringUtils::XMLTextFromUTF8(const std::string& text)
{
    std::wstring decoded;
    if (UTF8ToUnicode(text, decoded) <= 0)
    {
        decoded.clear();
        for (unsigned char byte : text)
            decoded.push_back(static_cast<wchar_t>(byte));
    }
    decoded.erase(std::remove_if(decoded.begin(), decoded.end(), [](wchar_t c) { return !IsXMLCharacter(c); }),
                  decoded.end());
    return decoded;
}

int StringUtils::ConvertHexStrToInt(const char* text)
{
    int result = -1;
    if (!text)
        return result;
    std::istringstream stream(text);
    int value = 0;
    if (stream >> std::hex >> value)
        result = value;
    return result;
}

std::string StringUtils::ConvertIntToHexStr(int value)
{
    std::ostringstream stream;
    stream << std::hex << static_cast<unsigned int>(value);
    return stream.str();
}

char* StringUtils::lower(char* text)
{
    for (char* cursor = text; cursor && *cursor; ++cursor)
        *cursor = static_cast<char>(std::tolower(static_cast<signed char>(*cursor)));
    return text;
}

int StringUtils::StringToInteger(const std::string& text)
{
    std::istringstream stream(text);
    int value = 0;
    stream >> value;
    return value;
}

double StringUtils::StringToDouble(const std::string& text)
{
    std::istringstream stream(text);
    double value = 0.0;
    stream >> value;
    return value;
}
