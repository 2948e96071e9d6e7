#pragma once

#include "Buffer.h"

#include <wx/thread.h>

#include <deque>
#include <cstddef>
#include <memory>
#include <vector>

namespace platformkit
{
// A fixed ring of equal buffers over one block of memory, handing a stream
// of bytes from one writer thread to one reader thread. Handing a buffer
// over moves a pointer between the free (write) queue and the filled
// (read) queue, never bytes; a released buffer wakes a waiting partner at
// once. Every buffer is always in one queue or in the writer's or the
// reader's hands. The block is mapped memory: only pages that were written
// are resident, until GiveBackMemory. A broken ring throws constant wide texts;
// invalid sizes at construction, or a block that cannot be mapped, throw a
// constant narrow text.
class CCircularBuffer
{
public:
    CCircularBuffer(int count, int size);
    ~CCircularBuffer();
    CCircularBuffer(const CCircularBuffer&) = delete;
    CCircularBuffer& operator=(const CCircularBuffer&) = delete;

    // Waits while no buffer is free and the data has not ended; null once
    // it has ended and none is free.
    CBuffer* GetNextWriteBuffer();
    // Waits while no buffer is filled and the data has not ended; null
    // once it has ended and none is filled.
    CBuffer* GetNextReadBuffer();
    // A written buffer goes to the reader, a read one back to the writer.
    void ReleaseBuffer(CBuffer* buffer);

    // Marks the end of the data and wakes both sides.
    void SetEndOfDataSupply();
    // The data has ended and no filled buffer is left.
    bool IsEndOfDataSupply();
    void ClearEndOfDataSupply();

    int GetMaxBufferLen() const { return m_size; }
    int GetWriteQSize();
    int GetReadQSize();

    // Zeroes every buffer handed out for writing since the last reinit
    // (buffers in hand too) and makes every buffer in a queue free and
    // empty (free ones first); buffers in hand are left alone. Always true.
    bool reinit();
    // With no buffer in hand: gives the block's pages back to the system;
    // they read as zeroes and take memory again once written.
    void GiveBackMemory();
    // Bytes of the block that are resident now.
    size_t GetResidentBytes() const;
    // Wakes a side that has buffers waiting for it.
    void DoCleanup();

private:
    CBuffer* WaitForBuffer(std::deque<CBuffer*>& queue, bool& starved, wxCondition& event, BUFTYPE type);
    void PushToRead(CBuffer* buffer);
    void PushToWrite(CBuffer* buffer);
    size_t IndexOf(CBuffer* buffer) const;

    std::deque<CBuffer*> m_writeQueue;
    std::deque<CBuffer*> m_readQueue;
    // A private anonymous mapping of m_blockSize bytes (whole pages).
    unsigned char* m_block = nullptr;
    size_t m_blockSize = 0;
    std::vector<std::unique_ptr<CBuffer>> m_buffers;
    // Per buffer: handed out for writing since the last zeroing.
    std::vector<bool> m_written;
    int m_count;
    int m_size;
    bool m_endOfData = false;
    bool m_readerStarved = false;
    bool m_writerStarved = false;
    wxMutex m_mutex;
    wxCondition m_readerEvent;
    wxCondition m_writerEvent;
};
} // namespace platformkit
