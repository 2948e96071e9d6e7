#pragma once

// What one job event means for the connector: the job's JDFTICKET row
// brought up to date, audits, signals to the job's subscribers, the removal
// of a deleted job and the hand-over of a closed one. The dispatcher makes
// one handler per event; the handler thread runs it once and deletes it.

#include "DeviceJobEventInfo.h"
#include "IEventHandler.h"
#include "IJobAuditor.h"
#include "TableRecords.h"

#include <memory>
#include <optional>

class CKeptJobEvents;
class IJDFTicketController;
class Logger;
struct SKeptJobEvent;

// The queue entry status (JDF) of a printer job status number; 0 (Unknown)
// for numbers without one.
int GetQueueEntryStatus(int deviceJobStatus);

// What UpdatTicket did with an event's status.
enum class ETicketUpdate
{
    WRITTEN,   // STATUS, STATUSMSG and STATE written
    NO_STATUS, // the event carries no status: nothing written
    FINISHED,  // the entry is Completed or Aborted and stays so
    FAILED     // the row could not be read or written (logged)
};

// What became of an event in a handler's hands.
enum class EHandled
{
    DONE,    // handled to the end (the exit trace)
    STOPPED, // nothing more to do (no exit trace)
    WAITING  // the job database did not take its writes: it waits for it
};

class CJobEventHandler : public IEventHandler
{
public:
    ~CJobEventHandler() override;
    // Traces the entry, handles the event and, when the handler went to the
    // end, traces the exit with the row's queue entry id. An event whose
    // writes the job database did not take, or that comes while an earlier
    // event of its queue entry waits, is kept (KeepIn). The record's
    // receipt is told once the event was handled or is kept on disk. 0.
    int Execute(IStatusSignalGenerator* generator) override;
    bool Consolidate(IEventHandler*) override { return false; }

    // Where the handler keeps its event, of the given type, to wait for the
    // job database; without one nothing is kept.
    void KeepIn(CKeptJobEvents* kept, int type);
    // Handles a kept event again (this handler made from its record),
    // going on after what an earlier try wrote: true when done, false when
    // it waits on (what was written noted in the event).
    bool ApplyKept(IStatusSignalGenerator* generator, SKeptJobEvent& event);

    // Writes the event's status, its text and the mapped queue entry
    // status into the row of the event's queue entry. An event without a
    // status (below 0) writes nothing; a finished entry keeps its row.
    ETicketUpdate UpdatTicket(CDeviceJobEventInfo* info);

protected:
    // Keeps a copy of the record (by the record's assignment).
    explicit CJobEventHandler(const CDeviceJobEventInfo& info);

    // What UpdateAndReadTicket found.
    enum class ERowRead
    {
        READ,
        MISSING, // the entry has no row (the row at its defaults)
        AWAY     // the job database did not take the write or the read
    };
    // UpdatTicket (its result in update; WRITTEN without a write when an
    // earlier try wrote the row), then the row of the event's queue entry.
    ERowRead UpdateAndReadTicket(TicketTableRecord& row, ETicketUpdate& update);
    // The auditor's audits of the record for the reason, when there is an
    // auditor, with the end step stored in the same write when given;
    // false when they failed for the job database (see FailedWriteWaits).
    bool Audit(IJobAuditor* auditor, TicketTableRecord& row, CDeviceJobEventInfo& record, AUDITFOR reason,
               std::optional<int> endStep = std::nullopt);
    // Whether a write that just failed waits for the job database: it met
    // a lock, a read-only or full database, or no database at all.
    bool FailedWriteWaits() const;
    // Whether the job database answers a read of the event's row now;
    // true for an event without a queue entry id (it has no row to wait
    // for).
    bool DatabaseAnswers() const;
    // Asks the generator, when there is one, for a signal to the job's
    // subscribers; none for a job without a row.
    void SignalTicket(IStatusSignalGenerator* generator, TicketTableRecord& row);
    // The row's ids, status and texts into the record, as the close and
    // accounting handlers hand it on.
    static void CopyRowIntoRecord(const TicketTableRecord& row, CDeviceJobEventInfo& record);
    // The class, as the traces name it.
    virtual const wchar_t* Name() const = 0;
    // Whether a status that ends the entry marks its end's work due in
    // the row (the handler that does that work).
    virtual bool MarksItsEnd() const;
    // What the event means; row is the job's row once read.
    virtual EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) = 0;

    std::unique_ptr<CDeviceJobEventInfo> m_info;
    Logger* m_logger;

private:
    // Handle with its exit trace; false when the event waits.
    bool Apply(IStatusSignalGenerator* generator);
    // Whether the event is kept on disk.
    bool Keep();

    CKeptJobEvents* m_kept = nullptr;
    int m_type = 0;
    bool m_rowWritten = false;
};

class CJobAddEventHandler : public CJobEventHandler
{
public:
    explicit CJobAddEventHandler(const CDeviceJobEventInfo& info) : CJobEventHandler(info) {}

private:
    const wchar_t* Name() const override;
    EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
};

class CJobDeleteEventHandler : public CJobEventHandler
{
public:
    // The auditor writes what the printer printed of a job kept for its
    // return.
    CJobDeleteEventHandler(const CDeviceJobEventInfo& info, IJobAuditor* auditor)
        : CJobEventHandler(info), m_auditor(auditor)
    {
    }

private:
    const wchar_t* Name() const override;
    EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
    IJobAuditor* m_auditor;
};

class CJobCloseEventHandler : public CJobEventHandler
{
public:
    CJobCloseEventHandler(const CDeviceJobEventInfo& info, IJobAuditor*, IJDFTicketController* ticketController);
    ~CJobCloseEventHandler() override;

private:
    const wchar_t* Name() const override;
    EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;

    IJDFTicketController* m_ticketController;
};

class CJobStatusChangeEventHandler : public CJobEventHandler
{
public:
    // A ticket controller, when given, is told of the event that finishes
    // an entry, so that the entry is returned at once.
    explicit CJobStatusChangeEventHandler(const CDeviceJobEventInfo& info, IJobAuditor* auditor = nullptr,
                                          IJDFTicketController* ticketController = nullptr)
        : CJobEventHandler(info), m_auditor(auditor), m_ticketController(ticketController)
    {
    }

private:
    const wchar_t* Name() const override;
    bool MarksItsEnd() const override;
    EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
    // Whether this event's status finished the entry: the row now shows the
    // Completed or Aborted it maps to.
    bool FinishedEntry(const TicketTableRecord& row) const;
    // What of the entry's end the event is to do: its audits (when the
    // event ends the job), finish and signals, or nothing.
    enum class EEndWork
    {
        NONE,
        SIGNALS,
        AUDITS_AND_SIGNALS
    };
    EEndWork EndWork(ETicketUpdate update, const TicketTableRecord& row) const;
    // Notes that the end's work is done: an end applied again leaves it.
    void EndDone(const TicketTableRecord& row);
    IJobAuditor* m_auditor;
    IJDFTicketController* m_ticketController;
};

class CJobPrintingProgressEventHandler : public CJobEventHandler
{
public:
    CJobPrintingProgressEventHandler(const CDeviceJobEventInfo& info, IJobAuditor* auditor)
        : CJobEventHandler(info), m_auditor(auditor)
    {
    }

private:
    const wchar_t* Name() const override;
    EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
    IJobAuditor* m_auditor;
};

class CJobAttribChangeEventHandler : public CJobEventHandler
{
public:
    explicit CJobAttribChangeEventHandler(const CDeviceJobEventInfo& info) : CJobEventHandler(info) {}

private:
    const wchar_t* Name() const override;
    EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
};

class CJobErrorEventHandler : public CJobEventHandler
{
public:
    explicit CJobErrorEventHandler(const CDeviceJobEventInfo& info) : CJobEventHandler(info) {}

private:
    const wchar_t* Name() const override;
    EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
};

class CJobAccountingEventHandler : public CJobEventHandler
{
public:
    CJobAccountingEventHandler(const CDeviceJobEventInfo& info, IJobAuditor* auditor)
        : CJobEventHandler(info), m_auditor(auditor)
    {
    }

private:
    const wchar_t* Name() const override;
    EHandled Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
    IJobAuditor* m_auditor;
};
