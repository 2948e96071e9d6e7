/*
 * Pins down the handshake of CSyncEvent: a waiter calls InitEvent, then Wait, then Disarm, while
 * another thread calls Signal. With true, Signal holds back until the waiter is waiting or has
 * disarmed; with false it returns at once and may go unnoticed. Atomic flags force the
 * interleaving that each test needs.
 */
#include "SyncEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
long ElapsedMs(steady_clock::time_point since)
{
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now() - since).count());
}
} // namespace

TEST(SyncEvent, WaitWithoutSignalTimesOut)
{
    CSyncEvent event;
    const auto start = steady_clock::now();
    // Wait returns 2 on a timeout and 0 when signalled.
    EXPECT_EQ(event.Wait(100), 2);
    EXPECT_GE(ElapsedMs(start), 95);
    EXPECT_FALSE(event.WaitEx(20));
}

TEST(SyncEvent, SignalWithLockWaitsUntilTheWaiterWaitsAndWakesIt)
{
    CSyncEvent event;
    std::atomic<bool> armed{false};
    std::atomic<bool> waiting{false};
    // Neither of Wait's expected results, so a wait that never ran would show.
    int result = -1;
    std::thread waiter([&] {
        event.InitEvent();
        armed = true;
        std::this_thread::sleep_for(150ms); // busy before it waits
        waiting = true;
        // A wait of 0 must last until the signal here, not time out at once.
        result = event.Wait(0);
        event.Disarm();
    });
    while (!armed)
        std::this_thread::yield();
    event.Signal(true);
    // The signal could only pass once the waiter was inside its wait.
    EXPECT_TRUE(waiting);
    waiter.join();
    EXPECT_EQ(result, 0);
}

TEST(SyncEvent, SignalWithoutLockIsLostWhileTheWaiterIsBusy)
{
    CSyncEvent event;
    std::atomic<bool> armed{false};
    std::atomic<bool> signalled{false};
    int result = -1;
    std::thread waiter([&] {
        event.InitEvent();
        armed = true;
        // Keeps the signal between InitEvent and Wait, where nobody is waiting for it yet.
        while (!signalled)
            std::this_thread::yield();
        result = event.Wait(100);
        event.Disarm();
    });
    while (!armed)
        std::this_thread::yield();
    EXPECT_TRUE(event.Signal(false));
    signalled = true;
    waiter.join();
    EXPECT_EQ(result, 2);
}

TEST(SyncEvent, SignalWithLockPassesOnceTheWaiterHasDisarmed)
{
    CSyncEvent event;
    std::thread waiter([&] {
        event.InitEvent();
        event.Disarm();
    });
    waiter.join();
    // Must return although no wait will ever follow.
    EXPECT_TRUE(event.Signal(true));
}
