#pragma once

#include <memory>

class wxCondition;
class wxMutex;

// A wake-up event for one waiting thread. That thread arms the event by
// locking its mutex and keeps the mutex except while inside a wait, so:
// - Signal(true) takes the mutex first and therefore blocks until the
//   waiting thread is inside a wait, which it then certainly wakes;
// - Signal(false) acts at once and is lost when nobody waits.
// The waiting thread calls Disarm when it will wait no more; a signal with
// the lock then passes straight through instead of blocking for ever.
class CSyncEvent
{
public:
    CSyncEvent();
    virtual ~CSyncEvent();
    CSyncEvent(const CSyncEvent&) = delete;
    CSyncEvent& operator=(const CSyncEvent&) = delete;

    // Arms the event for the calling thread; always true.
    bool InitEvent();
    // Gives the mutex back; called by the waiting thread only.
    void Disarm();
    // Waits for a signal, at most ms milliseconds (0: without limit).
    // 0 when signalled, else the condition's error (2: time ran out).
    int Wait(unsigned long ms);
    bool WaitEx(unsigned long ms);
    // Always true.
    bool Signal(bool lock);
    bool WaitAndSignal();
    // Wakes every waiter without taking the mutex; true without error.
    bool Broadcast();

private:
    std::unique_ptr<wxMutex> m_mutex;
    std::unique_ptr<wxCondition> m_condition;
    bool m_armed = false;
};
