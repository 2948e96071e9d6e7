/*
 * Hands tasks to a thread pool behind one atomic flag. Init makes the pool and raises the flag
 * only when the pool accepted its sizes, TakeTask and RemoveTask look at the flag before they
 * touch the pool, and Shutdown lowers it before it stops the threads. A task that comes while the
 * flag is down is told NotRun and reported to its owner.
 */
#include "TaskRunner.h"

#include "ConfigStore.h"
#include "GuardedCall.h"
#include "IJDFCTask.h"
#include "Logger.h"
#include "ThreadPool.h"

#include <new>

CTaskRunner::~CTaskRunner()
{
    delete m_pThreadPool;
}

bool CTaskRunner::Init()
{
    m_pLogger = Logger::Initialise();
    // Lowered first, so that a failed allocation below leaves the runner refusing tasks.
    m_bTakingTasks = false;
    delete m_pThreadPool;
    m_pThreadPool = new (std::nothrow) CThreadPool();
    if (!m_pThreadPool)
    {
        m_pLogger->Log(5, L"%s", L"Memory allocation failed in CTaskRuner::Init");
        return false;
    }
    const int minimum = ConfigStore::GetThreadPoolMin();
    const int maximum = ConfigStore::GetThreadPoolMax();
    const bool ready = m_pThreadPool->Init(minimum, maximum);
    if (!ready)
        m_pLogger->Log(0, L"The task thread pool cannot be made of \"ThreadPoolCapacity/Min\" %d and "
                          L"\"ThreadPoolCapacity/Max\" %d threads (a minimum above 0, a maximum not below it)",
                       minimum, maximum);
    m_bTakingTasks = ready;
    return ready;
}

bool CTaskRunner::Startup()
{
    // The flag is tested first because it is up only when a pool exists.
    return m_bTakingTasks && m_pThreadPool->Startup();
}

bool CTaskRunner::Shutdown()
{
    m_bTakingTasks = false;
    return !m_pThreadPool || m_pThreadPool->Shutdown();
}

void CTaskRunner::TakeTask(IJDFCTask* task)
{
    if (!task)
        return;
    if (!m_bTakingTasks)
        return ReportNotRun(task, L"CTaskRunner::TakeTask()");
    m_pThreadPool->ExecuteTask(task);
}

void CTaskRunner::RemoveTask(IJDFCTask* runningTask, IJDFCTask* replacement)
{
    if (!m_bTakingTasks)
    {
        // No pool takes work now, so runningTask is left alone and only the replacement's owner
        // needs an answer.
        if (replacement)
            ReportNotRun(replacement, L"CTaskRunner::RemoveTask()");
        return;
    }
    if (runningTask)
        m_pThreadPool->StopRunningTask(runningTask);
    if (replacement)
        m_pThreadPool->ExecuteTask(replacement);
}

void CTaskRunner::ReportNotRun(ITask* task, const wchar_t* operation)
{
    // A task may come before Init, when the member is still null.
    Logger* logger = m_pLogger ? m_pLogger : Logger::Initialise();
    logger->Log(3, L"%s %s", operation, L"the task runner is not running: the task is not run and its owner is told");
    // The owner may delete the task: nothing touches it afterwards.
    GuardedCall(logger, L"Exception caught in CTaskRunner while telling a task's owner", [task] {
        task->NotRun();
        if (ITaskOwner* owner = task->GetTaskOwner())
            owner->TaskExecutionCompleted(task);
    });
}
