#pragma once

#include "JDFCTask.h"

#include <vector>

struct ContentTableRecord;
class IDeviceJob;
class IJDFTicketAccessController;
class IJDFToJobConverter;
class IMachine;
class IServerMonitor;
class ITicketDataProvider;

// Converts a processed job for its print server and loads it into the
// server's machine object. Status 2 when the printer took the job (13 when
// its first content row is not cached yet), 15 when there was no machine
// object or the job could not be converted or loaded; 14 after an
// exception. A submission that carries an entry on (after a restart) does
// not import a job the printer holds already: it ends as the first one did
// (2, or 13 while the content is not cached) and changes nothing.
class CTicketSubmissionTask : public CJDFCTask
{
public:
    explicit CTicketSubmissionTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}

    bool Init(IServerMonitor* serverMonitor, IJDFTicketAccessController* accessController);
    void CarryOn() { m_bCarryOn = true; }
    void DoTask(ITaskRunningThread* thread) override;

private:
    // Reads the entry's content rows; whether the first is cached.
    bool ContentCached(std::vector<ContentTableRecord>& rows);
    void Submit(IMachine& machine, ITicketDataProvider& tickets);
    // The converted job, or null (logged).
    IDeviceJob* Convert(IJDFToJobConverter& converter, ITicketDataProvider& tickets, bool& contentCached);
    void Load(IMachine& machine, IDeviceJob* job, bool contentCached, ITicketDataProvider& tickets);
    void MarkLoadFailed(ITicketDataProvider& tickets);

    IServerMonitor* m_pServerMonitor = nullptr;
    IJDFTicketAccessController* m_pTicketAccessController = nullptr;
    bool m_bCarryOn = false;
};
