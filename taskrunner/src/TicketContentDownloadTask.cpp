/*
 * Fetches the content files of one queue entry to their cached paths and reports progress to the
 * machine. DoTask obtains the machine, DownloadAll goes through the entry's content rows in order,
 * and Download handles a single row, with the downloader calling back into
 * CallBackDownloadProgress. The transfer result travels back up to DownloadAll, which alone turns
 * it into an entry mark and a task status. The first row that does not succeed ends the run.
 */
#include "TicketContentDownloadTask.h"

#include "DataAccessProvider.h"
#include "FailedEntry.h"
#include "FileDownLoader.h"
#include "IServerMonitor.h"
#include "RunningEntry.h"
#include "TaskThreadLog.h"
#include "TicketTaskTexts.h"
#include "TransferUrl.h"

#include <wx/filename.h>

#include <cxxabi.h>

#include <memory>
#include <vector>

bool CTicketContentDownloadTask::Init(IServerMonitor* serverMonitor)
{
    m_pServerMonitor = serverMonitor;
    return true;
}

void CTicketContentDownloadTask::DoTask(ITaskRunningThread*)
{
    LogTaskThread(m_pLogger, L"Execution of Ticket Download Content Task has begun");
    try
    {
        // Held for the whole run: the monitor may drop the connection
        // meanwhile.
        const std::shared_ptr<IMachine> machine = m_pServerMonitor ? m_pServerMonitor->GetMachine() : nullptr;
        if (!machine)
        {
            // With no machine, nothing is downloaded: the entry is marked as waiting, although the
            // task itself counts as failed.
            MarkEntryWaitingForServer(m_QId);
            m_pLogger->Log(0, L"%s %s",
                           L"Inside CTicketContentDownloadTask::DoTask() QueueEntryID = . GetMachine returned NULL",
                           m_QId);
            SetStatus(Status_Failed);
            return;
        }
        DownloadAll(*machine);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        m_pLogger->Log(5, L"%s", L"Exception caught inside CTicketContentDownloadTask::DoTask");
    }
    LogTaskThread(m_pLogger, L"Execution of Ticket Content download Task has been Going on");
}

void CTicketContentDownloadTask::DownloadAll(IMachine& machine)
{
    std::vector<ContentTableRecord> rows;
    CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(m_QId, rows);
    for (const ContentTableRecord& row : rows)
    {
        const int result = Download(row, machine);
        if (result == TRANSFER_OK)
            continue;
        // Tested before the general failure branch, which would otherwise mark a merely
        // interrupted entry as failed.
        if (result == TRANSFER_STOPPED)
        {
            // The entry stays as it stood, its download to be made again.
            m_pLogger->Log(3, L"CTicketContentDownloadTask: the download of queue entry %s ended with the connector's "
                              L"stop",
                           m_QId);
            SetStatus(Status_Stopped);
            return;
        }
        MarkEntryFailed(m_QId, TicketTask::DOWNLOAD_FAILED);
        SetStatus(Status_Failed);
        // Sends -1 in place of a percentage, with the path of the row that failed.
        machine.UpdateDownloadProgressOfJob(m_QId, -1, row.m_cachedFilePath);
        return;
    }
    // Reached only when no row failed or was stopped, so an entry with three files is not marked
    // running after the second. An empty row list also arrives here.
    MarkEntryRunning(m_QId);
    SetStatus(Status_Submitted);
}

int CTicketContentDownloadTask::Download(const ContentTableRecord& row, IMachine& machine)
{
    const std::unique_ptr<FileDownLoader> downloader(GetDownloader(row.m_remoteUrl));
    if (!downloader)
        return TRANSFER_BAD_URL;
    m_pLogger->Log(5, L"%s", L"Creating DownloadProgressData");
    // The downloader gets this only as a raw pointer, so it must stay alive until DownloadTo
    // returns. The unique_ptr frees it on every way out, exceptions included.
    auto context = std::make_unique<DownloadProgressData>();
    context->strQueueEntryId = m_QId;
    context->strCachedFilePath = row.m_cachedFilePath;
    // Borrowed, not owned: the shared_ptr held in DoTask keeps the machine valid during the
    // callbacks.
    context->pMachine = &machine;

    // The file must end up at CACFILEPATH, whatever name its downloader
    // gives it, and no other file of the folder may be touched.
    const wxFileName target(row.m_cachedFilePath);
    // Turns away a relative path such as "job.pdf" and a path that names only a folder, such as
    // "/tmp/cache/", before anything is created on disk.
    if (!target.IsAbsolute() || target.GetFullName().empty())
    {
        m_pLogger->Log(0, L"CTicketContentDownloadTask: queue entry %s has no usable cached file path: %s", m_QId,
                       row.m_cachedFilePath);
        return TRANSFER_BAD_URL;
    }
    if (!target.DirExists())
        wxFileName::Mkdir(target.GetPath(), 0755, wxPATH_MKDIR_FULL);
    const std::wstring targetPath = target.GetFullPath().ToStdWstring();
    int result = DownloadTo(*downloader, row.m_remoteUrl, targetPath, context.get(), &CallBackDownloadProgress);
    // A reported success counts only if the file really is at the target path, which also catches
    // a folder that could not be made above.
    if (result == TRANSFER_OK && !target.FileExists())
        result = TRANSFER_TARGET_FAILED;
    if (result != TRANSFER_OK)
    {
        if (result != TRANSFER_STOPPED)
            m_pLogger->Log(1, L"CTicketContentDownloadTask: %s could not be fetched to %s",
                           TransferUrl::WithoutUserInfo(row.m_remoteUrl), targetPath);
        return result;
    }
    // Only some downloaders report progress: the printer waits for 100.
    if (!context->bCompleteReported)
        CallBackDownloadProgress(context.get(), 100);
    m_pLogger->Log(5, L"%s", L"Deleting DownloadProgressData");
    return TRANSFER_OK;
}

void CTicketContentDownloadTask::CallBackDownloadProgress(void* context, int percent)
{
    // The cast is unchecked, so whoever registers this callback must pass a DownloadProgressData.
    // Reaching 100 is remembered there so that Download does not report completion a second time.
    auto* data = static_cast<DownloadProgressData*>(context);
    if (!data || !data->pMachine)
        return;
    if (percent == 100)
        data->bCompleteReported = true;
    data->pMachine->UpdateDownloadProgressOfJob(data->strQueueEntryId, percent,
                                                std::wstring(data->strCachedFilePath));
}
