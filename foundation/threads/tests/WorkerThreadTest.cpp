/*
 * Checks how CWorkerThread and CPollingThread start, pause, stop and end, using small subclasses
 * whose bodies leave flags, counts and times in atomics. A plain worker goes through Create and
 * Run, a poller through Init and Startup; the test thread then waits on the atomics and compares
 * them with what the intervals allow. The waiting loops of the test thread carry a deadline, so a
 * worker that does not act makes a test fail rather than hang.
 */
#include "LogCapture.h"
#include "PollingThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
// The flag is set as the last step of the body, so a test that finds it true right after Shutdown
// knows that Shutdown waited for the body.
class CLoopUntilStopped : public CWorkerThread
{
public:
    std::atomic<bool> m_bodyReturned{false};

protected:
    ExitCode Entry() override
    {
        while (!TestDestroy())
            std::this_thread::sleep_for(1ms);
        m_bodyReturned = true;
        return nullptr;
    }
};

// Polls until told to stop polling, counting the polls and stamping each.
class CCountingPoller : public CPollingThread
{
public:
    CCountingPoller(int interval, int pollsBeforeFalse = -1)
        : CPollingThread(interval), m_pollsBeforeFalse(pollsBeforeFalse)
    {
    }
    // The thread calls Poll and writes the members of this class, so it must have stopped before
    // they are destroyed; the base class destructor would run too late for that. It also covers a
    // test left early by a failed ASSERT.
    ~CCountingPoller() override { Shutdown(); }

    std::atomic<int> m_polls{0};
    std::atomic<long> m_lastPollMs{0};
    steady_clock::time_point m_start = steady_clock::now();

    bool WaitForPolls(int count, milliseconds limit = 60s)
    {
        const auto deadline = steady_clock::now() + limit;
        while (m_polls < count && steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return m_polls >= count;
    }

protected:
    bool Poll() override
    {
        // Stamped before the count goes up, so whoever sees count n reads the time of poll n or of
        // a later one.
        m_lastPollMs = static_cast<long>(duration_cast<milliseconds>(steady_clock::now() - m_start).count());
        const int polls = ++m_polls;
        // A negative limit polls on without end. With 3, polls 1 to 3 return true and the fourth
        // returns false, which makes four polls in all.
        return m_pollsBeforeFalse < 0 || polls <= m_pollsBeforeFalse;
    }

private:
    int m_pollsBeforeFalse;
};

class CThrowingPoller : public CPollingThread
{
public:
    CThrowingPoller() : CPollingThread(10) {}

protected:
    // An int is no std::exception, so a handler for that type alone would not catch it.
    bool Poll() override { throw 42; }
};
} // namespace

TEST(WorkerThread, ShutdownReturnsAfterTheBodyHasReturned)
{
    CLoopUntilStopped thread;
    ASSERT_TRUE(thread.Create());
    ASSERT_TRUE(thread.Run());
    EXPECT_FALSE(thread.Run()) << "a thread starts once";
    EXPECT_TRUE(thread.Shutdown());
    EXPECT_TRUE(thread.m_bodyReturned);
}

TEST(WorkerThread, ThreadNeverStartedShutsDownAndDeletesCleanly)
{
    auto* thread = new CLoopUntilStopped;
    EXPECT_FALSE(thread->Run()) << "not made yet";
    ASSERT_TRUE(thread->Create());
    EXPECT_TRUE(thread->Shutdown());
    EXPECT_FALSE(thread->Run()) << "stopped before it started";
    EXPECT_FALSE(thread->m_bodyReturned);
    delete thread;
}

TEST(PollingThread, PollsAtOnceAndThenEveryInterval)
{
    // Two pauses of 50 ms lie between the first and the third poll, so the third stamp is due at
    // 100 ms or later; the check allows 5 ms less.
    CCountingPoller poller(50);
    ASSERT_TRUE(poller.Init());
    ASSERT_TRUE(poller.Startup());
    ASSERT_TRUE(poller.WaitForPolls(3));
    EXPECT_TRUE(poller.Shutdown());
    // First poll at once, the third after two intervals.
    EXPECT_GE(poller.m_lastPollMs, 95);
}

TEST(PollingThread, EndsByItselfWhenPollReturnsFalse)
{
    CCountingPoller poller(1, 3);
    ASSERT_TRUE(poller.Init());
    ASSERT_TRUE(poller.Startup());
    ASSERT_TRUE(poller.WaitForPolls(4));
    // Fifty times the interval: a thread still polling would have raised the count past 4 by now.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(poller.m_polls, 4);
    EXPECT_TRUE(poller.Shutdown());
    EXPECT_EQ(poller.m_polls, 4);
}

TEST(PollingThread, ShutdownWakesTheThreadFromItsPause)
{
    // 10 s and "without limit" pauses alike end at once on Shutdown.
    for (int interval : {10000, 0})
    {
        CCountingPoller poller(interval);
        ASSERT_TRUE(poller.Init());
        ASSERT_TRUE(poller.Startup());
        ASSERT_TRUE(poller.WaitForPolls(1));
        // The count goes up inside Poll, so the thread gets a moment to return from it and enter
        // its pause before Shutdown is timed.
        std::this_thread::sleep_for(20ms);
        const auto start = steady_clock::now();
        EXPECT_TRUE(poller.Shutdown());
        EXPECT_LT(steady_clock::now() - start, 2s) << "interval " << interval;
        EXPECT_EQ(poller.m_polls, 1);
    }
}

TEST(PollingThread, NewIntervalTakesEffectFromTheNextPause)
{
    CCountingPoller poller(300);
    ASSERT_TRUE(poller.Init());
    ASSERT_TRUE(poller.Startup());
    ASSERT_TRUE(poller.WaitForPolls(1));
    poller.SetPollingInterval(10);
    // The pause running now still lasts its 300 ms; the later ones are short.
    ASSERT_TRUE(poller.WaitForPolls(5));
    EXPECT_GE(poller.m_lastPollMs, 290);
    EXPECT_LT(poller.m_lastPollMs, 2000);
}

TEST(PollingThread, ExceptionFromPollEndsTheThreadAndIsLogged)
{
    CLogCapture log(0);
    CThrowingPoller poller;
    ASSERT_TRUE(poller.Init());
    ASSERT_TRUE(poller.Startup());
    const auto deadline = steady_clock::now() + 5s;
    while (poller.IsRunning() && steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(poller.IsRunning()) << "the thread ends by itself";
    EXPECT_TRUE(poller.Shutdown());
    EXPECT_TRUE(log.Contains(L"Exception caught in CPollingThread::Entry()"));
}

TEST(PollingThread, KillEndsTheThreadDuringItsPause)
{
    CCountingPoller poller(10000);
    ASSERT_TRUE(poller.Init());
    ASSERT_TRUE(poller.Startup());
    ASSERT_TRUE(poller.WaitForPolls(1));
    EXPECT_EQ(poller.Kill(), wxTHREAD_NO_ERROR);
    EXPECT_TRUE(poller.Shutdown());
    EXPECT_FALSE(poller.IsRunning());
}
