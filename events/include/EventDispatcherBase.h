#pragma once

#include "EventHandlerExecutionThread.h"

#include <memory>

class IEventHandler;
class IStatusSignalGenerator;

// What the job and device dispatchers share: the handler thread of their
// print server, made by PrepareHandlerThread, started, stopped after the
// handlers queued before, and deleted with the dispatcher (handlers still
// queued are freed).
class CEventDispatcherBase
{
protected:
    CEventDispatcherBase() = default;
    ~CEventDispatcherBase();
    CEventDispatcherBase(const CEventDispatcherBase&) = delete;
    CEventDispatcherBase& operator=(const CEventDispatcherBase&) = delete;

    // Makes and creates the thread unless there is one.
    void PrepareHandlerThread(IStatusSignalGenerator* generator);
    bool StartHandlerThread();
    // Runs what was queued, then stops; false when there is no thread.
    bool StopHandlerThread();
    // Queues the handler (null: an entry the thread skips); without a
    // thread the handler is deleted.
    void Submit(IEventHandler* handler);

private:
    std::unique_ptr<CEventHandlerExecutionThread> m_pEventHandlerThread;
    bool m_stopped = false;
};
