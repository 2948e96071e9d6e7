#include "SubmissionKeyLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace
{
// Bounds a wait that must end: a lock that is never given is a failure, not
// a hang.
const std::chrono::seconds BOUND(20);

std::future<void> TakeAndRelease(const std::wstring& sender, const std::wstring& job, std::atomic<bool>* taken)
{
    return std::async(std::launch::async, [=] {
        const CSubmissionKeyLock lock(sender, job);
        if (taken)
            *taken = true;
    });
}
} // namespace

TEST(SubmissionKeyLockTest, OnlySubmissionsOfTheSameSenderAndJobWaitForEachOther)
{
    auto held = std::make_unique<CSubmissionKeyLock>(L"Sender", L"Job-1");
    std::atomic<bool> sameTaken{false};
    std::future<void> same = TakeAndRelease(L"Sender", L"Job-1", &sameTaken);

    // Other jobs of the sender, and the job from another sender, go on.
    int othersDone = 0;
    for (const auto& other : {std::make_pair(L"Sender", L"Job-2"), std::make_pair(L"Other", L"Job-1"),
                              std::make_pair(L"Sender", L"Job-10")})
    {
        std::future<void> taken = TakeAndRelease(other.first, other.second, nullptr);
        if (taken.wait_for(BOUND) == std::future_status::ready)
            ++othersDone;
    }
    const bool sameWaited = !sameTaken;
    held.reset();

    EXPECT_EQ(3, othersDone) << "a submission of another key waited";
    EXPECT_TRUE(sameWaited) << "two submissions of one job held the lock at once";
    ASSERT_EQ(std::future_status::ready, same.wait_for(BOUND));
    EXPECT_TRUE(sameTaken);
    // Given back: the key can be taken again.
    EXPECT_EQ(std::future_status::ready, TakeAndRelease(L"Sender", L"Job-1", nullptr).wait_for(BOUND));
}

TEST(SubmissionKeyLockTest, KeysTheJobDatabaseComparesAsEqualWaitForEachOther)
{
    struct SCase
    {
        const wchar_t* sender[2];
        const wchar_t* job[2];
        bool equal;
    } cases[] = {
        {{L"Sender", L"Sender"}, {L"PAD", L"PAD "}, true},
        {{L"Sender", L"Sender"}, {L"PAD   ", L"PAD "}, true},
        {{L"Sender ", L"Sender"}, {L"PAD", L"PAD"}, true},
        {{L"Sender", L"Sender"}, {L"", L"  "}, true},
        {{L"Sender", L"Sender"}, {L"PAD", L" PAD"}, false},
        {{L"Sender", L"Sender"}, {L"PAD", L"PAD\t"}, false},
        {{L"Sender", L"Sender"}, {L"PAD", L"pad"}, false},
        {{L"Sender", L"sender"}, {L"PAD", L"PAD"}, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.equal << " " << c.job[1]);
        auto held = std::make_unique<CSubmissionKeyLock>(c.sender[0], c.job[0]);
        std::atomic<bool> taken{false};
        std::future<void> second = TakeAndRelease(c.sender[1], c.job[1], &taken);
        if (c.equal)
        {
            // Not taken while the first is held, whatever the timing.
            EXPECT_EQ(std::future_status::timeout, second.wait_for(std::chrono::milliseconds(200)));
            EXPECT_FALSE(taken);
            held.reset();
        }
        ASSERT_EQ(std::future_status::ready, second.wait_for(BOUND));
        EXPECT_TRUE(taken);
    }
}
