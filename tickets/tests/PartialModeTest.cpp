/*
 * Covers how a key filter is built, matched and changed. A filter holds exact keys and prefixes,
 * the latter written with a trailing star, and the helpers read it back as bare prefixes or as a
 * key table. In the last test the calls work on one object in sequence, so each expectation rests
 * on the state that the earlier calls left.
 */
#include "ticket/PartialMode.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::string> Prefixes(const PARTIAL_MODE& mode)
{
    return std::vector<std::string>(mode.Prefixes().begin(), mode.Prefixes().end());
}

// The keys are copied into strings before the local PARTIAL_TABLE goes away. An empty mode yields
// a null table, so the loop tests the pointer before reading through it.
std::vector<std::string> Table(const PARTIAL_MODE& mode)
{
    PARTIAL_TABLE table(mode);
    std::vector<std::string> entries;
    for (const KEY* key = table; key != nullptr && *key != nullptr; ++key)
        entries.push_back(*key);
    return entries;
}
} // namespace

TEST(PartialMode, ContainsExactKeysAndBytewisePrefixes)
{
    const KEY table[] = {"Log/Level", "Lis*", nullptr};
    const PARTIAL_MODE mode(table);
    struct Case
    {
        const char* key;
        bool contained;
    };
    // The star may stand for nothing, so "Lis*" accepts "Lis" but not the shorter "Li". An exact
    // key does not act as a prefix, and case counts.
    const Case cases[] = {
        {"Log/Level", true},
        {"Listener/Port", true},
        {"Lis", true},
        {"Li", false},
        {"Log/LevelX", false},
        {"log/level", false},
        {"", false},
    };
    ASSERT_TRUE(mode.partial());
    for (const Case& c : cases)
    {
        EXPECT_EQ(mode.single_contains(c.key), c.contained) << c.key;
        EXPECT_EQ(mode.multi_contains(c.key), c.contained) << c.key;
    }

    const PARTIAL_MODE empty;
    EXPECT_FALSE(empty.partial());
    // For a mode without entries the two lookups differ: single_contains treats it as no
    // restriction, multi_contains finds nothing.
    EXPECT_TRUE(empty.single_contains("anything"));
    EXPECT_FALSE(empty.multi_contains("anything"));
    EXPECT_TRUE(Table(empty).empty());
    EXPECT_EQ(static_cast<const KEY*>(PARTIAL_TABLE(empty)), nullptr);

    const KEY all[] = {"*", nullptr};
    const PARTIAL_MODE everything(all);
    // A lone star is the empty prefix. It matches every key, yet the mode still counts as partial,
    // unlike the empty one.
    EXPECT_TRUE(everything.partial());
    EXPECT_TRUE(everything.multi_contains(""));
    EXPECT_TRUE(everything.multi_contains("x/y"));

    const KEY starInside[] = {"a*b", nullptr};
    EXPECT_TRUE(PARTIAL_MODE(starInside).multi_contains("a*b"));
    EXPECT_FALSE(PARTIAL_MODE(starInside).multi_contains("aab"));
}

TEST(PartialMode, PrefixSetKeepsOnlyTheMostGeneralPrefixes)
{
    struct Case
    {
        std::vector<std::string> inserts;
        std::vector<std::string> erases;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {{"Log/Le*", "Log*"}, {}, {"Log"}},
        {{"Log*", "Log/Le*"}, {}, {"Log"}},
        {{"ab*", "ac*", "a*"}, {}, {"a"}},
        {{"ab*", "b*"}, {}, {"ab", "b"}},
        {{"Log*"}, {"Log/Le*"}, {}},     // erasing a narrower prefix drops its cover
        {{"Log/Le*"}, {"Log*"}, {"Log/Le"}}, // nothing covers the wider one
        {{"Log*"}, {"Other*"}, {"Log"}},
    };
    for (const Case& c : cases)
    {
        PARTIAL_MODE mode;
        for (const std::string& s : c.inserts)
            mode.insert(s);
        for (const std::string& s : c.erases)
            mode.erase(s);
        EXPECT_EQ(Prefixes(mode), c.left);
    }
}

TEST(PartialMode, TablesAddRemoveOrChangeNothing)
{
    PARTIAL_MODE mode;
    const KEY first[] = {"B", "A*", nullptr};
    mode.set(first);
    // The table comes back sorted by text whatever the insertion order, with prefixes and exact
    // keys mixed.
    EXPECT_EQ(Table(mode), (std::vector<std::string>{"A*", "B"}));
    EXPECT_EQ(PARTIAL_MODE(PARTIAL_TABLE(mode)), mode);

    const KEY more[] = {"C", nullptr};
    mode.set(more);
    EXPECT_EQ(Table(mode), (std::vector<std::string>{"A*", "B", "C"}));

    // A leading empty key turns the table into a removal list. Removing absent keys, removing
    // nothing and adding nothing must all leave the mode alone.
    const KEY removeMissing[] = {"", "Z", "Q*", nullptr};
    mode.set(removeMissing);
    const KEY removeNothing[] = {"", nullptr};
    mode.set(removeNothing);
    const KEY emptyTable[] = {nullptr};
    mode.set(emptyTable);
    EXPECT_EQ(Table(mode), (std::vector<std::string>{"A*", "B", "C"}));

    const KEY remove[] = {"", "B", "A*", nullptr};
    mode.set(remove);
    EXPECT_EQ(Table(mode), (std::vector<std::string>{"C"}));

    // A null table clears the whole mode, while the table above that holds only the terminator
    // changed nothing. The cast selects the overload.
    mode.set(static_cast<const KEY*>(nullptr));
    EXPECT_FALSE(mode.partial());

    mode.set({"X", "Y*"}, false);
    EXPECT_EQ(Table(mode), (std::vector<std::string>{"X", "Y*"}));
    mode.set({"X"}, true);
    EXPECT_EQ(Table(mode), (std::vector<std::string>{"Y*"}));
    // Removing an empty set also clears everything: "Y*" was still there before this call.
    mode.set(std::set<std::string>{}, true);
    EXPECT_FALSE(mode.partial());

    std::string s = "Key*";
    // The star is stripped in place, so a second call finds none and returns false.
    EXPECT_TRUE(PARTIAL_MODE::wildcard(s));
    EXPECT_EQ(s, "Key");
    EXPECT_FALSE(PARTIAL_MODE::wildcard(s));
    EXPECT_EQ(s, "Key");
}
