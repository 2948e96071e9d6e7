#pragma once

#include "WorkerThread.h"

#include <deque>
#include <string>

// Works off a first-in first-out queue of untyped task pointers, one at a
// time, in ProcessTask. The queue never deletes what a pointer points to:
// that is the derived class's business.
class CQueuedTaskThread : public CWorkerThread
{
public:
    CQueuedTaskThread();

    bool Init();
    bool Startup();
    // Appends a task from any thread and wakes the thread; always true.
    bool AddTask(void* task);
    // Queues the stop request behind the tasks already queued and waits
    // until the thread has processed them and ended; always true.
    bool Shutdown() override;

protected:
    ExitCode Entry() override;
    // The base answers true for the values 0 and 3 and false otherwise.
    virtual bool ProcessTask(void* task);
    std::wstring TypeName() const;
    // Empties the queue and hands back the tasks it held (stop requests
    // left out), for a derived destructor to free what was never run.
    std::deque<void*> TakeQueuedTasks();

private:
    void* TakeNextTask();
    void SignalStopped();

    bool m_running = true;
    std::deque<void*> m_queue;
    bool m_stopped = false;
    wxMutex m_queueMutex;
    wxCondition m_workAdded;
    wxCondition m_stoppedChanged;
};
