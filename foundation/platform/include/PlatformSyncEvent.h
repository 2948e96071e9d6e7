#pragma once

#include "SyncEvent.h"

namespace platformkit
{
// This library's wake-up event for one waiting thread: the waiting thread
// arms it and keeps its mutex except while inside a wait, so Signal(true)
// blocks until that thread waits and is then certain to wake it, while
// Signal(false) is lost when nobody waits.
class CSyncEvent
{
public:
    CSyncEvent() = default;
    virtual ~CSyncEvent() = default;
    CSyncEvent(const CSyncEvent&) = delete;
    CSyncEvent& operator=(const CSyncEvent&) = delete;

    // Arms the event for the calling thread; always true.
    bool InitEvent() { return m_event.InitEvent(); }
    // Gives the mutex back when the waiting thread will wait no more.
    void Disarm() { m_event.Disarm(); }
    // 0 when signalled, else the condition's error (2: time ran out);
    // ms 0 waits without limit.
    int Wait(unsigned long ms) { return m_event.Wait(ms); }
    bool Signal(bool lock) { return m_event.Signal(lock); }
    bool WaitAndSignal() { return m_event.WaitAndSignal(); }

private:
    ::CSyncEvent m_event;
};
} // namespace platformkit
