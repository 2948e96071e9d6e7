#include "TicketChains.h"

#include "DataAccessProvider.h"
#include "FinishedEntryClose.h"
#include "IServerMonitorHub.h"
#include "InitJDFProcessingTask.h"
#include "Logger.h"
#include "QueueEntryRemoval.h"
#include "ResourceModifyTask.h"
#include "TableRecords.h"
#include "TicketCloseTask.h"
#include "TicketCommandTasks.h"
#include "TicketSendSignalTask.h"
#include "TicketContentDownloadTask.h"
#include "TicketSubmissionTask.h"
#include "TicketTaskTexts.h"

#include <algorithm>
#include <list>

namespace
{
// The STATUS the intake writes for a new entry; any other value set comes
// from the printer.
const int STATUS_NOT_SET = -1;
const int INTAKE_STATUS_WAITING = 1;
const int INTAKE_STATUS_HELD = 10;

Logger* Log()
{
    return Logger::Initialise();
}

bool HasRow(const TicketTableRecord& row)
{
    return !row.m_queueEntryId.empty();
}

bool ReachedPrinter(const TicketTableRecord& row, const STicketEntryFlags& flags)
{
    return flags.bOnPrinter
           || !(row.m_status == STATUS_NOT_SET || row.m_status == INTAKE_STATUS_WAITING
                || row.m_status == INTAKE_STATUS_HELD);
}

bool IsGone(const TicketTableRecord& row, const STicketEntryFlags& flags)
{
    return flags.bAborted || flags.bRemoved || row.m_state == TicketTask::State_Aborted
           || row.m_state == TicketTask::State_Removed;
}

// A task that was finishing when the entry was aborted may have written
// its own STATE over the abort's.
void KeepAborted(const std::wstring& id, const TicketTableRecord& row)
{
    if (!HasRow(row) || row.m_state == TicketTask::State_Aborted)
        return;
    Log()->Log(3, L"CTicketChains: queue entry %s aborted, STATE %d written after the abort set back to Aborted", id,
               row.m_state);
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->SetJDFState(id, TicketTask::State_Aborted);
}

// Tells the entry's subscribers where it stands: after a chain stopped on a
// failure, no printer event will.
class CSignalStep : public CTicketStep
{
public:
    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        return new CTicketSendSignalTask(context.work.strQueueEntryID);
    }
};

// The processing task; a processed entry goes on to its submission unless
// preflight failed, it was aborted or removed meanwhile, or it is held.
class CProcessStep : public CTicketStep
{
public:
    CProcessStep(const CTicketStep& submit, const CTicketStep& signal) : m_submit(submit), m_signal(signal) {}

    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        // Its return is due once it is finished.
        std::wstring id = context.work.strQueueEntryID;
        CDataAccessProvider::GetInstance()->GetTicketDataProvider()->Update_JDFSendStatus(
            id, TicketTask::Send_ToBeReturned);
        auto* task = new CInitJDFProcessingTask(context.work.strQueueEntryID);
        task->Init(context.pServerMonitor, context.pAccessController, context.pSequenceBuilder);
        return task;
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        const std::wstring& id = outcome.work.strQueueEntryID;
        if (outcome.eStatus != IJDFCTask::Status_Processed && outcome.eStatus != IJDFCTask::Status_NotRun)
        {
            Log()->Log(1, L"CTicketChains: processing of queue entry %s refused a content download, not submitted", id);
            return &m_signal;
        }
        // The status is that of the last step only: the row tells of a
        // refusal by an earlier one.
        if (outcome.row.m_state == TicketTask::State_Unknown
            && outcome.row.m_statusMessage == TicketTask::PREFLIGHT_FAILED)
        {
            Log()->Log(1, L"CTicketChains: preflight of queue entry %s failed, not submitted", id);
            return &m_signal;
        }
        if (!HasRow(outcome.row) || IsGone(outcome.row, outcome.flags))
        {
            Log()->Log(3, L"CTicketChains: queue entry %s is gone or aborted after its processing, not submitted", id);
            return nullptr;
        }
        if (outcome.flags.bHeld || outcome.row.m_state == TicketTask::State_Held)
        {
            // The printer would print a held job: it waits here.
            Log()->Log(3, L"CTicketChains: queue entry %s is held, its submission waits for a resume", id);
            outcome.flags.bSubmitPending = true;
            return nullptr;
        }
        return &m_submit;
    }

private:
    const CTicketStep& m_submit;
    const CTicketStep& m_signal;
};

// A task that reaches the printer: 2 ends the chain, 15 stops it (its
// subscribers are told) or, with the print server offline, makes the entry
// wait for its next login.
const CTicketStep* AfterPrinterTask(const CTicketStep& step, const CTicketStep& signal,
                                    const STicketStepOutcome& outcome, const wchar_t* what)
{
    const std::wstring& id = outcome.work.strQueueEntryID;
    switch (outcome.eStatus)
    {
    case IJDFCTask::Status_Submitted:
        return nullptr;
    case IJDFCTask::Status_Failed:
        if (outcome.row.m_statusMessage == TicketTask::SERVER_OFFLINE && !IsGone(outcome.row, outcome.flags))
        {
            outcome.flags.bWaitingForServer = true;
            return &step;
        }
        Log()->Log(1, L"CTicketChains: the %s of queue entry %s failed", what, id);
        return &signal;
    default:
        Log()->Log(0, L"CTicketChains: the %s of queue entry %s ended in an exception", what, id);
        return nullptr;
    }
}

// The content download of a job on the printer.
class CDownloadStep : public CTicketStep
{
public:
    explicit CDownloadStep(const CTicketStep& signal) : m_signal(signal) {}

    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        auto* task = new CTicketContentDownloadTask(context.work.strQueueEntryID);
        task->Init(context.pServerMonitor);
        return task;
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        return AfterPrinterTask(*this, m_signal, outcome, L"content download");
    }

private:
    const CTicketStep& m_signal;
};

// One printer command task, and what follows it.
template <typename Task>
class CCommandStep : public CTicketStep
{
public:
    explicit CCommandStep(const CTicketStep* next = nullptr) : m_next(next) {}

    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        auto* task = new Task(context.work.strQueueEntryID);
        task->Init(context.pServerMonitor);
        return task;
    }
    const CTicketStep* NextStep(const STicketStepOutcome&) const override { return m_next; }

private:
    const CTicketStep* m_next;
};

// Removes the entry's rows and files; the controller then forgets it.
class CRemovalStep : public CTicketStep
{
public:
    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        return new CQueueEntryRemovalTask(context.work.strQueueEntryID);
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        outcome.flags.bForget = true;
        return nullptr;
    }
};

// The submission task; content not cached yet is downloaded next.
class CSubmitStep : public CTicketStep
{
public:
    CSubmitStep(const CTicketStep& download, const CTicketStep& signal) : m_download(download), m_signal(signal) {}

    bool ParksOnHold() const override { return true; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        auto* task = new CTicketSubmissionTask(context.work.strQueueEntryID);
        task->Init(context.pServerMonitor, context.pAccessController);
        return task;
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        if (outcome.eStatus == IJDFCTask::Status_ContentPending)
        {
            outcome.flags.bOnPrinter = true;
            return IsGone(outcome.row, outcome.flags) ? nullptr : &m_download;
        }
        if (outcome.eStatus == IJDFCTask::Status_Submitted)
            outcome.flags.bOnPrinter = true;
        return AfterPrinterTask(*this, m_signal, outcome, L"submission");
    }

private:
    const CTicketStep& m_download;
    const CTicketStep& m_signal;
};

// The close task; afterwards the return counts as made unless it failed,
// and the controller forgets the entry.
class CCloseStep : public CTicketStep
{
public:
    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        const std::wstring& id = context.work.strQueueEntryID;
        CTicketCloseTask* task = context.work.bFinishedEntry ? new CFinishedEntryCloseTask(id) : new CTicketCloseTask(id);
        task->Init(context.pServerMonitor, context.work.pEventInfo.get(), context.pAccessController);
        return task;
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
        std::list<std::wstring> failed;
        tickets->GetRecords(failed, TicketTask::Send_ReturnFailed);
        std::wstring id = outcome.work.strQueueEntryID;
        if (std::find(failed.begin(), failed.end(), id) == failed.end())
            tickets->Update_JDFSendStatus(id, TicketTask::Send_Returned);
        outcome.flags.bForget = true;
        return nullptr;
    }
};

// A Resource command for every print server.
class CResourceStep : public CTicketStep
{
public:
    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        std::list<IServerMonitor*> monitors;
        if (context.pHub)
            context.pHub->GetAllServerMonitors(monitors);
        std::wstring command = context.work.strCommand;
        auto* task = new CResourceModifyTask(command);
        task->Init(monitors);
        return task;
    }
};
} // namespace

struct CTicketChains::SSteps
{
    CSignalStep signal;
    CDownloadStep download{signal};
    CSubmitStep submit{download, signal};
    CProcessStep process{submit, signal};
    CCloseStep close;
    CResourceStep resource;
    CCommandStep<CTicketHoldTask> hold;
    CCommandStep<CTicketResumeTask> resume;
    CCommandStep<CTicketSuspendTask> suspend;
    CCommandStep<CTicketAbortTask> abort;
    CRemovalStep removal;
    CCommandStep<CTicketRemoveTask> remove{&removal};
};

CTicketChains::CTicketChains() : m_pSteps(std::make_unique<SSteps>()) {}

CTicketChains::~CTicketChains() = default;

const CTicketStep* CTicketChains::FirstStep(const STicketWork& work, const TicketTableRecord& row,
                                            STicketEntryFlags& flags) const
{
    switch (work.eKind)
    {
    case STicketWork::Work_Submit:
        return FirstSubmitStep(work, row, flags);
    case STicketWork::Work_Hold:
        // Not yet on the printer: the controller's hold keeps it back.
        return ReachedPrinter(row, flags) ? &m_pSteps->hold : nullptr;
    case STicketWork::Work_Resume:
        // The printer's own held state is no submission of ours.
        if (flags.bSubmitPending && !IsGone(row, flags) && !ReachedPrinter(row, flags))
        {
            flags.bSubmitPending = false;
            return &m_pSteps->submit;
        }
        return ReachedPrinter(row, flags) ? &m_pSteps->resume : nullptr;
    case STicketWork::Work_Suspend:
        return &m_pSteps->suspend;
    case STicketWork::Work_Abort:
        if (ReachedPrinter(row, flags))
            return &m_pSteps->abort;
        KeepAborted(work.strQueueEntryID, row);
        return nullptr;
    case STicketWork::Work_Close:
        return &m_pSteps->close;
    case STicketWork::Work_ModifyResource:
        return &m_pSteps->resource;
    case STicketWork::Work_Remove:
        if (ReachedPrinter(row, flags))
            return &m_pSteps->remove;
        return &m_pSteps->removal;
    default:
        return nullptr;
    }
}

const CTicketStep* CTicketChains::FirstSubmitStep(const STicketWork& work, const TicketTableRecord& row,
                                                  STicketEntryFlags& flags) const
{
    const std::wstring& id = work.strQueueEntryID;
    if (!HasRow(row))
    {
        Log()->Log(1, L"CTicketChains: queue entry %s has no row, not submitted", id);
        flags.bForget = true;
        return nullptr;
    }
    if (IsGone(row, flags))
    {
        Log()->Log(3, L"CTicketChains: queue entry %s is aborted or removed, not submitted", id);
        return nullptr;
    }
    if (work.bEntryBusy || ReachedPrinter(row, flags))
    {
        Log()->Log(0, L"CTicketChains: queue entry %s is under way or on the printer, submission refused", id);
        return nullptr;
    }
    flags.bSubmitPending = false;
    return &m_pSteps->process;
}
