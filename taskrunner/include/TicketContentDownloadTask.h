#pragma once

#include "JDFCTask.h"

class IMachine;
class IServerMonitor;
struct ContentTableRecord;

// What travels with one content download to its progress callback.
struct DownloadProgressData
{
    std::wstring strQueueEntryId;
    std::wstring strCachedFilePath; // CACFILEPATH of the row being fetched
    IMachine* pMachine = nullptr;   // not owned
    bool bCompleteReported = false; // the callback passed on 100
};

// Fetches the content files of a job the printer took before they were
// cached, each to its row's CACFILEPATH, and reports the progress of each
// to the printer (100 once a file is complete, -1 for the file that
// failed). Status 2 when every file arrived (also with none), 15 when the
// print server was offline or a download failed, 16 when the connector's
// stop ended a download (the entry stands as before, nothing is reported);
// CONTENT rows are not changed.
class CTicketContentDownloadTask : public CJDFCTask
{
public:
    explicit CTicketContentDownloadTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}

    bool Init(IServerMonitor* serverMonitor);
    void DoTask(ITaskRunningThread* thread) override;

    // The downloaders' progress function; context is the row's
    // DownloadProgressData.
    static void CallBackDownloadProgress(void* context, int percent);

private:
    void DownloadAll(IMachine& machine);
    // TRANSFER_OK once the row's file is at its CACFILEPATH, else why not.
    int Download(const ContentTableRecord& row, IMachine& machine);

    IServerMonitor* m_pServerMonitor = nullptr;
};
