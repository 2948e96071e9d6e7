/*
 * Queues events and delivers them to the subscribers on a thread of its own. Relay appends an
 * event and wakes Run, which takes the queue in batches and passes each event to Deliver. One
 * mutex guards the entries, the queue and the stop flag, and it is released during calls to
 * subscribers.
 */
#include "EventRelay.h"

#include "Logger.h"

#include <algorithm>

namespace Qv
{
// Run may start at once, so the members it uses must be declared before m_thread.
CEventRelay::CEventRelay() : m_thread([this] { Run(); })
{
}

CEventRelay::~CEventRelay()
{
    Stop();
    // Still joinable only when the relay thread itself runs this destructor: it cannot join
    // itself, and destroying a joinable std::thread terminates the process.
    if (m_thread.joinable())
        m_thread.detach();
}

void CEventRelay::Stop()
{
    std::thread relayThread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_entries.clear();
        m_events.clear();
        // Taken out under the lock, so that no two callers join the same thread.
        if (m_thread.get_id() != std::this_thread::get_id())
            relayThread.swap(m_thread);
    }
    m_wake.notify_one();
    // Joined without the lock, which Run needs in order to see the flag and end.
    if (relayThread.joinable())
        relayThread.join();
}

void CEventRelay::Subscribe(QvORB::Subscriber_ptr listener, CORBA::ULong mask, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& entry : m_entries)
    {
        if (entry.listener->_is_equivalent(listener))
        {
            entry.mask = mask;
            entry.name = name;
            return;
        }
    }
    // The caller keeps its own reference, so the entry needs a duplicate.
    m_entries.push_back(Entry{QvORB::Subscriber::_duplicate(listener), mask, name});
}

void CEventRelay::Unsubscribe(QvORB::Subscriber_ptr listener)
{
    Remove(listener);
}

void CEventRelay::Relay(const CORBA::Any& event, CORBA::ULong type)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_events.push_back(Event{event, type});
    }
    m_wake.notify_one();
}

void CEventRelay::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_wake.wait(lock, [this] { return m_stopping || !m_events.empty(); });
        if (m_stopping)
            return;
        // Everything queued so far leaves in one batch, in arrival order.
        std::deque<Event> batch;
        batch.swap(m_events);
        // Subscribers may be slow or call back into the relay, so they are called unlocked.
        lock.unlock();
        for (const Event& event : batch)
        {
            if (!Deliver(event))
                break;
        }
        lock.lock();
    }
}

bool CEventRelay::Deliver(const Event& event)
{
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Works on a copy, because entries may be removed during the calls; one removed meanwhile
        // can still get this event.
        entries = m_entries;
    }
    for (const Entry& entry : entries)
    {
        // A mask of 5 accepts type 4 (5 & 4 = 4) and skips type 2 (5 & 2 = 0).
        if ((entry.mask & event.type) == 0)
            continue;
        // Asked before each call, so a stop waits for the call in progress but not for the
        // remaining subscribers.
        if (IsStopping())
            return false;
        try
        {
            entry.listener->receiveSubscription(event.event, event.type);
        }
        catch (const CORBA::Exception& error)
        {
            Logger::Initialise()->Log(0, L"Qv::Adapter : subscriber \"%s\" dropped: %s", entry.name, error._name());
            // A failing subscriber loses its entry, and the loop goes on with the next one.
            Remove(entry.listener.in());
        }
        catch (...)
        {
            Logger::Initialise()->Log(0, L"Qv::Adapter : subscriber \"%s\" dropped: unknown exception", entry.name);
            Remove(entry.listener.in());
        }
    }
    return true;
}

bool CEventRelay::IsStopping()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}

void CEventRelay::Remove(QvORB::Subscriber_ptr listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [listener](const Entry& entry) { return entry.listener->_is_equivalent(listener); }),
                    m_entries.end());
}
} // namespace Qv
