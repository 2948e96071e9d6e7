#pragma once

#include <wx/thread.h>

// The one-slot mailbox between senders and the one thread that processes
// its events. A sender hands an event over only while the thread waits for
// one, so an event is never replaced before the thread has taken it and a
// send returns once the thread has finished the event before.
class CEventMailbox
{
public:
    // The events every mailbox thread knows; the other numbers belong to
    // the thread kinds.
    enum
    {
        EVENT_STOP = 1,
        EVENT_NOOP = 2
    };
    // Processes a stop (running becomes false) or a no-op; false for any
    // other event.
    static bool ProcessCommonEvent(int type, bool& running);

    CEventMailbox();
    CEventMailbox(const CEventMailbox&) = delete;
    CEventMailbox& operator=(const CEventMailbox&) = delete;

    // Sender side. Before the thread opens the mailbox an event is stored
    // at once (while the slot is free) and taken when the thread starts.
    // False once the mailbox is closed: the event is not delivered.
    bool Post(int type, void* data);
    // For the thread itself while it processes an event: the slot is free
    // then, the event is stored at once and taken next.
    bool PostFromOwnThread(int type, void* data);

    // Thread side: Open when the thread is ready for events, Take to wait
    // for the next one, Close when it takes no more (senders then fail).
    void Open();
    void Take(int& type, void*& data);
    void Close();

    // Waits until the mailbox is opened or closed; true when it was opened.
    bool WaitUntilOpened();
    bool WasOpened();

private:
    enum State { STATE_NEW, STATE_OPEN, STATE_CLOSED };

    bool Store(int type, void* data);

    wxMutex m_mutex;
    wxCondition m_eventStored;
    wxCondition m_threadIdle;
    wxCondition m_stateChanged;
    State m_state = STATE_NEW;
    bool m_opened = false;
    bool m_full = false;
    bool m_threadWaiting = false;
    int m_type = 0;
    void* m_data = nullptr;
};

// Closes a mailbox when its thread's body is left, however it is left.
class CMailboxCloser
{
public:
    explicit CMailboxCloser(CEventMailbox& mailbox) : m_mailbox(mailbox) {}
    ~CMailboxCloser() { m_mailbox.Close(); }
    CMailboxCloser(const CMailboxCloser&) = delete;
    CMailboxCloser& operator=(const CMailboxCloser&) = delete;

private:
    CEventMailbox& m_mailbox;
};
