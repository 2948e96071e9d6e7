#include "TicketChains.h"

#include "DataAccessProvider.h"
#include "EntryRows.h"
#include "FailedEntry.h"
#include "FailedEntryEnd.h"
#include "FinishedEntryClose.h"
#include "IServerMonitorHub.h"
#include "InitJDFProcessingTask.h"
#include "Logger.h"
#include "PrinterJobStatus.h"
#include "QueueEntryRemoval.h"
#include "ResourceModifyTask.h"
#include "TableRecords.h"
#include "TicketCloseTask.h"
#include "TicketCommandTasks.h"
#include "TicketContentDownloadTask.h"
#include "TicketReturnTask.h"
#include "TicketSendSignalTask.h"
#include "TicketSubmissionTask.h"
#include "TicketTaskTexts.h"


namespace
{
Logger* Log()
{
    return Logger::Initialise();
}

bool HasRow(const TicketTableRecord& row)
{
    return !row.m_queueEntryId.empty();
}

// A resubmission replaced the entry's ticket since its processing began:
// the resubmission's own SubmitTicket processes the new one.
bool Resubmitted(const TicketTableRecord& row)
{
    return row.m_jdfSendStatus == TicketTask::Send_Resubmitted;
}

bool ReachedPrinter(const TicketTableRecord& row, const STicketEntryFlags& flags)
{
    return flags.bOnPrinter || StatusFromPrinter(row);
}

bool IsGone(const TicketTableRecord& row, const STicketEntryFlags& flags)
{
    return flags.bAborted || flags.bRemoved || row.m_state == TicketTask::State_Aborted
           || row.m_state == TicketTask::State_Removed;
}

// Whether the entry's return failed and was not made since.
bool ReturnFailed(const std::wstring& queueEntryID)
{
    int sent = TicketTask::Send_Returned;
    return Tickets()->GetJDFSendStatus(queueEntryID, sent) && sent == TicketTask::Send_ReturnFailed;
}

// A task that was finishing when the entry was aborted may have written
// its own STATE over the abort's.
void KeepAborted(const std::wstring& id, const TicketTableRecord& row)
{
    if (!HasRow(row) || row.m_state == TicketTask::State_Aborted)
        return;
    Log()->Log(3, L"CTicketChains: queue entry %s aborted, STATE %d written after the abort set back to Aborted", id,
               row.m_state);
    Tickets()->SetJDFState(id, TicketTask::State_Aborted);
}

// Tells the entry's subscribers where it stands: after a chain stopped on a
// failure, or an abort before the printer, no printer event will. A signal
// that could not read what to tell is made again by the close check.
class CSignalStep : public CTicketStep
{
public:
    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        return new CTicketSendSignalTask(context.work.strQueueEntryID, context.pSignalSender);
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        outcome.flags.bSignalPending = outcome.eStatus == IJDFCTask::Status_Failed;
        return nullptr;
    }
};

// Ends an entry whose work failed Aborted, with the reason in its JDF;
// then its subscribers are told. One that could not end is carried on by
// the close check, as after a restart, and told when it ends.
class CFailedEndStep : public CTicketStep
{
public:
    explicit CFailedEndStep(const CTicketStep& signal) : m_signal(signal) {}

    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        return new CFailedEntryEndTask(context.work.strQueueEntryID, context.pAccessController);
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        return outcome.eStatus == IJDFCTask::Status_Failed ? nullptr : &m_signal;
    }

private:
    const CTicketStep& m_signal;
};

bool MarkReturn(const std::wstring& queueEntryID, TicketTask::EJDFSendStatus mark)
{
    std::wstring id = queueEntryID;
    return Tickets()->Update_JDFSendStatus(id, mark);
}

// The return went out: marked made, or, while the job database does not
// take the mark, kept by the controller so that it is never made again.
void MarkReturnMade(const STicketStepOutcome& outcome)
{
    const std::wstring& id = outcome.work.strQueueEntryID;
    if (MarkReturn(id, TicketTask::Send_Returned))
        return;
    Log()->Log(1, L"CTicketChains: the return of queue entry %s was made, its mark could not be written yet", id);
    outcome.flags.bReturnUnmarked = true;
}

// After a return was tried: an entry whose job the printer deleted goes
// once its return is made and marked, as one deleted after its return
// does; any other is forgotten unless its mark still waits.
const CTicketStep* AfterReturn(const STicketStepOutcome& outcome, const CTicketStep& removal)
{
    if (!outcome.flags.bReturnFailed && !outcome.flags.bReturnUnmarked && HasRow(outcome.row) &&
        outcome.row.m_status == PrinterJobStatus::DELETED)
        return &removal;
    outcome.flags.bForget = !outcome.flags.bReturnUnmarked;
    return nullptr;
}

// An entry aborted before its processing began is returned Aborted too:
// the close check takes it up.
void MarkAbortedForReturn(const std::wstring& queueEntryID)
{
    Tickets()->ChangeTicketIf(queueEntryID, [](const TicketTableRecord& now, TicketTableRecord& change) {
        if (now.m_state != TicketTask::State_Aborted || now.m_jdfSendStatus != TicketTask::Send_NotMarked)
            return false;
        change.m_jdfSendStatus = TicketTask::Send_ToBeReturned;
        return true;
    });
}

// The processing task; a processed entry goes on to its submission unless
// preflight failed (it ends Aborted), a resubmission replaced its ticket
// meanwhile, it was aborted or removed meanwhile, or it is held.
class CProcessStep : public CTicketStep
{
public:
    CProcessStep(const CTicketStep& submit, const CTicketStep& failed) : m_submit(submit), m_failed(failed) {}

    bool NeedsServerMonitor() const override { return false; }
    bool KeepsTurn() const override { return true; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        // Its return is due once it is finished; until the processing ends
        // a restart processes it again.
        MarkReturn(context.work.strQueueEntryID, TicketTask::Send_InProcessing);
        auto* task = new CInitJDFProcessingTask(context.work.strQueueEntryID);
        task->Init(context.pServerMonitor, context.pAccessController, context.pSequenceBuilder);
        return task;
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        const std::wstring& id = outcome.work.strQueueEntryID;
        const bool refused = outcome.eStatus == IJDFCTask::Status_Failed;
        bool gone = false;
        // Its return is due from now on; a refusal ends it Aborted. Both only
        // while no resubmission replaced the ticket the processing had.
        const bool processed = Tickets()->ChangeTicketIf(id, [&](const TicketTableRecord& now,
                                                                 TicketTableRecord& change) {
            if (now.m_jdfSendStatus != TicketTask::Send_InProcessing)
                return false;
            gone = IsGone(now, outcome.flags);
            change.m_jdfSendStatus = TicketTask::Send_ToBeReturned;
            if (refused && !gone)
                SetFailure(change, TicketTask::PREFLIGHT_FAILED);
            return true;
        });
        if (!processed)
        {
            if (Resubmitted(outcome.row))
                Log()->Log(3, L"CTicketChains: queue entry %s got a new ticket during its processing, its "
                              L"resubmission processes that one",
                           id);
            else
                Log()->Log(1, L"CTicketChains: the end of the processing of queue entry %s could not be written, "
                              L"the close check processes it again",
                           id);
            return nullptr;
        }
        if (!HasRow(outcome.row) || gone)
        {
            Log()->Log(3, L"CTicketChains: queue entry %s is gone or aborted after its processing, not submitted", id);
            return nullptr;
        }
        if (refused)
        {
            Log()->Log(1, L"CTicketChains: processing of queue entry %s refused a content download, not submitted", id);
            return &m_failed;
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
    const CTicketStep& m_failed;
};

// A task that reaches the printer: 2 ends the chain, 15 ends the entry
// Aborted (its subscribers are told) or, with the print server offline,
// makes the entry wait for its next login; 14 is a submission that left a
// resubmitted ticket alone, or an exception.
const CTicketStep* AfterPrinterTask(const CTicketStep& step, const CTicketStep& failed,
                                    const STicketStepOutcome& outcome, const wchar_t* what)
{
    const std::wstring& id = outcome.work.strQueueEntryID;
    if (Resubmitted(outcome.row) && !outcome.flags.bOnPrinter)
    {
        Log()->Log(3, L"CTicketChains: queue entry %s got a new ticket, its resubmission processes that one", id);
        return nullptr;
    }
    switch (outcome.eStatus)
    {
    case IJDFCTask::Status_Submitted:
        return nullptr;
    case IJDFCTask::Status_Failed:
        if (IsGone(outcome.row, outcome.flags) && !EndedOnFailure(outcome.row))
        {
            // Its abort or removal tells and returns it.
            Log()->Log(3, L"CTicketChains: queue entry %s was closed before its %s", id, what);
            return nullptr;
        }
        if (outcome.row.m_statusMessage == TicketTask::SERVER_OFFLINE)
        {
            outcome.flags.bWaitingForServer = true;
            return &step;
        }
        if (!outcome.flags.bOnPrinter && HasRow(outcome.row) && !EndedOnFailure(outcome.row))
        {
            // Why it failed was not written (the job database did not
            // answer): it is not ended on a guess, the close check submits
            // it again.
            Log()->Log(1, L"CTicketChains: the failure of the %s of queue entry %s could not be written, the close "
                          L"check submits it again",
                       what, id);
            return nullptr;
        }
        Log()->Log(1, L"CTicketChains: the %s of queue entry %s failed", what, id);
        return &failed;
    default:
        if (IsGone(outcome.row, outcome.flags))
            Log()->Log(3, L"CTicketChains: queue entry %s was closed before its %s", id, what);
        else
            Log()->Log(0, L"CTicketChains: the %s of queue entry %s ended in an exception", what, id);
        return nullptr;
    }
}

// The content download of a job on the printer.
class CDownloadStep : public CTicketStep
{
public:
    explicit CDownloadStep(const CTicketStep& failed) : m_failed(failed) {}

    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        auto* task = new CTicketContentDownloadTask(context.work.strQueueEntryID);
        task->Init(context.pServerMonitor);
        return task;
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        return AfterPrinterTask(*this, m_failed, outcome, L"content download");
    }

private:
    const CTicketStep& m_failed;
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
        outcome.flags.bRemovalPending = outcome.eStatus == IJDFCTask::Status_Failed;
        outcome.flags.bForget = !outcome.flags.bRemovalPending;
        return nullptr;
    }
};

// The submission task; content not cached yet is downloaded next. One that
// carries an entry on imports no job the printer holds already.
class CSubmitStep : public CTicketStep
{
public:
    CSubmitStep(const CTicketStep& download, const CTicketStep& failed, bool carryOn)
        : m_download(download), m_failed(failed), m_bCarryOn(carryOn)
    {
    }

    bool ParksOnHold() const override { return true; }
    bool KeepsTurn() const override { return true; }
    bool NeedsTurn() const override { return true; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        auto* task = new CTicketSubmissionTask(context.work.strQueueEntryID);
        task->Init(context.pServerMonitor, context.pAccessController);
        if (m_bCarryOn)
            task->CarryOn();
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
        if (HeldBeforeTaken(outcome))
        {
            Log()->Log(3, L"CTicketChains: queue entry %s is held, its submission waits for a resume",
                       outcome.work.strQueueEntryID);
            outcome.flags.bSubmitPending = true;
            return nullptr;
        }
        return AfterPrinterTask(*this, m_failed, outcome, L"submission");
    }

private:
    // A hold came before the task took the ticket, which it left alone.
    static bool HeldBeforeTaken(const STicketStepOutcome& outcome)
    {
        return outcome.eStatus == IJDFCTask::Status_NotRun && !outcome.flags.bOnPrinter
               && outcome.row.m_state == TicketTask::State_Held && !Resubmitted(outcome.row);
    }

    const CTicketStep& m_download;
    const CTicketStep& m_failed;
    bool m_bCarryOn;
};

// The close task; afterwards the return counts as made unless the task
// says it failed, and the controller forgets the entry once its mark is
// written. A close the job database refused for now is forgotten at once,
// for the close check to make again; one that found the return made by
// another close changes nothing.
class CCloseStep : public CTicketStep
{
public:
    explicit CCloseStep(const CTicketStep& removal) : m_removal(removal) {}

    bool NeedsServerMonitor() const override { return false; }
    // The close of a finished entry leaves its job on the printer as it is.
    bool UsesServerMonitor(const STicketWork& work) const override { return !work.bFinishedEntry; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        const std::wstring& id = context.work.strQueueEntryID;
        CTicketCloseTask* task =
            context.work.bFinishedEntry ? new CFinishedEntryCloseTask(id, context.row) : new CTicketCloseTask(id);
        task->Init(context.pServerMonitor, context.work.pEventInfo.get(), context.pAccessController);
        return task;
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        const CTicketCloseTask& close = dynamic_cast<const CTicketCloseTask&>(outcome.task);
        if (close.NothingToClose())
            return nullptr;
        // Nothing was returned: the close check closes the finished entry again.
        if (close.CloseWaits())
        {
            outcome.flags.bForget = true;
            return nullptr;
        }
        // The task's own word: the job database may not have taken its -2.
        outcome.flags.bReturnFailed = !close.ReturnMade();
        if (!outcome.flags.bReturnFailed)
            MarkReturnMade(outcome);
        return AfterReturn(outcome, m_removal);
    }

private:
    const CTicketStep& m_removal;
};

// A failed return tried again: the stored JDF alone, sent once more.
class CReturnStep : public CTicketStep
{
public:
    explicit CReturnStep(const CTicketStep& removal) : m_removal(removal) {}

    bool NeedsServerMonitor() const override { return false; }
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        return new CTicketReturnTask(context.work.strQueueEntryID);
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        // A failed try is tried again: the next one makes no task once the
        // row is gone or its return no longer failed.
        if (outcome.eStatus == IJDFCTask::Status_Submitted)
            MarkReturnMade(outcome);
        else
            outcome.flags.bReturnFailed = true;
        return AfterReturn(outcome, m_removal);
    }

private:
    const CTicketStep& m_removal;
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
    CFailedEndStep failed{signal};
    CDownloadStep download{failed};
    CSubmitStep submit{download, failed, false};
    CProcessStep process{submit, failed};
    CSubmitStep carryOnSubmit{download, failed, true};
    CProcessStep carryOnProcess{carryOnSubmit, failed};
    CRemovalStep removal;
    CCloseStep close{removal};
    CReturnStep retry{removal};
    CResourceStep resource;
    CCommandStep<CTicketHoldTask> hold;
    CCommandStep<CTicketResumeTask> resume;
    CCommandStep<CTicketSuspendTask> suspend;
    CCommandStep<CTicketAbortTask> abort;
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
        // The printer's own held state is no submission of ours. An entry
        // held since an earlier run may be on the printer after all: its
        // submission imports no job the printer holds.
        if ((flags.bSubmitPending || flags.bProcessPending) && !IsGone(row, flags) && !ReachedPrinter(row, flags))
        {
            const CTicketStep* step = flags.bProcessPending ? static_cast<const CTicketStep*>(&m_pSteps->carryOnProcess)
                                                            : &m_pSteps->carryOnSubmit;
            flags.bSubmitPending = false;
            flags.bProcessPending = false;
            return step;
        }
        return ReachedPrinter(row, flags) ? &m_pSteps->resume : nullptr;
    case STicketWork::Work_Suspend:
        return &m_pSteps->suspend;
    case STicketWork::Work_Abort:
        if (ReachedPrinter(row, flags))
            return &m_pSteps->abort;
        // No printer event will tell its subscribers.
        KeepAborted(work.strQueueEntryID, row);
        MarkAbortedForReturn(work.strQueueEntryID);
        return HasRow(row) ? &m_pSteps->signal : nullptr;
    case STicketWork::Work_Close:
        return &m_pSteps->close;
    case STicketWork::Work_CarryOn:
        return CarryOnStep(work, row, flags);
    case STicketWork::Work_Return:
        return ReturnFailed(work.strQueueEntryID) ? &m_pSteps->retry : nullptr;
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
    if (ReachedPrinter(row, flags) || row.m_jdfSendStatus == TicketTask::Send_ToBeReturned
        || row.m_jdfSendStatus == TicketTask::Send_ToPrinter)
    {
        // Only a new ticket (a new entry's, a resubmission's) is processed.
        Log()->Log(0, L"CTicketChains: queue entry %s is processed already or on the printer, submission refused", id);
        return nullptr;
    }
    flags.bSubmitPending = false;
    flags.bProcessPending = false;
    return &m_pSteps->process;
}

const CTicketStep* CTicketChains::CarryOnStep(const STicketWork& work, const TicketTableRecord& row,
                                              STicketEntryFlags& flags) const
{
    // The removal and the signal read the row themselves.
    if (work.eCarryOn == STicketWork::CarryOn_Removal)
        return &m_pSteps->removal;
    if (work.eCarryOn == STicketWork::CarryOn_Signal)
        return &m_pSteps->signal;
    if (!HasRow(row) || IsGone(row, flags))
        return nullptr;
    const bool beforePrinter =
        work.eCarryOn == STicketWork::CarryOn_Process || work.eCarryOn == STicketWork::CarryOn_Submit;
    if (beforePrinter && (flags.bHeld || row.m_state == TicketTask::State_Held))
    {
        // Held meanwhile: its resume carries it on.
        flags.bProcessPending = work.eCarryOn == STicketWork::CarryOn_Process;
        flags.bSubmitPending = !flags.bProcessPending;
        return nullptr;
    }
    switch (work.eCarryOn)
    {
    case STicketWork::CarryOn_Process:
        return &m_pSteps->carryOnProcess;
    case STicketWork::CarryOn_Submit:
        return &m_pSteps->carryOnSubmit;
    case STicketWork::CarryOn_Download:
        return &m_pSteps->download;
    case STicketWork::CarryOn_Failed:
        return &m_pSteps->failed;
    case STicketWork::CarryOn_Removal:
    case STicketWork::CarryOn_Signal:
        break;
    }
    return nullptr;
}
