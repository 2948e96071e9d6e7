/*
 * Keeps a count of valid bytes over memory that the caller supplies. Writing and filling in place
 * set that count, copying out is bounded by it, and clearing zeroes no further than it reaches.
 */
#include "Buffer.h"

#include <cstring>

namespace platformkit
{
namespace
{
const wchar_t* const WRITE_FAILURE = L"CBuffer::write Invalid argumments";
const wchar_t* const COPY_FAILURE = L"CBuffer::CopyTo Invalid argumments";
} // namespace

CBuffer::CBuffer(unsigned char* data, int capacity) : m_data(data), m_capacity(capacity)
{
}

int CBuffer::write(const unsigned char* source, int n)
{
    if (n < 0 || n > m_capacity || (n > 0 && !source))
        throw WRITE_FAILURE;
    if (n > 0)
        std::memcpy(m_data, source, static_cast<size_t>(n));
    m_length = n;
    return n;
}

int CBuffer::CopyTo(unsigned char* destination, int n) const
{
    return CopyTo(destination, 0, n);
}

int CBuffer::CopyTo(unsigned char* destination, int offset, int n) const
{
    // The sum is widened so that a large offset plus n cannot overflow int. With 5 bytes held,
    // offset 3 takes n 2 but throws for n 3.
    if (!destination || n <= 0 || offset < 0 || static_cast<long long>(offset) + n > m_length)
        throw COPY_FAILURE;
    std::memcpy(destination, m_data + offset, static_cast<size_t>(n));
    return n;
}

bool CBuffer::ReleaseBufPtr(int n)
{
    if (n < 0 || n > m_capacity)
        return false;
    m_length = n;
    return true;
}

void CBuffer::clear()
{
    if (m_length > 0)
        std::memset(m_data, 0, static_cast<size_t>(m_length));
}

void CBuffer::reinit()
{
    // Must run before the length is reset, because clear zeroes only m_length bytes.
    clear();
    m_length = 0;
}
} // namespace platformkit
