/*
 * Sends events to subscribers from one thread of its own. Publish and PublishAndWait append to
 * m_queue and wake that thread; Run takes the front entry once it is due and Deliver sends it to
 * each subscriber whose mask fits. m_mutex guards the queue, the subscribers and the stop flag,
 * but is not held during remote calls, so a slow subscriber does not block the other methods. An
 * entry's promise is completed when the entry has been handled or dropped.
 */
#include "EventPublisher.h"

#include <algorithm>
#include <iostream>

namespace
{
bool SameListener(const QvJobServerDouble::SubscriberRecord& record, QvORB::Subscriber_ptr listener)
{
    return record.listener->_is_equivalent(listener);
}
} // namespace

// The thread starts at once, so the members Run uses must be initialised before m_thread.
CEventPublisher::CEventPublisher() : m_thread([this] { Run(); })
{
}

CEventPublisher::~CEventPublisher()
{
    Stop();
}

void CEventPublisher::Subscribe(QvORB::Subscriber_ptr listener, CORBA::ULong mask, CORBA::Long flags,
                                const char* name)
{
    QvJobServerDouble::SubscriberRecord record;
    // The passed reference stays the caller's; the record needs one of its own.
    record.listener = QvORB::Subscriber::_duplicate(listener);
    record.mask = mask;
    record.flags = flags;
    record.name = name;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A listener that subscribes again replaces its record, so it gets an event once and under the
    // new mask.
    auto known = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                              [listener](const auto& entry) { return SameListener(entry, listener); });
    if (known != m_subscribers.end())
        *known = record;
    else
        m_subscribers.push_back(record);
}

void CEventPublisher::Unsubscribe(QvORB::Subscriber_ptr listener)
{
    Drop(listener);
}

QvJobServerDouble::SubscriberSequence* CEventPublisher::Subscribers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* sequence = new QvJobServerDouble::SubscriberSequence;
    sequence->length(static_cast<CORBA::ULong>(m_subscribers.size()));
    for (CORBA::ULong i = 0; i < sequence->length(); ++i)
        (*sequence)[i] = m_subscribers[i];
    return sequence;
}

void CEventPublisher::Publish(const CORBA::Any& event, CORBA::ULong type, Clock::time_point due, CORBA::Long jobId)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Entries leave in the order they were queued, not sorted by due: due is the earliest
        // moment, and an entry also waits for those ahead of it.
        m_queue.push_back(Pending{due, event, type, jobId, nullptr});
    }
    m_wake.notify_one();
}

void CEventPublisher::PublishAndWait(const CORBA::Any& event, CORBA::ULong type, CORBA::Long jobId)
{
    auto sent = std::make_shared<std::promise<void>>();
    std::future<void> done = sent->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked under the lock: once Run has ended nobody would complete the promise, and the
        // wait below would never return.
        if (m_stopping)
            return;
        m_queue.push_back(Pending{Clock::now(), event, type, jobId, sent});
    }
    m_wake.notify_one();
    // Waits without the lock, which Run needs to take the entry. The publishing thread itself must
    // not get here, as it would wait for its own work.
    done.wait();
}

void CEventPublisher::Withdraw(CORBA::Long jobId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto pending = m_queue.begin(); pending != m_queue.end();)
    {
        if (pending->jobId != jobId)
        {
            ++pending;
            continue;
        }
        // Frees a PublishAndWait caller whose event will not be sent. An event Run has already
        // taken from the queue is not called back.
        if (pending->sent)
            pending->sent->set_value();
        pending = m_queue.erase(pending);
    }
}

void CEventPublisher::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subscribers.clear();
    DropQueue();
}

// The caller holds m_mutex. Entries leave the queue under the same lock, so no promise is
// completed twice, which would throw.
void CEventPublisher::DropQueue()
{
    for (Pending& pending : m_queue)
        if (pending.sent)
            pending.sent->set_value();
    m_queue.clear();
}

void CEventPublisher::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // A later Stop, such as the destructor's, finds the thread already joined and skips this.
    if (m_thread.joinable())
        m_thread.join();
}

void CEventPublisher::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping)
    {
        if (m_queue.empty())
        {
            m_wake.wait(lock);
            continue;
        }
        const Clock::time_point due = m_queue.front().due;
        if (Clock::now() < due)
        {
            // Wakes at due or earlier on a notify. Either way the loop starts over, since the
            // front entry may have been withdrawn or the stop flag set.
            m_wake.wait_until(lock, due);
            continue;
        }
        // Copied out, because the queue may change while the lock is released for the delivery.
        Pending pending = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        Deliver(pending);
        if (pending.sent)
            pending.sent->set_value();
        lock.lock();
    }
    // Whoever still waits in PublishAndWait is let go when the thread ends.
    DropQueue();
}

void CEventPublisher::Deliver(const Pending& pending)
{
    std::vector<QvJobServerDouble::SubscriberRecord> subscribers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Sending works on a copy, so subscribers may come and go meanwhile, and Drop below can
        // take the lock itself.
        subscribers = m_subscribers;
    }
    for (const auto& subscriber : subscribers)
    {
        // One shared bit is enough: mask 5 takes type 4 (5 & 4 = 4) but not type 2 (5 & 2 = 0).
        if ((subscriber.mask & pending.type) == 0)
            continue;
        try
        {
            Send(subscriber.listener.in(), pending);
        }
        catch (const CORBA::Exception& error)
        {
            std::cerr << "qvjobserverd: dropping subscriber \"" << subscriber.name.in() << "\": " << error._name()
                      << std::endl;
            // Only the failing subscriber is removed; the loop goes on to the others.
            Drop(subscriber.listener.in());
        }
    }
}

// Tries at most twice. Any other exception, or a failure of the second try, reaches Deliver, which
// drops the subscriber.
void CEventPublisher::Send(QvORB::Subscriber_ptr listener, const Pending& pending)
{
    try
    {
        listener->receiveSubscription(pending.event, pending.type);
    }
    catch (const CORBA::COMM_FAILURE&)
    {
        // The ORB keeps idle connections: the one it used may lead to an
        // earlier process that listened on the subscriber's port. The
        // failure closed it, so this call opens a new one.
        listener->receiveSubscription(pending.event, pending.type);
    }
}

// Takes m_mutex itself, so the caller must not hold it. An unknown listener changes nothing.
void CEventPublisher::Drop(QvORB::Subscriber_ptr listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                       [listener](const auto& entry) { return SameListener(entry, listener); }),
                        m_subscribers.end());
}
