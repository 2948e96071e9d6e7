/*
 * Turns the raw bytes of an XML document into UTF-8 text, choosing the encoding from the first
 * bytes and then from the declaration. Each path of Decode ends in Use, which publishes the text,
 * or in Fail, which clears it and records the error. Text that is UTF-8 already is not copied, so
 * the caller's buffer must outlive the use of Data; converted text lives in m_converted and lasts
 * until the next conversion.
 */
#include "DocumentBytes.h"

#include "MIMEHeaders.h"
#include "Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace JDF
{

namespace
{

// A declaration longer than this names no encoding that is read.
constexpr size_t kMaxDeclaration = 1024;

// The length is passed in because some prefixes contain zero bytes, at which a string function
// would stop.
bool StartsWith(const char* bytes, size_t size, const char* prefix, size_t length)
{
    return size >= length && std::memcmp(bytes, prefix, length) == 0;
}

// The encoding named by a declaration at the start of bytes that are
// ASCII in their markup, lower-cased; empty when there is none.
std::string DeclaredEncoding(const char* bytes, size_t size)
{
    // White space must follow, so that an instruction such as "<?xml-stylesheet" is not taken for
    // the declaration.
    if (!StartsWith(bytes, size, "<?xml", 5) || (size > 5 && !std::isspace(static_cast<unsigned char>(bytes[5]))))
        return std::string();
    const std::string head(bytes, std::min(size, kMaxDeclaration));
    const size_t end = head.find("?>");
    if (end == std::string::npos)
        return std::string();
    const std::string declaration = head.substr(0, end);
    for (size_t at = declaration.find("encoding"); at != std::string::npos; at = declaration.find("encoding", at + 1))
    {
        // Skips a match inside a longer word. Looking one back stays in range, since the text
        // begins with "<?xml".
        if (!std::isspace(static_cast<unsigned char>(declaration[at - 1])))
            continue;
        size_t i = at + 8;
        while (i < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[i])))
            ++i;
        if (i >= declaration.size() || declaration[i] != '=')
            continue;
        ++i;
        while (i < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[i])))
            ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            continue;
        // The value ends at the same kind of quote that opened it: encoding='UTF-8' gives "utf-8".
        const size_t close = declaration.find(declaration[i], i + 1);
        if (close == std::string::npos)
            return std::string();
        return Lower(declaration.substr(i + 1, close - i - 1));
    }
    return std::string();
}

} // namespace

bool DocumentBytes::Decode(const char* bytes, size_t size)
{
    // The UTF-16 forms are tested first because DeclaredEncoding compares single-byte characters
    // and would find no declaration in them.
    if (StartsWith(bytes, size, "\xFE\xFF", 2) || StartsWith(bytes, size, "\0<\0?", 4))
        return ConvertUTF16(bytes, size, true);
    if (StartsWith(bytes, size, "\xFF\xFE", 2) || StartsWith(bytes, size, "<\0?\0", 4))
        return ConvertUTF16(bytes, size, false);
    // A UTF-8 mark overrules whatever the declaration names. Its three bytes stay at the front of
    // the text, unlike a UTF-16 mark, which is left out.
    const bool utf8Mark = StartsWith(bytes, size, "\xEF\xBB\xBF", 3);
    const std::string encoding = utf8Mark ? std::string() : DeclaredEncoding(bytes, size);
    if (encoding.empty() || encoding == "utf-8" || encoding == "us-ascii")
        return TakeUTF8(bytes, size);
    if (encoding == "iso-8859-1" || encoding == "iso_8859-1" || encoding == "latin1")
    {
        ConvertLatin1(bytes, size);
        return true;
    }
    // A declaration of "utf-16" written in single-byte characters ends here too.
    return Fail(L"Unsupported encoding \"" + WString(encoding) + L"\"");
}

bool DocumentBytes::TakeUTF8(const char* bytes, size_t size)
{
    const size_t invalid = FirstInvalidUTF8(bytes, size);
    if (invalid < size)
        return Fail(L"Bytes that are not UTF-8 at offset " + std::to_wstring(invalid));
    return Use(bytes, size);
}

bool DocumentBytes::Use(const char* bytes, size_t size)
{
    m_data = bytes;
    m_size = size;
    m_error.clear();
    return true;
}

bool DocumentBytes::ConvertUTF16(const char* bytes, size_t size, bool bigEndian)
{
    if (size % 2 != 0)
        return Fail(L"UTF-16 text of an odd number of bytes");
    const auto* units = reinterpret_cast<const unsigned char*>(bytes);
    const auto unitAt = [units, bigEndian](size_t i) {
        return bigEndian ? (units[i] << 8 | units[i + 1]) : (units[i + 1] << 8 | units[i]);
    };
    m_converted.clear();
    m_converted.reserve(size);
    // Decode comes here only after matching at least two bytes, so the first unit exists. Skipping
    // the mark keeps it from being converted as a character.
    size_t i = unitAt(0) == 0xFEFF ? 2 : 0;
    for (; i < size; i += 2)
    {
        uint32_t code = static_cast<uint32_t>(unitAt(i));
        // A low surrogate is valid only right after a high one, and that pair is consumed together
        // below.
        if (code >= 0xDC00 && code <= 0xDFFF)
            return Fail(L"Malformed UTF-16 at offset " + std::to_wstring(i));
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            // A high surrogate at the very end gets 0 as its partner, which fails the range test
            // like any other wrong unit.
            const uint32_t low = i + 2 < size ? static_cast<uint32_t>(unitAt(i + 2)) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return Fail(L"Malformed UTF-16 at offset " + std::to_wstring(i));
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of
            // two then passes over the low surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUTF8(code, m_converted);
    }
    // The pointer is taken only after the loop, because appending may move the string's storage.
    return Use(m_converted.data(), m_converted.size());
}

void DocumentBytes::ConvertLatin1(const char* bytes, size_t size)
{
    m_converted.clear();
    // Bytes from 0x80 up become two bytes each, as E9 becomes C3 A9; the extra eighth is only a
    // first guess and the string grows when needed.
    m_converted.reserve(size + size / 8);
    for (size_t i = 0; i < size; ++i)
        AppendUTF8(static_cast<unsigned char>(bytes[i]), m_converted);
    Use(m_converted.data(), m_converted.size());
}

bool DocumentBytes::Fail(const WString& error)
{
    // Dropping the old pointer keeps text of an earlier successful call from being read after a
    // failure. The constant false lets callers return the call directly.
    m_data = nullptr;
    m_size = 0;
    m_error = error;
    return false;
}

} // namespace JDF
