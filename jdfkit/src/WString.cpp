/*
 * Builds wide strings from wide or UTF-8 text, leaving them empty for a null pointer, and converts
 * back to UTF-8.
 */
#include "jdf/WString.h"

#include "Utf8.h"

namespace JDF
{

WString::WString(const wchar_t* text)
{
    if (text)
        assign(text);
}

WString::WString(const char* utf8)
{
    if (utf8)
        assign(FromUTF8(utf8));
}

WString::WString(const std::string& utf8) : std::wstring(FromUTF8(utf8.data(), utf8.size()))
{
}

std::string WString::GetUTF8String() const
{
    return ToUTF8(*this);
}

} // namespace JDF
