/*
 * Carries out one job command per task: the shared DoTask asks the server monitor for its current
 * machine and calls on it the IMachine member function that the subclass constructor chose,
 * passing the queue entry id. Those subclasses differ only in that function and in a table of log
 * texts. Init must hand over the monitor first, as a command without one ends in the
 * missing-machine log line. The print task has its own DoTask and uses a machine pointer it
 * already holds.
 */
#include "TicketCommandTasks.h"

#include "IServerMonitor.h"
#include "Logger.h"

#include <cxxabi.h>

namespace
{
// Initialised by position, so the values must keep the member order of STexts. The flag is false
// here because the missing-machine format has one placeholder; the tables with two set it to true,
// and DoTask then passes the id as well.
const CTicketCommandTask::STexts HOLD{
    L"%s %s", L"Inside CTicketHoldTask::DoTask() QueueEntryID =", 0,
    L"Execution of Ticket Hold Task has failed since pMachine is NULL ", L"%s ", false,
    L"Exception caught inside CTicketHoldTask::DoTask()"};
const CTicketCommandTask::STexts RESUME{
    L"%s %s", L"Inside CTicketResumeTask::DoTask() QueueEntryID =", 5,
    L"Inside CTicketResumeTask::DoTask() QueueEntryID = . GetMachine returned NULL", L"%s %s", true,
    L"Exception caught inside CTicketResumeTask::DoTask()"};
const CTicketCommandTask::STexts SUSPEND{
    L"%s %s", L"Inside CTicketSuspendTask::DoTask() QueueEntryID =", 0,
    L"Inside CTicketSuspendTask::DoTask() QueueEntryID = . GetMachine returned NULL", L"%s %s", true,
    L"Exception caught inside CTicketSuspendTask::DoTask"};
const CTicketCommandTask::STexts ABORT{
    L"%s %s", L"Inside CTicketAbortTask::DoTask() QueueEntryID =", 0,
    L"Inside CTicketAbortTask::DoTask() QueueEntryID = . GetMachine returned NULL", L"%s %s", true,
    L"Exception caught inside CTicketAbortTask::DoTask()"};
const CTicketCommandTask::STexts REMOVE{
    L"%ls %ls", L"Inside CTicketRemoveTask::DoTask() QueueEntryID =", 0,
    L"Inside CTicketRemoveTask::DoTask() QueueEntryID =  GetMachine returned NULL", L"%ls %ls", true,
    L"Exception caught inside CTicketRemoveTask::DoTask()"};
} // namespace

bool CTicketCommandTask::Init(IServerMonitor* serverMonitor)
{
    m_pServerMonitor = serverMonitor;
    return true;
}

void CTicketCommandTask::DoTask(ITaskRunningThread*)
{
    try
    {
        m_pLogger->Log(5, m_texts.format, m_texts.entry, m_QId);
        // The local shared_ptr keeps the machine alive until the command returns, even if the
        // monitor lets go of its own reference meanwhile.
        const std::shared_ptr<IMachine> machine = m_pServerMonitor ? m_pServerMonitor->GetMachine() : nullptr;
        if (machine)
            ((*machine).*m_operation)(m_QId);
        else if (m_texts.missingWithId)
            m_pLogger->Log(m_texts.missingLevel, m_texts.missingFormat, m_texts.missing, m_QId);
        else
            m_pLogger->Log(m_texts.missingLevel, m_texts.missingFormat, m_texts.missing);
    }
    catch (abi::__forced_unwind&)
    {
        // Thread cancellation unwinds the stack as this exception under glibc. It has to be caught
        // ahead of the catch-all and rethrown, since swallowing it makes the runtime abort the
        // process.
        throw;
    }
    catch (...)
    {
        m_pLogger->Log(5, L"%s", m_texts.exception);
    }
}

CTicketHoldTask::CTicketHoldTask(std::wstring queueEntryId)
    : CTicketCommandTask(std::move(queueEntryId), HOLD, &IMachine::HoldJob)
{
}

CTicketResumeTask::CTicketResumeTask(std::wstring queueEntryId)
    : CTicketCommandTask(std::move(queueEntryId), RESUME, &IMachine::ResumeJob)
{
}

CTicketSuspendTask::CTicketSuspendTask(std::wstring queueEntryId)
    : CTicketCommandTask(std::move(queueEntryId), SUSPEND, &IMachine::SuspendJob)
{
}

CTicketAbortTask::CTicketAbortTask(std::wstring queueEntryId)
    : CTicketCommandTask(std::move(queueEntryId), ABORT, &IMachine::AbortJob)
{
}

CTicketRemoveTask::CTicketRemoveTask(std::wstring queueEntryId)
    : CTicketCommandTask(std::move(queueEntryId), REMOVE, &IMachine::DeleteJob)
{
}

void CTicketPrintTask::DoTask(ITaskRunningThread*)
{
    try
    {
        // A null machine ends the task silently, with no log line.
        if (m_pMachine)
            m_pMachine->DoAction(m_QId, 0);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        m_pLogger->Log(5, L"%s", L"Exception caught inside CTicketPrintTask::DoTask()");
    }
}
