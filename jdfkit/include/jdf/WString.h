#pragma once

#include <string>

namespace JDF
{

// Wide text of the JDF library. Narrow text given to it is UTF-8 and is
// decoded; GetUTF8String encodes the text back.
class WString : public std::wstring
{
public:
    WString() = default;
    WString(const wchar_t* text);
    WString(const std::wstring& text) : std::wstring(text) {}
    WString(std::wstring&& text) : std::wstring(std::move(text)) {}
    WString(const char* utf8);
    WString(const std::string& utf8);

    std::string GetUTF8String() const;
};

} // namespace JDF
