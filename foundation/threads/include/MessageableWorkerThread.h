#pragma once

#include "EventMailbox.h"
#include "WorkerThread.h"

// A thread that sleeps until it is handed one event (a number and an
// untyped pointer) and then processes it. Event 1 stops the thread, event
// 2 does nothing (it is used to wait until the current event is done);
// the other numbers belong to derived classes.
class CMessageableWorkerThread : public CWorkerThread
{
public:
    enum
    {
        EVENT_STOP = CEventMailbox::EVENT_STOP,
        EVENT_NOOP = CEventMailbox::EVENT_NOOP
    };

    CMessageableWorkerThread();

    bool Init();
    bool Startup();
    bool IsBooted();
    // Waits until a started thread has begun its loop; true when it has.
    bool WaitForBootUp();
    // Hands an event over once the thread has finished the one before and
    // waits for the next. An event sent before the thread starts is taken
    // when it starts; an event sent by the thread itself is taken after
    // the current one. False when the thread has ended: the event is not
    // delivered.
    virtual bool SendEvent(int type, void* data);
    bool WaitTillCurrentEventIsProcessed();
    // Stops the thread after the event it is processing and waits until it
    // has ended; false when it was not running.
    bool Shutdown() override;

protected:
    ExitCode Entry() override;
    // The base knows the events 1 and 2.
    virtual bool ProcessEvent(int type, void* data);
    // Takes the waiting event out of the mailbox and processes it.
    void ProcessEvent();

private:
    CEventMailbox m_mailbox;
    bool m_running = true;
};
