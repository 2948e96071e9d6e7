#pragma once

#include <string>

// The ticket controller: creates and schedules the ticket tasks of a queue
// entry. JMF commands hand their queue entries over through it, last, once
// the job database holds the entry's new state; no caller waits for the
// work or uses a result. Called from many connection threads at once, also
// for one queue entry.
class IJDFTicketController
{
public:
    virtual ~IJDFTicketController() = default;

    virtual void SubmitTicket(std::wstring& queueEntryID) = 0;
    virtual void HoldTicket(std::wstring& queueEntryID) = 0;
    virtual void ResumeTicket(std::wstring& queueEntryID) = 0;
    virtual void SuspendTicket(std::wstring& queueEntryID) = 0;
    virtual void AbortTicket(std::wstring& queueEntryID) = 0;
    virtual void RemoveTicket(std::wstring& queueEntryID) = 0;
    // The JMF Command element as text.
    virtual void ModifyResource(std::wstring& command) = 0;
};
