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

// The character of the sequence that starts at bytes[i] and its length; 0
// for bytes that are not UTF-8: a bad lead or continuation byte, a cut-off
// sequence, an overlong form, a surrogate or a value past U+10FFFF.
int DecodeSequence(const unsigned char* bytes, size_t i, size_t size, uint32_t& code)
{
    const int length = SequenceLength(bytes[i]);
    if (length == 0 || i + static_cast<size_t>(length) > size)
        return 0;
    code = bytes[i] & (0x7F >> length);
    for (int k = 1; k < length; ++k)
    {
        if ((bytes[i + k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? length : 0;
}

// Where the next byte that is not ASCII lies, from i on; eight bytes at a
// time.
size_t SkipASCII(const unsigned char* bytes, size_t i, size_t size)
{
    uint64_t word = 0;
    while (i + 8 <= size && (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080ull) == 0))
        i += 8;
    while (i < size && bytes[i] < 0x80)
        ++i;
    return i;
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

// Writes the UTF-8 form of a character (U+FFFD for one that cannot be
// encoded); returns its length.
size_t EncodeCharacter(uint32_t code, char* out)
{
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = kReplacement;
    if (code < 0x80)
    {
        out[0] = static_cast<char>(code);
        return 1;
    }
    size_t written = 0;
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
    return written;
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
        uint32_t code = 0;
        const int length = DecodeSequence(bytes, i, size, code);
        out[written++] = length > 0 ? static_cast<wchar_t>(code) : kReplacement;
        i += length > 0 ? static_cast<size_t>(length) : 1;
    }
    result.resize(written);
    return result;
}

size_t FirstInvalidUTF8(const char* text, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = SkipASCII(bytes, 0, size);
    while (i < size)
    {
        uint32_t code = 0;
        const int length = DecodeSequence(bytes, i, size, code);
        if (length == 0)
            return i;
        i = SkipASCII(bytes, i + static_cast<size_t>(length), size);
    }
    return size;
}

void AppendUTF8(uint32_t code, std::string& out)
{
    char bytes[4];
    out.append(bytes, EncodeCharacter(code, bytes));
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
        written += EncodeCharacter(static_cast<uint32_t>(text[i]), out + written);
    result.resize(written);
    return result;
}

} // namespace JDF
