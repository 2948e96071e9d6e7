#pragma once

// The adapter service's subscribers and the one thread that hands them the
// job server's events, in arrival order, each to every subscriber whose
// mask has the event's bit. A subscriber that fails is dropped.

#include "QvORB.hh"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Qv
{
class CEventRelay
{
public:
    CEventRelay();
    // Stops first.
    ~CEventRelay();
    CEventRelay(const CEventRelay&) = delete;
    CEventRelay& operator=(const CEventRelay&) = delete;

    void Subscribe(QvORB::Subscriber_ptr listener, CORBA::ULong mask, const std::string& name);
    void Unsubscribe(QvORB::Subscriber_ptr listener);
    // Queues an event for the relay thread; returns at once.
    void Relay(const CORBA::Any& event, CORBA::ULong type);
    // Drops the subscribers and what is queued and ends the relay thread:
    // once it has returned no subscriber is called again. Asked on the
    // relay thread, that thread ends after the call it is in. Events
    // relayed afterwards are dropped.
    void Stop();

private:
    struct Entry
    {
        QvORB::Subscriber_var listener;
        CORBA::ULong mask;
        std::string name;
    };
    struct Event
    {
        CORBA::Any event;
        CORBA::ULong type;
    };

    void Run();
    // False, the event left undelivered, once the relay is stopping.
    bool Deliver(const Event& event);
    bool IsStopping();
    void Remove(QvORB::Subscriber_ptr listener);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Entry> m_entries;
    std::deque<Event> m_events;
    bool m_stopping = false;
    std::thread m_thread;
};

// The subscriber the adapter service registers with the job server: it
// only queues what arrives on the relay, so the job server's call returns
// before any subscriber of the service sees the event.
class CRelaySubscriber : public POA_QvORB::Subscriber
{
public:
    explicit CRelaySubscriber(std::shared_ptr<CEventRelay> relay) : m_relay(std::move(relay)) {}
    void receiveSubscription(const CORBA::Any& event, CORBA::ULong type) override { m_relay->Relay(event, type); }

private:
    std::shared_ptr<CEventRelay> m_relay;
};
} // namespace Qv
