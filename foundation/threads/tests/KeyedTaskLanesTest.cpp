/*
 * Checks that tasks sharing a key run one after another in the order submitted, while different
 * keys do not hold each other up. The tests submit lambdas that record values or meet on promises,
 * then compare the outcome once Stop has returned. They also cover the edges of the life cycle:
 * submissions before Start, from inside a task, after Stop, and to lanes that were never started.
 */
#include "KeyedTaskLanes.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <vector>

namespace
{
// What the tasks recorded, by key, in the order they ran.
class CRecord
{
public:
    void Add(const std::wstring& key, int value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values[key].push_back(value);
    }
    std::map<std::wstring, std::vector<int>> Values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }

private:
    std::mutex m_mutex;
    std::map<std::wstring, std::vector<int>> m_values;
};
} // namespace

TEST(KeyedTaskLanes, TasksOfAKeyRunInOrderAndATaskThatThrowsEndsOnlyItself)
{
    CLogCapture log;
    CRecord record;
    {
        CKeyedTaskLanes lanes(4, L"a lane task threw");
        // Submitted before Start: they wait for it.
        for (int value = 0; value < 200; ++value)
        {
            // Five keys share the 200 tasks: key2 gets 2, 7, 12, 17 and so on up to 197.
            const std::wstring key = L"key" + std::to_wstring(value % 5);
            lanes.Submit(key, [&record, key, value] {
                if (value == 17)
                    throw value;
                record.Add(key, value);
            });
        }
        ASSERT_TRUE(lanes.Start());
        // The values are read right after this with no other wait, so Stop has to return only
        // after the queued tasks have run.
        lanes.Stop();
    }
    const auto values = record.Values();
    ASSERT_EQ(values.size(), 5u);
    for (const auto& [key, list] : values)
    {
        // Rebuilds a key's list from its number. Since 17 % 5 is 2, key2 alone is one short, with
        // 39 values instead of 40.
        const int first = std::stoi(key.substr(3));
        std::vector<int> expected;
        for (int value = first; value < 200; value += 5)
            if (value != 17)
                expected.push_back(value);
        EXPECT_EQ(list, expected) << key;
    }
    EXPECT_TRUE(log.Contains(L"a lane task threw"));
}

TEST(KeyedTaskLanes, AKeyWhoseTaskWaitsHoldsNoOtherKey)
{
    CKeyedTaskLanes lanes(2, L"a lane task threw");
    ASSERT_TRUE(lanes.Start());
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> otherRan;
    std::promise<void> laterOfHeld;
    // A plain bool is enough, because the key's second task must not start until the first has
    // ended.
    bool heldFirst = false;
    lanes.Submit(L"held", [gate, &heldFirst] {
        gate.wait();
        heldFirst = true;
    });
    lanes.Submit(L"held", [&heldFirst, &laterOfHeld] {
        EXPECT_TRUE(heldFirst);
        laterOfHeld.set_value();
    });
    // If the held key blocked this one, the wait below would hang, since the gate opens only after
    // it.
    lanes.Submit(L"other", [&otherRan] { otherRan.set_value(); });
    // Runs although the held key's task has not ended.
    otherRan.get_future().wait();
    release.set_value();
    laterOfHeld.get_future().wait();
    lanes.Stop();
}

TEST(KeyedTaskLanes, StopRunsTasksSubmittedByTasksAndLaterSubmissionsAreDropped)
{
    CRecord record;
    CKeyedTaskLanes lanes(3, L"a lane task threw");
    ASSERT_TRUE(lanes.Start());
    lanes.Submit(L"a", [&] {
        record.Add(L"a", 1);
        lanes.Submit(L"b", [&] { record.Add(L"b", 2); });
        lanes.Submit(L"a", [&] { record.Add(L"a", 3); });
    });
    // Has to cover the two tasks that the first one submits while it runs, not just those queued
    // beforehand.
    lanes.Stop();
    lanes.Submit(L"a", [&] { record.Add(L"a", 4); });
    EXPECT_FALSE(lanes.Start());
    const auto values = record.Values();
    EXPECT_EQ(values.at(L"a"), (std::vector<int>{1, 3}));
    EXPECT_EQ(values.at(L"b"), (std::vector<int>{2}));
}

TEST(KeyedTaskLanes, TasksOfLanesNeverStartedAreFreedUnrun)
{
    auto owned = std::make_shared<int>(1);
    bool ran = false;
    {
        CKeyedTaskLanes lanes(2, L"a lane task threw");
        lanes.Submit(L"a", [owned, &ran] { ran = true; });
    }
    EXPECT_FALSE(ran);
    // Back to 1 only if destroying the lanes also destroyed the lambda holding the second
    // reference.
    EXPECT_EQ(owned.use_count(), 1);
}
