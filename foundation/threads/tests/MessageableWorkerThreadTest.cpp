/*
 * Drives a thread that takes events through SendEvent and handles them one at a time in
 * ProcessEvent. The derived mailbox makes an event last a chosen time and records it afterwards,
 * so the tests can tell from Done() which events had finished at a given moment. They follow the
 * order Init, Startup, SendEvent and Shutdown, and also try events sent too early or too late and
 * a shutdown without a start.
 */
#include "LogCapture.h"
#include "MessageableWorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
// Event 10 sleeps for data milliseconds, then records its number.
class CRecordingMailbox : public CMessageableWorkerThread
{
public:
    enum
    {
        EVENT_SLEEP = 10
    };

    std::vector<intptr_t> Done()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }

protected:
    bool ProcessEvent(int type, void* data) override
    {
        // Types this class does not know are left to the base class.
        if (type != EVENT_SLEEP)
            return CMessageableWorkerThread::ProcessEvent(type, data);
        // The pointer is never followed: its value is the number itself, as packed by Ms().
        const auto ms = reinterpret_cast<intptr_t>(data);
        std::this_thread::sleep_for(milliseconds(ms));
        // Locked only after the sleep, so Done() can be called while an event is still sleeping
        // and shows it as unfinished.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back(ms);
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<intptr_t> m_done;
};

void* Ms(intptr_t ms)
{
    return reinterpret_cast<void*>(ms);
}
} // namespace

TEST(MessageableWorkerThread, EventsBackToBackAreProcessedInOrder)
{
    CLogCapture log;
    CRecordingMailbox thread;
    ASSERT_TRUE(thread.Init());
    ASSERT_TRUE(thread.Startup());
    EXPECT_TRUE(thread.WaitForBootUp());
    EXPECT_TRUE(thread.IsBooted());
    // The lengths 100 and 101 differ so that the recorded list shows which event ran first.
    EXPECT_TRUE(thread.SendEvent(CRecordingMailbox::EVENT_SLEEP, Ms(100)));
    EXPECT_TRUE(thread.SendEvent(CRecordingMailbox::EVENT_SLEEP, Ms(101)));
    // The second send could only hand its event over once the first was done.
    EXPECT_EQ(thread.Done(), (std::vector<intptr_t>{100}));
    EXPECT_TRUE(thread.WaitTillCurrentEventIsProcessed());
    EXPECT_EQ(thread.Done(), (std::vector<intptr_t>{100, 101}));
    EXPECT_TRUE(thread.Shutdown());
    EXPECT_TRUE(log.Contains(L" Waiting"));
    EXPECT_TRUE(log.Contains(L" Signalled"));
}

TEST(MessageableWorkerThread, ShutdownLetsTheRunningEventFinish)
{
    CRecordingMailbox thread;
    ASSERT_TRUE(thread.Init());
    ASSERT_TRUE(thread.Startup());
    thread.SendEvent(CRecordingMailbox::EVENT_SLEEP, Ms(100));
    EXPECT_TRUE(thread.Shutdown());
    // Shutdown came while the event was due or asleep, yet its number must be there, so the event
    // was not cut short.
    EXPECT_EQ(thread.Done(), (std::vector<intptr_t>{100}));
    // An ended thread takes no more events.
    EXPECT_FALSE(thread.SendEvent(CRecordingMailbox::EVENT_SLEEP, Ms(1)));
    EXPECT_FALSE(thread.Shutdown());
}

TEST(MessageableWorkerThread, EventSentBeforeTheStartIsTakenWhenItStarts)
{
    CRecordingMailbox thread;
    ASSERT_TRUE(thread.Init());
    // Before Startup this has to report false rather than block.
    EXPECT_FALSE(thread.WaitForBootUp());
    EXPECT_TRUE(thread.SendEvent(CRecordingMailbox::EVENT_SLEEP, Ms(1)));
    ASSERT_TRUE(thread.Startup());
    EXPECT_TRUE(thread.WaitTillCurrentEventIsProcessed());
    EXPECT_EQ(thread.Done(), (std::vector<intptr_t>{1}));
    EXPECT_TRUE(thread.Shutdown());
}

TEST(MessageableWorkerThread, ShutdownOfAThreadNotRunningReturnsFalse)
{
    CRecordingMailbox thread;
    ASSERT_TRUE(thread.Init());
    EXPECT_FALSE(thread.Shutdown());
}
