#pragma once

// How the ticket controller turns its public operations into tasks: each
// operation becomes a work item on its queue entry, and a work item runs as
// a chain of steps. A step makes one task; once that task has run, it
// chooses the next step from the task's status and the entry's row as read
// again. Steps keep no state: what a chain carries lives in its work item.

#include "DeviceJobEventInfo.h"
#include "IJDFCTask.h"
#include "TableRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CJDFSequenceBuilder;
class IJDFTicketAccessController;
class IServerMonitor;
class IServerMonitorHub;
class IStatusSignalSender;

// One public operation of the ticket controller.
struct STicketWork
{
    enum Kind
    {
        Work_Submit,
        Work_Hold,
        Work_Resume,
        Work_Suspend,
        Work_Abort,
        Work_Remove,
        Work_ModifyResource,
        Work_Close,
        Work_CarryOn, // an entry an earlier run left unfinished
        Work_Return   // a return that failed, tried again
    };
    // Where a carried-on entry goes on.
    enum CarryOn
    {
        CarryOn_Process,  // its processing did not finish
        CarryOn_Submit,   // processed, not yet on the printer (or not known to be)
        CarryOn_Download, // on the printer, its content download not finished
        CarryOn_Failed,   // its work failed, it did not end yet
        CarryOn_Removal,  // removed, its rows not yet
        CarryOn_Signal    // its subscribers not yet told where it stands
    };

    Kind eKind;
    CarryOn eCarryOn = CarryOn_Process;
    std::wstring strQueueEntryID; // empty for a resource command
    std::wstring strCommand;      // the JMF Command text of a resource command
    std::unique_ptr<CDeviceJobEventInfo> pEventInfo; // a whole copy of a closed job's record
    bool bFinishedEntry = false; // a close the controller started for an entry it found finished
    uint64_t nTurn = 0; // the order in which the controller took the work
    // The entry's row as the event that finished it left it, taken by its
    // close instead of reading the row again.
    std::optional<TicketTableRecord> finishedRow;
};

// What the commands that arrived for an entry say, where its chain stands,
// and whether it waits for a print server. The controller sets the first
// three as commands arrive; steps set the others.
struct STicketEntryFlags
{
    bool bHeld = false;
    bool bAborted = false;
    bool bRemoved = false;
    // Set by a step that wants its next step run once a print server logs
    // in; the controller clears it when it starts a step.
    bool bWaitingForServer = false;
    bool bOnPrinter = false;      // the printer took the job
    bool bSubmitPending = false;  // processed, its submission waits for a resume
    bool bProcessPending = false; // held before its processing finished: a resume processes it
    bool bForget = false;         // the controller forgets the entry once its work ends
    bool bReturnFailed = false;   // the return of its close or retry failed
    // Its return went out but its mark (JDFSENDSTATUS 0) could not be
    // written: the controller writes it, and never returns the entry again.
    bool bReturnUnmarked = false;
    // Removed, but its rows could not be removed yet: the close check
    // removes them again.
    bool bRemovalPending = false;
    // The signal a failure or an abort owes its subscribers could not be
    // made (the job database did not answer): the close check makes it.
    bool bSignalPending = false;
};

// What a step is given to make its task.
struct STicketStepContext
{
    const STicketWork& work;
    IServerMonitor* pServerMonitor; // the routed print server, if any; never null for a step that needs one
    IServerMonitorHub* pHub;
    IJDFTicketAccessController* pAccessController;
    CJDFSequenceBuilder* pSequenceBuilder;
    IStatusSignalSender* pSignalSender; // where signals to subscribers go; may be null
    const TicketTableRecord& row; // the entry's row, read right before; a default record when it has none
};

// How a step's task ended.
struct STicketStepOutcome
{
    const STicketWork& work;
    const IJDFCTask& task;
    IJDFCTask::Status eStatus;
    const TicketTableRecord& row; // read after the task; a default record when the entry has none
    STicketEntryFlags& flags;
};

class CTicketStep
{
public:
    virtual ~CTicketStep() = default;
    // A step that needs a print server is made only once the routing policy
    // names one.
    virtual bool NeedsServerMonitor() const { return true; }
    // Whether the task is given the print server the routing policy names;
    // a step that needs none may still use it.
    virtual bool UsesServerMonitor(const STicketWork&) const { return true; }
    // Whether a hold that arrives while this step waits for a print server
    // ends the work, to be taken up again by a resume.
    virtual bool ParksOnHold() const { return false; }
    // Whether the entry keeps its place in its device's queue while this
    // step is its current one (until its job is on the printer).
    virtual bool KeepsTurn() const { return false; }
    // Whether the task starts only once no entry for the same device whose
    // work came earlier keeps its place: entries reach the printer in the
    // order their work came.
    virtual bool NeedsTurn() const { return false; }
    // A new task, given its collaborators; null when there is nothing to run.
    virtual IJDFCTask* MakeTask(const STicketStepContext& context) const = 0;
    // The step after this one; null ends the work. With the outcome's
    // bWaitingForServer set, that step waits for the next login of the
    // print server this one ran for, unless that server is logged in by
    // the time the task ended.
    virtual const CTicketStep* NextStep(const STicketStepOutcome&) const { return nullptr; }
};

// The first step of each work item.
class ITicketSteps
{
public:
    virtual ~ITicketSteps() = default;
    // Null when the work makes no task: it is then only logged. row is the
    // entry's row as it is now (a default record when it has none); the
    // step may set the entry's flags.
    virtual const CTicketStep* FirstStep(const STicketWork& work, const TicketTableRecord& row,
                                         STicketEntryFlags& flags) const = 0;
};
