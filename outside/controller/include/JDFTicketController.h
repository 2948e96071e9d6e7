#pragma once

#include "IJDFTicketController.h"
#include "ITask.h"
#include "TicketSteps.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class CCloseCheckThread;
class CReturnRetries;
class CTicketControllerThread;
class IJDFCTask;
class Logger;
struct SControllerItem;
struct SEarlierEntry;

// The ticket controller engine. Every public operation copies its
// arguments into an item for the controller thread and returns at once.
// On that thread each queue entry runs one task at a time: the steps of its
// current work, then its waiting commands in arrival order; entries run side
// by side, but those for one device reach the printer in the order their work
// came. The controller makes every task, owns it, hands it to the task
// runner and deletes it once told that it has run. At its start it carries
// on what an earlier run left unfinished; failed returns are tried again
// with growing pauses.
class CJDFTicketController : public IJDFTicketController, public ITaskOwner
{
public:
    // The steps that make the tasks of each work item; by default the
    // connector's chains (TicketChains.h).
    explicit CJDFTicketController(const ITicketSteps* steps = nullptr);
    ~CJDFTicketController() override;
    CJDFTicketController(const CJDFTicketController&) = delete;
    CJDFTicketController& operator=(const CJDFTicketController&) = delete;

    void SubmitTicket(std::wstring& queueEntryID) override;
    void HoldTicket(std::wstring& queueEntryID) override;
    void ResumeTicket(std::wstring& queueEntryID) override;
    void SuspendTicket(std::wstring& queueEntryID) override;
    void AbortTicket(std::wstring& queueEntryID) override;
    void RemoveTicket(std::wstring& queueEntryID) override;
    void ModifyResource(std::wstring& command) override;

    // False without a routing policy or a task runner, or when called twice.
    bool Init(ITicketRoutingPolicy* routingPolicy, ITaskRunner* taskRunner, IServerMonitorHub* hub,
              IJDFTicketAccessController* accessController, CJDFSequenceBuilder* sequenceBuilder,
              IStatusSignalSender* signalSender) override;
    // Runs the controller thread; items queued since Init wait for it.
    bool Startup() override;
    // Drains the queue without starting tasks, stops the thread and deletes
    // every task and work item still held; later calls are ignored.
    bool Shutdown() override;
    // An empty id is ignored.
    void CloseQueueEntry(std::wstring& queueEntryID, CDeviceJobEventInfo* eventInfo) override;
    bool SendJobsAhead(int serverId) override;
    // An empty id is ignored.
    void QueueEntryFinished(std::wstring& queueEntryID, const TicketTableRecord& row) override;

    // On the pooled thread: only queues the news for the controller thread.
    void TaskExecutionCompleted(ITask* task) override;

private:
    friend class CTicketControllerThread;
    friend class CCloseCheckThread;

    struct SEntry
    {
        std::unique_ptr<STicketWork> pWork;  // the work whose steps run
        const CTicketStep* pStep = nullptr;  // its current step
        IJDFCTask* pRunning = nullptr;       // that step's task, while it runs
        std::deque<std::unique_ptr<STicketWork>> waiting;
        STicketEntryFlags flags;
        int nServerId = -1;            // the print server of its last step, -1 for none
        uint64_t nLoginsAtStep = 0;    // that server's logins when the step started
        bool bFinishReported = false;  // finished on the printer while its work was under way
        std::wstring strDeviceID;      // the HOLDDEVID its last step was routed by: its device's queue
        bool bWaitingForTurn = false;  // its step waits behind earlier entries for the same device
    };

    void QueueWork(STicketWork::Kind kind, const std::wstring& queueEntryID);
    void QueueWork(std::unique_ptr<STicketWork> work);
    static std::unique_ptr<SControllerItem> WorkItem(std::unique_ptr<STicketWork> work);
    bool Queue(std::unique_ptr<SControllerItem> item, const wchar_t* operation);
    // Queues a close check unless one is still queued or running.
    void QueueCloseCheck();

    // On the controller thread.
    void Process(SControllerItem& item);
    void TakeWork(std::unique_ptr<STicketWork> work);
    void TakeFinishedTask(ITask* task);
    void TakeServerLogin(int serverId);
    // Whether the print server is logged in now, with its machine object.
    bool ServerLoggedIn(int serverId);
    // Whether the entry's server logged in while its step ran (and so
    // passed the entry by).
    bool LoggedInDuringStep(const SEntry& entry) const;
    // Starts again the steps of entries that wait for a print server which
    // is logged in: one whose printer could not be reached while the
    // monitor still held its login waits for no further login.
    void RetryStepsWaitingForLoggedInServers();
    // Starts the waiting steps of the entries.
    void StartWaitingSteps(const std::vector<std::wstring>& waiting);
    // The printer finished the entry: closed now from the row its event
    // left when it is idle, else once its work has ended.
    void TakeFinishedEntry(const std::wstring& queueEntryID, std::optional<TicketTableRecord> row);
    // Closes the entries whose return is due (JDFSENDSTATUS 1 to 4) once
    // two checks in a row found them Completed or Aborted with no work of
    // theirs under way,
    // carries on an entry waiting for the printer (Waiting, or waiting for
    // a print server) left in its processing, or processed and not on the
    // printer, with no work under way, makes again the removals
    // and signals that failed, starts again the steps waiting for a print
    // server that is logged in, and tries the failed returns that are due
    // again.
    void TakeCloseCheck();
    void CarryOnAgain(const std::wstring& queueEntryID, STicketWork::CarryOn carryOn);
    // Makes again, for entries with no work under way, the removals and the
    // signals that failed; a signal first, so that it leads the return.
    void RedoFailedSteps();
    // Writes the mark of every return made while the job database did not take it.
    void MarkUnmarkedReturns();
    // Writes the mark of a return made while the job database did not take
    // it; the entry is forgotten once it is written.
    void MarkReturned(const std::wstring& queueEntryID, SEntry& entry);
    // The close of an entry the printer finished, made only when its row,
    // read as the close starts unless given, says so (StartsAsFinished): its
    // DigitalPrinting node marked, the record made from its row, then the
    // close task.
    void CloseFinishedEntry(const std::wstring& queueEntryID, std::optional<TicketTableRecord> row = std::nullopt);
    static std::unique_ptr<STicketWork> FinishedEntryClose(const std::wstring& queueEntryID);
    // As the close of a finished entry starts: true, with the record made
    // from the row, when the row is Completed or Aborted with its return
    // still due; else it is not closed.
    bool StartsAsFinished(const std::wstring& queueEntryID, STicketWork& work, const TicketTableRecord& row);
    // An idle entry that the printer reported finished meanwhile gets its
    // close as its next work; true when it got it.
    bool QueueReportedClose(const std::wstring& queueEntryID, SEntry& entry);
    // Forgets the entries on the printer, or returned with their mark
    // unwritten, that are idle and no longer due for their return.
    void ForgetEntriesGoneFromThePrinter(const std::set<std::wstring>& due);
    void TakeDueReturns();
    // After a close or a retried return: a failed return is scheduled (its
    // failure time kept in its row) or given up; a made one forgotten.
    void TakeReturnOutcome(const std::wstring& queueEntryID, SEntry& entry, IJDFCTask::Status status);
    // A retry that made no return: forgotten once the rows say the return
    // no longer failed, else tried again (the job database did not answer).
    void EndRetryWithoutReturn(const std::wstring& queueEntryID);
    // Schedules the next try of a failed return, or gives it up.
    void RetryLater(const std::wstring& queueEntryID, std::time_t now);
    void Advance(const std::wstring& queueEntryID);
    // The row, read for this step, routes it (its HOLDDEVID).
    bool StartStep(const std::wstring& queueEntryID, SEntry& entry, const CTicketStep* step,
                   const TicketTableRecord& row);
    void EndWork(SEntry& entry);
    // The earliest work of each device's entries that keep their place in
    // its queue; an entry waiting for a print server that is not logged in
    // keeps none (the entries behind it then wait for that server too).
    std::map<std::wstring, uint64_t> FirstTurns();
    // Whether no entry for the same device whose work came earlier keeps
    // its place in the queue.
    static bool TurnCame(const SEntry& entry, const std::map<std::wstring, uint64_t>& firstTurns);
    // Starts the steps that waited for their turn and whose turn came.
    void StartStepsWhoseTurnCame();
    // An abort or removal: a chain that waits without a running task ends.
    void DropWaitingChain(const std::wstring& queueEntryID, SEntry& entry);
    // A submission for a ticket a resubmission replaced: a chain that waits
    // without a running task (for a print server) ends, so that the new
    // ticket is processed now.
    void DropChainOfReplacedTicket(const std::wstring& queueEntryID, SEntry& entry);
    void DropHeld();
    // Carries on, once, what an earlier run left unfinished: its entries
    // from where they stood, its failed returns.
    void TakeEntriesOfEarlierRun();
    void CarryOn(const SEarlierEntry& earlier);

    std::unique_ptr<ITicketSteps> m_pOwnSteps;
    const ITicketSteps* m_pSteps;
    Logger* m_pLogger;
    ITicketRoutingPolicy* m_pRoutingPolicy = nullptr;
    ITaskRunner* m_pTaskRunner = nullptr;
    IServerMonitorHub* m_pHub = nullptr;
    IJDFTicketAccessController* m_pAccessController = nullptr;
    CJDFSequenceBuilder* m_pSequenceBuilder = nullptr;
    IStatusSignalSender* m_pSignalSender = nullptr;

    // Guards the thread pointer for callers on other threads.
    std::mutex m_queueMutex;
    std::unique_ptr<CTicketControllerThread> m_pThread;
    std::unique_ptr<CCloseCheckThread> m_pCloseCheck;
    bool m_bTakingItems = false;
    bool m_bShutDown = false;
    std::atomic<bool> m_bDraining{false};
    // A close check is queued or running: the next waits for its end.
    std::atomic<bool> m_bCloseCheckQueued{false};

    // Controller thread only.
    std::map<std::wstring, SEntry> m_entries;
    std::map<ITask*, std::wstring> m_runningTasks;
    std::map<int, uint64_t> m_serverLogins;
    uint64_t m_nTurns = 0;        // the work items taken so far
    bool m_bTurnsWaiting = false; // a step may wait for its turn
    // Finished entries the last close check left for the next one.
    std::set<std::wstring> m_finishedAtLastCheck;
    std::unique_ptr<CReturnRetries> m_pReturnRetries;
};
