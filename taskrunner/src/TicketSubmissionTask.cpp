/*
 * Takes a queue entry's processed ticket from the job database, turns it into a machine job and
 * loads that job on the printer. DoTask finds the machine and Submit drives the rest: TakeTicket
 * claims the ticket, Convert builds the job with its content files and Load hands it over. The
 * claim is written before the job is loaded, so an entry found closed or held goes no further. The
 * outcome is left in the task status and, on several paths, in the entry's own state. Init has to
 * come first.
 */
#include "TicketSubmissionTask.h"

#include "ContentFiles.h"
#include "DataAccessProvider.h"
#include "FailedEntry.h"
#include "IDeviceJob.h"
#include "IJDFTicketAccessController.h"
#include "IJDFToJobConverter.h"
#include "IServerMonitor.h"
#include "MachineObjectCreator.h"
#include "RunListOrder.h"
#include "RunningEntry.h"
#include "TaskThreadLog.h"
#include "TicketTaskTexts.h"

#include <cxxabi.h>

#include <memory>
#include <vector>

// Keeps plain pointers, so both objects must outlive the run. A null monitor ends the run as an
// absent printer does, a null controller as a failed conversion.
bool CTicketSubmissionTask::Init(IServerMonitor* serverMonitor, IJDFTicketAccessController* accessController)
{
    m_pServerMonitor = serverMonitor;
    m_pTicketAccessController = accessController;
    return true;
}

void CTicketSubmissionTask::DoTask(ITaskRunningThread*)
{
    LogTaskThread(m_pLogger, L"Execution of Ticket Submission Task has begun");
    try
    {
        ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
        // Held for the whole run: the monitor may drop the connection
        // meanwhile.
        const std::shared_ptr<IMachine> machine = m_pServerMonitor ? m_pServerMonitor->GetMachine() : nullptr;
        // Checked ahead of TakeTicket, so an entry whose printer is away is marked as waiting
        // without its ticket being claimed.
        if (!machine)
        {
            MarkEntryWaitingForServer(m_QId);
            m_pLogger->Log(0, L"%s %s", L"Inside CTicketSubmissionTask::DoTask() QueueEntryID = . GetMachine returned NULL",
                           m_QId);
            SetStatus(Status_Failed);
            return;
        }
        Submit(*machine, *tickets);
    }
    catch (abi::__forced_unwind&)
    {
        // glibc cancels a thread by unwinding it with this exception; if the handler below
        // swallowed it, the process would be aborted.
        throw;
    }
    catch (...)
    {
        m_pLogger->Log(5, L"%s", L"Exception caught inside CTicketSubmissionTask::DoTask");
    }
    LogTaskThread(m_pLogger, L"Execution of Ticket Submission Task has Completed");
}

CTicketSubmissionTask::ETake CTicketSubmissionTask::TakeTicket(ITicketDataProvider& tickets)
{
    // Two flags tell why ChangeTicketIf returned false: decided shows that the row was seen,
    // allowed what was concluded from it.
    bool decided = false;
    bool allowed = false;
    const bool taken = tickets.ChangeTicketIf(m_QId, [&](const TicketTableRecord& now, TicketTableRecord& change) {
        // A ticket already marked as sent to the printer counts too, so a repeated run can take it
        // again.
        const bool processed = now.m_jdfSendStatus == TicketTask::Send_ToBeReturned
                               || now.m_jdfSendStatus == TicketTask::Send_ToPrinter;
        change.m_jdfSendStatus = TicketTask::Send_ToPrinter;
        // A hold that came as the task began keeps it from the printer,
        // which would print it.
        decided = true;
        allowed = processed && IsEntryOpen(now.m_state) && now.m_state != TicketTask::State_Held;
        return allowed;
    });
    if (taken)
        return Take_Taken;
    if (decided && !allowed)
        return Take_Refused;
    // Not asked (no row, or none read) or not written.
    TicketTableRecord row;
    // With the row absent, decided is false and the read says Missing, so the answer is a refusal.
    // Allowed but not written leaves decided true, which gives Take_Unanswered without a second
    // read.
    return decided || tickets.ReadTicketRecord(m_QId, &row) != ERowRead::Missing ? Take_Unanswered : Take_Refused;
}

void CTicketSubmissionTask::Submit(IMachine& machine, ITicketDataProvider& tickets)
{
    switch (TakeTicket(tickets))
    {
    case Take_Taken:
        break;
    case Take_Refused:
        m_pLogger->Log(3, L"CTicketSubmissionTask: the ticket of queue entry %s is not the processed one or the entry "
                          L"is closed or held, it is not submitted",
                       m_QId);
        return;
    case Take_Unanswered:
        // Nothing changed: the entry waits as it did.
        m_pLogger->Log(1, L"CTicketSubmissionTask: the ticket of queue entry %s could not be taken for the printer, "
                          L"the job database did not answer; it is not submitted yet",
                       m_QId);
        SetStatus(Status_Failed);
        return;
    }
    // A carried-on run may find its job on the printer already; that job is kept and just the
    // content decides the status. rows is scratch space here.
    if (m_bCarryOn && machine.HasJob(m_QId))
    {
        std::vector<ContentTableRecord> rows;
        m_pLogger->Log(3, L"CTicketSubmissionTask: the printer holds queue entry %s already, it is not imported again",
                       m_QId);
        SetStatus(ContentCached(rows) ? Status_Submitted : Status_ContentPending);
        return;
    }
    const std::unique_ptr<IJDFToJobConverter> converter(
        CMachineObjectCreator().GetJDFToJobConverter(m_pServerMonitor->GetType()));
    bool contentCached = false;
    // This reason stands for a null converter or an unreadable ticket; Convert replaces it when
    // the converter itself yields no job.
    std::wstring failure = TicketTask::LOAD_FAILED;
    IDeviceJob* job = converter ? Convert(*converter, tickets, contentCached, failure) : nullptr;
    if (!job)
    {
        MarkFailed(failure);
        return;
    }
    if (job->GetDeviceId().empty())
    {
        std::wstring holdDeviceId;
        tickets.GetHoldDeviceID(m_QId, holdDeviceId);
        m_pLogger->Log(5, L"Setting DeviceID for Job Using JDF ticket table %s", holdDeviceId);
        job->SetDeviceId(holdDeviceId);
    }
    Load(machine, job, contentCached);
}

IDeviceJob* CTicketSubmissionTask::Convert(IJDFToJobConverter& converter, ITicketDataProvider& tickets,
                                           bool& contentCached, std::wstring& failure)
{
    JDF::JDFDoc doc;
    JDF::JDFNode node;
    if (!m_pTicketAccessController || m_pTicketAccessController->GetTicketNode(m_QId, doc, node, L"") != 0
        || node.isNull())
    {
        m_pLogger->Log(1, L"%s ", L"JDF to Machine Job Conversion failed");
        return nullptr;
    }

    std::vector<ContentTableRecord> rows;
    contentCached = ContentCached(rows);
    // Has to be read before OrderByRunList reorders the rows, since the preview comes from the
    // first row as GetRecords delivered it.
    const std::wstring previewPath = rows.empty() ? std::wstring() : rows.front().m_previewCachedFilePath;
    // The printer takes the files in the order the ticket names them, not
    // in the order their rows were written.
    OrderByRunList(node, rows);
    ContentFileMap contentFiles;
    for (const ContentTableRecord& row : rows)
        AddContentFile(contentFiles, wxFileName(row.m_cachedFilePath), row.m_runId);

    // Read anew because a hold can arrive after TakeTicket looked; Waiting stands if the call sets
    // nothing.
    int state = TicketTask::State_Waiting;
    tickets.GetJDFState(m_QId, state);
    const bool isHeld = state == TicketTask::State_Held;
    std::wstring senderId;
    tickets.GetSenderID(m_QId, senderId);

    IDeviceJob* job = converter.ConvertJDFToMachineJob(node, m_QId, senderId, isHeld, contentCached, contentFiles,
                                                       previewPath);
    if (!job)
    {
        // The converter finds no DigitalPrinting node in the ticket.
        m_pLogger->Log(1, L"%s ", L"JDF to Machine Job Conversion failed");
        failure = TicketTask::NO_PRINTABLE_NODE;
    }
    return job;
}

// The first row alone decides for the whole entry, and an entry without rows counts as not cached.
// The rows come back to the caller, which may need the files.
bool CTicketSubmissionTask::ContentCached(std::vector<ContentTableRecord>& rows)
{
    CDataAccessProvider::GetInstance()->GetContentDataProvider()->GetRecords(m_QId, rows);
    return !rows.empty() && rows.front().m_cacheState != 0;
}

void CTicketSubmissionTask::Load(IMachine& machine, IDeviceJob* job, bool contentCached)
{
    // The machine object owns the job from here on, loaded or not.
    if (!machine.LoadJob(job, m_QId))
    {
        // A printer that could not be reached refused nothing: the entry
        // waits for it as one submitted while it is away.
        if (!machine.IsConnectionValid())
        {
            m_pLogger->Log(1, L"CTicketSubmissionTask: the printer could not be reached while queue entry %s was "
                              L"imported, it waits for the printer",
                           m_QId);
            MarkEntryWaitingForServer(m_QId);
            SetStatus(Status_Failed);
            return;
        }
        MarkFailed(TicketTask::LOAD_FAILED);
        return;
    }
    MarkEntryRunning(m_QId);
    SetStatus(Status_Submitted);
    if (!contentCached)
        SetStatus(Status_ContentPending);
}

// Unlike an entry left waiting for the printer, this one is marked failed with its reason, though
// the task status is Status_Failed in both cases.
void CTicketSubmissionTask::MarkFailed(const std::wstring& reason)
{
    m_pLogger->Log(1, L"CTicketSubmissionTask: queue entry %s is not submitted: %s", m_QId, reason);
    MarkEntryFailed(m_QId, reason);
    SetStatus(Status_Failed);
}
