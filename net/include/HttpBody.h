#pragma once

#include <cstdint>
#include <string>

// A message body sent in pieces, its length known before the first: a body
// of any length goes out with bounded memory.
class IHttpBody
{
public:
    virtual uint64_t GetSize() const = 0;
    // Up to length bytes from offset into piece (fewer only at the end);
    // false when they could not be read.
    virtual bool ReadAt(uint64_t offset, size_t length, std::string& piece) const = 0;

protected:
    ~IHttpBody() = default;
};

// A body held in one string (not copied; it must outlive the body).
class CStringBody : public IHttpBody
{
public:
    explicit CStringBody(const std::string& text) : m_text(text) {}
    uint64_t GetSize() const override { return m_text.size(); }
    bool ReadAt(uint64_t offset, size_t length, std::string& piece) const override
    {
        if (offset > m_text.size())
            return false;
        piece.assign(m_text, static_cast<size_t>(offset), length);
        return true;
    }

private:
    const std::string& m_text;
};
