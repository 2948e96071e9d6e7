#include "JobEventHandlers.h"

#include "DataAccessProvider.h"
#include "IJDFTicketController.h"
#include "IJobAuditor.h"
#include "IStatusSignalGenerator.h"
#include "JobRemoval.h"
#include "Logger.h"

namespace
{
// The queue entry states that end an entry.
const int STATE_COMPLETED = 7;
const int STATE_ABORTED = 8;
// JDFSENDSTATUS of an entry whose return is still due.
const int RETURN_DUE = 1;

ITicketDataProvider* TicketProvider()
{
    return CDataAccessProvider::GetInstance()->GetTicketDataProvider();
}

// Whether the event may have changed the row: a write that failed is
// treated as one, so that the subscribers still hear of the event.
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
                                                  GetQueueEntryStatus(info->nDeviceJobStatus), finished))
    {
        m_logger->Log(1, L"%s: the printer status %d of queue entry %s could not be written", Name(),
                      info->nDeviceJobStatus, id);
        return ETicketUpdate::FAILED;
    }
    return finished ? ETicketUpdate::FINISHED : ETicketUpdate::WRITTEN;
}

bool CJobEventHandler::UpdateAndReadTicket(TicketTableRecord& row, ETicketUpdate& update)
{
    update = UpdatTicket(m_info.get());
    ITicketDataProvider* tickets = TicketProvider();
    return tickets && tickets->GetTicketRecord(m_info->strQueueEntryID, &row);
}

bool CJobEventHandler::UpdateAndReadTicket(TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    return UpdateAndReadTicket(row, update);
}

void CJobEventHandler::SignalTicket(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    // A row without ids would reach every subscriber of every job.
    if (generator && !row.m_queueEntryId.empty())
        generator->GenerateTicketStatusSignal(&row, m_info.get());
}

void CJobEventHandler::CopyRowIntoRecord(const TicketTableRecord& row)
{
    m_info->nDeviceJobStatus = row.m_status;
    m_info->strJobID = row.m_jobId;
    m_info->strJobPartID = row.m_jobPartId;
    m_info->strQueueEntryID = row.m_queueEntryId;
    m_info->strStatusMsg = row.m_statusMessage;
    m_info->strSenderID = row.m_senderId;
}

int CJobEventHandler::Execute(IStatusSignalGenerator* generator)
{
    m_logger->Log(5, L"Inside %s::Execute", Name());
    TicketTableRecord row;
    if (Handle(generator, row))
        m_logger->Log(5, L"Exiting %s::Execute, QueueEntryID = %s", Name(), row.m_queueEntryId);
    return 0;
}

const wchar_t* CJobAddEventHandler::Name() const
{
    return L"CJobAddEventHandler";
}

bool CJobAddEventHandler::Handle(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    UpdateAndReadTicket(row, update);
    if (Changes(update))
        SignalTicket(generator, row);
    return true;
}

const wchar_t* CJobDeleteEventHandler::Name() const
{
    return L"CJobDeleteEventHandler";
}

bool CJobDeleteEventHandler::Handle(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    if (!UpdateAndReadTicket(row, update))
    {
        m_logger->Log(5, L"%s", L"Inside CJobDeleteEventHandler::Execute, No Ticket Record Found");
        return false;
    }
    // The generator looks the subscriptions up at once, so the signal still
    // reaches the rows deleted next.
    if (Changes(update))
        SignalTicket(generator, row);
    if (row.m_jdfSendStatus == RETURN_DUE)
    {
        // The front end gets the entry back first; its rows stay.
        m_logger->Log(3, L"CJobDeleteEventHandler: queue entry %s deleted on the printer is kept for its return",
                      row.m_queueEntryId);
        return true;
    }
    JobRemoval::DeleteSubscriptions(row);
    if (!JobRemoval::DeleteContent(row.m_queueEntryId))
    {
        m_logger->Log(5, L"%ls", L"Inside CTicketDataProvider::RemoveTicket-> Failed in contentDataP->GetRecords()");
        return false;
    }
    TicketProvider()->RemoveTicket(row.m_queueEntryId);
    return true;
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

bool CJobCloseEventHandler::Handle(IStatusSignalGenerator*, TicketTableRecord& row)
{
    UpdateAndReadTicket(row);
    CopyRowIntoRecord(row);
    if (m_ticketController)
        m_ticketController->CloseQueueEntry(row.m_queueEntryId, m_info.get());
    return true;
}

const wchar_t* CJobStatusChangeEventHandler::Name() const
{
    return L"CJobStatusChangeEventHandler";
}

bool CJobStatusChangeEventHandler::Handle(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    // Without a queue entry id nothing is done; the exit trace shows it.
    if (m_info->strQueueEntryID.empty())
        return true;
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    if (!UpdateAndReadTicket(row, update))
        return false;
    if (!Changes(update))
        return true;
    if (m_info->bJobEnded && m_auditor)
        m_auditor->WriteJDFAuditInfo(row, m_info.get(), AUDITFOR_STATUS_CHANGE);
    SignalTicket(generator, row);
    if (m_info->bReturnQueueEntry && generator)
        generator->GenerateReuturnQueueEntry(&row);
    // Last: the audits of the event are in the entry's JDF before its close.
    if (m_ticketController && FinishedEntry(row))
        m_ticketController->QueueEntryFinished(row.m_queueEntryId);
    return true;
}

bool CJobStatusChangeEventHandler::FinishedEntry(const TicketTableRecord& row) const
{
    const int state = GetQueueEntryStatus(m_info->nDeviceJobStatus);
    return (state == STATE_COMPLETED || state == STATE_ABORTED) && row.m_state == state;
}

const wchar_t* CJobPrintingProgressEventHandler::Name() const
{
    return L"CJobPrintingProgressEventHandler";
}

bool CJobPrintingProgressEventHandler::Handle(IStatusSignalGenerator* generator, TicketTableRecord& row)
{
    ETicketUpdate update = ETicketUpdate::NO_STATUS;
    UpdateAndReadTicket(row, update);
    if (!Changes(update))
        return true;
    if (m_info->bPrintingProgress && m_auditor)
        m_auditor->WriteJDFAuditInfo(row, m_info.get(), AUDITFOR_PRINTING_PROGRESS);
    SignalTicket(generator, row);
    return true;
}

const wchar_t* CJobAttribChangeEventHandler::Name() const
{
    return L"CJobAttribChangeEventHandler";
}

bool CJobAttribChangeEventHandler::Handle(IStatusSignalGenerator*, TicketTableRecord&)
{
    return false;
}

const wchar_t* CJobErrorEventHandler::Name() const
{
    return L"CJobErrorEventHandler";
}

bool CJobErrorEventHandler::Handle(IStatusSignalGenerator*, TicketTableRecord&)
{
    return false;
}

const wchar_t* CJobAccountingEventHandler::Name() const
{
    return L"CJobAccountingEventHandler";
}

bool CJobAccountingEventHandler::Handle(IStatusSignalGenerator*, TicketTableRecord& row)
{
    UpdateAndReadTicket(row);
    CopyRowIntoRecord(row);
    if (m_auditor)
        m_auditor->WriteJDFAuditInfo(row, m_info.get(), AUDITFOR_ACCOUNTING);
    return true;
}
