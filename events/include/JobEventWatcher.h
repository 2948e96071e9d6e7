#pragma once

#include "EventWatcherCore.h"
#include "IMachine.h"
#include "TableRecords.h"

class CJobEventDispatcher;
class CJobEventReceiver;
class IJDFTicketController;
class IJobAuditor;
class IJobEventInterpreter;
class IStatusSignalGenerator;
class Logger;

// A print server's job events on their way from the machine object to the
// job event handlers: the receiver queues them, the printer adapter's
// interpreter turns them into records on the receiver's thread, the
// dispatcher makes their handlers, which run on the handler thread, one at
// a time in arrival order. Also checks a stored job against the machine.
class CJobEventWatcher : public CEventWatcherCore<IJobEventInterpreter, CJobEventReceiver, CJobEventDispatcher>
{
public:
    // The machine is borrowed: it must outlive the watcher.
    CJobEventWatcher(IMachine* machine, int serverId, IMachine::ServerType serverType);
    ~CJobEventWatcher();

    // Makes the receiver and the dispatcher and asks the machine object
    // creator for the server type's interpreter; only with one does the
    // receiver register with the machine, so without one no event ever
    // arrives. The dispatcher keeps events the job database did not take in
    // "KeptJobEvents<server id>.xml" in the working folder and takes up
    // what an earlier watcher of the server left there. Collaborators are
    // borrowed. 0.
    int Init(IStatusSignalGenerator* generator, IJobAuditor* auditor, IJDFTicketController* ticketController);
    // Checks one stored job against the machine, on the caller's thread:
    // a job the printer deleted gets its delete handler at once, a changed
    // status is queued as an event of the job, and a job the machine does
    // not know is removed from the job database. Of the ticket it uses the
    // queue entry id, STATE, STATUS, sender, job and part ids.
    void MonitorEvent(TicketTableRecord& ticket);

private:
    void RemoveUnknownJob(const TicketTableRecord& ticket);

    IMachine::ServerType m_serverType;
    int m_serverId;
    IMachine* m_machine;
    Logger* m_logger;
};

extern template class CEventWatcherCore<IJobEventInterpreter, CJobEventReceiver, CJobEventDispatcher>;
