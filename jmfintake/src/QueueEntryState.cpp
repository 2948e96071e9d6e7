/*
 * Turns the stored state of a JDFTICKET row into the Status shown in JMF answers and into the
 * state that queue commands decide on. Both treat an entry pending return because its print server
 * is offline as waiting, but CommandState does so only when PrinterHoldsJob is false. An entry can
 * therefore be listed as Waiting while a command still sees its stored state.
 */
#include "QueueEntryState.h"

#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "PrinterJobStatus.h"
#include "QueueController.h"
#include "TicketTaskTexts.h"
#include "jdf/EnumFromNumber.h"

void SetQueueEntryState(JDF::JDFQueueEntry& entry, int state)
{
    entry.SetStatus(JDF::EnumFromNumber(state, JDF::JDFQueueEntry::QueueEntryStatus_Aborted)
                        .value_or(JDF::JDFQueueEntry::QueueEntryStatus_Unknown));
}

JDF::JDFQueue AppendAnswerQueue(JDF::JDFResponse& response, const std::wstring& deviceID,
                                const CQueueController* queueController)
{
    JDF::JDFQueue queue = response.AppendQueue();
    queue.SetDeviceID(deviceID);
    queue.SetStatus(queueController ? queueController->GetQueueStatus(deviceID) : JDF::JDFAutoQueue::Status_Running);
    return queue;
}

namespace
{
// State_PendingReturn alone does not say why the entry is held back, so the status message has to
// equal SERVER_OFFLINE exactly; with another message the entry keeps its plain STATE.
bool WaitsForPrintServer(const TicketTableRecord& row)
{
    return row.m_state == TicketTask::State_PendingReturn && row.m_statusMessage == TicketTask::SERVER_OFFLINE;
}
} // namespace

void SetQueueEntryState(JDF::JDFQueueEntry& entry, const TicketTableRecord& row)
{
    SetQueueEntryState(entry, WaitsForPrintServer(row) ? TicketTask::State_Waiting : row.m_state);
}

void AppendListedEntry(JDF::JDFQueue& queue, const TicketTableRecord& row)
{
    JDF::JDFQueueEntry entry = queue.AppendQueueEntry();
    entry.SetQueueEntryID(row.m_queueEntryId);
    entry.SetJobID(row.m_jobId);
    entry.SetJobPartID(row.m_jobPartId);
    SetQueueEntryState(entry, row);
}

bool PrinterHoldsJob(const TicketTableRecord& row)
{
    using Entry = JDF::JDFQueueEntry;
    // Ended entries are ruled out first: a Completed row whose m_jdfSendStatus is still
    // Send_ToPrinter would otherwise pass the test below.
    if (row.m_state == Entry::QueueEntryStatus_Completed || row.m_state == Entry::QueueEntryStatus_Aborted)
        return false;
    return row.m_state == Entry::QueueEntryStatus_Running || row.m_state == Entry::QueueEntryStatus_Suspended ||
           row.m_jdfSendStatus == TicketTask::Send_ToPrinter || PrinterJobStatus::SetByPrinter(row.m_status);
}

void RefuseUnreadEntry(JDF::JDFResponse& response, Logger* logger, const wchar_t* command,
                       const std::wstring& queueEntryID)
{
    logger->Log(1, L"%s: the row of queue entry %s could not be read, the command is refused", command, queueEntryID);
    AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The queue entry could not be read");
}

int CommandState(const TicketTableRecord& row)
{
    return WaitsForPrintServer(row) && !PrinterHoldsJob(row) ? TicketTask::State_Waiting : row.m_state;
}
