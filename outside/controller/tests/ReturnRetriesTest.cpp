/*
 * Drives CReturnRetries with invented times, so pauses are checked to the second without waiting.
 * Settings are written before the object is built, because its constructor reads them. One test
 * follows a failure from its start until it is given up, the other begins with one already ten
 * minutes old.
 */
#include "ConfigStore.h"
#include "ControllerDatabase.h"
#include "ReturnRetries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ReturnRetries : public ControllerDatabaseTest
{
};

TEST_F(ReturnRetries, PausesGrowWithTheAgeOfTheFailureUntilItIsGivenUp)
{
    ConfigStore::SetIntAttribute("Controller/ReturnRetryFirstSeconds", 30);
    ConfigStore::SetIntAttribute("Controller/ReturnRetryGiveUpSeconds", 24 * 3600);
    CReturnRetries retries;
    const std::time_t failed = 1000000;
    retries.Add(L"Q1", failed, failed);
    EXPECT_TRUE(retries.TakeDue(failed + 29).empty());
    EXPECT_EQ(retries.TakeDue(failed + 30), std::vector<std::wstring>{L"Q1"});
    EXPECT_TRUE(retries.TakeDue(failed + 1000).empty()) << "taken until its try ends";

    // Each failed try waits as long as the return has failed so far, an
    // hour at most.
    std::time_t now = failed + 30;
    std::vector<std::time_t> pauses;
    // Tries fall at ages 30, 60, 120 and so on to 3840, then every 3600; the one at 86640 is the
    // first past 86400, so Failed returns false.
    while (retries.Failed(L"Q1", now))
    {
        std::time_t next = now + 1;
        // Stepping by one second finds the exact due time, and the successful TakeDue marks the
        // try that the next Failed ends.
        while (retries.TakeDue(next).empty())
            ++next;
        pauses.push_back(next - now);
        now = next;
    }
    ASSERT_GE(pauses.size(), 8u);
    EXPECT_EQ((std::vector<std::time_t>(pauses.begin(), pauses.begin() + 4)),
              (std::vector<std::time_t>{30, 60, 120, 240}));
    EXPECT_EQ(pauses.back(), 3600);
    EXPECT_GE(now - failed, 24 * 3600) << "given up once a day old";
    EXPECT_LT(now - failed, 24 * 3600 + 3600);
    EXPECT_FALSE(retries.Has(L"Q1"));
}

TEST_F(ReturnRetries, AnAgeCarriedOverFromAnEarlierRunKeepsItsPace)
{
    ConfigStore::SetIntAttribute("Controller/ReturnRetryFirstSeconds", 30);
    CReturnRetries retries;
    // Failing for ten minutes when the connector starts: the next try ten
    // minutes on, as if it had not stopped.
    retries.Add(L"Q1", 1000, 1600);
    EXPECT_TRUE(retries.TakeDue(2199).empty());
    EXPECT_EQ(retries.TakeDue(2200), std::vector<std::wstring>{L"Q1"});
    retries.Forget(L"Q1");
    EXPECT_FALSE(retries.Has(L"Q1"));
    // An age equal to the limit is already too old.
    EXPECT_TRUE(retries.TooOld(1000, 1000 + 24 * 3600));
    EXPECT_FALSE(retries.TooOld(1000, 1000 + 24 * 3600 - 1));
}
