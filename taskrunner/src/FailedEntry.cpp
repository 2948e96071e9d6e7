/*
 * Ends a queue entry as Aborted with the reason as its status message, and later tells from that
 * message whether an entry ended on one of the fixed failures.
 */
#include "FailedEntry.h"

#include "DataAccessProvider.h"
#include "TicketTaskTexts.h"

void SetFailure(TicketTableRecord& change, const std::wstring& reason)
{
    change.m_state = TicketTask::State_Aborted;
    change.m_statusMessage = reason;
}

bool MarkEntryFailed(const std::wstring& queueEntryId, const std::wstring& reason)
{
    return CDataAccessProvider::GetInstance()->GetTicketDataProvider()->ChangeTicketIf(
        queueEntryId, [&reason](const TicketTableRecord&, TicketTableRecord& change) {
            SetFailure(change, reason);
            return true;
        });
}

bool EndedOnFailure(const TicketTableRecord& row)
{
    // The whole text has to match: a reason that MarkEntryFailed stored with other wording is not
    // recognised here.
    for (const wchar_t* failure : {TicketTask::LOAD_FAILED, TicketTask::DOWNLOAD_FAILED, TicketTask::NO_PRINTABLE_NODE,
                                   TicketTask::PREFLIGHT_FAILED})
        if (row.m_statusMessage == failure)
            return true;
    return false;
}
