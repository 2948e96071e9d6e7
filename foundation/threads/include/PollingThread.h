#pragma once

#include "SyncEvent.h"
#include "WorkerThread.h"

#include <atomic>

// Calls Poll at once and then once per interval until Poll returns false
// or the thread is shut down.
class CPollingThread : public CWorkerThread
{
public:
    // interval: milliseconds between two polls; 0 waits until Shutdown.
    explicit CPollingThread(int interval);

    bool Init();
    bool Startup();
    // Stops the thread, waking it from its pause, and waits until it has
    // ended; a Poll in progress is let finish.
    bool Shutdown() override;

    // Used from the next pause on.
    void SetPollingInterval(int interval) { m_interval = interval; }
    bool Pause();
    bool Resume();
    bool IsPaused() const { return wxThread::IsPaused(); }
    bool IsRunning() const { return wxThread::IsRunning(); }
    // Ends the thread at once, without letting Poll finish.
    wxThreadError Kill();

protected:
    ExitCode Entry() override;
    // True to go on polling.
    virtual bool Poll() = 0;

private:
    std::atomic<int> m_interval;
    CSyncEvent m_wakeUp;
};
