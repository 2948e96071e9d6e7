#pragma once

#include "EventHandlerExecutionThread.h"

#include <memory>
#include <string>

class IEventHandler;
class IStatusSignalGenerator;

// What the job and device dispatchers share: the handler threads of their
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

    // Makes the handler threads unless there are some.
    void PrepareHandlerThread(IStatusSignalGenerator* generator, size_t threads = 1);
    bool StartHandlerThread();
    // Runs what was queued, then stops; false when there are no threads.
    bool StopHandlerThread();
    // Queues the handler behind the earlier ones of its key (null: nothing
    // is queued); without threads the handler is deleted.
    void Submit(IEventHandler* handler, const std::wstring& key = std::wstring());

private:
    std::unique_ptr<CEventHandlerExecutionThread> m_pEventHandlerThread;
    bool m_stopped = false;
};
