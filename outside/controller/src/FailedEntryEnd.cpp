/*
 * Ends a failed queue entry in two stages: first its row, then its JDF. DoTask reads the row and
 * leaves with Status_Failed wherever the row cannot be read, still waits without a failure, or
 * cannot be set Aborted, so the JDF is touched only once the row stands Aborted. NoteReason then
 * writes the row's status message into the ticket through a held handle and saves it.
 */
#include "FailedEntryEnd.h"

#include "DataAccessProvider.h"
#include "EntryRows.h"
#include "FailedEntry.h"
#include "IJDFTicketAccessController.h"
#include "Logger.h"
#include "TicketCloseTask.h"
#include "TicketTaskTexts.h"
#include "jdf/JDF.h"

#include <cxxabi.h>

namespace
{
const wchar_t* const AGENT_NAME = L"Ticket Controller";
} // namespace

void CFailedEntryEndTask::DoTask(ITaskRunningThread*)
{
    TicketTableRecord row;
    const ERowRead read = CDataAccessProvider::GetInstance()->GetTicketDataProvider()->ReadTicketRecord(m_QId, &row);
    if (read == ERowRead::Failed)
    {
        m_pLogger->Log(1, L"CFailedEntryEndTask: the row of queue entry %s could not be read, it does not end yet",
                       m_QId);
        SetStatus(Status_Failed);
        return;
    }
    // A missing row is no failure: there is nothing left to end, so no status is set here.
    if (read == ERowRead::Missing)
    {
        m_pLogger->Log(3, L"CFailedEntryEndTask: queue entry %s has no row any longer", m_QId);
        return;
    }
    if (WaitsForPrinter(row) && !EndedOnFailure(row))
    {
        // Its failure was not written (the job database did not answer):
        // it is not ended on a guess.
        m_pLogger->Log(1, L"CFailedEntryEndTask: queue entry %s still waits for the printer, it is not ended", m_QId);
        SetStatus(Status_Failed);
        return;
    }
    if (row.m_state != TicketTask::State_Aborted && !MarkEntryFailed(m_QId, row.m_statusMessage))
    {
        m_pLogger->Log(1, L"CFailedEntryEndTask: queue entry %s could not be set Aborted, it does not end yet", m_QId);
        SetStatus(Status_Failed);
        return;
    }
    // The row is Aborted by now, so a reason that cannot be noted is only logged and does not fail
    // the task.
    if (!NoteReason(row.m_statusMessage))
        m_pLogger->Log(1, L"CFailedEntryEndTask: the JDF of queue entry %s does not tell why it was aborted", m_QId);
    m_pLogger->Log(1, L"CFailedEntryEndTask: queue entry %s ends Aborted: %s", m_QId, row.m_statusMessage);
}

bool CFailedEntryEndTask::NoteReason(const std::wstring& reason)
{
    CHeldTicket held(m_pAccessController, m_QId);
    if (!held.Handle())
        return false;
    try
    {
        JDF::JDFNode node = CTicketCloseTask::ReturnedNode(held.Handle()->first.doc);
        JDF::JDFNotification notification =
            node.GetCreateAuditPool().AddNotification(JDF::JDFNotification::Class_Error, JDF::WString());
        notification.SetAgentName(AGENT_NAME);
        notification.AppendComment().SetText(JDF::WString(L"Aborted: " + reason));
        node.SetStatus(JDF::JDFElement::Status_Aborted);
    }
    catch (abi::__forced_unwind&)
    {
        // Thread cancellation in glibc unwinds through here; swallowing it in the catch-all below
        // would terminate the process.
        throw;
    }
    catch (...)
    {
        return false;
    }
    return held.Save();
}
