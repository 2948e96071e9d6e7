#pragma once

#include "EventMailbox.h"

#include <wx/thread.h>

#include <atomic>

namespace platformkit
{
// This library's mailbox thread: the owner makes and starts it with the
// toolkit's Create and Run; it runs BootUp on the new thread before it
// takes events, then processes one event at a time. Event 1 stops it,
// event 2 does nothing; other numbers belong to derived classes.
class CMessageableWorkerThread : public wxThread
{
public:
    enum
    {
        EVENT_STOP = CEventMailbox::EVENT_STOP,
        EVENT_NOOP = CEventMailbox::EVENT_NOOP
    };

    CMessageableWorkerThread();

    // Runs on the new thread before any event; false ends the thread.
    virtual bool BootUp();
    // true opens the mailbox; false closes it for good.
    void SetBooted(bool booted);
    bool IsBooted();
    // Waits until a running thread has booted or ended; true when booted.
    bool WaitForBootUp();
    // Hands an event over once the thread has finished the one before and
    // waits for the next; false when the thread is not running or has
    // ended. An event sent by the thread itself is taken after the current one.
    virtual bool SendEvent(int type, void* data);
    virtual bool ProcessEvent(int type, void* data);
    // Takes the waiting event out of the mailbox and processes it.
    void ProcessEvent();
    bool WaitTillCurrentEventIsProcessed();
    // Sends the stop and waits until the thread has ended; the result of
    // sending the stop.
    bool ShutDown();

protected:
    ExitCode Entry() override;

private:
    CEventMailbox m_mailbox;
    bool m_running = true;
    std::atomic<bool> m_entered{false};
};
} // namespace platformkit
