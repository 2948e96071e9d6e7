#pragma once

#include "ITask.h"
#include "MessageableWorkerThread.h"
#include "TaskRunningThread.h"

class CPooledThread;

// How a pooled thread reports to its pool that a task has run.
class IThreadPoolTalkBack
{
public:
    virtual bool ExecutionCompleted(CPooledThread* thread, ITask* task) = 0;

protected:
    ~IThreadPoolTalkBack() = default;
};

// A mailbox thread whose event 0 carries a task: it runs the task and
// then reports to its pool, also when the task threw.
class CPooledThread : public CMessageableWorkerThread, public ITaskRunningThread
{
public:
    enum
    {
        EVENT_RUN_TASK = 0
    };

    // Hands the task over; from the thread itself (a follow-up task) it is
    // taken after the current one. False when the thread has ended.
    bool RunTask(ITask* task, IThreadPoolTalkBack* pool);

protected:
    bool ProcessEvent(int type, void* data) override;
    using CMessageableWorkerThread::ProcessEvent;

private:
    IThreadPoolTalkBack* m_pool = nullptr;
};
