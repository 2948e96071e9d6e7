#include "QueueEntryRemoval.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "Logger.h"
#include "OwnContentFiles.h"
#include "StringUtils.h"

#include <filesystem>
#include <string>
#include <system_error>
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
        OwnContentFiles::Remove(row);
        if (!content->DeleteRecord(row.m_contentId))
        {
            m_pLogger->Log(0, L"Content deletion failed for job with QueueEntryID = %s while close operation", m_QId);
            removed = false;
        }
    }
    return removed;
}

void CQueueEntryRemovalTask::RemoveJobFolder()
{
    // The run-list step's folder for the entry's files: the download
    // folder's child named by the queue entry id.
    const std::wstring downloadFolder = ConfigStore::GetFileDownloadPath();
    if (downloadFolder.empty() || m_QId.empty() || m_QId.find(L'/') != std::wstring::npos || m_QId == L"."
        || m_QId == L"..")
        return;
    const std::string jobFolder = OwnContentFiles::RealPath(downloadFolder + L"/" + m_QId);
    const std::string parent = OwnContentFiles::RealPath(downloadFolder);
    if (jobFolder.empty() || parent.empty() || parent == "/" || jobFolder != parent + "/" + StringUtils::UTF8FromUni(m_QId))
        return;
    std::error_code error;
    std::filesystem::remove_all(jobFolder, error);
    if (error)
        m_pLogger->Log(0, L"CQueueEntryRemovalTask: the job folder of queue entry %s could not be removed", m_QId);
}
