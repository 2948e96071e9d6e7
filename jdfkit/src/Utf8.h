#pragma once

#include "jdf/WString.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace JDF
{

// UTF-8 and wide text. Bytes that are not UTF-8 and characters that cannot
// be encoded become U+FFFD.
WString FromUTF8(const char* text, size_t size);
std::string ToUTF8(const wchar_t* text, size_t size);
// The offset of the first byte that is not part of a UTF-8 sequence (also
// an overlong form, a surrogate or a value past U+10FFFF); size when every
// byte is.
size_t FirstInvalidUTF8(const char* text, size_t size);
// Appends the UTF-8 form of a character (U+FFFD for one that cannot be
// encoded).
void AppendUTF8(uint32_t code, std::string& out);

inline WString FromUTF8(const char* text)
{
    return FromUTF8(text, std::strlen(text));
}

inline std::string ToUTF8(std::wstring_view text)
{
    return ToUTF8(text.data(), text.size());
}

// A name or URI as UTF-8 for the tree; short ASCII text (every name in
// practice) is converted on the stack.
class NarrowText
{
public:
    explicit NarrowText(std::wstring_view text)
    {
        bool ascii = text.size() < sizeof m_inline;
        for (size_t i = 0; ascii && i < text.size(); ++i)
        {
            ascii = static_cast<uint32_t>(text[i]) < 0x80 && text[i] != 0;
            m_inline[i] = static_cast<char>(text[i]);
        }
        if (ascii)
        {
            m_inline[text.size()] = '\0';
            m_text = m_inline;
        }
        else
        {
            m_heap = ToUTF8(text);
            m_text = m_heap.c_str();
        }
    }
    NarrowText(const NarrowText&) = delete;
    NarrowText& operator=(const NarrowText&) = delete;

    const char* c_str() const { return m_text; }
    bool empty() const { return *m_text == '\0'; }

private:
    char m_inline[128];
    std::string m_heap;
    const char* m_text = nullptr;
};

} // namespace JDF
