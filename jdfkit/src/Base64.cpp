#include "jdf/Base64.h"

#include "jdf/Streams.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace JDF
{

namespace
{

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0 to 63 for alphabet characters, -2 for padding, -1 for the rest.
const std::array<signed char, 256>& DecodeTable()
{
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> values{};
        values.fill(-1);
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        values['='] = -2;
        return values;
    }();
    return table;
}

// A character's six bits already shifted to their place in a group of
// four (position 0 to 3); any other character sets kNotInGroup.
constexpr uint32_t kNotInGroup = 0x01000000;

struct GroupTables
{
    std::array<uint32_t, 256> at[4];
};

const GroupTables& Groups()
{
    static const GroupTables tables = [] {
        GroupTables made;
        const auto& values = DecodeTable();
        for (int position = 0; position < 4; ++position)
        {
            for (int c = 0; c < 256; ++c)
            {
                made.at[position][c] = values[c] < 0 ? kNotInGroup
                                                      : static_cast<uint32_t>(values[c]) << (18 - 6 * position);
            }
        }
        return made;
    }();
    return tables;
}

// The bytes of a group's 24 bits.
inline char* PutGroup(uint32_t bits, char* out)
{
    out[0] = static_cast<char>(bits >> 16);
    out[1] = static_cast<char>(bits >> 8);
    out[2] = static_cast<char>(bits);
    return out + 3;
}

// The six bytes of two groups in one store of eight, the last two of
// which the next write covers (or which lie in the room left after the
// bytes).
inline char* PutTwoGroups(uint32_t first, uint32_t second, char* out)
{
    const uint64_t bytes = __builtin_bswap64(static_cast<uint64_t>(first) << 40 | static_cast<uint64_t>(second) << 16);
    std::memcpy(out, &bytes, sizeof bytes);
    return out + 6;
}

// The 24 bits of four characters, kNotInGroup set when one is no alphabet
// character.
inline uint32_t GroupBits(const GroupTables& groups, const unsigned char* in)
{
    return groups.at[0][in[0]] | groups.at[1][in[1]] | groups.at[2][in[2]] | groups.at[3][in[3]];
}

// Decodes characters into bytes, keeping an incomplete group between
// calls; padding ends the data.
class Base64State
{
public:
    // Room that Decode needs for size characters: their bytes, those of
    // a group begun in an earlier call, and what a wide store writes past.
    static size_t MaxBytes(size_t size) { return size / 4 * 3 + 3 + 8; }

    // Writes the bytes of text to out (MaxBytes(size) of room); returns
    // how many. Whole groups of four alphabet characters are decoded at
    // once; line breaks, other characters and padding one by one.
    size_t Decode(const char* text, size_t size, char* out)
    {
        const auto& table = DecodeTable();
        const GroupTables& groups = Groups();
        const auto* in = reinterpret_cast<const unsigned char*>(text);
        char* const start = out;
        size_t i = 0;
        while (i < size && !m_done)
        {
            if (m_count == 0)
            {
                for (; i + 8 <= size; i += 8)
                {
                    const uint32_t first = GroupBits(groups, in + i);
                    const uint32_t second = GroupBits(groups, in + i + 4);
                    if ((first | second) & kNotInGroup)
                        break;
                    out = PutTwoGroups(first, second, out);
                }
                for (; i + 4 <= size; i += 4)
                {
                    const uint32_t bits = GroupBits(groups, in + i);
                    if (bits & kNotInGroup)
                        break;
                    out = PutGroup(bits, out);
                }
                if (i == size)
                    break;
            }
            const signed char value = table[in[i++]];
            if (value == -1)
                continue;
            if (value == -2)
            {
                out = Finish(out);
                m_done = true;
                break;
            }
            m_bits = (m_bits << 6) | static_cast<unsigned>(value);
            if (++m_count == 4)
            {
                out = PutGroup(m_bits, out);
                m_bits = 0;
                m_count = 0;
            }
        }
        return static_cast<size_t>(out - start);
    }

    bool Done() const { return m_done; }

    // Writes the bytes of an incomplete last group (padding left out).
    char* Finish(char* out)
    {
        if (m_count == 2)
            *out++ = static_cast<char>(m_bits >> 4);
        else if (m_count == 3)
        {
            *out++ = static_cast<char>(m_bits >> 10);
            *out++ = static_cast<char>(m_bits >> 2);
        }
        m_bits = 0;
        m_count = 0;
        return out;
    }

private:
    unsigned m_bits = 0;
    int m_count = 0;
    bool m_done = false;
};

} // namespace

void BASE64Decoder::decodeBuffer(InputStream& in, OutputStream& out)
{
    constexpr int kChunk = 65536;
    Base64State state;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    std::unique_ptr<char[]> bytes(new char[Base64State::MaxBytes(kChunk)]);
    int got = 0;
    // The input is read to its end also after padding, so that a producer
    // feeding it never waits on bytes nobody takes.
    while ((got = in.read(chunk.get(), kChunk)) >= 0)
    {
        if (state.Done())
            continue;
        const size_t made = state.Decode(chunk.get(), static_cast<size_t>(got), bytes.get());
        if (made > 0)
            out.write(bytes.get(), static_cast<int>(made));
    }
    char* const tail = bytes.get();
    const size_t made = static_cast<size_t>(state.Finish(tail) - tail);
    if (made > 0)
        out.write(tail, static_cast<int>(made));
}

std::string BASE64Decoder::decodeBuffer(const std::string& text)
{
    Base64State state;
    std::string bytes(Base64State::MaxBytes(text.size()), '\0');
    size_t made = state.Decode(text.data(), text.size(), &bytes[0]);
    made = static_cast<size_t>(state.Finish(&bytes[made]) - bytes.data());
    bytes.resize(made);
    return bytes;
}

std::string BASE64Encoder::encodeBuffer(const char* bytes, size_t size)
{
    std::string text;
    text.reserve((size + 2) / 3 * 4 + (size / 57 + 1) * 2);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; i += 3)
    {
        const size_t left = size - i;
        const unsigned group = (data[i] << 16) | (left > 1 ? data[i + 1] << 8 : 0) | (left > 2 ? data[i + 2] : 0);
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back(left > 2 ? kAlphabet[group & 63] : '=');
        // 57 bytes make one line of 76 characters.
        if ((i + 3) % 57 == 0 || i + 3 >= size)
            text += "\r\n";
    }
    return text;
}

} // namespace JDF
