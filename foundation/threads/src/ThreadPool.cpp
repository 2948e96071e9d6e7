/*
 * Moves threads between an idle and a busy list and tasks from a waiting queue to a map of running
 * tasks, all under one mutex. ExecuteTask hands a task to a thread, which calls ExecutionCompleted
 * when done and there either takes the next waiting task or turns idle. StopRunningTask and
 * Shutdown end threads without holding the mutex, because a finishing thread needs it to report.
 */
#include "ThreadPool.h"

#include "GuardedCall.h"
#include "Logger.h"

#include <algorithm>
#include <new>

namespace
{
template <typename T>
bool RemoveFrom(std::vector<T*>& list, T* item)
{
    // A false result tells StopRunningTask that the thread is not its to end.
    auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}
} // namespace

CThreadPool::CThreadPool() : m_logger(Logger::Initialise()), m_taskEnded(m_mutex)
{
}

CThreadPool::~CThreadPool()
{
    if (!m_shutDown)
        Shutdown();
    for (auto thread = m_busyThreads.rbegin(); thread != m_busyThreads.rend(); ++thread)
        delete *thread;
    for (auto thread = m_idleThreads.rbegin(); thread != m_idleThreads.rend(); ++thread)
        delete *thread;
}

bool CThreadPool::Init(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    if (minimum <= 0 || maximum < minimum)
        return false;
    wxMutexLocker lock(m_mutex);
    for (int made = 0; made < minimum; ++made)
    {
        CPooledThread* thread = MakeThread(false);
        // Threads made before a failure stay in the idle list, and the destructor deletes them.
        if (!thread)
            return false;
        m_idleThreads.push_back(thread);
    }
    return true;
}

bool CThreadPool::Startup()
{
    bool started = true;
    const bool noException = GuardedCall(m_logger, L"Exception caught in CThreadPool::Startup()", [&] {
        wxMutexLocker lock(m_mutex);
        // Stops at the first thread that fails to start; TakeThreadLocked tries the unstarted ones
        // again when a task needs them.
        for (auto thread = m_idleThreads.rbegin(); started && thread != m_idleThreads.rend(); ++thread)
            started = (*thread)->WasStarted() || (*thread)->Startup();
    });
    return noException && started;
}

void CThreadPool::ExecuteTask(ITask* task)
{
    if (!task)
        return;
    // Starts as true so that an early return also ends in a report, which is made after the mutex
    // is released because the owner may call the pool again.
    bool notRun = true;
    GuardedCall(m_logger, L"Exception caught in CThreadPool::ExecuteTask()", [&] {
        wxMutexLocker lock(m_mutex);
        if (m_shuttingDown)
            return;
        // A thread that refuses the task has ended and is discarded, so the next one is tried
        // until a hand-over works or no thread can be had.
        while (CPooledThread* thread = TakeThreadLocked())
        {
            if (HandOverLocked(thread, task))
            {
                notRun = false;
                return;
            }
        }
        // Waiting tasks are picked up by busy threads as they finish. With none busy, the task
        // could stay in the queue for ever, so it is reported as not run.
        if (m_busyThreads.empty())
            return;
        m_waitingTasks.push_back(task);
        notRun = false;
        m_logger->Log(3, L"CThreadPool::ExecuteTask(), %d threads busy, task %s waits for one (%d waiting)",
                      static_cast<int>(m_busyThreads.size()), task->GetTaskId(),
                      static_cast<int>(m_waitingTasks.size()));
    });
    if (notRun)
        ReportNotRun(task);
}

bool CThreadPool::ExecutionCompleted(CPooledThread* thread, ITask* task)
{
    // Outside the pool's lock: the owner may delete the task or hand the
    // pool a new one.
    GuardedCall(m_logger, L"Exception caught in CThreadPool::ExecutionCompleted()", [&] {
        if (ITaskOwner* owner = task->GetTaskOwner())
            owner->TaskExecutionCompleted(task);
    });
    return GuardedCall(m_logger, L"Exception caught in CThreadPool::ExecutionCompleted()", [&] {
        wxMutexLocker lock(m_mutex);
        // The task may be gone and its address reused by a task that runs
        // elsewhere: only this thread's entry is removed.
        auto running = m_runningTasks.find(task);
        if (running != m_runningTasks.end() && running->second == thread)
        {
            m_runningTasks.erase(running);
            // Wakes a StopRunningTask call that waits for this task during shutdown.
            m_taskEnded.Broadcast();
        }
        auto busy = std::find(m_busyThreads.begin(), m_busyThreads.end(), thread);
        if (busy == m_busyThreads.end())
            return; // stopped by StopRunningTask
        if (!m_waitingTasks.empty())
        {
            ITask* next = m_waitingTasks.front();
            m_waitingTasks.pop_front();
            // This runs on the pooled thread itself, so RunTask only fills the mailbox slot. With
            // tasks A and B waiting and a stop request blocked in Post, A fills the slot now and B
            // after A; the stop gets in only when the thread finds the slot empty.
            m_runningTasks[next] = thread;
            if (thread->RunTask(next, this))
                return; // the thread stays busy and takes it next
            m_runningTasks.erase(next);
            // Back at the front, so the task keeps its turn.
            m_waitingTasks.push_front(next);
        }
        m_busyThreads.erase(busy);
        m_idleThreads.push_back(thread);
    });
}

void CThreadPool::StopRunningTask(ITask* task)
{
    CPooledThread* stopped = nullptr;
    GuardedCall(m_logger, L"Exception caught in CThreadPool::StopRunningTask()", [&] {
        wxMutexLocker lock(m_mutex);
        auto running = m_runningTasks.find(task);
        if (running == m_runningTasks.end())
            return;
        if (m_shuttingDown)
        {
            // Shutdown stops every thread it listed: this one is left to it
            // and only the task's end is awaited.
            while (m_runningTasks.count(task) != 0)
                m_taskEnded.Wait();
            return;
        }
        CPooledThread* thread = running->second;
        // Removing the map entry and the busy entry under one lock gives the thread to this call
        // alone: ExecutionCompleted then finds it in neither place and does not give it new work.
        m_runningTasks.erase(running);
        if (RemoveFrom(m_busyThreads, thread))
        {
            stopped = thread;
            // The thread is now in no list, so this count is all that tells Shutdown to wait for
            // it.
            ++m_stopsUnderway;
        }
    });
    if (!stopped)
        return;
    // Without the pool's lock: the stopped thread reports its task first.
    DiscardThread(stopped);
    GuardedCall(m_logger, L"Exception caught in CThreadPool::StopRunningTask()", [&] {
        wxMutexLocker lock(m_mutex);
        --m_stopsUnderway;
        m_taskEnded.Broadcast();
        // A pool that shuts down makes no new thread.
        if (m_shuttingDown)
            return;
        if (CPooledThread* fresh = MakeThread(true))
            m_idleThreads.push_back(fresh);
        // Tasks may have queued up while the old thread was finishing, and with the other threads
        // gone nobody else might take them.
        StartWaitingTasksLocked();
    });
}

bool CThreadPool::Shutdown()
{
    if (m_shutDown)
        return true;
    std::vector<CPooledThread*> threads;
    {
        wxMutexLocker lock(m_mutex);
        m_shuttingDown = true;
        // Works on a copy because threads still move from busy to idle while they are being
        // stopped. The flag set above keeps the set itself fixed: from here on ExecuteTask refuses
        // tasks and StopRunningTask takes no thread out.
        threads.assign(m_busyThreads.rbegin(), m_busyThreads.rend());
        threads.insert(threads.end(), m_idleThreads.rbegin(), m_idleThreads.rend());
    }
    // A busy thread takes the stop only when no task waits any more, so
    // waiting tasks still run.
    bool stopped = true;
    const bool noException = GuardedCall(m_logger, L"Exception caught in CThreadPool::Shutdown()", [&] {
        for (CPooledThread* thread : threads)
        {
            // Shutdown of a thread that never started returns false too, which is no failure here.
            const bool wasStarted = thread->WasStarted();
            if (!thread->Shutdown() && wasStarted)
                stopped = false;
        }
    });
    std::deque<ITask*> notRun;
    {
        wxMutexLocker lock(m_mutex);
        // Threads that StopRunningTask took out before the lists were copied.
        while (m_stopsUnderway > 0)
            m_taskEnded.Wait();
        // Tasks that waited for a thread that StopRunningTask ended.
        notRun.swap(m_waitingTasks);
    }
    // Reported without the mutex, as the owners are called from here.
    for (ITask* task : notRun)
        ReportNotRun(task);
    m_shutDown = true;
    return noException && stopped;
}

int CThreadPool::GetIdleThreadCount()
{
    wxMutexLocker lock(m_mutex);
    return static_cast<int>(m_idleThreads.size());
}

int CThreadPool::GetBusyThreadCount()
{
    wxMutexLocker lock(m_mutex);
    return static_cast<int>(m_busyThreads.size());
}

int CThreadPool::GetWaitingTaskCount()
{
    wxMutexLocker lock(m_mutex);
    return static_cast<int>(m_waitingTasks.size());
}

CPooledThread* CThreadPool::MakeThread(bool start)
{
    CPooledThread* thread = new (std::nothrow) CPooledThread();
    if (!thread)
    {
        m_logger->Log(0, L"%s", L"Memory allocation failed in CThreadPool::Init");
        return nullptr;
    }
    // With start false the thread is only created, and TakeThreadLocked or Startup starts it
    // later.
    if (!thread->Init() || (start && !thread->Startup()))
    {
        m_logger->Log(0, L"%s", L"CThreadPool: a pooled thread could not be started");
        DiscardThread(thread);
        return nullptr;
    }
    return thread;
}

CPooledThread* CThreadPool::TakeThreadLocked()
{
    while (!m_idleThreads.empty())
    {
        CPooledThread* thread = m_idleThreads.back();
        m_idleThreads.pop_back();
        // An initial thread that Startup did not start gets another chance.
        if (thread->WasStarted() || thread->Startup())
            return thread;
        DiscardThread(thread);
    }
    // The idle list is empty here, so the busy count alone decides. With a maximum of 4, three
    // busy threads allow a new one and four give null.
    if (static_cast<int>(m_busyThreads.size()) >= m_maximum)
        return nullptr;
    CPooledThread* thread = MakeThread(true);
    if (thread)
        thread->WaitForBootUp();
    return thread;
}

bool CThreadPool::HandOverLocked(CPooledThread* thread, ITask* task)
{
    // Both entries are made before the hand-over, so they are in place when the mutex is released
    // and the task can report its end. An idle thread may still be leaving ExecutionCompleted;
    // RunTask then waits until it is back in its mailbox, for which it no longer needs the pool's
    // mutex.
    m_busyThreads.push_back(thread);
    m_runningTasks[task] = thread;
    if (thread->RunTask(task, this))
        return true;
    // The thread has ended and cannot take the task.
    m_busyThreads.pop_back();
    m_runningTasks.erase(task);
    DiscardThread(thread);
    return false;
}

void CThreadPool::StartWaitingTasksLocked()
{
    while (!m_waitingTasks.empty())
    {
        CPooledThread* thread = TakeThreadLocked();
        if (!thread)
            return;
        ITask* task = m_waitingTasks.front();
        m_waitingTasks.pop_front();
        // A failed hand-over has discarded the thread, so the task returns to the front and the
        // loop looks for another thread.
        if (!HandOverLocked(thread, task))
            m_waitingTasks.push_front(task);
    }
}

void CThreadPool::DiscardThread(CPooledThread* thread)
{
    // Joins the thread before it is deleted. For a thread with a task in progress the caller must
    // not hold the pool's mutex, since ExecutionCompleted takes it; the calls made under the mutex
    // pass threads that have ended or never started.
    thread->Shutdown();
    delete thread;
}

void CThreadPool::ReportNotRun(ITask* task)
{
    GuardedCall(m_logger, L"Exception caught in CThreadPool::ExecuteTask()", [&] {
        m_logger->Log(0, L"CThreadPool::ExecuteTask(), task %s not run: no pooled thread is available",
                      task->GetTaskId());
        // The task is told before its owner, because the owner may delete it.
        task->NotRun();
        if (ITaskOwner* owner = task->GetTaskOwner())
            owner->TaskExecutionCompleted(task);
    });
}
