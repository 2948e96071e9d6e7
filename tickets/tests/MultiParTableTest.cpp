/*
 * Checks the helpers that summarise, duplicate and write back the results in parameter tables. A
 * table is a plain array closed by a row with the key MULTIPAR_END, so the helpers have to find
 * the end themselves and cope with a null pointer or a table without other rows.
 */
#include "ticket/TicketTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
SETMULTIPAR ResultRow(KEY key, bool result)
{
    return SETMULTIPAR{key, PT_INT, nullptr, POS_NONE, result};
}
const SETMULTIPAR END = {MULTIPAR_END, PT_NULL, nullptr, 0, false};
} // namespace

TEST(MultiParTable, ResultSummariesStopAtTheEndRow)
{
    SETMULTIPAR onlyEnd[] = {END};
    // With no rows nothing has failed, so "all" holds while "any" does not. A null table, tested
    // below, fails both.
    EXPECT_TRUE(AllMultiParameterOk(onlyEnd));
    EXPECT_FALSE(AnyMultiParameterOk(onlyEnd));
    EXPECT_EQ(CountMultiParameterOk(onlyEnd), 0u);

    // The row after the end row must not be looked at.
    SETMULTIPAR mixed[] = {ResultRow("a", true), ResultRow("b", false), ResultRow("c", true), END, ResultRow("d", true)};
    EXPECT_FALSE(AllMultiParameterOk(mixed));
    EXPECT_TRUE(AnyMultiParameterOk(mixed));
    EXPECT_EQ(CountMultiParameterOk(mixed), 2u);

    GETMULTIPAR gets[] = {{"a", PT_INT, nullptr, 0, true}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    EXPECT_TRUE(AllMultiParameterOk(gets));
    EXPECT_TRUE(AnyMultiParameterOk(gets));

    EXPECT_EQ(CountMultiParameterOk(nullptr), 0u);
    // The cast picks the overload, as a bare nullptr would fit both table types.
    EXPECT_FALSE(AllMultiParameterOk(static_cast<const SETMULTIPAR*>(nullptr)));
    EXPECT_FALSE(AnyMultiParameterOk(static_cast<const GETMULTIPAR*>(nullptr)));
}

TEST(MultiParTable, DuplicateSharesKeysAndValuesAndCopiesResults)
{
    int value = 3;
    SETMULTIPAR table[] = {{"a", PT_INT, &value, POS_NONE, false}, ResultRow("b", true), END};
    SETMULTIPAR* copy = MultiParameterDup(table);
    ASSERT_NE(copy, nullptr);
    // This compares pointers: the copy shares the caller's strings and values, which must outlive
    // it.
    EXPECT_EQ(copy[0].key, table[0].key);
    EXPECT_EQ(copy[0].value, &value);
    EXPECT_EQ(copy[2].key, MULTIPAR_END);

    copy[0].result = true;
    copy[1].result = false;
    // The target comes first. The results {false, true} in table become {true, false}.
    MultiParameterResultCpy(table, copy);
    EXPECT_TRUE(table[0].result);
    EXPECT_FALSE(table[1].result);
    std::free(copy);
    EXPECT_STREQ(table[0].key, "a");

    EXPECT_EQ(MultiParameterDup(nullptr), nullptr);
    MultiParameterResultCpy(nullptr, table);
    MultiParameterResultCpy(table, nullptr);
}
