#include "CircularBuffer.h"

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platformkit
{
namespace
{
// Waiting sides look again at least this often.
const unsigned long RECHECK_MS = 100;
const wchar_t* const BAD_STATE = L" \nCircular Buffer is in bad state";

size_t PageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// At least one page, in whole pages.
size_t BlockSize(int count, int size)
{
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(size);
    const size_t page = PageSize();
    return bytes == 0 ? page : (bytes + page - 1) / page * page;
}
} // namespace

CCircularBuffer::CCircularBuffer(int count, int size)
    : m_count(count), m_size(size), m_readerEvent(m_mutex), m_writerEvent(m_mutex)
{
    if (count < 1 || size < 0)
        throw "Invalid arguments nBuffers or Bufsize";
    // Mapped pages read as zeroes and take memory only once written.
    m_blockSize = BlockSize(count, size);
    void* block = mmap(nullptr, m_blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw "The memory of the buffer ring could not be mapped";
    m_block = static_cast<unsigned char*>(block);
    m_buffers.reserve(static_cast<size_t>(count));
    m_written.assign(static_cast<size_t>(count), false);
    for (int index = 0; index < count; ++index)
    {
        m_buffers.push_back(std::make_unique<CBuffer>(m_block + static_cast<size_t>(index) * size, size));
        m_writeQueue.push_back(m_buffers.back().get());
    }
}

CCircularBuffer::~CCircularBuffer()
{
    munmap(m_block, m_blockSize);
}

CBuffer* CCircularBuffer::GetNextWriteBuffer()
{
    return WaitForBuffer(m_writeQueue, m_writerStarved, m_writerEvent, BUFTYPE_WRITE);
}

CBuffer* CCircularBuffer::GetNextReadBuffer()
{
    return WaitForBuffer(m_readQueue, m_readerStarved, m_readerEvent, BUFTYPE_READ);
}

CBuffer* CCircularBuffer::WaitForBuffer(std::deque<CBuffer*>& queue, bool& starved, wxCondition& event, BUFTYPE type)
{
    wxMutexLocker lock(m_mutex);
    if (queue.empty() && !m_endOfData)
    {
        starved = true;
        // The queue is looked at under the mutex that the release signals
        // under, so a release cannot slip in unseen.
        while (queue.empty() && !m_endOfData)
            event.WaitTimeout(RECHECK_MS);
        starved = false;
    }
    if (queue.empty())
        return nullptr;
    CBuffer* buffer = queue.front();
    queue.pop_front();
    buffer->SetType(type);
    if (type == BUFTYPE_WRITE)
        m_written[IndexOf(buffer)] = true;
    return buffer;
}

void CCircularBuffer::ReleaseBuffer(CBuffer* buffer)
{
    if (!buffer)
        return;
    // Only a partner that waits is woken: it looks at the queues under the
    // same mutex before it waits.
    wxMutexLocker lock(m_mutex);
    if (buffer->GetType() == BUFTYPE_WRITE)
    {
        PushToRead(buffer);
        if (m_readerStarved && m_readerEvent.Signal() != wxCOND_NO_ERROR)
            throw L" ReleaseBuffer::  writeevent Single Failed";
    }
    else
    {
        PushToWrite(buffer);
        if (m_writerStarved && m_writerEvent.Signal() != wxCOND_NO_ERROR)
            throw L" ReleaseBuffer::  m_readevent Single Failed";
    }
}

void CCircularBuffer::PushToRead(CBuffer* buffer)
{
    if (static_cast<int>(m_readQueue.size()) >= m_count)
        throw BAD_STATE;
    m_readQueue.push_back(buffer);
}

void CCircularBuffer::PushToWrite(CBuffer* buffer)
{
    if (static_cast<int>(m_writeQueue.size()) >= m_count)
    {
        std::printf("\n PushToWrite Circular Buffer is in bad state");
        std::fflush(stdout);
        throw BAD_STATE;
    }
    m_writeQueue.push_back(buffer);
}

void CCircularBuffer::SetEndOfDataSupply()
{
    wxMutexLocker lock(m_mutex);
    m_endOfData = true;
    m_readerEvent.Broadcast();
    m_writerEvent.Broadcast();
}

bool CCircularBuffer::IsEndOfDataSupply()
{
    wxMutexLocker lock(m_mutex);
    return m_endOfData && m_readQueue.empty();
}

void CCircularBuffer::ClearEndOfDataSupply()
{
    wxMutexLocker lock(m_mutex);
    m_endOfData = false;
}

int CCircularBuffer::GetWriteQSize()
{
    wxMutexLocker lock(m_mutex);
    return static_cast<int>(m_writeQueue.size());
}

int CCircularBuffer::GetReadQSize()
{
    wxMutexLocker lock(m_mutex);
    return static_cast<int>(m_readQueue.size());
}

bool CCircularBuffer::reinit()
{
    wxMutexLocker lock(m_mutex);
    // Only what may hold bytes is zeroed: pages stay resident for the next
    // use, and the ring's unused pages are never touched. A buffer still in
    // hand may be written on, so it is zeroed again next time.
    std::vector<bool> inHand(m_buffers.size(), true);
    for (CBuffer* buffer : m_writeQueue)
        inHand[IndexOf(buffer)] = false;
    for (CBuffer* buffer : m_readQueue)
        inHand[IndexOf(buffer)] = false;
    for (size_t index = 0; index < m_buffers.size(); ++index)
    {
        if (m_written[index])
            std::memset(m_buffers[index]->GetBufPtr(), 0, static_cast<size_t>(m_size));
        m_written[index] = m_written[index] && inHand[index];
    }
    // Emptied without touching their pages again.
    for (CBuffer* buffer : m_writeQueue)
        buffer->ReleaseBufPtr(0);
    for (CBuffer* buffer : m_readQueue)
        buffer->ReleaseBufPtr(0);
    m_writeQueue.insert(m_writeQueue.end(), m_readQueue.begin(), m_readQueue.end());
    m_readQueue.clear();
    // A side that waits still does: it clears its own mark.
    m_endOfData = false;
    return true;
}

void CCircularBuffer::GiveBackMemory()
{
    wxMutexLocker lock(m_mutex);
    // Where the system refuses, the pages are zeroed in place.
    if (madvise(m_block, m_blockSize, MADV_DONTNEED) != 0)
        std::memset(m_block, 0, m_blockSize);
}

size_t CCircularBuffer::IndexOf(CBuffer* buffer) const
{
    return static_cast<size_t>((buffer->GetBufPtr() - m_block) / (m_size > 0 ? m_size : 1));
}

size_t CCircularBuffer::GetResidentBytes() const
{
    const size_t page = PageSize();
    std::vector<unsigned char> pages(m_blockSize / page);
    if (mincore(m_block, m_blockSize, pages.data()) != 0)
        return m_blockSize;
    size_t resident = 0;
    for (unsigned char state : pages)
        resident += (state & 1) ? page : 0;
    return resident;
}

void CCircularBuffer::DoCleanup()
{
    wxMutexLocker lock(m_mutex);
    if (!m_readQueue.empty())
        m_writerEvent.Signal();
    if (!m_writeQueue.empty())
        m_readerEvent.Signal();
}
} // namespace platformkit
