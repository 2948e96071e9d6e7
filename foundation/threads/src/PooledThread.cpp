#include "PooledThread.h"

#include "GuardedCall.h"

namespace
{
const wchar_t* const PROCESS_EVENT_FAILURE = L"Exception caught in CPooledThread::ProcessEvent";
}

bool CPooledThread::RunTask(ITask* task, IThreadPoolTalkBack* pool)
{
    m_pool = pool;
    return SendEvent(EVENT_RUN_TASK, task);
}

bool CPooledThread::ProcessEvent(int type, void* data)
{
    if (type != EVENT_RUN_TASK)
        return CMessageableWorkerThread::ProcessEvent(type, data);
    ITask* task = static_cast<ITask*>(data);
    GuardedCall(m_logger, PROCESS_EVENT_FAILURE, [&] { task->Execute(this); });
    // The pool hears of every task, also one that threw, so that its owner
    // is told and this thread becomes idle again.
    if (m_pool)
        GuardedCall(m_logger, PROCESS_EVENT_FAILURE, [&] { m_pool->ExecutionCompleted(this, task); });
    return true;
}
