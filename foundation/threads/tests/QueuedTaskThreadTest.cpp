/*
 * Tests a thread that works through a queue of opaque task pointers, with plain numbers packed
 * into the pointers instead of real objects. CRecordingThread notes each value it processes and
 * throws on 99, which lets the tests see order, completeness and the effect of an exception. The
 * recorded results are mostly read after Shutdown, which is expected to return only when the
 * thread has ended. Tasks that were queued but not run are fetched back with TakeQueuedTasks.
 */
#include "LogCapture.h"
#include "QueuedTaskThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
// Records the task values it is given; value 99 throws.
class CRecordingThread : public CQueuedTaskThread
{
public:
    using CQueuedTaskThread::TakeQueuedTasks;

    std::vector<uintptr_t> Processed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_processed;
    }
    // Not covered by the lock when the test reads it, so it may be read only after Shutdown has
    // returned.
    steady_clock::time_point m_lastTaskEnd;

protected:
    bool ProcessTask(void* task) override
    {
        const auto value = reinterpret_cast<uintptr_t>(task);
        // Thrown before anything is recorded, so 99 does not show up in Processed().
        if (value == 99)
            throw 99;
        std::this_thread::sleep_for(5ms);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_processed.push_back(value);
        m_lastTaskEnd = steady_clock::now();
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<uintptr_t> m_processed;
};

void* Task(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}
} // namespace

TEST(QueuedTaskThread, DrainsItsQueueInOrderBeforeShutdownReturns)
{
    CLogCapture log;
    CRecordingThread thread;
    ASSERT_TRUE(thread.Init());
    // Tasks may be queued before the thread runs; a null task is a task.
    thread.AddTask(Task(10));
    ASSERT_TRUE(thread.Startup());
    // Task(0) is a null pointer, so the queue cannot use null to mean empty or stop.
    thread.AddTask(Task(0));
    thread.AddTask(Task(30));
    EXPECT_TRUE(thread.Shutdown());
    const auto stoppedAt = steady_clock::now();
    EXPECT_EQ(thread.Processed(), (std::vector<uintptr_t>{10, 0, 30}));
    // Shutdown must return no sooner than 95 ms after the last task ended.
    EXPECT_GE(stoppedAt - thread.m_lastTaskEnd, 95ms);
    EXPECT_TRUE(log.Contains(L"Thread execution Has begun now"));
    EXPECT_TRUE(log.Contains(L"CQueuedTaskThread::Shutdown(), Waiting for thread to stop"));
    EXPECT_TRUE(log.Contains(L"Thread is exiting now"));
}

TEST(QueuedTaskThread, TasksAddedFromManyThreadsAreAllProcessed)
{
    CRecordingThread thread;
    ASSERT_TRUE(thread.Init());
    ASSERT_TRUE(thread.Startup());
    std::vector<std::thread> adders;
    // The values run from 100 to 139 (100 + 3 * 10 + 9), which keeps clear of the throwing 99.
    for (uintptr_t adder = 0; adder < 4; ++adder)
        adders.emplace_back([&thread, adder] {
            for (uintptr_t task = 0; task < 10; ++task)
                thread.AddTask(Task(100 + adder * 10 + task));
        });
    for (auto& adder : adders)
        adder.join();
    EXPECT_TRUE(thread.Shutdown());
    // Only the number is compared, because the order between the four adders changes from run to
    // run.
    EXPECT_EQ(thread.Processed().size(), 40u);
}

TEST(QueuedTaskThread, ShutdownOfAThreadNeverStartedReturnsAtOnce)
{
    CRecordingThread made;
    ASSERT_TRUE(made.Init());
    made.AddTask(Task(5));
    EXPECT_TRUE(made.Shutdown());
    // Shutdown succeeds without running the queued 5, as no thread was ever started to take it.
    EXPECT_TRUE(made.Processed().empty());

    // Without Init there is not even a created thread, and Shutdown must still succeed.
    CRecordingThread notMade;
    EXPECT_TRUE(notMade.Shutdown());
}

TEST(QueuedTaskThread, ExceptionEndsTheThreadAndShutdownStillReturns)
{
    CLogCapture log(0);
    CRecordingThread thread;
    ASSERT_TRUE(thread.Init());
    ASSERT_TRUE(thread.Startup());
    thread.AddTask(Task(99));
    // Queued behind the throwing task, so it must stay unprocessed: the exception ends the whole
    // loop, not just one task.
    thread.AddTask(Task(7));
    // The thread may well have ended before Shutdown starts to wait.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(thread.Shutdown());
    EXPECT_TRUE(thread.Processed().empty());
    EXPECT_TRUE(log.Contains(L"Exception caught in CQueuedTaskThread::Entry()"));
}

TEST(QueuedTaskThread, StopSignalIsNotLostWhenTheThreadEndsFirst)
{
    // The thread ends on the exception just as Shutdown starts to wait,
    // before or after it: either way Shutdown returns.
    for (int round = 0; round < 20; ++round)
    {
        CRecordingThread thread;
        ASSERT_TRUE(thread.Init());
        ASSERT_TRUE(thread.Startup());
        thread.AddTask(Task(99));
        EXPECT_TRUE(thread.Shutdown());
    }
}

TEST(QueuedTaskThread, TasksNeverRunCanBeTakenBackForFreeing)
{
    CRecordingThread thread;
    ASSERT_TRUE(thread.Init());
    thread.AddTask(Task(7));
    thread.AddTask(Task(8));
    // Hands the tasks over in queue order and empties the queue, so a second call finds nothing
    // and no task can be freed twice.
    const std::deque<void*> left = thread.TakeQueuedTasks();
    EXPECT_EQ(left, (std::deque<void*>{Task(7), Task(8)}));
    EXPECT_TRUE(thread.TakeQueuedTasks().empty());
    // After a shutdown nothing is left, the stop request included.
    ASSERT_TRUE(thread.Startup());
    thread.AddTask(Task(9));
    EXPECT_TRUE(thread.Shutdown());
    EXPECT_TRUE(thread.TakeQueuedTasks().empty());
    EXPECT_EQ(thread.Processed(), (std::vector<uintptr_t>{9}));
}
