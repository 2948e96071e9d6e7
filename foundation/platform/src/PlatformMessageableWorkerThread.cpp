/*
 * Runs a joinable thread that boots, opens its mailbox and then takes one event at a time until a
 * stop clears m_running. Other threads send through a call that waits for the thread to be idle,
 * while the thread itself stores its event directly. Leaving Entry closes the mailbox, whatever
 * the reason.
 */
#include "PlatformMessageableWorkerThread.h"

#include "GuardedCall.h"
#include "Logger.h"

namespace platformkit
{
CMessageableWorkerThread::CMessageableWorkerThread() : wxThread(wxTHREAD_JOINABLE)
{
}

bool CMessageableWorkerThread::BootUp()
{
    return true;
}

void CMessageableWorkerThread::SetBooted(bool booted)
{
    if (booted)
        m_mailbox.Open();
    else
        m_mailbox.Close();
}

bool CMessageableWorkerThread::IsBooted()
{
    return m_mailbox.WasOpened();
}

bool CMessageableWorkerThread::WaitForBootUp()
{
    if (!IsRunning())
        return IsBooted();
    return m_mailbox.WaitUntilOpened();
}

bool CMessageableWorkerThread::SendEvent(int type, void* data)
{
    if (!IsRunning())
        return false;
    // Post waits until this thread is idle, which cannot happen while it is itself the caller, so
    // that wait would not end.
    if (wxThread::This() == this)
        return m_mailbox.PostFromOwnThread(type, data);
    return m_mailbox.Post(type, data);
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
    // An event that throws is logged and dropped, and the loop in Entry goes on with the next one.
    GuardedCall(Logger::Initialise(), L"Exception caught in platformkit::CMessageableWorkerThread::ProcessEvent",
                [&] { ProcessEvent(type, data); });
}

bool CMessageableWorkerThread::WaitTillCurrentEventIsProcessed()
{
    return SendEvent(EVENT_NOOP, nullptr);
}

bool CMessageableWorkerThread::ShutDown()
{
    // m_entered stays true after the thread has ended, so a thread that finished by itself is
    // still joined although the stop is refused.
    const bool sent = SendEvent(EVENT_STOP, nullptr);
    // Only a thread that was started can be joined.
    if (m_entered || IsAlive())
        Wait(wxTHREAD_WAIT_BLOCK);
    return sent;
}

wxThread::ExitCode CMessageableWorkerThread::Entry()
{
    m_entered = true;
    // Senders and boot waiters are released however the thread ends.
    CMailboxCloser closer(m_mailbox);

    // Stays false when BootUp throws, so an exception ends the thread just as a refused boot does.
    bool booted = false;
    GuardedCall(Logger::Initialise(), L"Exception caught in platformkit::CMessageableWorkerThread::BootUp",
                [&] { booted = BootUp(); });
    if (!booted)
        return reinterpret_cast<ExitCode>(1);
    SetBooted(true);
    while (m_running)
        ProcessEvent();
    return reinterpret_cast<ExitCode>(1);
}
} // namespace platformkit
