/*
 * Drives the ticket controller through its public calls and checks which tasks come out, in what
 * order, and that they are deleted again. Calls queue work, the controller thread asks CTestSteps
 * for a first step, the step makes a CJournalTask, a task runner runs it, and the finished task
 * leads to the next step or ends the chain. Tests watch this from their own thread by polling the
 * journal, the task counters, the database rows or the captured log. Steps, journal and hub are
 * held by raw pointer or reference, so the controller has to stop before they go out of scope.
 */
#include "ConfigStore.h"
#include "ControllerDatabase.h"
#include "EarlierRun.h"
#include "IServerMonitor.h"
#include "JDFCTask.h"
#include "JDFTicketController.h"
#include "LogCapture.h"
#include "Logger.h"
#include "NullMachine.h"
#include "Polling.h"
#include "TaskRunner.h"
#include "TestServerMonitors.h"
#include "TicketRoutingPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
// Atomic because tasks are made and deleted on other threads than the one that reads the counts.
// They are shared by the tests of this file, so SetUp sets them back to zero and TearDown compares
// the two.
std::atomic<int> tasksMade{0};
std::atomic<int> tasksDeleted{0};

// One run of a test task, as the journal keeps it.
struct SRun
{
    std::wstring queueEntryId;
    std::wstring what;
    // -1 when the task was made without a server monitor.
    int serverId;
    // A steady clock, so that runs on different threads can be compared without jumps of the
    // system time.
    Clock::time_point start, end;
};

class CJournal
{
public:
    void Add(const SRun& run)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_runs.push_back(run);
    }
    // Hands out a copy made under the lock, so a test can walk through it while tasks still add
    // runs.
    std::vector<SRun> Runs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_runs;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_runs.size();
    }

private:
    std::mutex m_mutex;
    std::vector<SRun> m_runs;
};

// A task that runs a body and writes its run into the journal; it counts
// how many tasks were made and deleted.
class CJournalTask : public CJDFCTask
{
public:
    // The journal is kept by reference and the monitor by pointer; both must outlive the task. An
    // empty body is allowed and makes a task that only records its run.
    CJournalTask(std::wstring queueEntryId, std::wstring what, IServerMonitor* monitor, CJournal& journal,
                 std::function<void(CJournalTask&)> body)
        : CJDFCTask(std::move(queueEntryId)), m_what(std::move(what)), m_monitor(monitor), m_journal(journal),
          m_body(std::move(body))
    {
        ++tasksMade;
    }
    ~CJournalTask() override { ++tasksDeleted; }

    // The run is added after the body has returned, so the journal is in order of completion, and
    // a count that has risen means the body is done. It does not mean that the task has been
    // deleted or its next step chosen.
    void DoTask(ITaskRunningThread*) override
    {
        SRun run{m_QId, m_what, m_monitor ? m_monitor->GetServerID() : -1, Clock::now(), {}};
        // Calling an empty std::function would throw std::bad_function_call.
        if (m_body)
            m_body(*this);
        run.end = Clock::now();
        m_journal.Add(run);
    }

private:
    std::wstring m_what;
    IServerMonitor* m_monitor;
    CJournal& m_journal;
    std::function<void(CJournalTask&)> m_body;
};

// A step that makes a journal task and, when given one, goes on with a next
// step chosen from the outcome.
class CJournalStep : public CTicketStep
{
public:
    CJournalStep(std::wstring what, CJournal& journal, std::function<void(CJournalTask&)> body = {})
        : m_what(std::move(what)), m_journal(journal), m_body(std::move(body))
    {
    }

    // The caller gets a raw pointer from new and has to see to its deletion; the counters in
    // TearDown show whether that happened.
    IJDFCTask* MakeTask(const STicketStepContext& context) const override
    {
        return new CJournalTask(context.work.strQueueEntryID, m_what, context.pServerMonitor, m_journal, m_body);
    }
    const CTicketStep* NextStep(const STicketStepOutcome& outcome) const override
    {
        // Without m_next the chain ends after this step's task.
        return m_next ? m_next(outcome) : nullptr;
    }
    bool KeepsTurn() const override { return m_bKeepsTurn; }
    bool NeedsTurn() const override { return m_bNeedsTurn; }

    // Set by the tests before work is submitted; the controller reads these fields without a lock.
    std::function<const CTicketStep*(const STicketStepOutcome&)> m_next;
    bool m_bKeepsTurn = false;
    bool m_bNeedsTurn = false;

private:
    std::wstring m_what;
    CJournal& m_journal;
    std::function<void(CJournalTask&)> m_body;
};

// The first step of each kind of work.
class CTestSteps : public ITicketSteps
{
public:
    // Returns null for a kind the test did not enter in m_first, which the controller takes as
    // work that makes no task. The callback runs before the lookup, so a test can block the
    // controller thread here.
    const CTicketStep* FirstStep(const STicketWork& work, const TicketTableRecord&, STicketEntryFlags&) const override
    {
        if (m_onFirstStep)
            m_onFirstStep(work);
        const auto found = m_first.find(work.eKind);
        return found == m_first.end() ? nullptr : found->second;
    }

    // Holds plain pointers to steps that usually live on a test's stack, hence the StopController
    // call at the end of those tests.
    std::map<STicketWork::Kind, const CTicketStep*> m_first;
    // Called on the controller thread before a first step is chosen.
    std::function<void(const STicketWork&)> m_onFirstStep;
};

// A task runner that keeps every task and runs none, as a pool whose
// threads hang would.
class CHoldingTaskRunner : public ITaskRunner
{
public:
    // Takes the pointer without running, keeping or deleting the task, so its deletion is left to
    // the controller.
    void TakeTask(IJDFCTask*) override { ++m_taken; }
    bool Startup() override { return true; }
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    void RemoveTask(IJDFCTask*, IJDFCTask*) override {}

    std::atomic<int> m_taken{0};
};

// A task runner that keeps every task until the test runs it.
class CManualTaskRunner : public ITaskRunner
{
public:
    void TakeTask(IJDFCTask* task) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_taken.push_back(task);
        // The entry's id is copied now because the task may already be deleted when the test asks
        // for it. Both vectors grow together under the lock, so one index means the same task in
        // each. The cast to a reference throws std::bad_cast for a task of another type.
        m_what.push_back(dynamic_cast<CJDFCTask&>(*task).GetQId());
    }
    bool Startup() override { return true; }
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    void RemoveTask(IJDFCTask*, IJDFCTask*) override {}

    // The queue entries of the tasks taken so far, in order.
    std::vector<std::wstring> Taken()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_what;
    }
    // Runs the task taken as number index, as a pool thread would.
    void Run(size_t index)
    {
        // Only the lookup is done under the lock. Finishing a task can bring the next one to
        // TakeTask, which needs the same mutex.
        IJDFCTask* task = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            task = m_taken.at(index);
        }
        // The null thread is fine for CJournalTask, whose DoTask does not use its argument.
        task->Execute(nullptr);
        // Has to be the last use of the pointer, as the owner may delete the task from here on.
        // The pointer stays in m_taken, so each index may be run only once.
        task->GetTaskOwner()->TaskExecutionCompleted(task);
    }

private:
    std::mutex m_mutex;
    std::vector<IJDFCTask*> m_taken;
    std::vector<std::wstring> m_what;
};

// Lets n threads in only together.
class CMeeting
{
public:
    explicit CMeeting(int count) : m_count(count) {}
    // Returns true once m_count threads have arrived and false if that takes over five seconds.
    // The arrivals are never taken back, so a thread that comes after the meeting is complete
    // passes at once.
    bool Meet()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        return m_changed.wait_for(lock, 5s, [this] { return m_arrived >= m_count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count;
    int m_arrived = 0;
};
} // namespace

// Gives each test a started task runner, a hub with print server 4 and a controller that is not
// yet initialised, so that a test can choose its own runner or hub and fill the steps first.
class TicketController : public ControllerDatabaseTest
{
protected:
    void SetUp() override
    {
        ControllerDatabaseTest::SetUp();
        tasksMade = 0;
        tasksDeleted = 0;
        m_hub.AddMonitor(4);
        ASSERT_TRUE(m_runner.Init());
        ASSERT_TRUE(m_runner.Startup());
    }
    void TearDown() override
    {
        StopController();
        // Compared only after the stop, when tasks still held by the controller have been deleted
        // too. Tests that stopped the controller themselves come through here with a second stop,
        // which the controller ignores.
        EXPECT_EQ(tasksDeleted, tasksMade);
    }

    // In the connector's order: the task runner stops before the
    // controller. Tests call it before the steps they made go away.
    void StopController()
    {
        m_runner.Shutdown();
        m_controller.Shutdown();
    }

    // Null stands for the fixture's own runner. A failed ASSERT leaves only this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Start(ITaskRunner* runner = nullptr)
    {
        ASSERT_TRUE(m_controller.Init(&m_routing, runner ? runner : &m_runner, &m_hub, nullptr, nullptr, nullptr));
        ASSERT_TRUE(m_controller.Startup());
    }

    CJournal m_journal;
    CTestSteps m_steps;
    CTestServerMonitorHub m_hub;
    CTaskRunner m_runner;
    // Declared after the journal, steps, hub and runner it works with, so it is destroyed before
    // them. The routing policy and the controller point to each other, which is one more reason to
    // shut down before the members go.
    CJDFTicketController m_controller{&m_steps};
    CTicketRoutingPolicy m_routing{&m_controller};
};

TEST_F(TicketController, TasksOfOneEntryRunOneAtATimeInArrivalOrder)
{
    // Makes each run long enough for an overlap to show in the recorded times.
    const auto pause = [](CJournalTask&) { std::this_thread::sleep_for(15ms); };
    CJournalStep submit(L"submit", m_journal, pause), hold(L"hold", m_journal, pause),
        resume(L"resume", m_journal, pause), suspend(L"suspend", m_journal, pause), abort(L"abort", m_journal, pause);
    m_steps.m_first = {{STicketWork::Work_Submit, &submit},
                       {STicketWork::Work_Hold, &hold},
                       {STicketWork::Work_Resume, &resume},
                       {STicketWork::Work_Suspend, &suspend},
                       {STicketWork::Work_Abort, &abort}};
    ASSERT_NO_FATAL_FAILURE(Start());
    std::wstring id = L"qe-1";
    m_controller.SubmitTicket(id);
    m_controller.HoldTicket(id);
    m_controller.ResumeTicket(id);
    m_controller.SuspendTicket(id);
    m_controller.AbortTicket(id);
    m_controller.HoldTicket(id);
    // Six calls must give six runs: the second hold is not merged with the first.
    ASSERT_TRUE(WaitUntil([&] { return m_journal.Count() == 6; }));
    const auto runs = m_journal.Runs();
    const wchar_t* expected[] = {L"submit", L"hold", L"resume", L"suspend", L"abort", L"hold"};
    for (size_t run = 0; run < runs.size(); ++run)
    {
        EXPECT_EQ(runs[run].what, expected[run]);
        EXPECT_EQ(runs[run].serverId, 4);
        if (run > 0)
        {
            // The journal's order alone shows only who ended first; comparing each start with the
            // end before it shows that no two runs overlapped.
            EXPECT_GE(runs[run].start, runs[run - 1].end) << "run " << run << " overlaps the one before";
        }
    }
    StopController();
}


TEST_F(TicketController, DifferentEntriesRunSideBySide)
{
    const int entries = 3;
    CMeeting meeting(entries);
    std::atomic<int> met{0};
    // Each true from Meet adds one. If the entries ran one after another, the first two would time
    // out and only the third would find three arrivals, leaving met at 1 instead of 3. The runner
    // therefore needs at least three threads.
    CJournalStep submit(L"submit", m_journal, [&](CJournalTask&) { met += meeting.Meet(); });
    m_steps.m_first = {{STicketWork::Work_Submit, &submit}};
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int entry = 0; entry < entries; ++entry)
    {
        std::wstring id = L"qe-" + std::to_wstring(entry);
        m_controller.SubmitTicket(id);
    }
    ASSERT_TRUE(WaitUntil([&] { return m_journal.Count() == entries; }));
    EXPECT_EQ(met, entries);
    StopController();
}


TEST_F(TicketController, EntriesOfOneDeviceTakeTheirTurnsInTheOrderTheirWorkCame)
{
    CManualTaskRunner manual;
    // Submit and resume work both lead to the import, the step named submit, which needs the
    // device's turn. The steps before it only keep the turn, so they can run side by side while
    // the imports line up.
    CJournalStep submit(L"submit", m_journal), process(L"process", m_journal), resume(L"resume", m_journal);
    process.m_bKeepsTurn = true;
    submit.m_bKeepsTurn = submit.m_bNeedsTurn = true;
    resume.m_bKeepsTurn = true;
    // Captures submit by reference, and resume gets a copy of the same function. The submit step
    // has no m_next, so each entry makes exactly two tasks.
    process.m_next = [&](const STicketStepOutcome&) -> const CTicketStep* { return &submit; };
    resume.m_next = process.m_next;
    m_steps.m_first = {{STicketWork::Work_Submit, &process}, {STicketWork::Work_Resume, &resume}};
    // Logged in: the imports wait for their turns, not for the printer.
    static_cast<CTestServerMonitor*>(m_hub.GetServerMonitor(4))->SetMachine(std::make_shared<CNullMachine>());
    ASSERT_NO_FATAL_FAILURE(Start(&manual));
    const std::wstring first = AddTicket(L"<JDF/>", L"printer-1");
    const std::wstring second = AddTicket(L"<JDF/>", L"printer-1");
    const std::wstring other = AddTicket(L"<JDF/>", L"printer-2");
    const std::wstring resumed = AddTicket(L"<JDF/>", L"printer-1");
    const std::wstring last = AddTicket(L"<JDF/>", L"printer-1");
    for (std::wstring id : {first, second, other})
        m_controller.SubmitTicket(id);
    // Waits for at least count tasks; the check for exactly ten at the end catches a task too
    // many.
    const auto taken = [&](size_t count) { return WaitUntil([&] { return manual.Taken().size() >= count; }); };
    // Tasks 0, 1 and 2 are the processing of first, second and other.
    ASSERT_TRUE(taken(3));

    // The second is processed first: its import waits for the first's; the
    // entry of another device goes on.
    manual.Run(1);
    // Task 2 belongs to the entry on printer-2, so its import comes out as task 3, while the
    // second entry's import is held back.
    manual.Run(2);
    ASSERT_TRUE(taken(4));
    EXPECT_EQ(manual.Taken()[3], other);
    // A resume (taken after the second's work) goes behind it.
    std::wstring id = resumed;
    m_controller.ResumeTicket(id);
    ASSERT_TRUE(taken(5));
    // Task 4 is the resume step. Its import now waits behind the second entry's; had it started,
    // it would have taken index 5, where the processing of the last entry is expected.
    manual.Run(4);
    id = last;
    m_controller.SubmitTicket(id);
    ASSERT_TRUE(taken(6));
    EXPECT_EQ(manual.Taken()[5], last) << "an import started before the first entry's";

    // Ends the processing of the first entry, which has the turn, so its import comes out at once
    // as task 6.
    manual.Run(0);
    ASSERT_TRUE(taken(7));
    EXPECT_EQ(manual.Taken()[6], first);
    // The last entry is processed before the first one's import has ended, yet its import still
    // comes out last, as task 9.
    manual.Run(5);
    manual.Run(6);
    ASSERT_TRUE(taken(8));
    EXPECT_EQ(manual.Taken()[7], second);
    manual.Run(7);
    ASSERT_TRUE(taken(9));
    EXPECT_EQ(manual.Taken()[8], resumed);
    manual.Run(8);
    ASSERT_TRUE(taken(10));
    EXPECT_EQ(manual.Taken()[9], last);
    manual.Run(9);
    // The import on printer-2 was left unfinished until now, and printer-1 went through all its
    // turns meanwhile.
    manual.Run(3);
    // Five entries with two tasks each.
    ASSERT_TRUE(WaitUntil([&] { return tasksDeleted == 10; }));
    EXPECT_EQ(manual.Taken().size(), 10u);
    StopController();
}


TEST_F(TicketController, TheNextStepSeesTheFinishedTaskStatusAndTheRowAsReadAgain)
{
    const std::wstring queueEntryId = AddTicket(L"<JDF/>");
    CJournalStep download(L"download", m_journal);
    // Writes the message to the database only and tells the controller nothing of it, so it can
    // reach the outcome only if the row is read again after the task.
    CJournalStep submit(L"submit", m_journal, [](CJournalTask& task) {
        CDataAccessProvider::GetInstance()->GetTicketDataProvider()->UpdateTicketStatusMsg(task.GetQId(), L"on the printer");
        task.SetStatus(IJDFCTask::Status_ContentPending);
    });
    std::vector<int> statuses;
    std::vector<std::wstring> messages;
    submit.m_next = [&](const STicketStepOutcome& outcome) -> const CTicketStep* {
        statuses.push_back(outcome.eStatus);
        messages.push_back(outcome.row.m_statusMessage);
        // The status the task set for itself decides here whether the download follows.
        return outcome.eStatus == IJDFCTask::Status_ContentPending ? &download : nullptr;
    };
    download.m_next = [&](const STicketStepOutcome& outcome) -> const CTicketStep* {
        statuses.push_back(outcome.eStatus);
        return nullptr;
    };
    m_steps.m_first = {{STicketWork::Work_Submit, &submit}};
    ASSERT_NO_FATAL_FAILURE(Start());
    std::wstring id = queueEntryId;
    m_controller.SubmitTicket(id);
    // The journal count rises inside DoTask, before the next step is asked for. Waiting for both
    // deletions too lets the chain get past its callbacks before the test reads the two vectors,
    // which have no lock.
    ASSERT_TRUE(WaitUntil([&] { return m_journal.Count() == 2 && tasksDeleted == 2; }));
    EXPECT_EQ(m_journal.Runs()[1].what, L"download");
    // 13 is the status the submit body set, 14 the one a task ends with when its body sets none.
    EXPECT_EQ(statuses, (std::vector<int>{13, 14}));
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"on the printer"}));
    StopController();
}


TEST_F(TicketController, WithoutAnyPrintServerTheEntryWaitsAndGoesOnAtTheNextLogin)
{
    // Takes the place of m_hub, which already has a server; this is why the test calls Init itself
    // instead of Start.
    CTestServerMonitorHub noServers;
    CJournalStep submit(L"submit", m_journal);
    m_steps.m_first = {{STicketWork::Work_Submit, &submit}};
    ASSERT_TRUE(m_controller.Init(&m_routing, &m_runner, &noServers, nullptr, nullptr, nullptr));
    ASSERT_TRUE(m_controller.Startup());
    const std::wstring queueEntryId = AddTicket(L"<JDF/>");
    std::wstring id = queueEntryId;
    m_controller.SubmitTicket(id);
    int state = -1;
    // A read that fails counts as not there yet, so the polling goes on until the row shows state
    // 6.
    ASSERT_TRUE(WaitUntil([&] { return Tickets()->GetJDFState(queueEntryId, state) && state == 6; }));
    std::wstring message;
    ASSERT_TRUE(Tickets()->GetTicketStatusMsg(queueEntryId, message));
    EXPECT_EQ(message, L"Tolsa QZ server is offline or connectivity Broken");
    // True here says only that the call was accepted, not that a job went out; after a shutdown
    // the same call returns false.
    EXPECT_TRUE(m_controller.SendJobsAhead(9)); // still no print server
    // Nothing signals that a task was not made, so the test leaves some time for a wrong one to
    // appear.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tasksMade, 0);

    // The monitor has to be in the hub before the login is reported, since the waiting entry looks
    // for a server then.
    noServers.AddMonitor(9);
    EXPECT_TRUE(m_controller.SendJobsAhead(9));
    ASSERT_TRUE(WaitUntil([&] { return m_journal.Count() == 1; }));
    EXPECT_EQ(m_journal.Runs()[0].serverId, 9);
    StopController();
}


TEST_F(TicketController, CloseQueueEntryCarriesAWholeCopyOfTheRecord)
{
    // Keeps what the close work carries; makes no task.
    class CCloseStep : public CTicketStep
    {
    public:
        // The interface makes this const, so the fields it fills are mutable.
        IJDFCTask* MakeTask(const STicketStepContext& context) const override
        {
            m_seen.AssignWhole(*context.work.pEventInfo);
            // Set after the copy is complete: the test thread reads m_seen without a lock once it
            // sees this atomic flag.
            m_made = true;
            return nullptr;
        }

        mutable CDeviceJobEventInfo m_seen;
        mutable std::atomic<bool> m_made{false};
    } close;
    m_steps.m_first = {{STicketWork::Work_Close, &close}};
    ASSERT_NO_FATAL_FAILURE(Start());
    std::wstring id = L"qe-9";
    {
        CDeviceJobEventInfo record;
        record.strQueueEntryID = id;
        record.nDeviceJobStatus = 11;
        record.nGoodAmount = 25;
        record.nWasteAmount = 2;
        record.strLocation = L"Hall A";
        record.strFamilyName = L"Smith";
        record.nDeleteMachineJob = 1;
        m_controller.CloseQueueEntry(id, &record);
        // The amount expected below is still 25. The record is also destroyed at the end of this
        // block, perhaps before the controller thread gets to the work, so a kept pointer would
        // not do.
        record.nGoodAmount = 0; // the caller keeps its record
    }
    ASSERT_TRUE(WaitUntil([&] { return close.m_made.load(); }));
    const CDeviceJobEventInfo& seen = close.m_seen;
    EXPECT_EQ(seen.strQueueEntryID, L"qe-9");
    EXPECT_EQ(seen.nDeviceJobStatus, 11);
    EXPECT_EQ(seen.nGoodAmount, 25);
    EXPECT_EQ(seen.nWasteAmount, 2);
    EXPECT_EQ(seen.strLocation, L"Hall A");
    EXPECT_EQ(seen.strFamilyName, L"Smith");
    EXPECT_EQ(seen.nDeleteMachineJob, 1);
    StopController();
}


TEST_F(TicketController, WorkWithoutStepsIsOnlyLoggedAndLaterCallsAfterShutdownAreIgnored)
{
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::wstring id = L"qe-5";
    m_controller.RemoveTicket(id);
    std::wstring command = L"<Command Type=\"Resource\"/>";
    m_controller.ModifyResource(command);
    // ModifyResource names no queue entry, which leaves the two spaces in the text. It was called
    // after RemoveTicket and work is handled in order, so once this line is there the other can be
    // checked without waiting.
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"ModifyResource for queue entry  makes no task"); }));
    EXPECT_TRUE(log.Contains(L"RemoveTicket for queue entry qe-5 makes no task"));

    m_runner.Shutdown();
    EXPECT_TRUE(m_controller.Shutdown());
    m_controller.SubmitTicket(id);
    // The call that returns a value reports the refusal; SubmitTicket can only log it.
    EXPECT_FALSE(m_controller.SendJobsAhead(1));
    EXPECT_TRUE(m_controller.Shutdown());
    EXPECT_TRUE(log.Contains(L"CJDFTicketController::SubmitTicket ignored: the controller is not running"));
    EXPECT_TRUE(log.Contains(L"CJDFTicketController::Shutdown(): called again, ignored"));
    EXPECT_EQ(tasksMade, 0);
}

TEST_F(TicketController, TasksStillHeldAtShutdownAreDeleted)
{
    CHoldingTaskRunner holding;
    CJournalStep submit(L"submit", m_journal);
    // Both kinds share one step, so a hold that was let through would count as a fourth task.
    m_steps.m_first = {{STicketWork::Work_Submit, &submit}, {STicketWork::Work_Hold, &submit}};
    ASSERT_NO_FATAL_FAILURE(Start(&holding));
    for (int entry = 0; entry < 3; ++entry)
    {
        std::wstring id = L"qe-" + std::to_wstring(entry);
        m_controller.SubmitTicket(id);
        m_controller.HoldTicket(id); // waits behind the task that never ends
    }
    ASSERT_TRUE(WaitUntil([&] { return holding.m_taken == 3; }));
    // Called directly while the three tasks are still unfinished: the shutdown has to return
    // without waiting for them. The three holds behind them are dropped before a task is made, so
    // three are made and not six.
    EXPECT_TRUE(m_controller.Shutdown());
    EXPECT_EQ(tasksMade, 3);
    EXPECT_EQ(tasksDeleted, 3);
    StopController();
}


TEST_F(TicketController, AThousandCallsFromSixteenThreadsReturnWithoutTheControllerRunning)
{
    CJournalStep step(L"any", m_journal);
    // Covers exactly the four calls made below, so each call leads to one task.
    m_steps.m_first = {{STicketWork::Work_Submit, &step}, {STicketWork::Work_Hold, &step},
                       {STicketWork::Work_Resume, &step}, {STicketWork::Work_Abort, &step}};
    // Initialised, not started: a call that waited for the controller
    // thread would never return.
    ASSERT_TRUE(m_controller.Init(&m_routing, &m_runner, &m_hub, nullptr, nullptr, nullptr));
    const int threads = 16;
    // 16 times 63 gives 1008 calls.
    const int callsEach = 63;
    std::vector<std::thread> callers;
    for (int caller = 0; caller < threads; ++caller)
    {
        callers.emplace_back([&, caller] {
            for (int call = 0; call < callsEach; ++call)
            {
                // Spreads the calls over 40 entries so that threads meet on the same ones: call 0
                // of caller 1 gives 63 % 40, which is qe-23, an id caller 0 uses as well.
                std::wstring id = L"qe-" + std::to_wstring((caller * callsEach + call) % 40);
                switch (call % 4)
                {
                case 0: m_controller.SubmitTicket(id); break;
                case 1: m_controller.HoldTicket(id); break;
                case 2: m_controller.ResumeTicket(id); break;
                default: m_controller.AbortTicket(id); break;
                }
            }
        });
    }
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(tasksMade, 0);
    // Work queued before the start is kept, and all of it has to run now.
    ASSERT_TRUE(m_controller.Startup());
    // A thousand tasks, each re-reading its row, take a while on a loaded
    // machine; the controller stops before the step on this stack goes.
    const auto limit = std::chrono::seconds(120);
    // Kept in a variable instead of an ASSERT, which would leave the test before StopController.
    const bool allRan = WaitUntil([&] { return m_journal.Count() == threads * callsEach; }, limit) &&
                        WaitUntil([&] { return tasksDeleted == threads * callsEach; }, limit);
    StopController();
    EXPECT_TRUE(allRan) << m_journal.Count() << " of " << threads * callsEach << " ran";
}


// While the controller thread is busy, the close checks that come add
// nothing to its queue: one check waits, and work queued behind it runs
// after that one alone.
TEST_F(TicketController, CloseChecksNeverQueueUpBehindABusyController)
{
    // Makes a check due every second, so that several fall into the time the controller is held.
    ConfigStore::SetIntAttribute("Controller/CloseCheckSeconds", 1);
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    const auto openGate = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so that the waiting thread cannot miss the change between
            // testing open and going to sleep. Opening twice does no harm, which atEnd relies on.
            open = true;
        }
        opened.notify_all();
    };
    m_steps.m_onFirstStep = [&](const STicketWork& work) {
        std::unique_lock<std::mutex> lock(mutex);
        // Only the entry named held stops here, and with it the controller thread, as first steps
        // are chosen there.
        if (work.strQueueEntryID == L"held")
            opened.wait(lock, [&] { return open; });
    };
    CJournalStep submit(L"submit", m_journal);
    m_steps.m_first = {{STicketWork::Work_Submit, &submit}};
    CLogCapture log(5);
    // However the test ends: the controller thread goes on and stops before
    // the step and the capture it uses go.
    const std::shared_ptr<void> atEnd(nullptr, [&](void*) {
        // A shared_ptr calls its deleter even for a null pointer, so this also runs when an ASSERT
        // returns early. Declared after the locals it needs, it runs before they are destroyed.
        // The gate opens first because a controller thread waiting at it could not end.
        openGate();
        StopController();
        ConfigStore::SetIntAttribute("Controller/CloseCheckSeconds", 10);
    });
    ASSERT_NO_FATAL_FAILURE(Start());
    std::wstring held = L"held";
    m_controller.SubmitTicket(held);
    const std::wstring skipped = L"the last close check has not ended, none is added";
    const auto count = [&](const std::wstring& part) {
        const std::vector<std::wstring> lines = log.Messages();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::wstring& line) { return line.find(part) != std::wstring::npos; });
    };
    // Two skipped checks on top of the one that waits mean at least three came due while the gate
    // was closed. If each were queued, the count below would be three or more.
    ASSERT_TRUE(WaitUntil([&] { return count(skipped) >= 2; }, 20s));
    std::wstring behind = L"behind";
    m_controller.SubmitTicket(behind);
    openGate();
    ASSERT_TRUE(WaitUntil([&] { return m_journal.Count() == 2; }));

    // The checks that ran between the held work and the work behind it: each
    // opens with the read of the entries whose processing is under way.
    const std::wstring opening = L"`JDFSENDSTATUS` = ? ) -- 1=2";
    // -1 until the held work is found in the log, so that checks from before it are not counted;
    // from there it counts up until the work behind it.
    int checks = -1;
    for (const std::wstring& line : log.Messages())
    {
        if (line.find(L"SubmitTicket for queue entry held") != std::wstring::npos)
            checks = 0;
        // rfind with position 0 tests whether the line starts with SELECT.
        if (checks >= 0 && line.rfind(L"SELECT ", 0) == 0 && line.find(opening) != std::wstring::npos)
            ++checks;
        if (line.find(L"SubmitTicket for queue entry behind") != std::wstring::npos)
            break;
    }
    EXPECT_EQ(checks, 1);
}

// The start reads what an earlier run left in as many statements for many
// entries as for one of each kind, whatever the entries finished before.
TEST_F(TicketController, TheStartReadsTheEarlierRunInAFixedNumberOfStatements)
{
    // On the printer, held, returned, finished with its return failed:
    // STATE, STATUS and JDFSENDSTATUS.
    const std::tuple<int, int, int> kinds[] = {{1, 2, 4}, {3, 10, 1}, {7, 11, 0}, {8, 11, -2}};
    // Adds count entries of each kind, so 1 makes four tickets and 30 makes 120 more. Its ASSERTs
    // leave only the lambda, hence the wrapping at the calls.
    const auto addEntries = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            for (const auto& [state, status, mark] : kinds)
            {
                TicketTableRecord row;
                row.m_jdf = L"<JDF/>";
                row.m_state = state;
                row.m_status = status;
                ASSERT_TRUE(Tickets()->AddTicket(&row));
                ASSERT_TRUE(Tickets()->Update_JDFSendStatus(row.m_queueEntryId, mark));
                ContentTableRecord content;
                content.m_queueEntryId = row.m_queueEntryId;
                content.m_cachedFilePath = L"/cached/file.pdf";
                content.m_cacheState = 1;
                ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetContentDataProvider()->AddRecord(&content));
            }
        }
    };
    const auto statementsOfTheStart = [](size_t& carriedOn, size_t& failedReturns) {
        // A capture of its own for each call, so that only this read is counted and not the
        // statements that added the entries.
        CLogCapture log(5);
        std::vector<SEarlierEntry> entries;
        std::vector<SFailedReturn> returns;
        EXPECT_TRUE(ReadEarlierRun(Logger::Initialise(), entries, returns));
        carriedOn = entries.size();
        failedReturns = returns.size();
        const std::vector<std::wstring> lines = log.Messages();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::wstring& line) { return line.rfind(L"SELECT ", 0) == 0; });
    };
    ASSERT_NO_FATAL_FAILURE(addEntries(1));
    size_t carriedOn = 0, failedReturns = 0;
    const auto few = statementsOfTheStart(carriedOn, failedReturns);
    // One entry of each of the four kinds gives two to carry on and one failed return, so at least
    // one kind is in neither list.
    EXPECT_EQ(2u, carriedOn);
    EXPECT_EQ(1u, failedReturns);
    ASSERT_NO_FATAL_FAILURE(addEntries(30));
    // Compares with the first count instead of a fixed number, so a new kind of statement does not
    // break the test, but one per entry does. The call also overwrites both totals: with 31
    // entries of each kind they become 2 * 31 = 62 and 31.
    EXPECT_EQ(few, statementsOfTheStart(carriedOn, failedReturns));
    EXPECT_EQ(62u, carriedOn);
    EXPECT_EQ(31u, failedReturns);
}
