/*
 * Sets up the chain that carries a machine's job events, and checks single tickets against the
 * machine. Init joins receiver, interpreter and dispatcher. MonitorEvent asks the machine for a
 * ticket's job: a changed status becomes an event for the receiver, a deletion goes straight to
 * the dispatcher, and a job without a status has its rows removed. Init has to come first, as
 * MonitorEvent needs the dispatcher.
 */
#include "JobEventWatcher.h"

#include "DataAccessProvider.h"
#include "DeviceJobEventInfo.h"
#include "IJobEventInterpreter.h"
#include "JobEventDispatcher.h"
#include "JobEventReceiver.h"
#include "JobRemoval.h"
#include "Logger.h"
#include "MachineObjectCreator.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace
{
const int STATE_PENDING_RETURN = 6;
const int STATUS_DELETED_ON_PRINTER = 12;

// "KeptJobEvents<server id>.xml" in the working folder.
std::string KeptEventsPath(int serverId)
{
    // When getcwd fails, the bare name is left, which is relative to the working folder all the
    // same.
    char folder[PATH_MAX];
    const std::string name = "KeptJobEvents" + std::to_string(serverId) + ".xml";
    return getcwd(folder, sizeof folder) ? std::string(folder) + "/" + name : name;
}
} // namespace

CJobEventWatcher::CJobEventWatcher(IMachine* machine, int serverId, IMachine::ServerType serverType)
    : m_serverType(serverType), m_serverId(serverId), m_machine(machine), m_logger(Logger::Initialise())
{
}

template class CEventWatcherCore<IJobEventInterpreter, CJobEventReceiver, CJobEventDispatcher>;

CJobEventWatcher::~CJobEventWatcher() = default;

int CJobEventWatcher::Init(IStatusSignalGenerator* generator, IJobAuditor* auditor,
                           IJDFTicketController* ticketController)
{
    m_receiver = std::make_unique<CJobEventReceiver>();
    m_dispatcher = std::make_unique<CJobEventDispatcher>(KeptEventsPath(m_serverId));
    m_dispatcher->Init(generator, auditor, ticketController);
    m_interpreter.reset(CMachineObjectCreator().GetJobEventInterpreter(m_serverType));
    // With no interpreter for the server type, the receiver is not registered, yet MonitorEvent
    // can still dispatch deletions.
    if (m_interpreter)
    {
        m_interpreter->Init(m_machine);
        m_receiver->Init(m_machine, m_serverId, m_interpreter.get(), m_dispatcher.get(), generator);
    }
    return 0;
}

void CJobEventWatcher::MonitorEvent(TicketTableRecord& ticket)
{
    if (ticket.m_queueEntryId.empty() || ticket.m_state == STATE_PENDING_RETURN || !m_machine || !m_dispatcher)
        return;
    int status = -1;
    std::wstring statusText;
    if (!m_machine->GetJobStatus(ticket.m_queueEntryId, status, statusText))
    {
        RemoveUnknownJob(ticket);
        return;
    }
    if (status == STATUS_DELETED_ON_PRINTER)
    {
        // On the stack is enough: the handler copies the record before OnJobEvent returns. It must
        // be this type, as the dispatcher casts the void pointer to it.
        CDeviceJobEventInfo info;
        info.strQueueEntryID = ticket.m_queueEntryId;
        info.nDeviceJobStatus = status;
        info.strStatusMsg = statusText;
        m_dispatcher->OnJobEvent(IJobEventDispatcher::EVENT_JOB_DELETED, &info);
        return;
    }
    if (status == ticket.m_status || !m_interpreter)
        return;
    // The machine's own job, borrowed for the question.
    IDeviceJob* job = m_machine->GetMachineJob(ticket.m_queueEntryId);
    if (IDeviceJobEvent* event = m_interpreter->GetMachineJobEvent(job, ticket.m_queueEntryId))
        m_receiver->OnJobEvent(event);
}

void CJobEventWatcher::RemoveUnknownJob(const TicketTableRecord& ticket)
{
    // No event is dispatched here, so the audit and signal of CJobDeleteEventHandler do not take
    // place.
    JobRemoval::DeleteSubscriptions(ticket);
    if (!JobRemoval::DeleteContent(ticket.m_queueEntryId))
        m_logger->Log(5, L"Job with QueueEntryID = %s does not valid valid content records while close operation",
                      ticket.m_queueEntryId);
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->RemoveTicket(ticket.m_queueEntryId);
}
