#pragma once

#include "CircularBuffer.h"
#include "jdf/Streams.h"


// Reads the bytes that a writer thread puts into a ring of buffers, in
// order, until the ring's end of data. The buffer being read is held and
// handed back to the writer once it is read through. A block read returns
// what has arrived (at least one byte) without waiting for more once it
// holds some.
class CCircularBufferLinkedInputStream : public JDF::InputStream
{
public:
    // Without a ring the stream is at its end.
    CCircularBufferLinkedInputStream() = default;
    explicit CCircularBufferLinkedInputStream(platformkit::CCircularBuffer* ring);
    ~CCircularBufferLinkedInputStream() override;
    CCircularBufferLinkedInputStream(const CCircularBufferLinkedInputStream&) = delete;
    CCircularBufferLinkedInputStream& operator=(const CCircularBufferLinkedInputStream&) = delete;

    // Hands the buffer read through back and takes the next non-empty one,
    // waiting for it; its length, or 0 once the data has ended.
    int GetData();

    int read() override;
    // -1 at the end; a negative length throws a narrow text.
    int read(char* buffer, int length) override;
    // The unread rest of the held buffer (the next one once it is read
    // through) where it lies, taken as read: its length, -1 at the end.
    // bytes stays valid until the next read.
    int ReadInPlace(const char*& bytes);

private:
    void ReleaseHeldBuffer();

    platformkit::CCircularBuffer* m_ring = nullptr;
    platformkit::CBuffer* m_held = nullptr;
    const char* m_data = nullptr;
    int m_length = 0;
    int m_position = 0;
};
