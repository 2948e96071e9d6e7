#include "jdf/Base64.h"

#include "jdf/Streams.h"

#include <array>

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

// Decodes characters into bytes, keeping an incomplete group between
// calls; padding ends the data.
class Base64State
{
public:
    // Appends the bytes of text to out; false once padding was seen.
    bool Decode(const char* text, size_t size, std::string& out)
    {
        const auto& table = DecodeTable();
        for (size_t i = 0; i < size && !m_done; ++i)
        {
            const signed char value = table[static_cast<unsigned char>(text[i])];
            if (value == -1)
                continue;
            if (value == -2)
            {
                Finish(out);
                m_done = true;
                break;
            }
            m_bits = (m_bits << 6) | static_cast<unsigned>(value);
            if (++m_count == 4)
            {
                out.push_back(static_cast<char>(m_bits >> 16));
                out.push_back(static_cast<char>(m_bits >> 8));
                out.push_back(static_cast<char>(m_bits));
                m_bits = 0;
                m_count = 0;
            }
        }
        return !m_done;
    }

    // The bytes of an incomplete last group (padding left out).
    void Finish(std::string& out)
    {
        if (m_count == 2)
            out.push_back(static_cast<char>(m_bits >> 4));
        else if (m_count == 3)
        {
            out.push_back(static_cast<char>(m_bits >> 10));
            out.push_back(static_cast<char>(m_bits >> 2));
        }
        m_bits = 0;
        m_count = 0;
    }

private:
    unsigned m_bits = 0;
    int m_count = 0;
    bool m_done = false;
};

} // namespace

void BASE64Decoder::decodeBuffer(InputStream& in, OutputStream& out)
{
    Base64State state;
    char chunk[4096];
    std::string bytes;
    int got = 0;
    bool open = true;
    // The input is read to its end also after padding, so that a producer
    // feeding it never waits on bytes nobody takes.
    while ((got = in.read(chunk, static_cast<int>(sizeof chunk))) >= 0)
    {
        if (!open)
            continue;
        bytes.clear();
        open = state.Decode(chunk, static_cast<size_t>(got), bytes);
        if (!bytes.empty())
            out.write(bytes.data(), static_cast<int>(bytes.size()));
    }
    bytes.clear();
    state.Finish(bytes);
    if (!bytes.empty())
        out.write(bytes.data(), static_cast<int>(bytes.size()));
}

std::string BASE64Decoder::decodeBuffer(const std::string& text)
{
    Base64State state;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    state.Decode(text.data(), text.size(), bytes);
    state.Finish(bytes);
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
