#pragma once

// The double's subscribers and the one thread that publishes to them:
// events leave in the order they were requested, never inside the call
// that requested them, to every subscriber whose mask has the event's bit.
// A subscriber that cannot be reached is dropped; a connection that fails
// is tried once more on a new connection first. Events of a printer job
// carry its id, so that those not yet sent can be withdrawn.

#include "QvJobServerControl.hh"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CEventPublisher
{
public:
    using Clock = std::chrono::steady_clock;

    CEventPublisher();
    ~CEventPublisher();
    CEventPublisher(const CEventPublisher&) = delete;
    CEventPublisher& operator=(const CEventPublisher&) = delete;

    // The same subscriber again replaces its entry.
    void Subscribe(QvORB::Subscriber_ptr listener, CORBA::ULong mask, CORBA::Long flags, const char* name);
    void Unsubscribe(QvORB::Subscriber_ptr listener);
    QvJobServerDouble::SubscriberSequence* Subscribers() const;

    // No printer job: an event that is never withdrawn.
    static const CORBA::Long NO_JOB = -1;

    // Queues an event; it leaves once due and once every event queued
    // before it has left.
    void Publish(const CORBA::Any& event, CORBA::ULong type, Clock::time_point due = Clock::now(),
                 CORBA::Long jobId = NO_JOB);
    // Queues an event to leave at once (after those queued before it) and
    // returns once it has been handed to every subscriber, or was dropped.
    void PublishAndWait(const CORBA::Any& event, CORBA::ULong type, CORBA::Long jobId = NO_JOB);
    // Drops the job's events not yet sent.
    void Withdraw(CORBA::Long jobId);

    // Forgets every subscriber and every event not yet sent.
    void Clear();

    // Ends the thread; events not yet sent are dropped (a caller waiting for
    // one returns).
    void Stop();

private:
    struct Pending
    {
        Clock::time_point due;
        CORBA::Any event;
        CORBA::ULong type;
        CORBA::Long jobId;
        // Set once the event has left (or was dropped).
        std::shared_ptr<std::promise<void>> sent;
    };

    void Run();
    void Deliver(const Pending& pending);
    // Hands the event to listener; throws what the call threw, a broken
    // connection (COMM_FAILURE) only when a new one fails too.
    static void Send(QvORB::Subscriber_ptr listener, const Pending& pending);
    void Drop(QvORB::Subscriber_ptr listener);
    // Empties the queue, releasing whoever waits for an event in it; the
    // mutex is held.
    void DropQueue();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<QvJobServerDouble::SubscriberRecord> m_subscribers;
    std::deque<Pending> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};
