/*
 * Both buffer converters reduce to the bounded copy at the top, the string converters return their
 * argument and the other size and conversion queries give constants, so the direction never
 * matters here. Only the UTF-8 test and the DBCS helpers look at the text itself, byte by byte.
 */
#include "CharSets.h"

#include <cstdlib>
#include <cstring>
#include <new>

char* stracpy(char* dst, const char* src, size_t size)
{
    if (size == 0)
        return dst;
    dst[size - 1] = '\0';
    // strncpy writes at most size - 1 bytes, so the NUL set before it survives a long source: size
    // 4 with "abcdef" leaves "abc".
    std::strncpy(dst, src != nullptr ? src : "", size - 1);
    return dst;
}

namespace CharSets
{
namespace
{
bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Number of continuation bytes a lead byte announces, 0 for none.
size_t ContinuationCount(unsigned char c)
{
    if ((c & 0xE0) == 0xC0)
        return 1;
    if ((c & 0xF0) == 0xE0)
        return 2;
    if ((c & 0xF8) == 0xF0)
        return 3;
    return 0;
}
} // namespace

bool IsUtf8Coded(const char* s)
{
    if (s == nullptr)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    for (; *p != 0; ++p)
    {
        const size_t count = ContinuationCount(*p);
        if (count == 0)
            continue;
        // With C3 A9 the count is 1 and i reaches 2, a hit; with C3 41 i stays 1 and the scan goes
        // on at the next byte.
        size_t i = 1;
        // The NUL is never a continuation byte, so this stops at the end.
        while (i <= count && IsContinuation(p[i]))
            ++i;
        if (i > count)
            return true;
    }
    return false;
}

bool IsUtf8Coded(const std::string& s)
{
    return IsUtf8Coded(s.c_str());
}

bool NeedsConversion(const char*)
{
    return false;
}

bool NeedsConversion(const std::string&)
{
    return false;
}

size_t RequiredBufferSize(const char*)
{
    return 0;
}

size_t RequiredBufferSize(const std::string&)
{
    return 0;
}

char* Win2Utf8(char* dst, const char* src, size_t size)
{
    return stracpy(dst, src, size);
}

char* Utf82Win(char* dst, const char* src, size_t size)
{
    return stracpy(dst, src, size);
}

std::string Win2Utf8(const std::string& s)
{
    return s;
}

std::string Utf82Win(const std::string& s)
{
    return s;
}

char* DuplicateAndConvert(const char* src, DIRECTION, ALLOC_METHOD how)
{
    if (src == nullptr)
        return nullptr;
    const size_t size = std::strlen(src) + 1;
    // The caller must release the copy to match how: free for MALLOC, delete[] otherwise.
    char* copy = how == MALLOC ? static_cast<char*>(std::malloc(size)) : new (std::nothrow) char[size];
    if (copy != nullptr)
        std::memcpy(copy, src, size);
    return copy;
}

clCONVERT_SETMULTIPAR::clCONVERT_SETMULTIPAR(const SETMULTIPAR* table, DIRECTION)
    : m_copy(MultiParameterDup(table))
{
}

clCONVERT_SETMULTIPAR::~clCONVERT_SETMULTIPAR()
{
    std::free(m_copy);
}

namespace DBCS
{
void ReplaceAll(std::string& s, char from, char to)
{
    for (char& c : s)
        if (c == from)
            c = to;
}

size_t LastAsciiPos(const std::string& s)
{
    // The index of the last byte, whatever its value: 2 for "abc".
    return s.empty() ? std::string::npos : s.size() - 1;
}
} // namespace DBCS
} // namespace CharSets
