#pragma once

#include "jdf/WString.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace JDF
{

// UTF-8 and wide text. Bytes that are not UTF-8 and characters that cannot
// be encoded become U+FFFD.
WString FromUTF8(const char* text, size_t size);
std::string ToUTF8(const wchar_t* text, size_t size);

inline WString FromUTF8(const char* text)
{
    return FromUTF8(text, std::strlen(text));
}

inline std::string ToUTF8(const std::wstring& text)
{
    return ToUTF8(text.data(), text.size());
}

} // namespace JDF
