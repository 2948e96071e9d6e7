/*
 * Moves an entry to Running or PendingReturn only while it is still open, with the test and the
 * change handed over together in one ChangeTicketIf call.
 */
#include "RunningEntry.h"

#include "DataAccessProvider.h"
#include "TicketTaskTexts.h"

bool IsEntryOpen(int state)
{
    return state != TicketTask::State_Removed && state != TicketTask::State_Completed
           && state != TicketTask::State_Aborted;
}

bool MarkEntryRunning(const std::wstring& queueEntryId)
{
    return CDataAccessProvider::GetInstance()->GetTicketDataProvider()->ChangeTicketIf(
        queueEntryId, [](const TicketTableRecord& now, TicketTableRecord& change) {
            // Filled in before the verdict: the returned false is what keeps the change from being
            // written to a closed entry.
            change.m_state = TicketTask::State_Running;
            return IsEntryOpen(now.m_state);
        });
}

bool MarkEntryWaitingForServer(const std::wstring& queueEntryId)
{
    return CDataAccessProvider::GetInstance()->GetTicketDataProvider()->ChangeTicketIf(
        queueEntryId, [](const TicketTableRecord& now, TicketTableRecord& change) {
            change.m_state = TicketTask::State_PendingReturn;
            change.m_statusMessage = TicketTask::SERVER_OFFLINE;
            return IsEntryOpen(now.m_state);
        });
}
