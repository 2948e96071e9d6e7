#include "Utf8.h"

#include <cstring>

namespace JDF
{

namespace
{

constexpr wchar_t kReplacement = 0xFFFD;

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Bytes that a character takes (U+FFFD for one that cannot be encoded).
size_t EncodedLength(uint32_t code)
{
    if (code < 0x80)
        return 1;
    if (code < 0x800)
        return 2;
    if (code < 0x10000 || code > 0x10FFFF)
        return 3;
    return 4;
}

} // namespace

WString FromUTF8(const char* text, size_t size)
{
    // One character per byte at most.
    WString result;
    result.resize(size);
    wchar_t* out = &result[0];
    size_t written = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < size)
    {
        // Runs of ASCII eight bytes at a time.
        uint64_t word = 0;
        while (i + 8 <= size && (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080ull) == 0))
        {
            for (int k = 0; k < 8; ++k)
                out[written + k] = static_cast<wchar_t>(bytes[i + k]);
            written += 8;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            out[written++] = static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        const int length = SequenceLength(lead);
        bool valid = length > 0 && i + static_cast<size_t>(length) <= size;
        uint32_t code = valid ? lead & (0x7F >> length) : 0;
        for (int k = 1; valid && k < length; ++k)
        {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are refused.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        out[written++] = valid ? static_cast<wchar_t>(code) : kReplacement;
        i += valid ? static_cast<size_t>(length) : 1;
    }
    result.resize(written);
    return result;
}

std::string ToUTF8(const wchar_t* text, size_t size)
{
    // ASCII text takes one pass; the first other character sizes the rest.
    std::string result;
    result.resize(size);
    size_t ascii = 0;
    while (ascii < size && static_cast<uint32_t>(text[ascii]) < 0x80)
    {
        result[ascii] = static_cast<char>(text[ascii]);
        ++ascii;
    }
    if (ascii == size)
        return result;
    size_t length = ascii;
    for (size_t i = ascii; i < size; ++i)
        length += EncodedLength(static_cast<uint32_t>(text[i]));
    result.resize(length);
    char* out = &result[0];
    size_t written = ascii;
    for (size_t i = ascii; i < size; ++i)
    {
        uint32_t code = static_cast<uint32_t>(text[i]);
        if (code < 0x80)
        {
            out[written++] = static_cast<char>(code);
            continue;
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = kReplacement;
        if (code < 0x800)
        {
            out[written++] = static_cast<char>(0xC0 | (code >> 6));
        }
        else if (code < 0x10000)
        {
            out[written++] = static_cast<char>(0xE0 | (code >> 12));
            out[written++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        else
        {
            out[written++] = static_cast<char>(0xF0 | (code >> 18));
            out[written++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out[written++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out[written++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    result.resize(written);
    return result;
}

} // namespace JDF
