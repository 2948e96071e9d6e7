#pragma once

#include "CircularBuffer.h"
#include "jdf/Streams.h"

#include <memory>

// Reads the bytes that a writer thread puts into a ring of buffers, in
// order, until the ring's end of data. Each filled buffer is copied out and
// handed back to the writer at once. A block read returns what has arrived
// (at least one byte) without waiting for more once it holds some.
class CCircularBufferLinkedInputStream : public JDF::InputStream
{
public:
    // Without a ring the stream is at its end.
    CCircularBufferLinkedInputStream() = default;
    explicit CCircularBufferLinkedInputStream(platformkit::CCircularBuffer* ring);

    // Refills the local buffer with the next non-empty buffer of the ring,
    // waiting for one; 0 once the data has ended.
    int GetData();

    int read() override;
    // -1 at the end; a negative length throws a narrow text.
    int read(char* buffer, int length) override;

private:
    platformkit::CCircularBuffer* m_ring = nullptr;
    std::unique_ptr<char[]> m_local;
    int m_length = 0;
    int m_position = 0;
};
