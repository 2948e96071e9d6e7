#include "CircularBuffer.h"

#include <cstdio>
#include <cstring>

namespace platformkit
{
namespace
{
// Waiting sides look again at least this often.
const unsigned long RECHECK_MS = 100;
const wchar_t* const BAD_STATE = L" \nCircular Buffer is in bad state";
} // namespace

CCircularBuffer::CCircularBuffer(int count, int size)
    : m_count(count), m_size(size), m_readerEvent(m_mutex), m_writerEvent(m_mutex)
{
    if (count < 1 || size < 0)
        throw "Invalid arguments nBuffers or Bufsize";
    const size_t total = static_cast<size_t>(count) * static_cast<size_t>(size);
    m_block.reset(new unsigned char[total > 0 ? total : 1]());
    m_buffers.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index)
    {
        m_buffers.push_back(std::make_unique<CBuffer>(m_block.get() + static_cast<size_t>(index) * size, size));
        m_writeQueue.push_back(m_buffers.back().get());
    }
}

CCircularBuffer::~CCircularBuffer() = default;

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
    return buffer;
}

void CCircularBuffer::ReleaseBuffer(CBuffer* buffer)
{
    if (!buffer)
        return;
    bool partnerStarved = false;
    {
        wxMutexLocker lock(m_mutex);
        if (buffer->GetType() == BUFTYPE_WRITE)
        {
            partnerStarved = m_readerStarved;
            PushToRead(buffer);
            if (m_readerEvent.Signal() != wxCOND_NO_ERROR)
                throw L" ReleaseBuffer::  writeevent Single Failed";
        }
        else
        {
            partnerStarved = m_writerStarved;
            PushToWrite(buffer);
            if (m_writerEvent.Signal() != wxCOND_NO_ERROR)
                throw L" ReleaseBuffer::  m_readevent Single Failed";
        }
    }
    // Lets a partner that waited for this buffer run.
    if (partnerStarved)
        wxThread::Yield();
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
    std::memset(m_block.get(), 0, static_cast<size_t>(m_count) * static_cast<size_t>(m_size));
    for (CBuffer* buffer : m_writeQueue)
        buffer->reinit();
    for (CBuffer* buffer : m_readQueue)
        buffer->reinit();
    m_writeQueue.insert(m_writeQueue.end(), m_readQueue.begin(), m_readQueue.end());
    m_readQueue.clear();
    m_endOfData = false;
    m_readerStarved = false;
    m_writerStarved = false;
    return true;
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
