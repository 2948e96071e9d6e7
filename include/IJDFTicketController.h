#pragma once

#include <string>

struct TicketTableRecord;
class CDeviceJobEventInfo;
class CJDFSequenceBuilder;
class IJDFTicketAccessController;
class IServerMonitorHub;
class IStatusSignalSender;
class ITaskRunner;
class ITicketRoutingPolicy;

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

    // Life cycle: Init with the collaborators (false stops the connector's
    // start), Startup, and Shutdown after the task runner has stopped. The
    // signal sender is the one every print server's signals go through:
    // the signals the controller owes an entry's subscribers take that path
    // too (null: they are made but not posted).
    virtual bool Init(ITicketRoutingPolicy* routingPolicy, ITaskRunner* taskRunner, IServerMonitorHub* hub,
                      IJDFTicketAccessController* accessController, CJDFSequenceBuilder* sequenceBuilder,
                      IStatusSignalSender* signalSender) = 0;
    virtual bool Startup() = 0;
    virtual bool Shutdown() = 0;
    // Closes a finished job; the record stays the caller's.
    virtual void CloseQueueEntry(std::wstring& queueEntryID, CDeviceJobEventInfo* eventInfo) = 0;
    // A print server is logged in again: entries waiting for one go on.
    virtual bool SendJobsAhead(int serverId) = 0;
    // The printer's event that finished the entry (its last printer job) has
    // been handled, leaving its row as row: the entry is closed and returned
    // as soon as none of its work is under way, when its return is due. An
    // entry idle meanwhile is closed from row, the close stored only while
    // its return is still due; else its row is read again.
    virtual void QueueEntryFinished(std::wstring& queueEntryID, const TicketTableRecord& row) = 0;
};
