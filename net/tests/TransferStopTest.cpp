/*
 * Checks that an undisturbed pause returns true, while a process-wide stop makes running and later
 * pauses return false until Allow lifts it.
 */
#include "TransferStop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace std::chrono_literals;

TEST(TransferStop, APauseRunsItsTimeUnlessTheProcessStopsWhichEndsEvenAnHourAtOnce)
{
    CTransferStop::Allow();
    EXPECT_TRUE(CTransferStop::Pause(1ms));

    std::future<bool> hour = std::async(std::launch::async, [] { return CTransferStop::Pause(1h); });
    // May come before or after the other thread begins its pause; the result must be false either
    // way.
    CTransferStop::Stop();
    EXPECT_FALSE(hour.get());
    EXPECT_FALSE(CTransferStop::Pause(1h)) << "a pause begun after the stop";

    CTransferStop::Allow();
    EXPECT_TRUE(CTransferStop::Pause(1ms));
}
