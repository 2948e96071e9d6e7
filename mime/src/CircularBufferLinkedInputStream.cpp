#include "CircularBufferLinkedInputStream.h"

#include <algorithm>

CCircularBufferLinkedInputStream::CCircularBufferLinkedInputStream(platformkit::CCircularBuffer* ring)
    : m_ring(ring), m_local(new char[static_cast<size_t>(std::max(ring->GetMaxBufferLen(), 1))])
{
}

int CCircularBufferLinkedInputStream::GetData()
{
    m_length = 0;
    m_position = 0;
    if (!m_ring)
        return 0;
    // An empty buffer is no end: the end is the ring's mark alone.
    while (m_length == 0)
    {
        platformkit::CBuffer* buffer = m_ring->GetNextReadBuffer();
        if (!buffer)
            return 0;
        const int size = buffer->GetDataLen();
        if (size > 0)
            buffer->CopyTo(reinterpret_cast<unsigned char*>(m_local.get()), size);
        m_ring->ReleaseBuffer(buffer);
        m_length = size;
    }
    return m_length;
}

int CCircularBufferLinkedInputStream::read()
{
    if (m_position == m_length && GetData() == 0)
        return -1;
    return static_cast<unsigned char>(m_local[m_position++]);
}

int CCircularBufferLinkedInputStream::read(char* buffer, int length)
{
    if (length < 0)
        throw "CCircularBufferLinkedInputStream : blen argument is out of bounds";
    if (length == 0)
        return 0;
    int copied = 0;
    while (copied < length)
    {
        if (m_position == m_length)
        {
            // Hand over what has arrived rather than wait for more.
            if (copied > 0 && m_ring->GetReadQSize() == 0)
                break;
            if (GetData() == 0)
                break;
        }
        const int take = std::min(length - copied, m_length - m_position);
        std::copy(m_local.get() + m_position, m_local.get() + m_position + take, buffer + copied);
        m_position += take;
        copied += take;
    }
    return copied > 0 ? copied : -1;
}
