/*
 * Deletes what belongs to a queue entry besides its ticket: status subscriptions in one call,
 * content rows with their files and the job folder in the other. Rows are read first, then deleted
 * one by one; the ticket row is left to the caller.
 */
#include "JobRemoval.h"

#include "DataAccessProvider.h"
#include "Logger.h"
#include "OwnContentFiles.h"

#include <vector>

void JobRemoval::DeleteSubscriptions(const TicketTableRecord& row)
{
    IStatusSubDataProvider* subscriptions = CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
    std::vector<StatusSubTableRecord> rows;
    if (!subscriptions->GetRecords(row.m_queueEntryId, row.m_senderId, row.m_jobId, row.m_jobPartId, true, rows))
        return;
    for (const StatusSubTableRecord& subscription : rows)
        subscriptions->DeleteRecord(subscription.m_id);
}

bool JobRemoval::DeleteContent(const std::wstring& queueEntryId)
{
    IContentDataProvider* content = CDataAccessProvider::GetInstance()->GetContentDataProvider();
    std::vector<ContentTableRecord> rows;
    if (!content->GetRecords(queueEntryId, rows))
        return false;
    for (const ContentTableRecord& row : rows)
    {
        // Files go before their row, so a stop between the two leaves a row that a later call
        // finds again.
        OwnContentFiles::Remove(row);
        if (!content->DeleteRecord(row.m_contentId))
            Logger::Initialise()->Log(0, L"Content deletion failed for job with QueueEntryID = %s while close operation",
                                      queueEntryId);
    }
    if (!OwnContentFiles::RemoveJobFolder(queueEntryId))
        Logger::Initialise()->Log(0, L"The job folder of queue entry %s could not be removed", queueEntryId);
    return true;
}
