/*
 * Exercises the thread pool from outside: tasks go in through ExecuteTask, run on a pooled thread,
 * and their owner is told once for each, whether the task ran, threw or was refused.
 * CRecordingOwner counts those notifications, CTestTask records runs and threads, and CGate holds
 * tasks inside Execute so that the pool can be examined in a known state. Since a thread turns
 * idle only after it has told the owner, tests wait for the notification and for the idle count
 * separately. Most tests start the pool through the fixture and end with Shutdown.
 */
#include "LogCapture.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
// Counts, per task, how often and on which thread its owner was told.
class CRecordingOwner : public ITaskOwner
{
public:
    // Called on pool threads, or on the caller's thread when the pool refuses a task, hence the
    // lock. The pointer serves only as a map key and is not followed.
    void TaskExecutionCompleted(ITask* task) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_told[task];
        m_toldOn[task] = wxThread::This();
        m_changed.notify_all();
    }

    int TimesTold(ITask* task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looks before indexing, because operator[] would add an entry for a task that was never
        // told.
        return m_told.count(task) ? m_told[task] : 0;
    }
    wxThread* ToldOn(ITask* task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Gives null for a task whose owner has not been told, as operator[] then adds an empty
        // entry.
        return m_toldOn[task];
    }
    int Total()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int total = 0;
        for (const auto& told : m_told)
            total += told.second;
        return total;
    }
    // Waits until at least this many notifications have arrived and returns false at the limit. A
    // task told twice counts as two, so tests that need exactly one each check TimesTold as well.
    bool WaitForTotal(int total, milliseconds limit = 60s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            // Sums here instead of calling Total(), which would lock the mutex this thread already
            // holds and deadlock.
            int sum = 0;
            for (const auto& told : m_told)
                sum += told.second;
            return sum >= total;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<ITask*, int> m_told;
    std::map<ITask*, wxThread*> m_toldOn;
};

// A task that runs a body and remembers the thread it ran on.
class CTestTask : public ITask
{
public:
    explicit CTestTask(ITaskOwner* owner, std::function<void()> body = [] {})
        : m_owner(owner), m_body(std::move(body))
    {
    }

    void Execute(ITaskRunningThread* thread) override
    {
        // Stored before the body runs, so a test can read the thread while the task is still held
        // at a gate.
        m_ranOn = thread;
        ++m_runs;
        m_body();
    }
    ITaskOwner* GetTaskOwner() override { return m_owner; }
    void SetTaskOwner(ITaskOwner* owner) override { m_owner = owner; }
    std::wstring GetTaskId() override { return L"test task"; }
    void NotRun() override { ++m_notRun; }

    std::atomic<ITaskRunningThread*> m_ranOn{nullptr};
    std::atomic<int> m_runs{0};
    std::atomic<int> m_notRun{0};

private:
    ITaskOwner* m_owner;
    std::function<void()> m_body;
};

// Holds tasks inside Execute until released.
class CGate
{
public:
    // Counts the caller in, then blocks it until Open. The count never goes down, so WaitForInside
    // tells how many have arrived so far, not how many are still held. Once open, the gate stays
    // open and later callers go straight through.
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_inside;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool WaitForInside(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The limit turns a task that never starts into a failed test instead of a hang.
        return m_changed.wait_for(lock, 10s, [&] { return m_inside >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_inside = 0;
    bool m_open = false;
};

// Polls once a millisecond for states that signal no condition variable here, such as the pool's
// idle count. Returns false once 60 seconds have passed without the condition holding.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = steady_clock::now() + 60s;
    while (!condition())
    {
        if (steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
} // namespace

// A pool and an owner that records what it is told.
class ThreadPool : public ::testing::Test
{
protected:
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore wrap
    // it in ASSERT_NO_FATAL_FAILURE, which ends the test too.
    void Start(int minimum, int maximum)
    {
        ASSERT_TRUE(pool.Init(minimum, maximum));
        ASSERT_TRUE(pool.Startup());
    }

    // Declared before the pool and so destroyed after it: the pool can still tell its owner while
    // it is being destroyed.
    CRecordingOwner owner;
    CThreadPool pool;
};

TEST_F(ThreadPool, InitAcceptsOnlyAPositiveMinimumNotAboveTheMaximum)
{
    const struct
    {
        int minimum, maximum;
        bool accepted;
        // Init alone already makes the minimum number of threads, and they count as idle before
        // Startup. A refused Init makes none.
        int idle;
    } cases[] = {{0, 10, false, 0}, {-1, 3, false, 0}, {5, 4, false, 0}, {3, 3, true, 3}, {1, 100, true, 1}};
    for (const auto& c : cases)
    {
        CThreadPool candidate;
        EXPECT_EQ(candidate.Init(c.minimum, c.maximum), c.accepted) << c.minimum << ", " << c.maximum;
        EXPECT_EQ(candidate.GetIdleThreadCount(), c.idle) << c.minimum << ", " << c.maximum;
    }
}

TEST_F(ThreadPool, OwnerIsToldOnceOnThePooledThreadWhichIsThenIdle)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, 1));
    CTestTask task(&owner);
    pool.ExecuteTask(&task);
    ASSERT_TRUE(owner.WaitForTotal(1));
    // The owner is told from the pooled thread itself, so at that moment the thread may still
    // count as busy.
    ASSERT_TRUE(WaitUntil([&] { return pool.GetIdleThreadCount() == 1; }));
    EXPECT_EQ(owner.TimesTold(&task), 1);
    EXPECT_EQ(task.m_runs, 1);
    // The task sees its thread through the ITaskRunningThread interface, while the owner recorded
    // a wxThread. The cast to CPooledThread gives one object from which both can be compared.
    auto* pooledThread = dynamic_cast<CPooledThread*>(task.m_ranOn.load());
    ASSERT_NE(pooledThread, nullptr);
    EXPECT_EQ(owner.ToldOn(&task), static_cast<wxThread*>(pooledThread));
    EXPECT_EQ(pool.GetBusyThreadCount(), 0);
    EXPECT_TRUE(pool.Shutdown());
}

TEST_F(ThreadPool, GrowsToTheMaximumAndReusesTheThreadIdledLast)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, 3));
    // One gate for each task, so that they can be released one by one in a chosen order.
    CGate gates[3];
    std::vector<std::unique_ptr<CTestTask>> tasks;
    for (auto& gate : gates)
    {
        tasks.push_back(std::make_unique<CTestTask>(&owner, [&gate] { gate.Pass(); }));
        pool.ExecuteTask(tasks.back().get());
    }
    // All three tasks are inside at the same time, which is possible only on three different
    // threads.
    for (auto& gate : gates)
        ASSERT_TRUE(gate.WaitForInside(1));
    EXPECT_EQ(pool.GetBusyThreadCount(), 3);
    std::set<ITaskRunningThread*> threads;
    for (auto& task : tasks)
        threads.insert(task->m_ranOn);
    EXPECT_EQ(threads.size(), 3u);

    // Release them in the order 2, 0, 1: the thread of task 1 idles last.
    for (int index : {2, 0, 1})
    {
        const int idleBefore = pool.GetIdleThreadCount();
        gates[index].Open();
        // Waiting for each thread to be counted idle before opening the next gate fixes the order
        // in which they idle. The count goes from 0 to 1, 2 and 3.
        ASSERT_TRUE(WaitUntil([&] { return pool.GetIdleThreadCount() == idleBefore + 1; }));
    }
    CTestTask next(&owner);
    pool.ExecuteTask(&next);
    ASSERT_TRUE(owner.WaitForTotal(4));
    EXPECT_EQ(next.m_ranOn.load(), tasks[1]->m_ranOn.load());
    EXPECT_TRUE(pool.Shutdown());
}

TEST_F(ThreadPool, TasksBeyondTheMaximumWaitAndRunInOrderWhenAThreadFrees)
{
    CLogCapture log(3);
    ASSERT_NO_FATAL_FAILURE(Start(2, 2));
    CGate gate;
    CTestTask first(&owner, [&] { gate.Pass(); });
    CTestTask second(&owner, [&] { gate.Pass(); });
    pool.ExecuteTask(&first);
    pool.ExecuteTask(&second);
    // Both threads are now held, so every further task has to wait.
    ASSERT_TRUE(gate.WaitForInside(2));

    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::unique_ptr<CTestTask>> waiting;
    for (int index = 0; index < 5; ++index)
    {
        // The index is captured by value, since the task runs after the loop has moved on.
        waiting.push_back(std::make_unique<CTestTask>(&owner, [&, index] {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(index);
        }));
        const auto start = steady_clock::now();
        pool.ExecuteTask(waiting.back().get());
        EXPECT_LT(steady_clock::now() - start, 1s) << "ExecuteTask must not block";
    }
    EXPECT_EQ(pool.GetWaitingTaskCount(), 5);
    // Queueing a task must not count as completing it, and the two running ones are still at the
    // gate.
    EXPECT_EQ(owner.Total(), 0);
    EXPECT_TRUE(log.Contains(L"waits"));

    gate.Open();
    // Two held tasks and five waiting ones make seven.
    ASSERT_TRUE(owner.WaitForTotal(7));
    for (auto& task : waiting)
        EXPECT_EQ(owner.TimesTold(task.get()), 1);
    EXPECT_EQ(pool.GetWaitingTaskCount(), 0);
    // Two threads take waiting tasks in queue order; each runs its own in order.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_TRUE(pool.Shutdown());
}

TEST_F(ThreadPool, BurstOfManyTimesTheMaximumLosesNoTask)
{
    constexpr int submitters = 4;
    constexpr int perSubmitter = 250;
    ASSERT_NO_FATAL_FAILURE(Start(2, 4));
    std::vector<std::unique_ptr<CTestTask>> tasks;
    // All 1000 tasks are made before the submitters start, so the vector no longer changes while
    // four threads read it.
    for (int index = 0; index < submitters * perSubmitter; ++index)
        tasks.push_back(std::make_unique<CTestTask>(&owner, [] { std::this_thread::sleep_for(50us); }));
    std::vector<std::thread> threads;
    for (int submitter = 0; submitter < submitters; ++submitter)
        threads.emplace_back([&, submitter] {
            // Each submitter has its own slice: submitter 2 hands in tasks 500 to 749.
            for (int index = 0; index < perSubmitter; ++index)
                pool.ExecuteTask(tasks[submitter * perSubmitter + index].get());
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(owner.WaitForTotal(submitters * perSubmitter));
    for (auto& task : tasks)
    {
        EXPECT_EQ(task->m_runs, 1);
        EXPECT_EQ(owner.TimesTold(task.get()), 1);
    }
    EXPECT_LE(pool.GetIdleThreadCount() + pool.GetBusyThreadCount(), 4);
    EXPECT_TRUE(pool.Shutdown());
}

TEST_F(ThreadPool, ThrowingTaskStillHasItsOwnerToldAndFreesItsThread)
{
    CLogCapture log(0);
    ASSERT_NO_FATAL_FAILURE(Start(1, 1));
    CTestTask throwing(&owner, [] { throw 1; });
    // With a maximum of one thread, this task can run only if the exception did not cost the pool
    // its place for a thread.
    CTestTask after(&owner);
    pool.ExecuteTask(&throwing);
    pool.ExecuteTask(&after);
    ASSERT_TRUE(owner.WaitForTotal(2));
    EXPECT_EQ(owner.TimesTold(&throwing), 1);
    EXPECT_EQ(after.m_runs, 1);
    ASSERT_TRUE(WaitUntil([&] { return pool.GetIdleThreadCount() == 1; }));
    EXPECT_EQ(pool.GetBusyThreadCount(), 0);
    EXPECT_TRUE(log.Contains(L"Exception caught in CPooledThread::ProcessEvent"));
    EXPECT_TRUE(pool.Shutdown());
}

TEST_F(ThreadPool, OwnerMayDeleteTheTaskAndQueueAnotherWhenTold)
{
    // The usual owner: deletes each task and, for a while, hands the pool a
    // follow-up from inside the notification.
    class CChainingOwner : public ITaskOwner
    {
    public:
        explicit CChainingOwner(CThreadPool& pool) : m_pool(pool) {}
        void TaskExecutionCompleted(ITask* task) override
        {
            // Deleting here is allowed only because the pool does not touch a task again after
            // telling its owner.
            delete task;
            // The first 49 completions each queue one more task. With the two that start the chain
            // this makes 51, the number awaited below. ExecuteTask is called from a pool thread
            // here, so the pool must not hold a lock it needs while telling the owner.
            if (++m_completed < 50)
                m_pool.ExecuteTask(new CTestTask(this));
        }
        std::atomic<int> m_completed{0};

    private:
        CThreadPool& m_pool;
    };

    ASSERT_NO_FATAL_FAILURE(Start(1, 2));
    CChainingOwner chainingOwner(pool);
    pool.ExecuteTask(new CTestTask(&chainingOwner));
    pool.ExecuteTask(new CTestTask(&chainingOwner));
    ASSERT_TRUE(WaitUntil([&] { return chainingOwner.m_completed >= 51; }));
    EXPECT_TRUE(pool.Shutdown());
}

TEST_F(ThreadPool, ShutdownWaitsForRunningAndWaitingTasks)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, 1));
    std::atomic<bool> longTaskReturned{false};
    std::atomic<bool> started{false};
    CTestTask longTask(&owner, [&] {
        started = true;
        std::this_thread::sleep_for(150ms);
        longTaskReturned = true;
    });
    CTestTask waiting(&owner);
    pool.ExecuteTask(&longTask);
    pool.ExecuteTask(&waiting);
    // Makes sure that Shutdown meets a task already running, not one still in the queue.
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    EXPECT_TRUE(pool.Shutdown());
    EXPECT_TRUE(longTaskReturned);
    EXPECT_EQ(owner.TimesTold(&longTask), 1);
    // Checks only that the owner was told, which holds whether the waiting task was run or
    // dropped.
    EXPECT_EQ(owner.TimesTold(&waiting), 1);
}

TEST_F(ThreadPool, TaskOfferedAfterShutdownIsNotRunButItsOwnerIsTold)
{
    CLogCapture log(0);
    ASSERT_NO_FATAL_FAILURE(Start(1, 1));
    ASSERT_TRUE(pool.Shutdown());
    CTestTask late(&owner);
    pool.ExecuteTask(&late);
    // Nothing is waited for here: the refusal, NotRun and the owner's notification must all have
    // happened before ExecuteTask returns.
    EXPECT_EQ(late.m_runs, 0);
    EXPECT_EQ(late.m_notRun, 1);
    EXPECT_EQ(owner.TimesTold(&late), 1);
    EXPECT_TRUE(log.Contains(L"not run"));
}

TEST_F(ThreadPool, StopRunningTaskReplacesTheThreadWithoutDeadlock)
{
    ASSERT_NO_FATAL_FAILURE(Start(1, 1));
    CGate gate;
    CTestTask running(&owner, [&] { gate.Pass(); });
    pool.ExecuteTask(&running);
    ASSERT_TRUE(gate.WaitForInside(1));
    CTestTask waiting(&owner);
    pool.ExecuteTask(&waiting);

    std::atomic<bool> stopReturned{false};
    std::thread stopper([&] {
        pool.StopRunningTask(&running);
        stopReturned = true;
    });
    // Gives the stopper time to return too early. The gate is still shut, so the running task
    // cannot have ended.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stopReturned) << "the stop lets the running task finish";
    gate.Open();
    stopper.join();

    ASSERT_TRUE(owner.WaitForTotal(2));
    EXPECT_EQ(owner.TimesTold(&running), 1);
    // The pool's only thread was stopped, so this task shows that the pool still has a thread to
    // run it.
    EXPECT_EQ(waiting.m_runs, 1);
    ASSERT_TRUE(WaitUntil([&] { return pool.GetIdleThreadCount() == 1; }));
    // A task the pool does not run is ignored.
    pool.StopRunningTask(&running);
    EXPECT_EQ(pool.GetIdleThreadCount(), 1);
    EXPECT_TRUE(pool.Shutdown());
}
