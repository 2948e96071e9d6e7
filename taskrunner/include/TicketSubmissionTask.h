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
// server's machine object. Before it reads the ticket it takes it for the
// printer (JDFSENDSTATUS 4), so that a resubmission from then on is refused;
// a ticket a resubmission replaced since its processing, or an entry removed,
// finished or held meanwhile, is left alone with status 14. Status 2 when the
// printer took the job (13 when its first content row is not cached yet),
// 15 when there was no machine object (STATE 6, waiting for the print
// server), the job could not be converted or loaded (the entry ends
// Aborted, its status message saying why), or the job database did not
// answer as the ticket was taken (the row stays as it was); 14 after an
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
    enum ETake
    {
        Take_Taken,
        Take_Refused,   // not the processed ticket, or the entry closed or held
        Take_Unanswered // the job database did not answer: nothing changed
    };
    // Takes the processed ticket for the printer.
    ETake TakeTicket(ITicketDataProvider& tickets);
    void Submit(IMachine& machine, ITicketDataProvider& tickets);
    // The converted job, or null (logged) with the reason in failure.
    IDeviceJob* Convert(IJDFToJobConverter& converter, ITicketDataProvider& tickets, bool& contentCached,
                        std::wstring& failure);
    void Load(IMachine& machine, IDeviceJob* job, bool contentCached);
    void MarkFailed(const std::wstring& reason);

    IServerMonitor* m_pServerMonitor = nullptr;
    IJDFTicketAccessController* m_pTicketAccessController = nullptr;
    bool m_bCarryOn = false;
};
