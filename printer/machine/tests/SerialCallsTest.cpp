// The machine's file thread: calls from any thread run one at a time on
// one thread of its own, each caller getting its own call's result.

#include "SerialCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

// Eight threads make 200 calls each on one shared object. The lambdas only count what went wrong,
// and the checks wait until every thread is joined, so the sets can then be read without seenLock.
TEST(SerialCallsTest, CallsFromManyThreadsRunOneAtATimeOnOneThreadOfItsOwn)
{
    CSerialCalls calls;
    std::mutex seenLock;
    std::set<std::thread::id> runners;
    std::set<std::thread::id> callers;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> wrongResults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            {
                std::lock_guard<std::mutex> lock(seenLock);
                callers.insert(std::this_thread::get_id());
            }
            for (int i = 0; i < 200; ++i)
            {
                int ran = -1;
                const bool result = calls.Run([&] {
                    // fetch_add returns the value before the addition, so anything but 0 means
                    // another call has not yet reached its fetch_sub.
                    if (running.fetch_add(1) != 0)
                        ++overlaps;
                    {
                        std::lock_guard<std::mutex> lock(seenLock);
                        runners.insert(std::this_thread::get_id());
                    }
                    ran = i;
                    running.fetch_sub(1);
                    return (t + i) % 2 == 0;
                });
                // A Run that returned too early would leave ran at -1. The expected result
                // alternates with t + i (t = 3, i = 4 gives 7, so false), which lets a mixed-up
                // result show.
                if (ran != i || result != ((t + i) % 2 == 0))
                    ++wrongResults;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(wrongResults.load(), 0) << "every caller returns once its own call ran, with its result";
    // This one must end the test on failure, because the next line dereferences begin(), which an
    // empty set does not allow.
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(callers.count(*runners.begin()), 0u) << "the calls run on a thread of their own";
}

TEST(SerialCallsTest, AThrowingCallIsFalseAndACallFromTheThreadItselfRunsAtOnce)
{
    CSerialCalls calls;
    EXPECT_FALSE(calls.Run([]() -> bool { throw std::runtime_error("write failed"); }));
    bool innerRan = false;
    EXPECT_TRUE(calls.Run([&] {
        // The outer call cannot end before this one returns; were it queued behind the outer call,
        // both would wait for ever.
        innerRan = calls.Run([] { return true; });
        return innerRan;
    }));
    EXPECT_TRUE(innerRan);
}
