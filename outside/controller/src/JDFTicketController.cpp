/*
 * Runs the work of queue entries, one chain of steps per entry, on a single controller thread.
 * Commands, finished tasks, server logins and close checks arrive as queued items, which Process
 * hands on. Work joins its entry's waiting list; Advance takes the front one, StartStep makes a
 * task for the runner, and TakeFinishedTask chooses the next step or ends the work. The entries
 * carry no lock: Startup fills them before the thread runs and Shutdown empties them after it.
 * m_queueMutex guards the start, the stop and the way into the queue. Init must come before
 * Startup.
 */
#include "JDFTicketController.h"

#include "DataAccessProvider.h"
#include "EarlierRun.h"
#include "EntryRows.h"
#include "GuardedCall.h"
#include "IJDFCTask.h"
#include "IServerMonitor.h"
#include "IServerMonitorHub.h"
#include "ITaskRunner.h"
#include "ITicketRoutingPolicy.h"
#include "Logger.h"
#include "ConfigStore.h"
#include "FinishedEntryClose.h"
#include "PollingThread.h"
#include "QueuedTaskThread.h"
#include "ReturnRetries.h"
#include "RunningEntry.h"
#include "TableRecords.h"
#include "TicketChains.h"
#include "TicketTaskTexts.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <list>
#include <set>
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
        Item_CloseCheck,
        Item_EntryFinished
    };

    Kind eKind;
    std::unique_ptr<STicketWork> pWork;
    // Of Item_FinishedTask. The item does not own it; TakeFinishedTask deletes it once it is found
    // among the running tasks.
    ITask* pTask = nullptr;
    int nServerId = -1;
    std::wstring strQueueEntryID; // of Item_EntryFinished
    std::optional<TicketTableRecord> finishedRow; // of Item_EntryFinished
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
        // Queue and CarryOn release their items into the queue as bare pointers; from here the
        // item is owned again and goes away even if Process throws.
        const std::unique_ptr<SControllerItem> item(static_cast<SControllerItem*>(task));
        if (item)
            m_controller.Process(*item);
        return true;
    }

private:
    CJDFTicketController& m_controller;
};

// Asks the controller thread, every "Controller/CloseCheckSeconds", to close
// the entries that are finished and to try the failed returns that are due.
class CCloseCheckThread : public CPollingThread
{
public:
    explicit CCloseCheckThread(CJDFTicketController& controller)
        : CPollingThread(ConfigStore::GetCloseCheckSeconds() * 1000), m_controller(controller)
    {
    }

protected:
    bool Poll() override
    {
        // Only queues an item: the check itself has to run on the controller thread, which alone
        // may touch the entries.
        m_controller.QueueCloseCheck();
        return true;
    }

private:
    CJDFTicketController& m_controller;
};

namespace
{

const wchar_t* OperationOf(STicketWork::Kind kind)
{
    // Indexed by the kind's number, so the names must keep the order of STicketWork::Kind, and a
    // new kind needs its name here or the read goes past the array.
    static const wchar_t* const names[] = {L"SubmitTicket", L"HoldTicket",      L"ResumeTicket",
                                           L"SuspendTicket", L"AbortTicket",    L"RemoveTicket",
                                           L"ModifyResource", L"CloseQueueEntry", L"carry-on",
                                           L"return retry"};
    return names[kind];
}

// The entry's row as it is now; a default record when it has none.
TicketTableRecord ReadRow(const std::wstring& queueEntryID)
{
    // A row that cannot be read and one that does not exist look the same to callers: both give an
    // empty m_queueEntryId. Where the difference matters, EndRetryWithoutReturn reads with
    // ReadTicketRecord instead. A fresh record is returned so that nothing half filled gets out.
    TicketTableRecord row;
    if (queueEntryID.empty()
        || !CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetTicketRecord(queueEntryID, &row))
        return TicketTableRecord();
    return row;
}

// An entry whose work ended and whose flags keep nothing its row does not
// tell: the controller need not know it any longer.
bool NothingToKeep(const STicketEntryFlags& flags)
{
    // bHeld is not among them, so a held entry without pending work is forgotten too; callers that
    // must spare a held one, as TakeCloseCheck does, test it themselves.
    return !flags.bOnPrinter && !flags.bSubmitPending && !flags.bProcessPending && !flags.bReturnUnmarked
           && !flags.bRemovalPending && !flags.bSignalPending;
}

std::set<std::wstring> QueueEntryIDs(const std::vector<TicketTableRecord>& rows)
{
    std::set<std::wstring> ids;
    for (const TicketTableRecord& row : rows)
        ids.insert(row.m_queueEntryId);
    return ids;
}

std::unique_ptr<STicketWork> CarryOnWork(const std::wstring& queueEntryID)
{
    auto work = std::make_unique<STicketWork>();
    work->eKind = STicketWork::Work_CarryOn;
    work->strQueueEntryID = queueEntryID;
    return work;
}
} // namespace

// Steps passed in stay the caller's and must outlive the controller; without them it owns a
// CTicketChains. m_pOwnSteps has to be declared before m_pSteps, because members are initialised
// in declaration order and the second reads the first.
CJDFTicketController::CJDFTicketController(const ITicketSteps* steps)
    : m_pOwnSteps(steps ? nullptr : std::make_unique<CTicketChains>()), m_pSteps(steps ? steps : m_pOwnSteps.get()),
      m_pLogger(Logger::Initialise())
{
}

CJDFTicketController::~CJDFTicketController()
{
    {
        // In a block of its own: Shutdown takes the same mutex, which a thread may not lock twice.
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

// Resource commands name no entry. They all share the one under the empty id, so they run one
// after another in the order they came.
void CJDFTicketController::ModifyResource(std::wstring& command)
{
    auto work = std::make_unique<STicketWork>();
    work->eKind = STicketWork::Work_ModifyResource;
    work->strCommand = command;
    QueueWork(std::move(work));
}

void CJDFTicketController::CloseQueueEntry(std::wstring& queueEntryID, CDeviceJobEventInfo* eventInfo)
{
    // The empty id is the key of the resource commands in m_entries, so a close without an id must
    // not get in there.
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

void CJDFTicketController::QueueEntryFinished(std::wstring& queueEntryID, const TicketTableRecord& row)
{
    if (queueEntryID.empty())
    {
        m_pLogger->Log(3, L"%s", L"CJDFTicketController::QueueEntryFinished without a queue entry id, ignored");
        return;
    }
    auto item = std::make_unique<SControllerItem>();
    item->eKind = SControllerItem::Item_EntryFinished;
    item->strQueueEntryID = queueEntryID;
    item->finishedRow = row;
    Queue(std::move(item), L"QueueEntryFinished");
}

void CJDFTicketController::TaskExecutionCompleted(ITask* task)
{
    // May run on any thread, even inside TakeTask on the controller's own, so it only queues the
    // pointer. Once Shutdown has closed the queue the news is dropped; the task then stays in its
    // entry and DropHeld deletes it.
    auto item = std::make_unique<SControllerItem>();
    item->eKind = SControllerItem::Item_FinishedTask;
    item->pTask = task;
    Queue(std::move(item), L"TaskExecutionCompleted");
}

bool CJDFTicketController::Init(ITicketRoutingPolicy* routingPolicy, ITaskRunner* taskRunner,
                                IServerMonitorHub* hub, IJDFTicketAccessController* accessController,
                                CJDFSequenceBuilder* sequenceBuilder, IStatusSignalSender* signalSender)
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
    // The controller keeps these as plain pointers and deletes none of them, so they must live
    // until it is shut down. Without a hub no server monitor is selected, and a step that needs
    // one waits.
    m_pRoutingPolicy = routingPolicy;
    m_pTaskRunner = taskRunner;
    m_pHub = hub;
    m_pAccessController = accessController;
    m_pSequenceBuilder = sequenceBuilder;
    m_pSignalSender = signalSender;
    m_pThread = std::move(thread);
    m_bTakingItems = true;
    return true;
}

bool CJDFTicketController::Startup()
{
    // Held to the end, so no caller can queue an item while the earlier entries are being taken.
    // That is why CarryOn adds to the thread directly: Queue would lock the same mutex again.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_pThread || m_bShutDown || m_pThread->WasStarted())
        return false;
    // Before the thread runs: from then on only it reaches the entries.
    m_pReturnRetries = std::make_unique<CReturnRetries>();
    TakeEntriesOfEarlierRun();
    if (!m_pThread->Startup())
        return false;
    auto closeCheck = std::make_unique<CCloseCheckThread>(*this);
    // A check that does not start does not fail the startup: commands and finishing events are
    // still handled. The retries of failed returns hang on it, since TakeDueReturns runs only
    // within the check.
    if (closeCheck->Init() && closeCheck->Startup())
        m_pCloseCheck = std::move(closeCheck);
    else
        m_pLogger->Log(0, L"%s", L"CJDFTicketController::Startup(): finished entries will not be closed, the check could not start");
    return true;
}

void CJDFTicketController::TakeEntriesOfEarlierRun()
{
    std::vector<SEarlierEntry> entries;
    std::vector<SFailedReturn> returns;
    if (!ReadEarlierRun(m_pLogger, entries, returns))
        return;
    for (const SEarlierEntry& earlier : entries)
        CarryOn(earlier);
    const std::time_t now = std::time(nullptr);
    for (const SFailedReturn& failed : returns)
    {
        // Age counts from the time of failure the row keeps, so a restart does not start the limit
        // over.
        if (m_pReturnRetries->TooOld(failed.failedSince, now))
        {
            m_pLogger->Log(0, L"CJDFTicketController: the return of queue entry %s has failed for too long, it is "
                              L"given up",
                           failed.strQueueEntryID);
            continue;
        }
        m_pLogger->Log(3, L"CJDFTicketController: the failed return of queue entry %s is tried again",
                       failed.strQueueEntryID);
        m_pReturnRetries->Add(failed.strQueueEntryID, failed.failedSince, now);
    }
}

void CJDFTicketController::CarryOn(const SEarlierEntry& earlier)
{
    const std::wstring& queueEntryID = earlier.strQueueEntryID;
    STicketEntryFlags& flags = m_entries[queueEntryID].flags;
    std::unique_ptr<STicketWork> work = CarryOnWork(queueEntryID);
    switch (earlier.eStanding)
    {
    case SEarlierEntry::Standing_OnPrinter:
        flags.bOnPrinter = true;
        return;
    case SEarlierEntry::Standing_HeldUnprocessed:
    case SEarlierEntry::Standing_HeldProcessed:
        // A held entry stays held: its resume carries it on.
        flags.bHeld = true;
        // Exactly one of the two is set. Left held unprocessed, the entry gets bProcessPending
        // true and bSubmitPending false; left held processed, the reverse. Either one keeps the
        // entry from being forgotten before its resume.
        flags.bProcessPending = earlier.eStanding == SEarlierEntry::Standing_HeldUnprocessed;
        flags.bSubmitPending = !flags.bProcessPending;
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s was left Held by an earlier run, its resume carries it "
                          L"on",
                       queueEntryID);
        return;
    case SEarlierEntry::Standing_Downloading:
        flags.bOnPrinter = true;
        work->eCarryOn = STicketWork::CarryOn_Download;
        m_pLogger->Log(3, L"CJDFTicketController: the content download of queue entry %s is made again", queueEntryID);
        break;
    case SEarlierEntry::Standing_Processed:
        work->eCarryOn = STicketWork::CarryOn_Submit;
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s, processed by an earlier run, is submitted",
                       queueEntryID);
        break;
    case SEarlierEntry::Standing_Failed:
        work->eCarryOn = STicketWork::CarryOn_Failed;
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s, whose work failed in an earlier run, ends Aborted",
                       queueEntryID);
        break;
    case SEarlierEntry::Standing_Removed:
        flags.bRemoved = true;
        work->eCarryOn = STicketWork::CarryOn_Removal;
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s, whose removal an earlier run left unfinished, is "
                          L"removed",
                       queueEntryID);
        break;
    case SEarlierEntry::Standing_Unprocessed:
        work->eCarryOn = STicketWork::CarryOn_Process;
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s, whose processing an earlier run left unfinished, "
                          L"is processed again",
                       queueEntryID);
        break;
    }
    // Startup holds the queue's lock.
    m_pThread->AddTask(WorkItem(std::move(work)).release());
}

bool CJDFTicketController::Shutdown()
{
    {
        // Closed under the lock, so each item is either in the queue before this point or refused.
        // The lock is let go before the threads are shut down, because they may themselves be
        // waiting for it in Queue.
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
    // Set after the queue is closed: from now on TakeWork drops work, and a finished task is
    // deleted without a next step.
    m_bDraining = true;
    if (m_pThread)
    {
        if (!m_pThread->WasStarted())
            m_pThread->Startup();
        m_pThread->Shutdown();
    }
    // Only now that the controller thread is shut down may the entries be touched from this one.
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
    const wchar_t* operation = OperationOf(work->eKind);
    Queue(WorkItem(std::move(work)), operation);
}

std::unique_ptr<SControllerItem> CJDFTicketController::WorkItem(std::unique_ptr<STicketWork> work)
{
    auto item = std::make_unique<SControllerItem>();
    item->eKind = SControllerItem::Item_Work;
    item->pWork = std::move(work);
    return item;
}

bool CJDFTicketController::Queue(std::unique_ptr<SControllerItem> item, const wchar_t* operation)
{
    {
        // The test and the adding share one lock, else Shutdown could come between them and an
        // item would reach a thread already shut down.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_bTakingItems)
            return m_pThread->AddTask(item.release());
    }
    m_pLogger->Log(3, L"CJDFTicketController::%s ignored: the controller is not running", operation);
    return false;
}

void CJDFTicketController::QueueCloseCheck()
{
    // At most one close check is queued or under way, however slow the last one was. The mark is
    // cleared at the end of the check, or below when the queue refused the item; otherwise no
    // further check would be queued.
    if (m_bCloseCheckQueued.exchange(true))
    {
        m_pLogger->Log(5, L"%s", L"CJDFTicketController: the last close check has not ended, none is added");
        return;
    }
    auto item = std::make_unique<SControllerItem>();
    item->eKind = SControllerItem::Item_CloseCheck;
    if (!Queue(std::move(item), L"close check"))
        m_bCloseCheckQueued = false;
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
        m_bCloseCheckQueued = false;
        break;
    case SControllerItem::Item_EntryFinished:
        TakeFinishedEntry(item.strQueueEntryID, std::move(item.finishedRow));
        break;
    }
    // Each item may have ended or parked a step that others waited behind, so the turns are looked
    // at after all of them. m_bTurnsWaiting spares the search while no entry waits.
    if (m_bTurnsWaiting && !m_bDraining)
        StartStepsWhoseTurnCame();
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
    // A higher number is a later turn. Work made again by CarryOnAgain gets a new number here and
    // so goes behind what came before it.
    work->nTurn = ++m_nTurns;
    SEntry& entry = m_entries[queueEntryID];
    switch (work->eKind)
    {
    case STicketWork::Work_Submit:
        DropChainOfReplacedTicket(queueEntryID, entry);
        break;
    case STicketWork::Work_Hold:
        entry.flags.bHeld = true;
        // Only work that is parked, with no task running, is taken off here. bSubmitPending
        // remembers the submission for the resume, and the entry is free for the hold itself. With
        // a task running only bHeld is set, and NextStep sees it when the task ends.
        if (entry.pWork && !entry.pRunning && entry.pStep && entry.pStep->ParksOnHold())
        {
            m_pLogger->Log(3, L"CJDFTicketController: queue entry %s is held while it waits for a print server or its "
                              L"turn",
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
        // The parked work is dropped before the abort joins the waiting list, so the abort need
        // not wait until a print server logs in. Work already in that list stays ahead of it.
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
    // The pointer is only compared here, not followed: a task told of twice is already deleted the
    // second time.
    const auto running = m_runningTasks.find(task);
    if (running == m_runningTasks.end())
    {
        m_pLogger->Log(1, L"%s", L"CJDFTicketController: told of a task it does not hold");
        return;
    }
    const std::wstring queueEntryID = running->second;
    m_runningTasks.erase(running);
    // The entry is sure to be there: pRunning is set only while pWork is, and an entry with pWork
    // is not erased.
    SEntry& entry = m_entries.at(queueEntryID);
    IJDFCTask* finished = entry.pRunning;
    entry.pRunning = nullptr;

    const CTicketStep* next = nullptr;
    TicketTableRecord row;
    const IJDFCTask::Status status = finished->GetStatus();
    if (status == IJDFCTask::Status_Stopped)
    {
        // The next start carries the entry on from where it stands.
        m_pLogger->Log(3, L"CJDFTicketController: the %s of queue entry %s ended with the connector's stop",
                       OperationOf(entry.pWork->eKind), queueEntryID);
    }
    else if (!m_bDraining)
    {
        row = ReadRow(queueEntryID);
        const STicketStepOutcome outcome{*entry.pWork, *finished, status, row, entry.flags};
        GuardedCall(m_pLogger, L"Exception caught in CJDFTicketController choosing the next step",
                    [&] { next = entry.pStep->NextStep(outcome); });
        // Has to follow NextStep: it reads bReturnFailed from the flags that NextStep was handed.
        TakeReturnOutcome(queueEntryID, entry, status);
    }
    delete finished;
    // A login while the task ran found the entry not yet waiting: once its
    // print server is there, the entry goes on now, not at the next login.
    // Without one, a server that seems logged in was found unreachable by
    // the task: the entry waits for the next login or close check.
    if (next && entry.flags.bWaitingForServer
        && !(LoggedInDuringStep(entry) && ServerLoggedIn(entry.nServerId)))
    {
        // The next step is kept with the work and no task runs. The waiting list is left as it is
        // until a login, a close check or a command moves the entry on.
        entry.pStep = next;
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s waits for print server %d", queueEntryID,
                       entry.nServerId);
        return;
    }
    // True also when the step was parked for a server or its turn; the work goes on then and must
    // not be ended.
    if (next && StartStep(queueEntryID, entry, next, row))
        return;
    EndWork(entry);
    Advance(queueEntryID);
}

bool CJDFTicketController::ServerLoggedIn(int serverId)
{
    IServerMonitor* monitor = m_pHub && serverId >= 0 ? m_pHub->GetServerMonitor(serverId) : nullptr;
    return monitor && monitor->IsConnected() && monitor->GetMachine() != nullptr;
}

bool CJDFTicketController::LoggedInDuringStep(const SEntry& entry) const
{
    // Compares counts, not times: if StartStep noted 2 logins and the count is now 3, the server
    // logged in while the task ran.
    const auto logins = m_serverLogins.find(entry.nServerId);
    return logins != m_serverLogins.end() && logins->second != entry.nLoginsAtStep;
}

void CJDFTicketController::TakeServerLogin(int serverId)
{
    // Counted before anything else, so that a task still running is found to have missed this
    // login when it ends.
    ++m_serverLogins[serverId];
    std::vector<std::wstring> waiting;
    for (const auto& entry : m_entries)
    {
        // An id below 0 means no server had been selected, so any login may be the one it waits
        // for. The ids are collected first because starting a step can erase entries from the map.
        if (entry.second.flags.bWaitingForServer && entry.second.pStep
            && (entry.second.nServerId == serverId || entry.second.nServerId < 0))
            waiting.push_back(entry.first);
    }
    m_pLogger->Log(3, L"CJDFTicketController: print server %d logged in, %d queue entries waiting for a server go on",
                   serverId, static_cast<int>(waiting.size()));
    if (m_bDraining)
        return;
    StartWaitingSteps(waiting);
}

void CJDFTicketController::TakeFinishedEntry(const std::wstring& queueEntryID, std::optional<TicketTableRecord> row)
{
    if (m_bDraining)
        return;
    // An entry with work in hand only notes the report, and the row is dropped since that work may
    // change it. Any other, known or not, is closed now with the row as read.
    const auto known = m_entries.find(queueEntryID);
    if (known != m_entries.end() && (known->second.pWork || !known->second.waiting.empty()))
    {
        // Closed once its work has ended, from its row read then; the close
        // check is the backstop.
        known->second.bFinishReported = true;
        return;
    }
    // A close the check made since the event read the row is seen by the
    // close's store, which that close's mark refuses.
    CloseFinishedEntry(queueEntryID, std::move(row));
}

// Decides in Advance, when the close gets its turn, whether it is still right: an entry whose row
// no longer says finished and due is refused, and the close ends without a task. An empty id in
// the row means there was none to read, which also refuses. The event record is filled from this
// same row.
bool CJDFTicketController::StartsAsFinished(const std::wstring& queueEntryID, STicketWork& work,
                                            const TicketTableRecord& row)
{
    const bool due = !row.m_queueEntryId.empty() && TicketTask::FinishedAndDue(row.m_state, row.m_jdfSendStatus);
    if (!due)
    {
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s is not finished with its return due, not closed",
                       queueEntryID);
        return false;
    }
    m_pLogger->Log(3, L"CJDFTicketController: queue entry %s is finished, it is closed", queueEntryID);
    work.pEventInfo->AssignWhole(CFinishedEntryCloseTask::RecordOf(row));
    return true;
}

bool CJDFTicketController::QueueReportedClose(const std::wstring& queueEntryID, SEntry& entry)
{
    // Called from the loop condition in Advance, which then finds the close in the waiting list.
    // The mark is cleared as the close is queued, so one report gives one close.
    if (!entry.bFinishReported || entry.pWork || !entry.waiting.empty() || m_bDraining)
        return false;
    entry.bFinishReported = false;
    entry.waiting.push_back(FinishedEntryClose(queueEntryID));
    return true;
}

void CJDFTicketController::TakeCloseCheck()
{
    if (m_bDraining)
        return;
    // Before the marks are read, so that a return marked now no longer shows up as due.
    MarkUnmarkedReturns();
    // Each mark's entries with their STATE, in one read: the check's
    // statements do not grow with the entries it looks at.
    std::vector<TicketTableRecord> processing;
    bool read = Tickets()->GetMarkedQueueEntries(TicketTask::Send_InProcessing, processing);
    // Processed, and given to the submission or not yet.
    std::vector<TicketTableRecord> processed;
    // The call stands before the old value of read, so both marks are fetched even after an
    // earlier failure; read ends true only when all the reads succeeded.
    for (int mark : {TicketTask::Send_ToBeReturned, TicketTask::Send_ToPrinter})
        read = Tickets()->GetMarkedQueueEntries(mark, processed) && read;
    const std::set<std::wstring> inProcessing = QueueEntryIDs(processing);
    const std::set<std::wstring> processedEntries = QueueEntryIDs(processed);
    std::vector<TicketTableRecord> due = std::move(processing);
    due.insert(due.end(), std::make_move_iterator(processed.begin()), std::make_move_iterator(processed.end()));
    read = Tickets()->GetMarkedQueueEntries(TicketTask::Send_Resubmitted, due) && read;
    RedoFailedSteps();
    RetryStepsWaitingForLoggedInServers();
    std::set<std::wstring> stillDue;
    std::set<std::wstring> finishedNow;
    for (const TicketTableRecord& row : due)
    {
        const std::wstring& queueEntryID = row.m_queueEntryId;
        if (queueEntryID.empty())
            continue;
        // Before the skips: whatever passes an entry over, it still counts as due and is not
        // forgotten at the end of the check.
        stillDue.insert(queueEntryID);
        const auto known = m_entries.find(queueEntryID);
        // Returned, its mark not written yet (MarkUnmarkedReturns).
        if (known != m_entries.end() && known->second.flags.bReturnUnmarked)
            continue;
        // Its return failed: the retries make it.
        if (m_pReturnRetries->Has(queueEntryID))
            continue;
        if (known != m_entries.end() && (known->second.pWork || !known->second.waiting.empty()))
            continue; // checked again next time
        const int state = row.m_state;
        // Example: the first check that finds an entry Completed puts it in finishedNow; the
        // second finds it in m_finishedAtLastCheck and closes it. It is not noted again then, so
        // if it stays due, the check after that starts the same count over.
        if (state == TicketTask::State_Completed || state == TicketTask::State_Aborted)
        {
            // The printer's finishing event writes the end before the
            // audits: that event closes the entry, else the next check.
            if (m_finishedAtLastCheck.count(queueEntryID) > 0)
                CloseFinishedEntry(queueEntryID);
            else if (finishedNow.insert(queueEntryID).second)
                m_pLogger->Log(3, L"CJDFTicketController: queue entry %s is finished, the next check closes it "
                                  L"unless its finishing event does",
                               queueEntryID);
            continue;
        }
        // Not one whose resume is on its way.
        const bool keptForNothing =
            known == m_entries.end() || (!known->second.flags.bHeld && NothingToKeep(known->second.flags));
        if (!WaitsForPrinter(row) || !keptForNothing)
            continue;
        // Send_InProcessing means the processing was cut short, the two processed marks that the
        // submission was. An entry marked Send_Resubmitted is in neither set and is left alone.
        if (inProcessing.count(queueEntryID) > 0)
            CarryOnAgain(queueEntryID, STicketWork::CarryOn_Process);
        else if (processedEntries.count(queueEntryID) > 0)
            CarryOnAgain(queueEntryID, STicketWork::CarryOn_Submit);
    }
    m_finishedAtLastCheck = std::move(finishedNow);
    // After a failed read stillDue may lack entries that are still due, and they would be
    // forgotten by mistake.
    if (read)
        ForgetEntriesGoneFromThePrinter(stillDue);
    TakeDueReturns();
}

void CJDFTicketController::RedoFailedSteps()
{
    std::vector<std::pair<std::wstring, STicketWork::CarryOn>> pending;
    for (const auto& entry : m_entries)
    {
        const SEntry& known = entry.second;
        if (known.pWork || !known.waiting.empty())
            continue;
        // A pending removal goes before a pending signal, which is left for a later check if the
        // entry is still known.
        if (known.flags.bRemovalPending)
            pending.emplace_back(entry.first, STicketWork::CarryOn_Removal);
        else if (known.flags.bSignalPending)
            pending.emplace_back(entry.first, STicketWork::CarryOn_Signal);
    }
    for (const auto& [queueEntryID, carryOn] : pending)
        CarryOnAgain(queueEntryID, carryOn);
}

void CJDFTicketController::RetryStepsWaitingForLoggedInServers()
{
    std::vector<std::wstring> waiting;
    for (const auto& entry : m_entries)
    {
        const SEntry& known = entry.second;
        // Reaches entries parked although their server seems logged in, for which no new login may
        // come. One without a selected server has id -1, fails ServerLoggedIn and goes on waiting
        // for a login.
        if (known.flags.bWaitingForServer && known.pStep && !known.pRunning && ServerLoggedIn(known.nServerId))
            waiting.push_back(entry.first);
    }
    for (const std::wstring& queueEntryID : waiting)
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s waits for a print server that is logged in, it goes "
                          L"on",
                       queueEntryID);
    StartWaitingSteps(waiting);
}

void CJDFTicketController::StartWaitingSteps(const std::vector<std::wstring>& waiting)
{
    // In the order their work came: the first takes its turn.
    std::vector<std::pair<uint64_t, std::wstring>> inTurn;
    for (const std::wstring& queueEntryID : waiting)
        inTurn.emplace_back(m_entries.at(queueEntryID).pWork->nTurn, queueEntryID);
    std::sort(inTurn.begin(), inTurn.end());
    for (const auto& [turn, queueEntryID] : inTurn)
    {
        const auto found = m_entries.find(queueEntryID);
        if (found == m_entries.end() || !found->second.pStep || found->second.pRunning)
            continue;
        SEntry& entry = found->second;
        // Cleared for the new try; StartStep sets it again if the entry is still behind others.
        entry.bWaitingForTurn = false;
        if (StartStep(queueEntryID, entry, entry.pStep, ReadRow(queueEntryID)))
            continue;
        EndWork(entry);
        Advance(queueEntryID);
    }
}

// Gives for each device the lowest turn among the entries whose step keeps its turn. Entries
// parked for a server that is not logged in are left out, so they do not hold up the rest. With
// turns 4, 7 and 9 on one device and 4 parked that way, the result is 7: TurnCame is then true for
// 7 and false for 9.
std::map<std::wstring, uint64_t> CJDFTicketController::FirstTurns()
{
    std::map<std::wstring, uint64_t> first;
    for (const auto& [queueEntryID, entry] : m_entries)
    {
        if (!entry.pWork || !entry.pStep || !entry.pStep->KeepsTurn())
            continue;
        if (entry.flags.bWaitingForServer && !entry.pRunning && !ServerLoggedIn(entry.nServerId))
            continue;
        const auto found = first.find(entry.strDeviceID);
        if (found == first.end() || entry.pWork->nTurn < found->second)
            first[entry.strDeviceID] = entry.pWork->nTurn;
    }
    return first;
}

bool CJDFTicketController::TurnCame(const SEntry& entry, const std::map<std::wstring, uint64_t>& firstTurns)
{
    const auto found = firstTurns.find(entry.strDeviceID);
    return found == firstTurns.end() || found->second >= entry.pWork->nTurn;
}

void CJDFTicketController::StartStepsWhoseTurnCame()
{
    // Reset before the steps start, because both the loop and StartStep set it again for an entry
    // that still has to wait.
    m_bTurnsWaiting = false;
    const std::map<std::wstring, uint64_t> first = FirstTurns();
    std::vector<std::wstring> due;
    for (const auto& [queueEntryID, entry] : m_entries)
    {
        if (!entry.bWaitingForTurn)
            continue;
        if (TurnCame(entry, first))
            due.push_back(queueEntryID);
        else
            m_bTurnsWaiting = true;
    }
    StartWaitingSteps(due);
}

void CJDFTicketController::MarkUnmarkedReturns()
{
    // Whatever mark their rows hold (the close marks -2 while its return is
    // under way): the entry is known to be returned.
    std::vector<std::wstring> unmarked;
    for (const auto& entry : m_entries)
    {
        if (entry.second.flags.bReturnUnmarked)
            unmarked.push_back(entry.first);
    }
    for (const std::wstring& queueEntryID : unmarked)
    {
        const auto found = m_entries.find(queueEntryID);
        if (found != m_entries.end())
            MarkReturned(queueEntryID, found->second);
    }
}

void CJDFTicketController::MarkReturned(const std::wstring& queueEntryID, SEntry& entry)
{
    std::wstring id = queueEntryID;
    if (!Tickets()->Update_JDFSendStatus(id, TicketTask::Send_Returned))
        return;
    m_pLogger->Log(1, L"CJDFTicketController: the return of queue entry %s, made earlier, is marked made", id);
    entry.flags.bReturnUnmarked = false;
    // With the flag gone the entry may have nothing left to keep; Advance then forgets it, and the
    // reference must not be used after that.
    Advance(queueEntryID);
}

void CJDFTicketController::CarryOnAgain(const std::wstring& queueEntryID, STicketWork::CarryOn carryOn)
{
    // Its chain stopped short (the job database did not answer) and nothing
    // runs for it.
    const wchar_t* what = carryOn == STicketWork::CarryOn_Process
                              ? L"was left in its processing, it is processed again"
                          : carryOn == STicketWork::CarryOn_Submit
                              ? L"was left processed and not on the printer, it is submitted again"
                          : carryOn == STicketWork::CarryOn_Removal
                              ? L"was removed but its rows were not, they are removed again"
                              : L"was not signalled to its subscribers, it is signalled again";
    m_pLogger->Log(1, L"CJDFTicketController: queue entry %s %s", queueEntryID, what);
    std::unique_ptr<STicketWork> work = CarryOnWork(queueEntryID);
    work->eCarryOn = carryOn;
    TakeWork(std::move(work));
}

void CJDFTicketController::CloseFinishedEntry(const std::wstring& queueEntryID, std::optional<TicketTableRecord> row)
{
    std::unique_ptr<STicketWork> work = FinishedEntryClose(queueEntryID);
    work->finishedRow = std::move(row);
    TakeWork(std::move(work));
}

std::unique_ptr<STicketWork> CJDFTicketController::FinishedEntryClose(const std::wstring& queueEntryID)
{
    auto work = std::make_unique<STicketWork>();
    work->eKind = STicketWork::Work_Close;
    work->strQueueEntryID = queueEntryID;
    work->pEventInfo = std::make_unique<CDeviceJobEventInfo>();
    work->bFinishedEntry = true;
    return work;
}

void CJDFTicketController::ForgetEntriesGoneFromThePrinter(const std::set<std::wstring>& due)
{
    // An entry on the printer stays due until it is closed; one that is no
    // longer was removed (the printer deleted it) or returned meanwhile. One
    // returned with its mark unwritten is kept until the mark is written,
    // whatever mark its row holds meanwhile.
    for (auto entry = m_entries.begin(); entry != m_entries.end();)
    {
        const SEntry& known = entry->second;
        // Only idle entries that were on the printer are let go. An entry without bOnPrinter
        // stays, whether or not it is in due.
        if (known.flags.bOnPrinter && !known.flags.bReturnUnmarked && !known.flags.bRemovalPending
            && !known.flags.bSignalPending && !known.pWork && known.waiting.empty() && due.count(entry->first) == 0)
        {
            m_pLogger->Log(3, L"CJDFTicketController: queue entry %s is no longer due for its return, it is forgotten",
                           entry->first);
            entry = m_entries.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
}

void CJDFTicketController::TakeDueReturns()
{
    // Each id makes one return work. If it makes no task, EndRetryWithoutReturn settles the retry,
    // otherwise TakeReturnOutcome does when a task ends.
    for (const std::wstring& queueEntryID : m_pReturnRetries->TakeDue(std::time(nullptr)))
    {
        auto work = std::make_unique<STicketWork>();
        work->eKind = STicketWork::Work_Return;
        work->strQueueEntryID = queueEntryID;
        TakeWork(std::move(work));
    }
}

void CJDFTicketController::TakeReturnOutcome(const std::wstring& queueEntryID, SEntry& entry,
                                             IJDFCTask::Status status)
{
    const STicketWork::Kind kind = entry.pWork->eKind;
    if (kind != STicketWork::Work_Close && kind != STicketWork::Work_Return)
        return;
    const std::time_t now = std::time(nullptr);
    if (!entry.flags.bReturnFailed)
    {
        if (kind == STicketWork::Work_Return)
        {
            if (status == IJDFCTask::Status_Submitted)
                m_pLogger->Log(3, L"CJDFTicketController: the return of queue entry %s was made on a retry",
                               queueEntryID);
            m_pReturnRetries->Forget(queueEntryID);
        }
        return;
    }
    // Cleared once it is read, so that a later task of the entry is not taken for another failed
    // return.
    entry.flags.bReturnFailed = false;
    if (kind == STicketWork::Work_Close)
    {
        // Kept with the entry: the pauses go on across restarts.
        Tickets()->UpdateLastUpdateTime(queueEntryID, StampOf(now));
        // The first failure is entered with its time as the start; a failed retry goes to
        // RetryLater instead.
        m_pReturnRetries->Add(queueEntryID, now, now);
        m_pLogger->Log(1, L"CJDFTicketController: the return of queue entry %s failed, it is tried again",
                       queueEntryID);
    }
    else
    {
        RetryLater(queueEntryID, now);
    }
}

void CJDFTicketController::EndRetryWithoutReturn(const std::wstring& queueEntryID)
{
    TicketTableRecord row;
    // Unlike ReadRow this tells a missing row from a failed read. No row, or a mark other than
    // Send_ReturnFailed, means no retry is owed and it is forgotten; after a failed read that is
    // unknown, so the retry is kept.
    const ERowRead read = Tickets()->ReadTicketRecord(queueEntryID, &row);
    if (read == ERowRead::Missing || (read == ERowRead::Read && row.m_jdfSendStatus != TicketTask::Send_ReturnFailed))
    {
        m_pReturnRetries->Forget(queueEntryID);
        return;
    }
    m_pLogger->Log(1, L"CJDFTicketController: the return retry of queue entry %s made no return, it is tried again",
                   queueEntryID);
    RetryLater(queueEntryID, std::time(nullptr));
}

void CJDFTicketController::RetryLater(const std::wstring& queueEntryID, std::time_t now)
{
    if (!m_pReturnRetries->Failed(queueEntryID, now))
        m_pLogger->Log(0, L"CJDFTicketController: the return of queue entry %s has failed for too long, it is "
                          L"given up",
                       queueEntryID);
}

void CJDFTicketController::Advance(const std::wstring& queueEntryID)
{
    // The id must be known: the result is used unchecked. On return the entry may be erased, so
    // callers must not use references to it.
    const auto found = m_entries.find(queueEntryID);
    SEntry& entry = found->second;
    // Once no work is left, the close of an entry the printer finished
    // meanwhile is its next work.
    while (!m_bDraining && !entry.pWork && !entry.flags.bForget
           && (!entry.waiting.empty() || QueueReportedClose(queueEntryID, entry)))
    {
        // The loop goes on past work that makes no task and stops at the first that is running or
        // parked, since pWork then stays set.
        entry.pWork = std::move(entry.waiting.front());
        entry.waiting.pop_front();
        const CTicketStep* first = nullptr;
        const TicketTableRecord row =
            entry.pWork->finishedRow ? std::move(*entry.pWork->finishedRow) : ReadRow(queueEntryID);
        if (m_pSteps && (!entry.pWork->bFinishedEntry || StartsAsFinished(queueEntryID, *entry.pWork, row)))
        {
            GuardedCall(m_pLogger, L"Exception caught in CJDFTicketController choosing the first step",
                        [&] { first = m_pSteps->FirstStep(*entry.pWork, row, entry.flags); });
        }
        if (!first)
            m_pLogger->Log(3, L"CJDFTicketController: %s for queue entry %s makes no task",
                           OperationOf(entry.pWork->eKind), queueEntryID);
        if (!first || !StartStep(queueEntryID, entry, first, row))
        {
            if (entry.pWork->eKind == STicketWork::Work_Return)
                EndRetryWithoutReturn(queueEntryID);
            EndWork(entry);
        }
    }
    // An entry is known until a step lets it go or its flags keep nothing;
    // resource commands belong to no entry.
    if (entry.pWork || !(entry.flags.bForget || queueEntryID.empty() || NothingToKeep(entry.flags)))
        return;
    if (!queueEntryID.empty())
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s forgotten", queueEntryID);
    // Commands that came while its last work ran (a removal during its
    // close) are taken as for an entry met anew.
    std::deque<std::unique_ptr<STicketWork>> waiting = std::move(entry.waiting);
    // The list was moved out before this, as the erase destroys it. Each command then goes through
    // TakeWork, which makes a new entry with fresh flags; at shutdown it only logs them as
    // dropped.
    m_entries.erase(found);
    for (std::unique_ptr<STicketWork>& work : waiting)
        TakeWork(std::move(work));
}

void CJDFTicketController::DropChainOfReplacedTicket(const std::wstring& queueEntryID, SEntry& entry)
{
    // Only parked work is dropped, and only when the row says the ticket was resubmitted; if the
    // mark cannot be read the old chain stays, and the new submission waits behind it.
    int sent = TicketTask::Send_Returned;
    if (!entry.pWork || entry.pRunning || !Tickets()->GetJDFSendStatus(queueEntryID, sent)
        || sent != TicketTask::Send_Resubmitted)
        return;
    m_pLogger->Log(3, L"CJDFTicketController: the waiting %s of queue entry %s is dropped for its new ticket",
                   OperationOf(entry.pWork->eKind), queueEntryID);
    EndWork(entry);
}

void CJDFTicketController::DropWaitingChain(const std::wstring& queueEntryID, SEntry& entry)
{
    // Cleared even while a task runs, so that a later resume finds nothing pending for an aborted
    // or removed entry.
    entry.flags.bSubmitPending = false;
    entry.flags.bProcessPending = false;
    if (!entry.pWork || entry.pRunning)
        return; // a running task's next step sees the flags
    m_pLogger->Log(3, L"CJDFTicketController: the waiting %s of queue entry %s is dropped",
                   OperationOf(entry.pWork->eKind), queueEntryID);
    EndWork(entry);
}

bool CJDFTicketController::StartStep(const std::wstring& queueEntryID, SEntry& entry, const CTicketStep* step,
                                     const TicketTableRecord& row)
{
    // Step and device are set before the turns are compared, because FirstTurns counts this entry
    // too. A false result means no task was made and the caller has to end the work; true means it
    // runs or is parked.
    entry.pStep = step;
    entry.strDeviceID = row.m_holdDeviceId;
    IServerMonitor* monitor = m_pHub && (step->NeedsServerMonitor() || step->UsesServerMonitor(*entry.pWork))
                                  ? m_pRoutingPolicy->SelectServerMonitor(row, m_pHub)
                                  : nullptr;
    entry.nServerId = monitor ? monitor->GetServerID() : -1;
    // Noted before the task starts, as the base for LoggedInDuringStep. A server not seen before
    // starts at 0.
    entry.nLoginsAtStep = m_serverLogins[entry.nServerId];
    // An import behind earlier entries meets a printer that is away as its
    // task would: the entry waits for the print server's login.
    const bool behind = step->NeedsTurn() && !TurnCame(entry, FirstTurns());
    // Two cases wait for a login: no monitor was selected though the step needs one, or the entry
    // is behind others and its server is not logged in. An entry first in turn whose selected
    // server is away still gets its task.
    if ((step->NeedsServerMonitor() && !monitor) || (behind && !ServerLoggedIn(entry.nServerId)))
    {
        // What a task writes for a print server that is offline; the
        // entry goes on when a print server logs in.
        if (!entry.flags.bWaitingForServer && !queueEntryID.empty())
            MarkEntryWaitingForServer(queueEntryID);
        if (!entry.flags.bWaitingForServer)
            m_pLogger->Log(1, L"CJDFTicketController: no print server for queue entry %s, it waits for one",
                           queueEntryID);
        entry.flags.bWaitingForServer = true;
        return true;
    }
    entry.flags.bWaitingForServer = false;
    entry.bWaitingForTurn = behind;
    if (behind)
    {
        m_pLogger->Log(3, L"CJDFTicketController: queue entry %s waits for the entries before it", queueEntryID);
        m_bTurnsWaiting = true;
        return true;
    }

    IJDFCTask* task = nullptr;
    const STicketStepContext context{
        *entry.pWork, monitor, m_pHub, m_pAccessController, m_pSequenceBuilder, m_pSignalSender, row};
    GuardedCall(m_pLogger, L"Exception caught in CJDFTicketController making a task",
                [&] { task = step->MakeTask(context); });
    if (!task)
        return false;
    task->SetTaskOwner(this);
    // Recorded before the runner gets the task. From here the entry owns it, until
    // TakeFinishedTask or DropHeld deletes it.
    entry.pRunning = task;
    m_runningTasks[task] = queueEntryID;
    // The runner may tell us at once (it is not running): that news is
    // queued like any other.
    m_pTaskRunner->TakeTask(task);
    return true;
}

void CJDFTicketController::EndWork(SEntry& entry)
{
    // Must not be called while pRunning is set: TakeFinishedTask uses pWork and pStep when the
    // task ends.
    entry.pWork.reset();
    entry.pStep = nullptr;
    entry.flags.bWaitingForServer = false;
    entry.bWaitingForTurn = false;
}

void CJDFTicketController::DropHeld()
{
    int tasks = 0;
    for (auto& entry : m_entries)
    {
        if (entry.second.pRunning)
            ++tasks;
        // The runner must have let go of these tasks by now. Entries without one hold null, for
        // which delete does nothing.
        delete entry.second.pRunning;
    }
    const int entries = static_cast<int>(m_entries.size());
    m_entries.clear();
    m_runningTasks.clear();
    m_pLogger->Log(3, L"CJDFTicketController::Shutdown(): stopped, %d tasks and the work of %d queue entries dropped",
                   tasks, entries);
}
