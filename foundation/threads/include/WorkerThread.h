#pragma once

#include <wx/thread.h>

#include <atomic>

class Logger;

// Common base of the thread kinds: a joinable wxWidgets thread with a
// stop request that TestDestroy reports. Create only reserves the thread;
// the operating-system thread is made when Run starts it, so a thread
// that is never started holds none and can simply be deleted.
class CWorkerThread : public wxThread
{
public:
    explicit CWorkerThread(wxThreadKind kind = wxTHREAD_JOINABLE);

    bool Create();
    // Starts Entry on a new thread; false when the toolkit refused, the
    // thread was not made, was started before or was asked to stop.
    bool Run();
    // Requests the stop and waits until Entry has returned; true when the
    // stop was accepted (also for a thread that never started).
    virtual bool Shutdown();
    // True once the stop was requested (or the thread is being deleted).
    bool TestDestroy() override;

    bool WasStarted() const { return m_started; }

protected:
    ExitCode Entry() override = 0;
    void RequestStop() { m_stopRequested = true; }
    // Waits until Entry has returned and frees the thread; returns at once
    // for a thread that never started.
    void Join();

    Logger* m_logger;

private:
    std::atomic<bool> m_stopRequested{false};
    bool m_created = false;
    bool m_started = false;
};
