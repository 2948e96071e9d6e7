/*
 * Runs a loop that takes one event from the mailbox and passes it to the virtual ProcessEvent,
 * until event 1 clears m_running or a stop is requested. Senders on other threads are held back by
 * the mailbox, so events are processed strictly one after another.
 */
#include "MessageableWorkerThread.h"

#include "GuardedCall.h"
#include "Logger.h"

CMessageableWorkerThread::CMessageableWorkerThread()
{
}

bool CMessageableWorkerThread::Init()
{
    return Create();
}

bool CMessageableWorkerThread::Startup()
{
    return Run();
}

bool CMessageableWorkerThread::IsBooted()
{
    return m_mailbox.WasOpened();
}

bool CMessageableWorkerThread::WaitForBootUp()
{
    // A thread that is not running might never open its mailbox, so the answer is given without
    // waiting.
    if (!wxThread::IsRunning())
        return IsBooted();
    return m_mailbox.WaitUntilOpened();
}

bool CMessageableWorkerThread::SendEvent(int type, void* data)
{
    // The blocking Post would wait for a Take that only this same thread can make.
    if (wxThread::This() == this)
        return m_mailbox.PostFromOwnThread(type, data);
    const unsigned long id = wxThread::GetCurrentId();
    m_logger->Log(5, L"%lu %s", id, L"Signalling");
    const bool delivered = m_mailbox.Post(type, data);
    m_logger->Log(5, L"%lu %s", id, L"Signalled");
    wxThread::Yield();
    return delivered;
}

bool CMessageableWorkerThread::WaitTillCurrentEventIsProcessed()
{
    // The call returns once the empty event is stored, which needs the thread to be back in Take.
    return SendEvent(EVENT_NOOP, nullptr);
}

bool CMessageableWorkerThread::Shutdown()
{
    if (!wxThread::IsRunning())
    {
        // Nothing to stop; a thread that ended by itself is still reaped.
        Join();
        return false;
    }
    // The event has to be accepted before the join, or Join would wait for a loop that nothing
    // ends.
    const bool sent = SendEvent(EVENT_STOP, nullptr);
    Join();
    return sent;
}

bool CMessageableWorkerThread::ProcessEvent(int type, void*)
{
    return CEventMailbox::ProcessCommonEvent(type, m_running);
}

void CMessageableWorkerThread::ProcessEvent()
{
    int type = 0;
    void* data = nullptr;
    m_mailbox.Take(type, data);
    const unsigned long id = wxThread::GetCurrentId();
    m_logger->Log(5, L"%lu %s", id, L"Started");
    // The guard sits around a single event, so an exception ends that event and the loop goes on.
    GuardedCall(m_logger, L"Exception caught in CMessageableWorkerThread::ProcessEvent", [&] { ProcessEvent(type, data); });
}

wxThread::ExitCode CMessageableWorkerThread::Entry()
{
    // Senders fail from now on, however the loop ends.
    CMailboxCloser closer(m_mailbox);

    m_mailbox.Open();
    const unsigned long id = wxThread::GetCurrentId();
    while (m_running && !TestDestroy())
    {
        m_logger->Log(5, L"%lu %s", id, L"Waiting");
        ProcessEvent();
    }
    return reinterpret_cast<ExitCode>(1);
}
