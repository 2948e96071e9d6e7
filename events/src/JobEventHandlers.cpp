#include "JobEventHandlers.h"

#include "DataAccessProvider.h"
#include "DatabaseFailure.h"
#include "IJDFTicketController.h"
#include "IJobAuditor.h"
#include "IStatusSignalGenerator.h"
#include "JobRemoval.h"
#include "KeptJobEvents.h"
#include "Logger.h"
#include "TicketTaskTexts.h"

namespace
{
// The queue entry states that end an entry.
const int STATE_COMPLETED = 7;
const int STATE_ABORTED = 8;

ITicketDataProvider* TicketProvider()
{
    return CDataAccessProvider::GetInstance()->GetTicketDataProvider();
}

// Whether the event may have changed the row: a write that failed while
// the database answered is treated as one, so that the subscribers still
// hear of the event (one that failed with the database away waits for it).
bool Changes(ETicketUpdate update)
{
    return update == ETicketUpdate::WRITTEN || update == ETicketUpdate::FAILED;
}
} // namespace

int GetQueueEntryStatus(int deviceJobStatus)
{
    switch (deviceJobStatus)
    {
    case 1:
    case 3:
        return 2; // Waiting
    case 2:
    case 6:
        return 1; // Running
    case 11:
        return 7; // Completed
    case 4: // stopped or failed
    case 9:
    case 12:
        return 8; // Aborted
    case 10:
        return 3; // Held
    default:
        return 0; // Unknown
    }
}

CJobEventHandler::CJobEventHandler(const CDeviceJobEventInfo& info)
    : m_info(std::make_unique<CDeviceJobEventInfo>()), m_logger(Logger::Initialise())
{
    *m_info = info;
}

CJobEventHandler::~CJobEventHandler() = default;

ETicketUpdate CJobEventHandler::UpdatTicket(CDeviceJobEventInfo* info)
{
    if (!info || info->nDeviceJobStatus < 0)
        return ETicketUpdate::NO_STATUS;
    ITicketDataProvider* tickets = TicketProvider();
    const std::wstring& id = info->strQueueEntryID;
    bool finished = false;
    if (!tickets || !tickets->UpdatePrinterStatus(id, info->nDeviceJobStatus, info->strStatusMsg,
                                                  GetQueueEntryStatus(info->nDeviceJobStatus), finished,
                                                  MarksItsEnd()))
    {
        m_logger->Log(1, L"%s: the printer status %d of queue entry %s could not be written", Name(),
                      info->nDeviceJobStatus, id);
        return ETicketUpdate::FAILED;
    }
    return finished ? ETicketUpdate::FINISHED : ETicketUpdate::WRITTEN;
}

CJobEventHandler::ERowRead CJobEventHandler::UpdateAndReadTicket(TicketTableRecord& row, ETicketUpdate& update)
{
    update = m_rowWritten ? ETicketUpdate::WRITTEN : UpdatTicket(m_info.get());
    if (update == ETicketUpdate::FAILED && FailedWriteWaits())
        return ERowRead::AWAY;
    m_rowWritten = update == ETicketUpdate::WRITTEN;
    ITicketDataProvider* tickets = TicketProvider();
    if (tickets && tickets->GetTicketRecord(m_info->strQueueEntryID, &row))
        return ERowRead::READ;
    row = TicketTableRecord();
    return DatabaseAnswers() ? ERowRead::MISSING : ERowRead::AWAY;
}

bool CJobEventHandler::Audit(IJobAuditor* auditor, TicketTableRecord& row, CDeviceJobEventInfo& record,
                             AUDITFOR reason, std::optional<int> endStep)
{
    if (!auditor || auditor->WriteJDFAuditInfo(row, &record, reason, endStep) == 0)
        return true;
    // Unless the job database refused the audit for a while, its failure
    // is its own (the auditor logged it) and waiting would not mend it.
    return !FailedWriteWaits();
}

bool CJobEventHandler::MarksItsEnd() const
{
    return false;
}

bool CJobEventHandler::FailedWriteWaits() const
{
    // One refused for what it says would be refused again.
    return DatabaseFailure::LastOnePasses() || !DatabaseAnswers();
}

bool CJobEventHandler::DatabaseAnswers() const
{
    if (m_info->strQueueEntryID.empty())
        return true;
    ITicketDataProvider* tickets = TicketProvider();
    int sendStatus = 0;
    return tickets && tickets->GetJDFSendStatus(m_info->strQueueEntryID, sendStatus);
}

void CJobEventHandler::SignalTicket(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    // A row without ids would reach every subscriber of every job.
    if (generator && !row.m_queueEntryId.empty())
        generator->GenerateTicketStatusSignal(&row, m_info.get());
}

void CJobEventHandler::CopyRowIntoRecord(const TicketTableRecord& row, CDeviceJobEventInfo& record)
{
    record.nDeviceJobStatus = row.m_status;
    record.strJobID = row.m_jobId;
    record.strJobPartID = row.m_jobPartId;
    record.strQueueEntryID = row.m_queueEntryId;
    record.strStatusMsg = row.m_statusMessage;
    record.strSenderID = row.m_senderId;
}

int CJobEventHandler::Execute(IStatusSignalGenerator* generator)
{
    m_logger->Log(5, L"Inside %s::Execute", Name());
    // The word goes once, from here: copies of the record keep none.
    const std::shared_ptr<IJobEventReceipt> receipt = std::move(m_info->receipt);
    // A later event of an entry never overtakes an earlier one that waits.
    const bool settled = m_kept && m_kept->Holds(m_info->strQueueEntryID) ? Keep() : Apply(generator) || Keep();
    if (receipt && settled)
        receipt->Settled();
    return 0;
}

void CJobEventHandler::KeepIn(CKeptJobEvents* kept, int type)
{
    m_kept = kept;
    m_type = type;
}

bool CJobEventHandler::ApplyKept(IStatusSignalGenerator* generator, SKeptJobEvent& event)
{
    m_rowWritten = event.rowWritten;
    const bool done = Apply(generator);
    event.rowWritten = m_rowWritten;
    return done;
}

bool CJobEventHandler::Apply(IStatusSignalGenerator* generator)
{
    TicketTableRecord row;
    const EHandled handled = Handle(generator, row);
    if (handled == EHandled::DONE)
        m_logger->Log(5, L"Exiting %s::Execute, QueueEntryID = %s", Name(), row.m_queueEntryId);
    return handled != EHandled::WAITING;
}

bool CJobEventHandler::Keep()
{
    if (m_kept)
        return m_kept->Keep(SKeptJobEvent(m_type, *m_info, m_rowWritten));
    m_logger->Log(1, L"%s: the event of queue entry %s is not applied: the job database did not take it", Name(),
                  m_info->strQueueEntryID);
    return false;
}

const wchar_t* CJobAddEventHandler::Name() const
{
    return L"CJobAddEventHandler";
}

EHandled CJobAddEventHandler::Handle(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    if (UpdateAndReadTicket(row, update) == ERowRead::AWAY)
        return EHandled::WAITING;
    if (Changes(update))
        SignalTicket(generator, row);
    return EHandled::DONE;
}

const wchar_t* CJobDeleteEventHandler::Name() const
{
    return L"CJobDeleteEventHandler";
}

EHandled CJobDeleteEventHandler::Handle(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    const ERowRead read = UpdateAndReadTicket(row, update);
    if (read == ERowRead::AWAY)
        return EHandled::WAITING;
    if (read == ERowRead::MISSING)
    {
        m_logger->Log(5, L"%s", L"Inside CJobDeleteEventHandler::Execute, No Ticket Record Found");
        return EHandled::STOPPED;
    }
    // A job that printed before it was deleted comes with what it used: the
    // ticket returned gets the audits of its end.
    const bool kept = TicketTask::ReturnDue(row.m_jdfSendStatus);
    if (kept && Changes(update) && m_info->bJobEnded && !Audit(m_auditor, row, *m_info, AUDITFOR_STATUS_CHANGE))
        return EHandled::WAITING;
    // The generator looks the subscriptions up at once, so the signal still
    // reaches the rows deleted next.
    if (Changes(update))
        SignalTicket(generator, row);
    if (kept)
    {
        // The front end gets the entry back first; it goes once returned.
        m_logger->Log(3, L"CJobDeleteEventHandler: queue entry %s deleted on the printer is kept for its return",
                      row.m_queueEntryId);
        return EHandled::DONE;
    }
    JobRemoval::DeleteSubscriptions(row);
    if (!JobRemoval::DeleteContent(row.m_queueEntryId))
    {
        if (FailedWriteWaits())
            return EHandled::WAITING;
        m_logger->Log(5, L"%ls", L"Inside CTicketDataProvider::RemoveTicket-> Failed in contentDataP->GetRecords()");
        return EHandled::STOPPED;
    }
    if (!TicketProvider()->RemoveTicket(row.m_queueEntryId) && FailedWriteWaits())
        return EHandled::WAITING;
    return EHandled::DONE;
}

CJobCloseEventHandler::CJobCloseEventHandler(const CDeviceJobEventInfo& info, IJobAuditor*,
                                             IJDFTicketController* ticketController)
    : CJobEventHandler(info), m_ticketController(ticketController)
{
    m_logger->Log(5, L"%s", L"Inside CJobCloseEventHandler::CJobCloseEventHandler constructor");
    m_logger->Log(5, L"%s", L"Exiting CJobCloseEventHandler::CJobCloseEventHandler constructor");
}

CJobCloseEventHandler::~CJobCloseEventHandler() = default;

const wchar_t* CJobCloseEventHandler::Name() const
{
    return L"CJobCloseEventHandler";
}

EHandled CJobCloseEventHandler::Handle(IStatusSignalGenerator*, TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    if (UpdateAndReadTicket(row, update) == ERowRead::AWAY)
        return EHandled::WAITING;
    CopyRowIntoRecord(row, *m_info);
    if (m_ticketController)
        m_ticketController->CloseQueueEntry(row.m_queueEntryId, m_info.get());
    return EHandled::DONE;
}

const wchar_t* CJobStatusChangeEventHandler::Name() const
{
    return L"CJobStatusChangeEventHandler";
}

bool CJobStatusChangeEventHandler::MarksItsEnd() const
{
    return true;
}

EHandled CJobStatusChangeEventHandler::Handle(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    // Without a queue entry id nothing is done; the exit trace shows it.
    if (m_info->strQueueEntryID.empty())
        return EHandled::DONE;
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    const ERowRead read = UpdateAndReadTicket(row, update);
    if (read != ERowRead::READ)
        return read == ERowRead::AWAY ? EHandled::WAITING : EHandled::STOPPED;
    const EEndWork work = EndWork(update, row);
    if (work == EEndWork::NONE)
        return EHandled::DONE;
    // The audits of an end go with the mark that they were written.
    const bool endDue = FinishedEntry(row) && row.m_endStep > EndStep_None;
    if (work == EEndWork::AUDITS_AND_SIGNALS && m_info->bJobEnded
        && !Audit(m_auditor, row, *m_info, AUDITFOR_STATUS_CHANGE,
                  endDue ? std::optional<int>(EndStep_Signals) : std::nullopt))
        return EHandled::WAITING;
    // The close waits for the audits of the event, not for the signal's
    // look-up of the subscribers.
    if (m_ticketController && FinishedEntry(row))
        m_ticketController->QueueEntryFinished(row.m_queueEntryId, row);
    SignalTicket(generator, row);
    if (m_info->bReturnQueueEntry && generator)
        generator->GenerateReuturnQueueEntry(&row);
    if (endDue)
        EndDone(row);
    return EHandled::DONE;
}

bool CJobStatusChangeEventHandler::FinishedEntry(const TicketTableRecord& row) const
{
    const int state = GetQueueEntryStatus(m_info->nDeviceJobStatus);
    return (state == STATE_COMPLETED || state == STATE_ABORTED) && row.m_state == state;
}

CJobStatusChangeEventHandler::EEndWork CJobStatusChangeEventHandler::EndWork(ETicketUpdate update,
                                                                            const TicketTableRecord& row) const
{
    // An end's row tells what of it is still due, also to the same end
    // applied again after a crash cut its first try short. A row ended
    // without that mark (ENDSTEP NULL) goes by this event's write.
    if (!FinishedEntry(row) || row.m_endStep < EndStep_None)
        return Changes(update) ? EEndWork::AUDITS_AND_SIGNALS : EEndWork::NONE;
    switch (row.m_endStep)
    {
    case EndStep_Audits:
        return EEndWork::AUDITS_AND_SIGNALS;
    case EndStep_Signals:
        return EEndWork::SIGNALS;
    default:
        return EEndWork::NONE;
    }
}

void CJobStatusChangeEventHandler::EndDone(const TicketTableRecord& row)
{
    ITicketDataProvider* tickets = TicketProvider();
    if (!tickets || !tickets->UpdateEndStep(row.m_queueEntryId, EndStep_None))
        m_logger->Log(1, L"%s: the end of queue entry %s is signalled, but that could not be noted: an end applied "
                         L"again signals it again",
                      Name(), row.m_queueEntryId);
}

const wchar_t* CJobPrintingProgressEventHandler::Name() const
{
    return L"CJobPrintingProgressEventHandler";
}

EHandled CJobPrintingProgressEventHandler::Handle(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    if (UpdateAndReadTicket(row, update) == ERowRead::AWAY)
        return EHandled::WAITING;
    if (!Changes(update))
        return EHandled::DONE;
    if (m_info->bPrintingProgress && !Audit(m_auditor, row, *m_info, AUDITFOR_PRINTING_PROGRESS))
        return EHandled::WAITING;
    SignalTicket(generator, row);
    return EHandled::DONE;
}

const wchar_t* CJobAttribChangeEventHandler::Name() const
{
    return L"CJobAttribChangeEventHandler";
}

EHandled CJobAttribChangeEventHandler::Handle(IStatusSignalGenerator*, TicketTableRecord&)
{
    return EHandled::STOPPED;
}

const wchar_t* CJobErrorEventHandler::Name() const
{
    return L"CJobErrorEventHandler";
}

EHandled CJobErrorEventHandler::Handle(IStatusSignalGenerator*, TicketTableRecord&)
{
    return EHandled::STOPPED;
}

const wchar_t* CJobAccountingEventHandler::Name() const
{
    return L"CJobAccountingEventHandler";
}

EHandled CJobAccountingEventHandler::Handle(IStatusSignalGenerator*, TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    if (UpdateAndReadTicket(row, update) == ERowRead::AWAY)
        return EHandled::WAITING;
    // The event itself waits when the audit does: the row goes into a copy.
    CDeviceJobEventInfo record;
    record.AssignWhole(*m_info);
    CopyRowIntoRecord(row, record);
    return Audit(m_auditor, row, record, AUDITFOR_ACCOUNTING) ? EHandled::DONE : EHandled::WAITING;
}
