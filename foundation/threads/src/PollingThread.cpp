#include "PollingThread.h"

#include "GuardedCall.h"

CPollingThread::CPollingThread(int interval) : m_interval(interval)
{
}

bool CPollingThread::Init()
{
    return Create();
}

bool CPollingThread::Startup()
{
    return Run();
}

bool CPollingThread::Shutdown()
{
    RequestStop();
    if (wxThread::IsPaused())
        wxThread::Resume();
    // With the lock the signal waits until the thread is inside its pause,
    // so it cannot be lost; a thread that has ended has disarmed the event.
    m_wakeUp.Signal(true);
    return CWorkerThread::Shutdown();
}

bool CPollingThread::Pause()
{
    return wxThread::Pause() == wxTHREAD_NO_ERROR;
}

bool CPollingThread::Resume()
{
    return wxThread::Resume() == wxTHREAD_NO_ERROR;
}

wxThreadError CPollingThread::Kill()
{
    return wxThread::Kill();
}

wxThread::ExitCode CPollingThread::Entry()
{
    m_wakeUp.InitEvent();
    CEventDisarmer disarmer(m_wakeUp);
    GuardedCall(m_logger, L"Exception caught in CPollingThread::Entry()", [this] {
        while (!TestDestroy() && Poll())
        {
            const int interval = m_interval;
            m_wakeUp.Wait(interval > 0 ? static_cast<unsigned long>(interval) : 0);
        }
    });
    return reinterpret_cast<ExitCode>(1);
}
