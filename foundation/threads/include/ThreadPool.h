#pragma once

#include "PooledThread.h"

#include <deque>
#include <map>
#include <vector>

class Logger;

// Runs tasks on pooled threads: an idle thread when there is one (the one
// that became idle last), else a new thread while fewer than the maximum
// are busy, else the task waits in first-in first-out order for the next
// thread that becomes free. Every task that ran has its owner told, on the
// pooled thread, before the thread is idle again. The pool owns its
// threads, never the tasks.
class CThreadPool : public IThreadPoolTalkBack
{
public:
    CThreadPool();
    // Shuts down what still runs and deletes every thread.
    virtual ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // Makes minimum threads (not started); false unless 0 < minimum <= maximum.
    bool Init(int minimum, int maximum);
    // Starts the initial threads without waiting for them.
    bool Startup();
    // Never blocks for long: the task runs or waits in the queue.
    void ExecuteTask(ITask* task);
    bool ExecutionCompleted(CPooledThread* thread, ITask* task) override;
    // Shuts down the thread that runs the task (letting the task finish)
    // and puts a fresh thread in its place; while the pool shuts down, only
    // waits for the task to finish. Not for the task's own thread.
    virtual void StopRunningTask(ITask* task);
    // Lets running and waiting tasks finish, then ends every thread; false
    // when a thread did not stop cleanly. Makes no new thread once begun.
    bool Shutdown();

    int GetIdleThreadCount();
    int GetBusyThreadCount();
    int GetWaitingTaskCount();

private:
    CPooledThread* MakeThread(bool start);
    CPooledThread* TakeThreadLocked();
    bool HandOverLocked(CPooledThread* thread, ITask* task);
    void StartWaitingTasksLocked();
    void DiscardThread(CPooledThread* thread);
    void ReportNotRun(ITask* task);

    Logger* m_logger;
    int m_minimum = 0;
    int m_maximum = 0;
    wxMutex m_mutex;
    // Broadcast when a running task's entry goes and when a stop is done.
    wxCondition m_taskEnded;
    std::vector<CPooledThread*> m_idleThreads;
    std::vector<CPooledThread*> m_busyThreads;
    std::map<ITask*, CPooledThread*> m_runningTasks;
    std::deque<ITask*> m_waitingTasks;
    // Threads StopRunningTask has taken out and is still ending.
    int m_stopsUnderway = 0;
    bool m_shuttingDown = false;
    bool m_shutDown = false;
};
