/*
 * Serves a string in memory as an input stream: both reads move one shared position forward and
 * give -1 once it reaches the end.
 */
#pragma once

#include "jdf/Streams.h"

#include <algorithm>
#include <cstring>
#include <string>

// Reads a string the caller keeps, in pieces of the size asked for.
class MemoryInputStream : public JDF::InputStream
{
public:
    explicit MemoryInputStream(const std::string& bytes) : m_bytes(bytes) {}
    // The cast keeps a byte of 0xFF at 255; as a signed char it would be -1 and look like the end.
    int read() override { return m_position < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_position++]) : -1; }
    int read(char* buffer, int length) override
    {
        if (m_position >= m_bytes.size())
            return -1;
        const size_t count = std::min(static_cast<size_t>(length), m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return static_cast<int>(count);
    }

private:
    const std::string& m_bytes;
    size_t m_position = 0;
};
