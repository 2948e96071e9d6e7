#pragma once

// How the ticket controller turns its public operations into tasks: each
// operation becomes a work item on its queue entry, and a work item runs as
// a chain of steps. A step makes one task; once that task has run, it
// chooses the next step from the task's status and the entry's row as read
// again. Steps keep no state: what a chain carries lives in its work item.

#include "DeviceJobEventInfo.h"
#include "IJDFCTask.h"

#include <memory>
#include <string>

struct TicketTableRecord;
class CJDFSequenceBuilder;
class IJDFTicketAccessController;
class IServerMonitor;
class IServerMonitorHub;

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
        Work_Close
    };

    Kind eKind;
    std::wstring strQueueEntryID; // empty for a resource command
    std::wstring strCommand;      // the JMF Command text of a resource command
    std::unique_ptr<CDeviceJobEventInfo> pEventInfo; // a whole copy of a closed job's record
};

// What the commands that arrived for an entry say, and whether it waits for
// a print server.
struct STicketEntryFlags
{
    bool bHeld = false;
    bool bAborted = false;
    bool bRemoved = false;
    bool bWaitingForServer = false;
};

// What a step is given to make its task.
struct STicketStepContext
{
    const STicketWork& work;
    IServerMonitor* pServerMonitor; // the routed print server; never null for a step that needs one
    IServerMonitorHub* pHub;
    IJDFTicketAccessController* pAccessController;
    CJDFSequenceBuilder* pSequenceBuilder;
};

// How a step's task ended.
struct STicketStepOutcome
{
    const STicketWork& work;
    IJDFCTask::Status eStatus;
    const TicketTableRecord& row; // read after the task; a default record when the entry has none
    const STicketEntryFlags& flags;
};

class CTicketStep
{
public:
    virtual ~CTicketStep() = default;
    // A step that needs a print server is made only once the routing policy
    // names one.
    virtual bool NeedsServerMonitor() const { return true; }
    // A new task, given its collaborators; null when there is nothing to run.
    virtual IJDFCTask* MakeTask(const STicketStepContext& context) const = 0;
    // The step after this one; null ends the work.
    virtual const CTicketStep* NextStep(const STicketStepOutcome&) const { return nullptr; }
};

// The first step of each work item.
class ITicketSteps
{
public:
    virtual ~ITicketSteps() = default;
    // Null when the work makes no task: it is then only logged.
    virtual const CTicketStep* FirstStep(const STicketWork& work) const = 0;
};
