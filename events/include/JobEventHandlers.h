#pragma once

// What one job event means for the connector: the job's JDFTICKET row
// brought up to date, audits, signals to the job's subscribers, the removal
// of a deleted job and the hand-over of a closed one. The dispatcher makes
// one handler per event; the handler thread runs it once and deletes it.

#include "DeviceJobEventInfo.h"
#include "IEventHandler.h"
#include "TableRecords.h"

#include <memory>

class IJDFTicketController;
class IJobAuditor;
class Logger;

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

class CJobEventHandler : public IEventHandler
{
public:
    ~CJobEventHandler() override;
    // Traces the entry, handles the event and, when the handler went to the
    // end, traces the exit with the row's queue entry id. 0.
    int Execute(IStatusSignalGenerator* generator) override;
    bool Consolidate(IEventHandler*) override { return false; }

    // Writes the event's status, its text and the mapped queue entry
    // status into the row of the event's queue entry. An event without a
    // status (below 0) writes nothing; a finished entry keeps its row.
    ETicketUpdate UpdatTicket(CDeviceJobEventInfo* info);

protected:
    // Keeps a copy of the record (by the record's assignment).
    explicit CJobEventHandler(const CDeviceJobEventInfo& info);

    // UpdatTicket (its result in update), then the row of the event's queue
    // entry; false, row at its defaults, when there is none.
    bool UpdateAndReadTicket(TicketTableRecord& row, ETicketUpdate& update);
    bool UpdateAndReadTicket(TicketTableRecord& row);
    // Asks the generator, when there is one, for a signal to the job's
    // subscribers; none for a job without a row.
    void SignalTicket(IStatusSignalGenerator* generator, TicketTableRecord& row);
    // The row's ids, status and texts into the record, as the close and
    // accounting handlers hand it on.
    void CopyRowIntoRecord(const TicketTableRecord& row);
    // The class, as the traces name it.
    virtual const wchar_t* Name() const = 0;
    // What the event means; row is the job's row once read. False when
    // the handler stopped early (no exit trace).
    virtual bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) = 0;

    std::unique_ptr<CDeviceJobEventInfo> m_info;
    Logger* m_logger;
};

class CJobAddEventHandler : public CJobEventHandler
{
public:
    explicit CJobAddEventHandler(const CDeviceJobEventInfo& info) : CJobEventHandler(info) {}

private:
    const wchar_t* Name() const override;
    bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
};

class CJobDeleteEventHandler : public CJobEventHandler
{
public:
    CJobDeleteEventHandler(const CDeviceJobEventInfo& info, IJobAuditor*) : CJobEventHandler(info) {}

private:
    const wchar_t* Name() const override;
    bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
};

class CJobCloseEventHandler : public CJobEventHandler
{
public:
    CJobCloseEventHandler(const CDeviceJobEventInfo& info, IJobAuditor*, IJDFTicketController* ticketController);
    ~CJobCloseEventHandler() override;

private:
    const wchar_t* Name() const override;
    bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;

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
    bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
    // Whether this event's status finished the entry: the row now shows the
    // Completed or Aborted it maps to.
    bool FinishedEntry(const TicketTableRecord& row) const;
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
    bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
    IJobAuditor* m_auditor;
};

class CJobAttribChangeEventHandler : public CJobEventHandler
{
public:
    explicit CJobAttribChangeEventHandler(const CDeviceJobEventInfo& info) : CJobEventHandler(info) {}

private:
    const wchar_t* Name() const override;
    bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
};

class CJobErrorEventHandler : public CJobEventHandler
{
public:
    explicit CJobErrorEventHandler(const CDeviceJobEventInfo& info) : CJobEventHandler(info) {}

private:
    const wchar_t* Name() const override;
    bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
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
    bool Handle(IStatusSignalGenerator* generator, TicketTableRecord& row) override;
    IJobAuditor* m_auditor;
};
