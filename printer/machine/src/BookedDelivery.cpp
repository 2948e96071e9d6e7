/*
 * Delivers printer events in the order they were added and has the job book written as far as
 * those events need, each on a thread of its own. The delivery thread swaps the whole queue out,
 * hands the events over without the lock, then raises the save number due to the highest of the
 * batch. The write thread carries the book up to that number. WaitFor returns once both have
 * caught up; destruction delivers and writes what is still outstanding before it joins.
 */
#include "BookedDelivery.h"

#include "Logger.h"
#include "PrinterJobBook.h"

#include <algorithm>

CBookedDelivery::CBookedDelivery(CPrinterJobBook& book, Deliver deliver)
    : m_book(book)
    , m_deliver(std::move(deliver))
    , m_logger(Logger::Initialise())
    , m_deliveryThread([this] { DeliverWaiting(); })
    , m_writeThread([this] { WriteBook(); })
{
}

CBookedDelivery::~CBookedDelivery()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_added.notify_all();
    m_deliveryThread.join();
    m_writeThread.join();
}

uint64_t CBookedDelivery::Add(uint64_t saves, std::unique_ptr<EventData> data, bool device)
{
    uint64_t number;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back({saves, std::move(data), device});
        number = m_nAdded++;
    }
    m_added.notify_one();
    return number;
}

// Numbers start at 0, so event 4 is delivered once m_delivered reaches 5. The save due is read
// only after that, when it already includes the event's own.
void CBookedDelivery::WaitFor(uint64_t number)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_delivered > number; });
    const uint64_t due = m_savesDue;
    m_done.wait(lock, [&] { return m_savesWritten >= due; });
}

void CBookedDelivery::WaitForAll()
{
    uint64_t added;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        added = m_nAdded;
    }
    if (added > 0)
        WaitFor(added - 1);
}

void CBookedDelivery::Write(uint64_t saves)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (saves <= m_savesDue)
            return;
        m_savesDue = saves;
    }
    m_savesDueRaised.notify_one();
}

void CBookedDelivery::DeliverWaiting()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true)
    {
        m_added.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            break;
        std::deque<SWaiting> batch;
        batch.swap(m_waiting);
        lock.unlock();
        uint64_t saves = 0;
        for (SWaiting& waiting : batch)
        {
            saves = std::max(saves, waiting.saves);
            try
            {
                m_deliver(waiting.data.release(), waiting.device);
            }
            catch (...)
            {
                m_logger->Log(0, L"%s", L"CBookedDelivery: delivering a printer event failed, the event is dropped");
            }
        }
        lock.lock();
        // A failed event counts too, or its waiter would never wake.
        m_delivered += batch.size();
        const bool writeDue = saves > m_savesDue;
        m_savesDue = std::max(m_savesDue, saves);
        if (writeDue)
            m_savesDueRaised.notify_one();
        m_done.notify_all();
    }
    m_deliveryEnded = true;
    m_savesDueRaised.notify_one();
}

void CBookedDelivery::WriteBook()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true)
    {
        m_savesDueRaised.wait(lock, [this] { return m_deliveryEnded || m_savesDue > m_savesWritten; });
        if (m_savesDue <= m_savesWritten)
            return;
        // Copied under the lock: a higher number raised during the unlocked write makes the wait
        // pass again.
        const uint64_t saves = m_savesDue;
        lock.unlock();
        m_book.WriteThrough(saves);
        lock.lock();
        m_savesWritten = saves;
        m_done.notify_all();
    }
}
