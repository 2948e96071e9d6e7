/*
 * Runs the task runner and its ticket tasks on real threads and checks what the task's owner sees.
 * A test configures and starts a runner, hands it scripted tasks, then polls the owner, because
 * the work finishes on pooled threads. The owner's notice is the usual sign that a task is done
 * with, so stack tasks and their counts are examined only after it. What both sides touch is
 * guarded by a mutex or held in atomics. Settings must be written before Init, and Startup follows
 * Init.
 */
#include "ConfigStore.h"
#include "JDFCTask.h"
#include "LogCapture.h"
#include "Polling.h"
#include "PooledThread.h"
#include "ScratchFolder.h"
#include "TaskRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Counts the entries Linux lists for this process, one for each live thread. The calling thread is
// included, so a result only means something against a count taken earlier.
int ThreadsOfThisProcess()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A ticket task written for the test: records its steps and runs a body.
class CTestTask : public CJDFCTask
{
public:
    explicit CTestTask(std::wstring queueEntryId, std::function<void(CTestTask&)> body = {})
        : CJDFCTask(std::move(queueEntryId)), m_body(std::move(body))
    {
    }

    bool BeforeTaskExecution() override
    {
        // Recorded before the answer is given, so a refused task still shows "before" among its
        // steps.
        Step("before");
        return m_run;
    }
    void DoTask(ITaskRunningThread* thread) override
    {
        // Thread and run count are stored before the body runs, so they hold even when the body
        // throws.
        m_ranOn = thread;
        ++m_runs;
        Step("do");
        if (m_body)
            m_body(*this);
    }
    void AfterTaskExecution() override { Step("after"); }

    // Returns a copy made under the lock, as a pooled thread may still be adding steps while the
    // test compares.
    std::vector<std::string> Steps()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_steps;
    }

    // The answer of BeforeTaskExecution. Set it before the task is handed over, since it is read
    // on the pooled thread without a lock.
    bool m_run = true;
    std::atomic<int> m_runs{0};
    std::atomic<ITaskRunningThread*> m_ranOn{nullptr};

private:
    void Step(const char* step)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(step);
    }

    std::function<void(CTestTask&)> m_body;
    std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

// Counts how often it is told of each task and what status the task had.
class CCountingOwner : public ITaskOwner
{
public:
    void TaskExecutionCompleted(ITask* task) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_told[task];
        // Written under the same lock as the count, so whoever sees TimesTold reach 1 can also
        // read the status. The cast needs a task that is an IJDFCTask.
        m_statusWhenTold[task] = static_cast<IJDFCTask*>(task)->GetStatus();
    }
    int TimesTold(ITask* task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_told.count(task) ? m_told[task] : 0;
    }
    IJDFCTask::Status StatusWhenTold(ITask* task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Throws std::out_of_range for a task that was never told of, so wait for the notice
        // first.
        return m_statusWhenTold.at(task);
    }
    int Total()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int total = 0;
        for (const auto& told : m_told)
            total += told.second;
        return total;
    }

private:
    std::mutex m_mutex;
    std::map<ITask*, int> m_told;
    std::map<ITask*, IJDFCTask::Status> m_statusWhenTold;
};

// The owner that creates and deletes its tasks, as the ticket controller
// does: it deletes each task when told.
class CDeletingOwner : public ITaskOwner
{
public:
    void TaskExecutionCompleted(ITask* task) override
    {
        auto* ticketTask = static_cast<CTestTask*>(task);
        m_runs += ticketTask->m_runs;
        // Adds 1 for a task that ran on a CPooledThread and 0 otherwise; a task that never ran has
        // a null m_ranOn, which the cast leaves null.
        m_pooled += dynamic_cast<CPooledThread*>(ticketTask->m_ranOn.load()) != nullptr;
        delete ticketTask;
        // Comes last, so a test that sees m_told reach its target finds the other two counters
        // complete and the tasks deleted.
        ++m_told;
    }

    std::atomic<int> m_told{0};
    std::atomic<int> m_runs{0};
    std::atomic<int> m_pooled{0};
};
} // namespace

// Each test opens the configuration on a folder of its own.
class TaskRunner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        ASSERT_TRUE(ConfigStore::Initialize((m_folder.Path() / "configuration.xml").wstring()));
    }
    void TearDown() override
    {
        // Also reached by tests that never started m_runner or have already shut it down. The pool
        // is stopped before the configuration is closed.
        m_runner.Shutdown();
        ConfigStore::UnInitialize();
    }

    // A failed ASSERT here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to end the test as well.
    void Start(int minimum, int maximum)
    {
        ConfigStore::SetIntAttribute("ThreadPoolCapacity/Min", minimum);
        ConfigStore::SetIntAttribute("ThreadPoolCapacity/Max", maximum);
        ASSERT_TRUE(m_runner.Init());
        ASSERT_TRUE(m_runner.Startup());
    }

    CScratchFolder m_folder;
    CCountingOwner m_owner;
    // Declared last and so destroyed first, while the owner and the folder still exist.
    CTaskRunner m_runner;
};

TEST_F(TaskRunner, NewTaskHasStatusNotRunNoOwnerAndItsQueueEntryId)
{
    CTestTask task(L"qe-17");
    EXPECT_EQ(task.GetStatus(), IJDFCTask::Status_NotRun);
    EXPECT_EQ(static_cast<int>(task.GetStatus()), 14);
    EXPECT_EQ(task.GetTaskOwner(), nullptr);
    EXPECT_TRUE(task.GetTaskId().empty());
    EXPECT_EQ(task.GetQId(), L"qe-17");
    // Pins the numeric values, so reordering or renumbering the enumeration fails here.
    const struct
    {
        IJDFCTask::Status status;
        int value;
    } statuses[] = {{IJDFCTask::Status_Processed, 0},
                    {IJDFCTask::Status_Submitted, 2},
                    {IJDFCTask::Status_ContentPending, 13},
                    {IJDFCTask::Status_NotRun, 14},
                    {IJDFCTask::Status_Failed, 15}};
    for (const auto& s : statuses)
    {
        task.SetStatus(s.status);
        EXPECT_EQ(static_cast<int>(task.GetStatus()), s.value);
    }
}

TEST_F(TaskRunner, TasksRunTheirStepsInOrderUnlessBeforeTaskExecutionRefuses)
{
    ASSERT_NO_FATAL_FAILURE(Start(2, 4));
    const struct
    {
        bool run;
        std::vector<std::string> steps;
    } cases[] = {{true, {"before", "do", "after"}}, {false, {"before"}}};
    for (const auto& c : cases)
    {
        CCountingOwner owner; // tasks of one case may reuse the address of another's
        CTestTask task(L"qe-1");
        task.m_run = c.run;
        task.SetTaskOwner(&owner);
        m_runner.TakeTask(&task);
        // The owner is told of a refused task too, so one wait serves both cases; only the
        // recorded steps differ.
        ASSERT_TRUE(WaitUntil([&] { return owner.TimesTold(&task) == 1; }));
        EXPECT_EQ(task.Steps(), c.steps);
    }
}

TEST_F(TaskRunner, AnExceptionIsLoggedAndTheOwnerToldWithTheStatusAsItStood)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, 1));
    CLogCapture log(5);
    CTestTask task(L"qe-2", [](CTestTask& self) {
        self.SetStatus(IJDFCTask::Status_Submitted);
        throw std::runtime_error("printer gone");
    });
    task.SetTaskOwner(&m_owner);
    m_runner.TakeTask(&task);
    ASSERT_TRUE(WaitUntil([&] { return m_owner.TimesTold(&task) == 1; }));
    EXPECT_EQ(m_owner.StatusWhenTold(&task), IJDFCTask::Status_Submitted);
    // The throw leaves DoTask after "do" was recorded, and "after" must not follow.
    EXPECT_EQ(task.Steps(), (std::vector<std::string>{"before", "do"}));
    const auto lines = log.Messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"Exception caught inside CJDFCTask::Execute"), 1);
    // The wait above ends at the first notice; this pause gives a second one time to show up.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_owner.TimesTold(&task), 1);
}

TEST_F(TaskRunner, ATaskWithoutOwnerRunsAndNobodyIsTold)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, 2));
    CTestTask task(L"qe-3");
    m_runner.TakeTask(&task);
    // With no owner to poll, the third step marks the end. The result is kept rather than asserted
    // at once, so that a timeout cannot leave the test before the shutdown.
    const bool ran = WaitUntil([&] { return task.Steps().size() == 3; });
    // The pooled thread asks the task for its owner after the last step:
    // the shutdown joins it before the task goes out of scope.
    ASSERT_TRUE(m_runner.Shutdown());
    ASSERT_TRUE(ran);
    EXPECT_EQ(task.m_runs, 1);
    EXPECT_EQ(m_owner.Total(), 0);
}

TEST_F(TaskRunner, TakeTaskRunsATaskOnceOnAPooledThreadAndLeavesItToItsOwner)
{
    ASSERT_NO_FATAL_FAILURE(Start(2, 3));
    CDeletingOwner owner;
    const int tasks = 50;
    for (int made = 0; made < tasks; ++made)
    {
        auto* task = new CTestTask(L"qe-" + std::to_wstring(made));
        task->SetTaskOwner(&owner);
        // The owner may delete the task before this call returns, so the pointer must not be used
        // afterwards.
        m_runner.TakeTask(task);
    }
    ASSERT_TRUE(WaitUntil([&] { return owner.m_told == tasks; }));
    EXPECT_EQ(owner.m_runs, tasks);
    EXPECT_EQ(owner.m_pooled, tasks);
}

TEST_F(TaskRunner, InitSizesThePoolFromTheConfiguration)
{
    // Taken once for all cases, so each runner's threads must be gone before the next is counted.
    const int before = ThreadsOfThisProcess();
    const struct
    {
        const char* setting;
        int minimum, maximum; // -1: not configured
        bool initialised;
        int threads;
    } cases[] = {
        {"defaults", -1, -1, true, 5},
        {"minimum 0", 0, 10, false, 0},
        {"maximum below minimum", 4, 3, false, 0},
        {"minimum 2", 2, 2, true, 2},
    };
    for (const auto& c : cases)
    {
        if (c.minimum >= 0)
        {
            ConfigStore::SetIntAttribute("ThreadPoolCapacity/Min", c.minimum);
            ConfigStore::SetIntAttribute("ThreadPoolCapacity/Max", c.maximum);
        }
        CLogCapture log;
        CTaskRunner runner;
        EXPECT_EQ(runner.Init(), c.initialised) << c.setting;
        // For minimum 0 the log must hold "ThreadPoolCapacity/Min" in quotes followed by "0 and";
        // for an accepted pool the matching text must be absent.
        EXPECT_EQ(log.Contains(L"\"ThreadPoolCapacity/Min\" " + std::to_wstring(c.minimum) + L" and"), !c.initialised)
            << c.setting << ": a refused pool names its settings";
        EXPECT_EQ(runner.Startup(), c.initialised) << c.setting;
        EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() == before + c.threads; })) << c.setting;
        // Expected to succeed even where Init refused the settings and no thread was started.
        EXPECT_TRUE(runner.Shutdown()) << c.setting;
    }

    // A second Init deletes the first pool, whose threads end, and makes a
    // new one that runs tasks.
    CTaskRunner runner;
    ASSERT_TRUE(runner.Init());
    ASSERT_TRUE(runner.Startup());
    ASSERT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() == before + 2; }));
    ASSERT_TRUE(runner.Init());
    // Back at the starting count: the old pool's two threads have ended and the new pool has none
    // until Startup.
    EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() == before; }));
    ASSERT_TRUE(runner.Startup());
    CTestTask task(L"qe-4");
    task.SetTaskOwner(&m_owner);
    runner.TakeTask(&task);
    EXPECT_TRUE(WaitUntil([&] { return m_owner.TimesTold(&task) == 1; }));
    EXPECT_TRUE(runner.Shutdown());
}

TEST_F(TaskRunner, ABurstOfFiveTimesTheMaximumAllRunsEachOwnerToldOnce)
{
    const int maximum = 4;
    ASSERT_NO_FATAL_FAILURE(Start(1, maximum));
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::vector<std::unique_ptr<CTestTask>> tasks;
    for (int made = 0; made < 5 * maximum; ++made)
    {
        tasks.push_back(std::make_unique<CTestTask>(L"qe-" + std::to_wstring(made), [&](CTestTask&) {
            const int now = ++running;
            // Raises the shared peak without a lock. A failed exchange reloads most, so with now
            // at 3 the loop retries while the peak is below 3 and stops once another thread has
            // stored 3 or more.
            int most = mostAtOnce;
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now))
            {
            }
            // Keeps tasks overlapping, so that the 20 tasks press against the limit of 4.
            std::this_thread::sleep_for(10ms);
            --running;
        }));
        tasks.back()->SetTaskOwner(&m_owner);
    }
    for (auto& task : tasks)
        m_runner.TakeTask(task.get());
    ASSERT_TRUE(WaitUntil([&] { return m_owner.Total() == 5 * maximum; }));
    for (auto& task : tasks)
    {
        EXPECT_EQ(task->m_runs, 1);
        // The total alone could hide one task told twice and another not at all.
        EXPECT_EQ(m_owner.TimesTold(task.get()), 1);
    }
    EXPECT_LE(mostAtOnce, maximum);
}

TEST_F(TaskRunner, RemoveTaskOfATaskNotRunningStillRunsTheReplacement)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, 2));
    CTestTask finished(L"qe-5");
    finished.SetTaskOwner(&m_owner);
    m_runner.TakeTask(&finished);
    ASSERT_TRUE(WaitUntil([&] { return m_owner.TimesTold(&finished) == 1; }));
    CTestTask neverGiven(L"qe-6");
    CTestTask replacement(L"qe-5");
    replacement.SetTaskOwner(&m_owner);
    // Neither task is running, one being done and the other never handed over. Each call still
    // passes on the same replacement, hence two runs and two notices.
    for (CTestTask* running : {&finished, &neverGiven})
        m_runner.RemoveTask(running, &replacement);
    ASSERT_TRUE(WaitUntil([&] { return m_owner.TimesTold(&replacement) == 2; }));
    EXPECT_EQ(replacement.m_runs, 2);
    EXPECT_EQ(finished.m_runs, 1);
    EXPECT_EQ(neverGiven.m_runs, 0);
}

TEST_F(TaskRunner, BeforeInitAndAfterShutdownTasksAreNotRunAndTheirOwnersAreTold)
{
    CLogCapture log(3);
    // Outlives the loop to add up both cases, one deleted task in each.
    CDeletingOwner deleting;
    const struct
    {
        const char* when;
        bool init, shutDown;
    } cases[] = {{"before Init", false, false}, {"after Shutdown", true, true}};
    for (const auto& c : cases)
    {
        CCountingOwner owner; // tasks of one case may reuse the address of another's
        CTaskRunner runner;
        if (c.init)
        {
            ASSERT_TRUE(runner.Init());
            ASSERT_TRUE(runner.Startup());
        }
        if (c.shutDown)
        {
            ASSERT_TRUE(runner.Shutdown());
        }
        CTestTask taken(L"qe-7");
        taken.SetTaskOwner(&owner);
        runner.TakeTask(&taken);
        // Checked without polling: no pool is running, so the notice must have come before
        // TakeTask returned.
        EXPECT_EQ(owner.TimesTold(&taken), 1) << c.when;
        // Its entry stands as before it, as after a task the stop ended.
        EXPECT_EQ(owner.StatusWhenTold(&taken), IJDFCTask::Status_Stopped) << c.when;
        EXPECT_EQ(taken.m_runs, 0) << c.when;

        CTestTask replacement(L"qe-7");
        replacement.SetTaskOwner(&owner);
        runner.RemoveTask(&taken, &replacement);
        EXPECT_EQ(owner.TimesTold(&replacement), 1) << c.when;
        EXPECT_EQ(replacement.m_runs, 0) << c.when;

        auto* deleted = new CTestTask(L"qe-8");
        deleted->SetTaskOwner(&deleting);
        runner.TakeTask(deleted); // the owner deletes it while told
    }
    EXPECT_EQ(deleting.m_told, 2);
    EXPECT_EQ(deleting.m_runs, 0);
    const auto lines = log.Messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::wstring& line) { return line.find(L"is not running") != std::wstring::npos; }),
              6);
}
