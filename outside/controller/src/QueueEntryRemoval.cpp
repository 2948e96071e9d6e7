/*
 * Removes one queue entry in a fixed order: subscriptions, content rows with their files, job
 * folder, then the ticket row. DoTask reads the ticket row first because its ids select the
 * subscriptions, while content and folder are found by m_QId alone. The helpers report failure
 * through their return value, and DoTask alone turns that into a status.
 */
#include "QueueEntryRemoval.h"

#include "DataAccessProvider.h"
#include "Logger.h"
#include "OwnContentFiles.h"

#include <string>
#include <vector>

void CQueueEntryRemovalTask::DoTask(ITaskRunningThread*)
{
    CDataAccessProvider* data = CDataAccessProvider::GetInstance();
    TicketTableRecord row;
    const ERowRead read = data->GetTicketDataProvider()->ReadTicketRecord(m_QId, &row);
    if (read == ERowRead::Failed)
    {
        m_pLogger->Log(1, L"CQueueEntryRemovalTask: the row of queue entry %s could not be read, it is not removed yet",
                       m_QId);
        SetStatus(Status_Failed);
        return;
    }
    // A missing row is not counted as a failure, unlike a failed read, but it ends the task before
    // subscriptions, content or folder are looked at.
    if (read == ERowRead::Missing)
    {
        m_pLogger->Log(1, L"CQueueEntryRemovalTask: queue entry %s has no row to remove", m_QId);
        return;
    }
    // The row goes last: a removal made again finds the rest by it.
    if (!RemoveSubscriptions(row) || !RemoveContent())
    {
        m_pLogger->Log(1, L"CQueueEntryRemovalTask: queue entry %s is not removed yet, its subscriptions or content "
                          L"rows could not all be removed",
                       m_QId);
        SetStatus(Status_Failed);
        return;
    }
    // A folder that stays behind is only logged; it neither fails the task nor keeps the ticket
    // row.
    RemoveJobFolder();
    if (!data->GetTicketDataProvider()->RemoveTicket(m_QId))
    {
        m_pLogger->Log(0, L"CQueueEntryRemovalTask: the row of queue entry %s could not be removed", m_QId);
        SetStatus(Status_Failed);
    }
    else
        m_pLogger->Log(3, L"CQueueEntryRemovalTask: queue entry %s removed", m_QId);
}

bool CQueueEntryRemovalTask::RemoveSubscriptions(const TicketTableRecord& row)
{
    IStatusSubDataProvider* provider = CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
    std::vector<StatusSubTableRecord> subscriptions;
    if (!provider->GetRecords(row.m_queueEntryId, row.m_senderId, row.m_jobId, row.m_jobPartId, true, subscriptions))
        return false;
    bool removed = true;
    // DeleteRecord stands left of && so that it runs even after a failure: if the first of three
    // deletes fails, the other two are still tried and the result is false.
    for (const StatusSubTableRecord& subscription : subscriptions)
        removed = provider->DeleteRecord(subscription.m_id) && removed;
    return removed;
}

bool CQueueEntryRemovalTask::RemoveContent()
{
    IContentDataProvider* content = CDataAccessProvider::GetInstance()->GetContentDataProvider();
    std::vector<ContentTableRecord> rows;
    if (!content->GetRecords(m_QId, rows))
    {
        m_pLogger->Log(0, L"CQueueEntryRemovalTask: the content rows of queue entry %s could not be read", m_QId);
        return false;
    }
    bool removed = true;
    for (const ContentTableRecord& row : rows)
    {
        // The files go before the row, since the row is what identifies them.
        OwnContentFiles::Remove(row);
        if (!content->DeleteRecord(row.m_contentId))
        {
            m_pLogger->Log(0, L"Content deletion failed for job with QueueEntryID = %s while close operation", m_QId);
            removed = false;
        }
    }
    // With no content rows the loop is skipped and this is true.
    return removed;
}

void CQueueEntryRemovalTask::RemoveJobFolder()
{
    if (!OwnContentFiles::RemoveJobFolder(m_QId))
        m_pLogger->Log(0, L"CQueueEntryRemovalTask: the job folder of queue entry %s could not be removed", m_QId);
}
