#include "jdf/QuotedPrintable.h"

#include "jdf/Streams.h"

#include <memory>

namespace JDF
{

namespace
{

// Blanks held until it is known whether they end a line, and the text of a
// soft line break, are data once longer than this: a quoted-printable line
// is at most 76 characters.
constexpr size_t kMaxHeld = 1000;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Decodes characters into bytes, keeping what the next characters decide
// between calls.
class QPState
{
public:
    void Decode(const char* text, size_t size, std::string& out)
    {
        for (size_t i = 0; i < size; ++i)
            Put(text[i], out);
    }

    // The end of the body, which is the end of its last line: blanks before
    // it are padding and an "=" before it is a soft line break.
    void Finish(std::string& out)
    {
        if (m_state == State::Hex)
            out += m_held;
        else if (m_state == State::CarriageReturn)
            out += m_held + '\r';
        m_held.clear();
        m_state = State::Text;
    }

private:
    enum class State
    {
        Text,           // m_held: blanks that may end the line
        CarriageReturn, // m_held: the blanks before it
        Equals,         // m_held: "="
        Hex,            // m_held: "=" and a hex digit
        SoftBreak       // m_held: "=", blanks and perhaps a carriage return
    };

    void Put(char c, std::string& out)
    {
        switch (m_state)
        {
        case State::Text:
            if (IsBlank(c))
            {
                if (m_held.size() >= kMaxHeld)
                    Release(out);
                m_held += c;
            }
            else if (c == '\r')
                m_state = State::CarriageReturn;
            else if (c == '\n')
            {
                m_held.clear();
                out += c;
            }
            else
            {
                Release(out);
                if (c == '=')
                {
                    m_held = c;
                    m_state = State::Equals;
                }
                else
                    out += c;
            }
            return;
        case State::CarriageReturn:
            if (c == '\n')
            {
                m_held.clear();
                m_state = State::Text;
                out += "\r\n";
                return;
            }
            m_held += '\r';
            Literal(c, out);
            return;
        case State::Equals:
            if (HexValue(c) >= 0)
            {
                m_held += c;
                m_state = State::Hex;
            }
            else if (IsBlank(c) || c == '\r')
            {
                m_held += c;
                m_state = State::SoftBreak;
            }
            else if (c == '\n')
                Join();
            else
                Literal(c, out);
            return;
        case State::Hex:
            if (HexValue(c) >= 0)
            {
                out += static_cast<char>(HexValue(m_held[1]) * 16 + HexValue(c));
                m_held.clear();
                m_state = State::Text;
            }
            else
                Literal(c, out);
            return;
        case State::SoftBreak:
            if (c == '\n')
                Join();
            else if ((IsBlank(c) || c == '\r') && m_held.back() != '\r' && m_held.size() < kMaxHeld)
                m_held += c;
            else
                Literal(c, out);
            return;
        }
    }

    void Release(std::string& out)
    {
        out += m_held;
        m_held.clear();
    }

    // A soft line break: nothing of it is data.
    void Join()
    {
        m_held.clear();
        m_state = State::Text;
    }

    // What was held is data after all; c is read afresh.
    void Literal(char c, std::string& out)
    {
        Release(out);
        m_state = State::Text;
        Put(c, out);
    }

    State m_state = State::Text;
    std::string m_held;
};

void Write(OutputStream& out, const std::string& bytes)
{
    if (!bytes.empty())
        out.write(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

void QPDecoder::decodeBuffer(InputStream& in, OutputStream& out)
{
    constexpr int kChunk = 65536;
    QPState state;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    std::string bytes;
    int got = 0;
    while ((got = in.read(chunk.get(), kChunk)) >= 0)
    {
        bytes.clear();
        state.Decode(chunk.get(), static_cast<size_t>(got), bytes);
        Write(out, bytes);
    }
    bytes.clear();
    state.Finish(bytes);
    Write(out, bytes);
}

std::string QPDecoder::decodeBuffer(const std::string& text)
{
    QPState state;
    std::string bytes;
    state.Decode(text.data(), text.size(), bytes);
    state.Finish(bytes);
    return bytes;
}

} // namespace JDF
