/*
 * Takes a small derived thread through booting, sending and stopping, and checks what the calls
 * return at each stage, from never started to already ended. Its sleep event keeps the thread busy
 * for a known time and then records that time, so the recorded list shows which events were
 * finished when a send returned.
 */
#include "PlatformMessageableWorkerThread.h"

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
// Boots as told; event 101 sleeps for data milliseconds and records it.
class CDecoderLikeThread : public platformkit::CMessageableWorkerThread
{
public:
    enum
    {
        EVENT_SLEEP = 101
    };

    explicit CDecoderLikeThread(bool bootSucceeds = true) : m_bootSucceeds(bootSucceeds) {}

    bool BootUp() override
    {
        m_bootedOn = wxThread::This();
        return m_bootSucceeds;
    }

    bool ProcessEvent(int type, void* data) override
    {
        // Stop and no-op have to reach the base class. If the stop were swallowed here, the
        // running flag would stay set and ShutDown would wait for ever.
        if (type != EVENT_SLEEP)
            return platformkit::CMessageableWorkerThread::ProcessEvent(type, data);
        const auto ms = reinterpret_cast<intptr_t>(data);
        std::this_thread::sleep_for(milliseconds(ms));
        // Locked only after the sleep, so Done can look at the list while an event is still being
        // processed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back(ms);
        return true;
    }

    std::vector<intptr_t> Done()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }

    bool Start() { return Create() == wxTHREAD_NO_ERROR && Run() == wxTHREAD_NO_ERROR; }

    std::atomic<wxThread*> m_bootedOn{nullptr};

private:
    bool m_bootSucceeds;
    std::mutex m_mutex;
    std::vector<intptr_t> m_done;
};

// The number travels in the pointer value itself, so there is nothing to own or free.
void* Ms(intptr_t ms)
{
    return reinterpret_cast<void*>(ms);
}
} // namespace

TEST(PlatformMessageableWorkerThread, FailedBootUpEndsTheThreadWithoutAHang)
{
    CDecoderLikeThread thread(false);
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.WaitForBootUp());
    EXPECT_FALSE(thread.IsBooted());
    // A failed boot closes the mailbox, so the send is refused whether or not the thread still
    // counts as running.
    EXPECT_FALSE(thread.SendEvent(CDecoderLikeThread::EVENT_SLEEP, Ms(1)));
    EXPECT_FALSE(thread.ShutDown());
    EXPECT_TRUE(thread.Done().empty());
}

TEST(PlatformMessageableWorkerThread, BootsOnItsOwnThreadAndProcessesEventsInOrder)
{
    CDecoderLikeThread thread;
    EXPECT_FALSE(thread.SendEvent(CDecoderLikeThread::EVENT_SLEEP, Ms(1))) << "not running yet";
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.WaitForBootUp());
    EXPECT_EQ(thread.m_bootedOn.load(), static_cast<wxThread*>(&thread));
    EXPECT_TRUE(thread.SendEvent(CDecoderLikeThread::EVENT_SLEEP, Ms(100)));
    EXPECT_TRUE(thread.SendEvent(CDecoderLikeThread::EVENT_SLEEP, Ms(101)));
    // The second send returned when the thread had finished the first event, so 100 is recorded
    // while 101 is still to come.
    EXPECT_EQ(thread.Done(), (std::vector<intptr_t>{100})) << "the second waited for the first";
    // The no-op is handed over only after the 101 ms event is done, which makes the next check
    // certain.
    EXPECT_TRUE(thread.WaitTillCurrentEventIsProcessed());
    EXPECT_EQ(thread.Done(), (std::vector<intptr_t>{100, 101}));
    EXPECT_TRUE(thread.ShutDown());
}

TEST(PlatformMessageableWorkerThread, SecondStopRequestFailsOnceTheThreadHasEnded)
{
    CDecoderLikeThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitForBootUp());
    EXPECT_TRUE(thread.SendEvent(CDecoderLikeThread::EVENT_STOP, nullptr));
    // The earlier stop makes the thread close its mailbox, so this one is refused, yet ShutDown
    // still joins the thread before it returns.
    EXPECT_FALSE(thread.ShutDown());
    EXPECT_FALSE(thread.IsRunning());
}

TEST(PlatformMessageableWorkerThread, ShutDownOfAThreadNeverStartedReturns)
{
    CDecoderLikeThread thread;
    EXPECT_FALSE(thread.WaitForBootUp());
    // The thread never entered Entry and is not alive, so the join is skipped.
    EXPECT_FALSE(thread.ShutDown());
}
