/*
 * Guards a wxThread's life with flags: Run refuses before Create, after an earlier successful Run
 * and once a stop was requested, while Shutdown requests the stop and then blocks until the thread
 * has ended.
 */
#include "WorkerThread.h"

#include "Logger.h"

CWorkerThread::CWorkerThread(wxThreadKind kind) : wxThread(kind), m_logger(Logger::Initialise())
{
}

bool CWorkerThread::Create()
{
    m_created = true;
    return true;
}

bool CWorkerThread::Run()
{
    if (!m_created || m_started || m_stopRequested)
        return false;
    if (wxThread::Run() != wxTHREAD_NO_ERROR)
        return false;
    m_started = true;
    return true;
}

bool CWorkerThread::Shutdown()
{
    if (!m_created)
        return false;
    RequestStop();
    if (!m_started)
        return true;
    // Delete joins a running thread; Join reaps one whose body had
    // already returned.
    const bool accepted = Delete(nullptr, wxTHREAD_WAIT_BLOCK) == wxTHREAD_NO_ERROR;
    Join();
    return accepted;
}

bool CWorkerThread::TestDestroy()
{
    // Either a stop requested here or wxThread's own request ends the body.
    return m_stopRequested || wxThread::TestDestroy();
}

void CWorkerThread::Join()
{
    // wxThread can wait for joinable threads only.
    if (m_started && !IsDetached())
        Wait(wxTHREAD_WAIT_BLOCK);
}
