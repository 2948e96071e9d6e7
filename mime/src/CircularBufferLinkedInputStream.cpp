/*
 * Presents a ring of buffers as one stream of bytes, holding one buffer at a time. The reads share
 * one position in the held buffer, so they can be mixed; when it reaches the length, GetData gives
 * the buffer back and waits for the next. The ring is not owned and must outlive the stream, whose
 * destructor may still return a buffer.
 */
#include "CircularBufferLinkedInputStream.h"

#include <algorithm>

CCircularBufferLinkedInputStream::CCircularBufferLinkedInputStream(platformkit::CCircularBuffer* ring) : m_ring(ring)
{
}

CCircularBufferLinkedInputStream::~CCircularBufferLinkedInputStream()
{
    ReleaseHeldBuffer();
}

void CCircularBufferLinkedInputStream::ReleaseHeldBuffer()
{
    if (!m_held)
        return;
    platformkit::CBuffer* buffer = m_held;
    m_held = nullptr;
    m_data = nullptr;
    m_ring->ReleaseBuffer(buffer);
}

int CCircularBufferLinkedInputStream::GetData()
{
    ReleaseHeldBuffer();
    // Both are zero at the end of data too, so a later read asks again instead of touching m_data.
    m_length = 0;
    m_position = 0;
    if (!m_ring)
        return 0;
    // An empty buffer is no end: the end is the ring's mark alone.
    while (platformkit::CBuffer* buffer = m_ring->GetNextReadBuffer())
    {
        if (buffer->GetDataLen() > 0)
        {
            m_held = buffer;
            m_data = reinterpret_cast<const char*>(buffer->GetBufPtr());
            m_length = buffer->GetDataLen();
            return m_length;
        }
        m_ring->ReleaseBuffer(buffer);
    }
    return 0;
}

int CCircularBufferLinkedInputStream::read()
{
    if (m_position == m_length && GetData() == 0)
        return -1;
    // Without the cast a byte 0xFF could come out as -1, the mark of the end.
    return static_cast<unsigned char>(m_data[m_position++]);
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
        std::copy(m_data + m_position, m_data + m_position + take, buffer + copied);
        m_position += take;
        copied += take;
    }
    // Bytes copied before the end are returned first; the next call gives -1.
    return copied > 0 ? copied : -1;
}

int CCircularBufferLinkedInputStream::ReadInPlace(const char*& bytes)
{
    if (m_position == m_length && GetData() == 0)
        return -1;
    bytes = m_data + m_position;
    const int taken = m_length - m_position;
    // The buffer is marked as read but stays held, which keeps the pointer valid until the next
    // read releases it.
    m_position = m_length;
    return taken;
}
