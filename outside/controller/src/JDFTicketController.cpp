#include "JDFTicketController.h"

#include "DataAccessProvider.h"
#include "GuardedCall.h"
#include "IJDFCTask.h"
#include "IServerMonitor.h"
#include "ITaskRunner.h"
#include "ITicketRoutingPolicy.h"
#include "Logger.h"
#include "ConfigStore.h"
#include "FinishedEntryClose.h"
#include "PollingThread.h"
#include "QueuedTaskThread.h"
#include "TableRecords.h"
#include "TicketChains.h"
#include "TicketTaskTexts.h"

#include <algorithm>
#include <list>
#include <utility>
#include <vector>

// What the controller thread takes from its queue.
struct SControllerItem
{
    enum Kind
    {
        Item_Work,
        Item_FinishedTask,
        Item_ServerLogin,
        Item_CloseCheck
    };

    Kind eKind;
    std::unique_ptr<STicketWork> pWork;
    ITask* pTask = nullptr;
    int nServerId = -1;
};

// The controller thread: hands each queued item to the controller and
// deletes it.
class CTicketControllerThread : public CQueuedTaskThread
{
public:
    explicit CTicketControllerThread(CJDFTicketController& controller) : m_controller(controller) {}

protected:
    bool ProcessTask(void* task) override
    {
        const std::unique_ptr<SControllerItem> item(static_cast<SControllerItem*>(task));
        if (item)
            m_controller.Process(*item);
        return true;
    }

private:
    CJDFTicketController& m_controller;
};

// Asks the controller thread, every "Controller/CloseCheckSeconds", to close
// the entries that are finished.
class CCloseCheckThread : public CPollingThread
{
public:
    explicit CCloseCheckThread(CJDFTicketController& controller)
        : CPollingThread(std::max(1, ConfigStore::GetCloseCheckSeconds()) * 1000), m_controller(controller)
    {
    }

protected:
    bool Poll() override
    {
        auto item = std::make_unique<SControllerItem>();
        item->eKind = SControllerItem::Item_CloseCheck;
        m_controller.Queue(std::move(item), L"close check");
        return true;
    }

private:
    CJDFTicketController& m_controller;
};

namespace
{

const wchar_t* OperationOf(STicketWork::Kind kind)
{
    static const wchar_t* const names[] = {L"SubmitTicket", L"HoldTicket",   L"ResumeTicket",   L"SuspendTicket",
                                           L"AbortTicket",  L"RemoveTicket", L"ModifyResource", L"CloseQueueEntry"};
    return names[kind];
}

// The entry's row as it is now; a default record when it has none.
TicketTableRecord ReadRow(const std::wstring& queueEntryID)
{
    TicketTableRecord row;
    if (queueEntryID.empty()
        || !CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetTicketRecord(queueEntryID, &row))
        return TicketTableRecord();
    return row;
}
} // namespace

CJDFTicketController::CJDFTicketController(const ITicketSteps* steps)
    : m_pOwnSteps(steps ? nullptr : std::make_unique<CTicketChains>()), m_pSteps(steps ? steps : m_pOwnSteps.get()),
      m_pLogger(Logger::Initialise())
{
}

CJDFTicketController::~CJDFTicketController()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_bShutDown)
            return;
    }
    Shutdown();
}

void CJDFTicketController::SubmitTicket(std::wstring& queueEntryID)
{
    QueueWork(STicketWork::Work_Submit, queueEntryID);
}

void CJDFTicketController::HoldTicket(std::wstring& queueEntryID)
{
    QueueWork(STicketWork::Work_Hold, queueEntryID);
}

void CJDFTicketController::ResumeTicket(std::wstring& queueEntryID)
{
    QueueWork(STicketWork::Work_Resume, queueEntryID);
}

void CJDFTicketController::SuspendTicket(std::wstring& queueEntryID)
{
    QueueWork(STicketWork::Work_Suspend, queueEntryID);
}

void CJDFTicketController::AbortTicket(std::wstring& queueEntryID)
{
    QueueWork(STicketWork::Work_Abort, queueEntryID);
}

void CJDFTicketController::RemoveTicket(std::wstring& queueEntryID)
{
    QueueWork(STicketWork::Work_Remove, queueEntryID);
}

void CJDFTicketController::ModifyResource(std::wstring& command)
{
    auto work = std::make_unique<STicketWork>();
    work->eKind = STicketWork::Work_ModifyResource;
    work->strCommand = command;
    QueueWork(std::move(work));
}

void CJDFTicketController::CloseQueueEntry(std::wstring& queueEntryID, CDeviceJobEventInfo* eventInfo)
{
    if (queueEntryID.empty())
    {
        m_pLogger->Log(3, L"%s", L"CJDFTicketController::CloseQueueEntry without a queue entry id, ignored");
        return;
    }
    auto work = std::make_unique<STicketWork>();
    work->eKind = STicketWork::Work_Close;
    work->strQueueEntryID = queueEntryID;
    work->pEventInfo = std::make_unique<CDeviceJobEventInfo>();
    if (eventInfo)
        work->pEventInfo->AssignWhole(*eventInfo);
    QueueWork(std::move(work));
}

bool CJDFTicketController::SendJobsAhead(int serverId)
{
    auto item = std::make_unique<SControllerItem>();
    item->eKind = SControllerItem::Item_ServerLogin;
    item->nServerId = serverId;
    return Queue(std::move(item), L"SendJobsAhead");
}

void CJDFTicketController::TaskExecutionCompleted(ITask* task)
{
    auto item = std::make_unique<SControllerItem>();
    item->eKind = SControllerItem::Item_FinishedTask;
    item->pTask = task;
    Queue(std::move(item), L"TaskExecutionCompleted");
}

bool CJDFTicketController::Init(ITicketRoutingPolicy* routingPolicy, ITaskRunner* taskRunner,
                                IServerMonitorHub* hub, IJDFTicketAccessController* accessController,
                                CJDFSequenceBuilder* sequenceBuilder)
{
    if (!routingPolicy || !taskRunner)
    {
        m_pLogger->Log(1, L"%s", L"CJDFTicketController::Init(): a routing policy and a task runner are needed");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_pThread || m_bShutDown)
    {
        m_pLogger->Log(3, L"%s", L"CJDFTicketController::Init(): called again, ignored");
        return false;
    }
    auto thread = std::make_unique<CTicketControllerThread>(*this);
    if (!thread->Init())
    {
        m_pLogger->Log(1, L"%s", L"CJDFTicketController::Init(): the controller thread could not be made");
        return false;
    }
    m_pRoutingPolicy = routingPolicy;
    m_pTaskRunner = taskRunner;
    m_pHub = hub;
    m_pAccessController = accessController;
    m_pSequenceBuilder = sequenceBuilder;
    m_pThread = std::move(thread);
    m_bTakingItems = true;
    return true;
}

bool CJDFTicketController::Startup()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_pThread || m_bShutDown || m_pThread->WasStarted())
        return false;
    // Before the thread runs: from then on only it reaches the entries.
    TakeEntriesOfEarlierRun();
    if (!m_pThread->Startup())
        return false;
    auto closeCheck = std::make_unique<CCloseCheckThread>(*this);
    if (closeCheck->Init() && closeCheck->Startup())
        m_pCloseCheck = std::move(closeCheck);
    else
        m_pLogger->Log(0, L"%s", L"CJDFTicketController::Startup(): finished entries will not be closed, the check could not start");
    return true;
}

void CJDFTicketController::TakeEntriesOfEarlierRun()
{
    // Processing steps are not idempotent, so none is run again: a waiting
    // entry needs a ResubmitQueueEntry. A held one was processed when it
    // came in (held entries are), so its resume submits it as in the run
    // that took it.
    std::vector<TicketTableRecord> entries;
    if (!CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetQueueEntries(entries))
        return;
    for (const TicketTableRecord& row : entries)
    {
        if (row.m_state == TicketTask::State_Waiting)
            m_pLogger->Log(1, L"CJDFTicketController: queue entry %s was left Waiting by an earlier run; resubmit it to run it",
                           row.m_queueEntryId);
        if (row.m_state != TicketTask::State_Held)
            continue;
        m_pLogger->Log(1, L"CJDFTicketController: queue entry %s was left Held by an earlier run; a resume submits it",
                       row.m_queueEntryId);
        STicketEntryFlags& flags = m_entries[row.m_queueEntryId].flags;
        flags.bHeld = true;
        flags.bSubmitPending = true;
    }
}

bool CJDFTicketController::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_bShutDown)
        {
            m_pLogger->Log(3, L"%s", L"CJDFTicketController::Shutdown(): called again, ignored");
            return true;
        }
        m_bShutDown = true;
        m_bTakingItems = false;
    }
    // No caller reaches the thread any more. It handles what is queued
    // without starting tasks; a thread that never ran is started for that.
    if (m_pCloseCheck)
        m_pCloseCheck->Shutdown();
    m_bDraining = true;
    if (m_pThread)
    {
        if (!m_pThread->WasStarted())
            m_pThread->Startup();
        m_pThread->Shutdown();
    }
    DropHeld();
    return true;
}

void CJDFTicketController::QueueWork(STicketWork::Kind kind, const std::wstring& queueEntryID)
{
    auto work = std::make_unique<STicketWork>();
    work->eKind = kind;
    work->strQueueEntryID = queueEntryID;
    QueueWork(std::move(work));
}

void CJDFTicketController::QueueWork(std::unique_ptr<STicketWork> work)
{
    auto item = std::make_unique<SControllerItem>();
    item->eKind = SControllerItem::Item_Work;
    const wchar_t* operation = OperationOf(work->eKind);
    item->pWork = std::move(work);
    Queue(std::move(item), operation);
}

bool CJDFTicketController::Queue(std::unique_ptr<SControllerItem> item, const wchar_t* operation)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_bTakingItems)
            return m_pThread->AddTask(item.release());
    }
    m_pLogger->Log(3, L"CJDFTicketController::%s ignored: the controller is not running", operation);
    return false;
}

void CJDFTicketController::Process(SControllerItem& item)
{
    switch (item.eKind)
    {
    case SControllerItem::Item_Work:
        TakeWork(std::move(item.pWork));
        break;
    case SControllerItem::Item_FinishedTask:
        TakeFinishedTask(item.pTask);
        break;
    case SControllerItem::Item_ServerLogin:
        TakeServerLogin(item.nServerId);
        break;
    case SControllerItem::Item_CloseCheck:
        TakeCloseCheck();
        break;
    }
}

void CJDFTicketController::TakeWork(std::unique_ptr<STicketWork> work)
{
    const std::wstring queueEntryID = work->strQueueEntryID;
    const wchar_t* operation = OperationOf(work->eKind);
    if (m_bDraining)
    {
        m_pLogger->Log(3, L"CJDFTicketController: %s for queue entry %s dropped at shutdown", operation, queueEntryID);
        return;
    }
    m_pLogger->Log(3, L"CJDFTicketController: %s for queue entry %s", operation, queueEntryID);
    SEntry& entry = m_entries[queueEntryID];
    work->bEntryBusy = entry.pWork || !entry.waiting.empty();
    switch (work->eKind)
    {
    case STicketWork::Work_Hold:
        entry.flags.bHeld = true;
        if (entry.pWork && !entry.pRunning && entry.pStep && entry.pStep->ParksOnHold())
        {
            m_pLogger->Log(3, L"CJDFTicketController: queue entry %s is held while it waits for a print server",
                           queueEntryID);
            entry.flags.bSubmitPending = true;
            EndWork(entry);
        }
        break;
    case STicketWork::Work_Resume:
        entry.flags.bHeld = false;
        break;
    case STicketWork::Work_Abort:
        entry.flags.bAborted = true;
        DropWaitingChain(queueEntryID, entry);
        break;
    case STicketWork::Work_Remove:
        entry.flags.bRemoved = true;
        DropWaitingChain(queueEntryID, entry);
        break;
    default:
        break;
    }
    entry.waiting.push_back(std::move(work));
    Advance(queueEntryID);
}

void CJDFTicketController::TakeFinishedTask(ITask* task)
{
    const auto running = m_runningTasks.find(task);
    if (running == m_runningTasks.end())
    {
        m_pLogger->Log(1, L"%s", L"CJDFTicketController: told of a task it does not hold");
        return;
    }
    const std::wstring queueEntryID = running->second;
    m_runningTasks.erase(running);
    SEntry& entry = m_entries.at(queueEntryID);
    IJDFCTask* finished = entry.pRunning;
    entry.pRunning = nullptr;

    const CTicketStep* next = nullptr;
    if (!m_bDraining)
    {
        const TicketTableRecord row = ReadRow(queueEntryID);
        const STicketStepOutcome outcome{*entry.pWork, finished->GetStatus(), row, entry.flags};
        GuardedCall(m_pLogger, L"Exception caught in CJDFTicketController choosing the next step",
                    [&] { next = entry.pStep->NextStep(outcome); });
    }
    delete finished;
    if (next && entry.flags.bWaitingForServer)
    {
        entry.pStep = next;
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s waits for print server %d", queueEntryID,
                       entry.nServerId);
        return;
    }
    if (next && StartStep(queueEntryID, entry, next))
        return;
    EndWork(entry);
    Advance(queueEntryID);
}

void CJDFTicketController::TakeServerLogin(int serverId)
{
    std::vector<std::wstring> waiting;
    for (const auto& entry : m_entries)
    {
        if (entry.second.flags.bWaitingForServer && entry.second.pStep
            && (entry.second.nServerId == serverId || entry.second.nServerId < 0))
            waiting.push_back(entry.first);
    }
    m_pLogger->Log(3, L"CJDFTicketController: print server %d logged in, %d queue entries waiting for a server go on",
                   serverId, static_cast<int>(waiting.size()));
    if (m_bDraining)
        return;
    for (const std::wstring& queueEntryID : waiting)
    {
        SEntry& entry = m_entries.at(queueEntryID);
        if (StartStep(queueEntryID, entry, entry.pStep))
            continue;
        EndWork(entry);
        Advance(queueEntryID);
    }
}

void CJDFTicketController::TakeCloseCheck()
{
    if (m_bDraining)
        return;
    std::list<std::wstring> due;
    if (!CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetRecords(due, TicketTask::Send_ToBeReturned))
        return;
    for (const std::wstring& queueEntryID : due)
    {
        const auto known = m_entries.find(queueEntryID);
        if (known != m_entries.end() && (known->second.pWork || !known->second.waiting.empty()))
            continue; // checked again next time
        const TicketTableRecord row = ReadRow(queueEntryID);
        if (row.m_state != TicketTask::State_Completed && row.m_state != TicketTask::State_Aborted)
            continue;
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s is finished, it is closed", queueEntryID);
        auto work = std::make_unique<STicketWork>();
        work->eKind = STicketWork::Work_Close;
        work->strQueueEntryID = queueEntryID;
        work->pEventInfo = std::make_unique<CDeviceJobEventInfo>();
        work->pEventInfo->AssignWhole(CFinishedEntryCloseTask::RecordOf(row));
        work->bFinishedEntry = true;
        TakeWork(std::move(work));
    }
}

void CJDFTicketController::Advance(const std::wstring& queueEntryID)
{
    const auto found = m_entries.find(queueEntryID);
    SEntry& entry = found->second;
    while (!m_bDraining && !entry.pWork && !entry.waiting.empty() && !entry.flags.bForget)
    {
        entry.pWork = std::move(entry.waiting.front());
        entry.waiting.pop_front();
        const CTicketStep* first = nullptr;
        if (m_pSteps)
        {
            const TicketTableRecord row = ReadRow(queueEntryID);
            GuardedCall(m_pLogger, L"Exception caught in CJDFTicketController choosing the first step",
                        [&] { first = m_pSteps->FirstStep(*entry.pWork, row, entry.flags); });
        }
        if (!first)
            m_pLogger->Log(3, L"CJDFTicketController: %s for queue entry %s makes no task",
                           OperationOf(entry.pWork->eKind), queueEntryID);
        if (!first || !StartStep(queueEntryID, entry, first))
            EndWork(entry);
    }
    // An entry is known until a step lets it go; resource commands belong
    // to no entry.
    if (entry.pWork || !(entry.flags.bForget || queueEntryID.empty()))
        return;
    if (!entry.waiting.empty())
        m_pLogger->Log(3, L"CJDFTicketController: %d commands for queue entry %s dropped with it",
                       static_cast<int>(entry.waiting.size()), queueEntryID);
    if (!queueEntryID.empty())
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s forgotten", queueEntryID);
    m_entries.erase(found);
}

void CJDFTicketController::DropWaitingChain(const std::wstring& queueEntryID, SEntry& entry)
{
    entry.flags.bSubmitPending = false;
    if (!entry.pWork || entry.pRunning)
        return; // a running task's next step sees the flags
    m_pLogger->Log(3, L"CJDFTicketController: the waiting %s of queue entry %s is dropped",
                   OperationOf(entry.pWork->eKind), queueEntryID);
    EndWork(entry);
}

bool CJDFTicketController::StartStep(const std::wstring& queueEntryID, SEntry& entry, const CTicketStep* step)
{
    entry.pStep = step;
    IServerMonitor* monitor = m_pHub ? m_pRoutingPolicy->SelectServerMonitor(ReadRow(queueEntryID), m_pHub) : nullptr;
    entry.nServerId = monitor ? monitor->GetServerID() : -1;
    if (step->NeedsServerMonitor())
    {
        if (!monitor)
        {
            // What a task writes for a print server that is offline; the
            // entry goes on when a print server logs in.
            if (!entry.flags.bWaitingForServer && !queueEntryID.empty())
            {
                ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
                tickets->UpdateTicketStatusMsg(queueEntryID, TicketTask::SERVER_OFFLINE);
                tickets->SetJDFState(queueEntryID, TicketTask::State_PendingReturn);
            }
            if (!entry.flags.bWaitingForServer)
                m_pLogger->Log(1, L"CJDFTicketController: no print server for queue entry %s, it waits for one",
                               queueEntryID);
            entry.flags.bWaitingForServer = true;
            return true;
        }
    }
    entry.flags.bWaitingForServer = false;

    IJDFCTask* task = nullptr;
    const STicketStepContext context{*entry.pWork, monitor, m_pHub, m_pAccessController, m_pSequenceBuilder};
    GuardedCall(m_pLogger, L"Exception caught in CJDFTicketController making a task",
                [&] { task = step->MakeTask(context); });
    if (!task)
        return false;
    task->SetTaskOwner(this);
    entry.pRunning = task;
    m_runningTasks[task] = queueEntryID;
    // The runner may tell us at once (it is not running): that news is
    // queued like any other.
    m_pTaskRunner->TakeTask(task);
    return true;
}

void CJDFTicketController::EndWork(SEntry& entry)
{
    entry.pWork.reset();
    entry.pStep = nullptr;
    entry.flags.bWaitingForServer = false;
}

void CJDFTicketController::DropHeld()
{
    int tasks = 0;
    for (auto& entry : m_entries)
    {
        if (entry.second.pRunning)
            ++tasks;
        delete entry.second.pRunning;
    }
    const int entries = static_cast<int>(m_entries.size());
    m_entries.clear();
    m_runningTasks.clear();
    m_pLogger->Log(3, L"CJDFTicketController::Shutdown(): stopped, %d tasks and the work of %d queue entries dropped",
                   tasks, entries);
}
