/*
 * Feeds queued pointers to ProcessTask on one thread, with the queue and the stopped flag under
 * one mutex. Shutdown uses the same queue: it appends a marker, waits for the flag that Entry sets
 * on its way out, and then joins the thread.
 */
#include "QueuedTaskThread.h"

#include "GuardedCall.h"
#include "Logger.h"
#include "StringUtils.h"

#include <wx/utils.h>

#include <cstdint>
#include <typeinfo>

namespace
{
// Shares the queue with real tasks, so a task pointer with the value 1 would also be taken as the
// stop request.
void* const STOP_REQUEST = reinterpret_cast<void*>(1);
}

CQueuedTaskThread::CQueuedTaskThread() : m_workAdded(m_queueMutex), m_stoppedChanged(m_queueMutex)
{
}

bool CQueuedTaskThread::Init()
{
    return Create();
}

bool CQueuedTaskThread::Startup()
{
    return Run();
}

bool CQueuedTaskThread::AddTask(void* task)
{
    {
        wxMutexLocker lock(m_queueMutex);
        m_queue.push_back(task);
    }
    // Once the lock is let go: the thread woken does not wait for it.
    m_workAdded.Signal();
    return true;
}

bool CQueuedTaskThread::Shutdown()
{
    if (!wxThread::IsRunning())
    {
        // The base requests the stop, so a thread not yet started can no longer be run, and joins
        // one that has ended by itself.
        CWorkerThread::Shutdown();
        return true;
    }
    AddTask(STOP_REQUEST);
    m_logger->Log(5, L"%s %s", TypeName(), L"CQueuedTaskThread::Shutdown(), Waiting for thread to stop");
    {
        // The flag keeps the signal when the thread ends before we wait.
        wxMutexLocker lock(m_queueMutex);
        while (!m_stopped)
            m_stoppedChanged.Wait();
    }
    Join();
    return true;
}

bool CQueuedTaskThread::ProcessTask(void* task)
{
    const auto value = reinterpret_cast<uintptr_t>(task);
    return value == 0 || value == 3;
}

std::wstring CQueuedTaskThread::TypeName() const
{
    // typeid on the object gives the derived class's name; the form of that name depends on the
    // compiler.
    return StringUtils::UniFromUTF8(typeid(*this).name());
}

std::deque<void*> CQueuedTaskThread::TakeQueuedTasks()
{
    std::deque<void*> tasks;
    wxMutexLocker lock(m_queueMutex);
    for (void* task : m_queue)
    {
        if (task != STOP_REQUEST)
            tasks.push_back(task);
    }
    m_queue.clear();
    return tasks;
}

void* CQueuedTaskThread::TakeNextTask()
{
    wxMutexLocker lock(m_queueMutex);
    // Testing the queue first finds tasks added before the thread was listening, whose signal woke
    // nobody; the loop also covers wake-ups without work.
    while (m_queue.empty())
        m_workAdded.Wait();
    void* task = m_queue.front();
    m_queue.pop_front();
    return task;
}

void CQueuedTaskThread::SignalStopped()
{
    wxMutexLocker lock(m_queueMutex);
    m_stopped = true;
    m_stoppedChanged.Broadcast();
}

wxThread::ExitCode CQueuedTaskThread::Entry()
{
    // Shutdown waits for this signal however the loop ends.
    struct CStoppedOnExit
    {
        CQueuedTaskThread& thread;
        ~CStoppedOnExit() { thread.SignalStopped(); }
    } stoppedOnExit{*this};

    m_logger->Log(5, L"%s %s", TypeName(), L"Thread execution Has begun now");
    // The guard encloses the whole loop: an exception from ProcessTask ends the thread with exit
    // code 0 and leaves later tasks in the queue for TakeQueuedTasks.
    const bool ended = GuardedCall(m_logger, L"Exception caught in CQueuedTaskThread::Entry()", [this] {
        while (m_running)
        {
            void* task = TakeNextTask();
            if (task == STOP_REQUEST)
            {
                // Calls the base version by name, so an override does not see the marker. The
                // value 1 is neither 0 nor 3, so the result is false and the loop ends.
                m_running = CQueuedTaskThread::ProcessTask(task);
                wxMilliSleep(100);
            }
            else
            {
                ProcessTask(task);
            }
        }
        m_logger->Log(5, L"%s %s", TypeName(), L"Thread is exiting now");
    });
    return reinterpret_cast<ExitCode>(ended ? 1 : 0);
}
