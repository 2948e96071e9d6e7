#pragma once

#include "JDFCTask.h"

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
// exception.
class CTicketSubmissionTask : public CJDFCTask
{
public:
    explicit CTicketSubmissionTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}

    bool Init(IServerMonitor* serverMonitor, IJDFTicketAccessController* accessController);
    void DoTask(ITaskRunningThread* thread) override;

private:
    void Submit(IMachine& machine, ITicketDataProvider& tickets);
    // The converted job, or null (logged).
    IDeviceJob* Convert(IJDFToJobConverter& converter, ITicketDataProvider& tickets, bool& contentCached);
    void Load(IMachine& machine, IDeviceJob* job, bool contentCached, ITicketDataProvider& tickets);
    void MarkLoadFailed(ITicketDataProvider& tickets);

    IServerMonitor* m_pServerMonitor = nullptr;
    IJDFTicketAccessController* m_pTicketAccessController = nullptr;
};
