// StopRunningTask and Shutdown at the same moment, many times over: no
// thread may be made once the pool shuts down, none stopped twice, and
// no task lost. Also built with ThreadSanitizer when the build offers it.
#include "LogCapture.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
const int ROUNDS = 40;

class CCountingOwner : public ITaskOwner
{
public:
    void TaskExecutionCompleted(ITask*) override { ++m_told; }
    std::atomic<int> m_told{0};
};

class CShortTask : public ITask
{
public:
    CShortTask(ITaskOwner* owner, std::chrono::microseconds length) : m_owner(owner), m_length(length) {}
    void Execute(ITaskRunningThread*) override
    {
        m_started = true;
        std::this_thread::sleep_for(m_length);
        ++m_runs;
    }
    ITaskOwner* GetTaskOwner() override { return m_owner; }
    void SetTaskOwner(ITaskOwner* owner) override { m_owner = owner; }
    std::wstring GetTaskId() override { return L"race task"; }

    std::atomic<bool> m_started{false};
    std::atomic<int> m_runs{0};

private:
    ITaskOwner* m_owner;
    std::chrono::microseconds m_length;
};

// Lets two threads start the same moment.
class CStartLine
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (++m_waiting == 2)
            m_go.notify_all();
        m_go.wait(lock, [this] { return m_waiting >= 2; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_go;
    int m_waiting = 0;
};
} // namespace

TEST(ThreadPoolShutdownRace, StopRunningTaskDuringShutdownLeavesNoThreadAndLosesNoTask)
{
    CLogCapture quiet(0);
    for (int round = 0; round < ROUNDS; ++round)
    {
        CCountingOwner owner;
        // Rounds vary the task's length so that the stop ends before, while
        // and after Shutdown copies its lists.
        CShortTask running(&owner, std::chrono::microseconds(100 * (round % 8)));
        CShortTask waiting(&owner, std::chrono::microseconds(0));
        {
            CThreadPool pool;
            ASSERT_TRUE(pool.Init(1, 1));
            ASSERT_TRUE(pool.Startup());
            pool.ExecuteTask(&running);
            pool.ExecuteTask(&waiting);
            while (!running.m_started)
                std::this_thread::yield();

            CStartLine line;
            std::thread stopper([&] {
                line.Wait();
                pool.StopRunningTask(&running);
            });
            line.Wait();
            pool.Shutdown();
            stopper.join();
            EXPECT_EQ(running.m_runs, 1) << "round " << round;
            // The pool's destructor deletes its threads: none may still run.
        }
        EXPECT_EQ(owner.m_told, 2) << "round " << round << ": each owner is told once, run or not";
        EXPECT_LE(waiting.m_runs, 1);
    }
}
