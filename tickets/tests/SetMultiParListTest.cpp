/*
 * Checks SETMULTIPAR_LIST, which gathers parameter rows and hands them out as one table closed by
 * an end row. Rows come in through setters, from a ticket's values or through the C functions, and
 * leave through Table, whose pointer holds only until the list is changed. The helpers reduce a
 * table to keys, types and positions so that its order can be compared, while value pointers are
 * checked separately to see what is shared or copied.
 */
#include "FakeTicket.h"
#include "SetMultiParList.h"
#include "ticket/MathLib.h"
#include "ticket/MultiParList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The key is copied, so rows taken from a table stay usable after the list has released that
// table.
struct Row
{
    std::string key;
    int type;
    int pos;
    bool operator==(const Row& o) const { return key == o.key && type == o.type && pos == o.pos; }
};

// Lets a failed comparison print the rows in readable form.
std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.key << "," << r.type << "," << r.pos << "}";
}

// Stops at the first null key, so a null key in the middle hides the rows behind it. A null table
// gives no rows.
std::vector<Row> Rows(const SETMULTIPAR* table)
{
    std::vector<Row> rows;
    for (; table != nullptr && table->key != nullptr; ++table)
        rows.push_back({table->key, table->paramType, table->pos});
    return rows;
}

void Fill(FakeTicket& ticket)
{
    clTICKETNODE& values = ticket.Values();
    for (int v : {10, 20, 30})
        values.SetParameter("arr", PT_INT, &v, POS_ADD);
    values.SetParameter("Log/Level", PT_STRING, "3", POS_NONE);
    values.SetParameter("Log/Path", PT_STRING, "/var", POS_NONE);
    values.SetParameter("Port", PT_STRING, "8010", POS_NONE);
    int one = 1;
    // Setting one element and deleting it again leaves a key without values, which must not yield
    // a row later.
    values.SetParameter("empty", PT_INT, &one, 0);
    values.SetParameter("empty", PT_NULL, nullptr, 0);
}
} // namespace

TEST(SetMultiParList, SortedTableIsStableAndEveryAddReleasesIt)
{
    SETMULTIPAR_LIST list(false);
    // An empty list has no table at all, not even one with only the end row.
    EXPECT_EQ(list.Table(false), nullptr);
    list.SetParameter("b", 1, POS_NONE);
    list.SetParameter("a", 2, POS_NONE);
    list.SetParameter("b", 3, POS_NONE);
    EXPECT_EQ(Rows(list.Table(false)), (std::vector<Row>{{"b", PT_INT, -1}, {"a", PT_INT, -1}, {"b", PT_INT, -1}}));

    SETMULTIPAR* sorted = list.Table(true);
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(Rows(sorted), (std::vector<Row>{{"a", PT_INT, -1}, {"b", PT_INT, -1}, {"b", PT_INT, -1}}));
    // The two "b" rows keep their order, 1 before 3. That matters because rows with the same key
    // take effect one after the other.
    EXPECT_EQ(*static_cast<const int*>(sorted[1].value), 1);
    EXPECT_EQ(*static_cast<const int*>(sorted[2].value), 3);
    // Asking for an unsorted table does not restore the old order: the table already built is
    // returned until the next add.
    EXPECT_EQ(list.Table(false), sorted);
    EXPECT_EQ(sorted[3].key, MULTIPAR_END);
    EXPECT_EQ(sorted[3].paramType, PT_NULL);
    EXPECT_FALSE(sorted[3].result);

    list.DelParameter("c", 2);
    const std::vector<Row> afterAdd = Rows(list.Table(false));
    EXPECT_EQ(afterAdd.size(), 4u);
    EXPECT_EQ(afterAdd.back(), (Row{"c", PT_NULL, 2}));

    // A null key stays a row and ends the table where it stands; sorting
    // puts it last instead of reading it.
    list.xSetParameter(nullptr, PT_INT, nullptr, POS_NONE);
    list.SetParameter("0", 0, POS_NONE);
    EXPECT_EQ(list.Size(), 6u);
    // The rows are now the four from before, the null key and "0". Unsorted, reading stops after
    // four; sorted, "0" moves to the front and the null key to the end, so five can be read. Size
    // counts all six either way.
    EXPECT_EQ(Rows(list.Table(false)).size(), 4u);
    EXPECT_EQ(Rows(list.Table(true)).size(), 5u);

    list.Clear();
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_EQ(list.Table(true), nullptr);
}

TEST(SetMultiParList, CachesEachValueOnce)
{
    SETMULTIPAR_LIST list(false);
    std::string text = "same";
    list.SetParameter("k1", text, POS_NONE);
    list.SetParameter("k2", std::string("same"), POS_NONE);
    // The caller's string changes after the add, so the "same" expected below has to come from the
    // list's own copy.
    text = "changed";
    const double nan1 = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    list.SetParameter("n1", nan1, POS_NONE);
    list.SetParameter("n2", inf, POS_NONE);
    list.SetParameter("z", -0.0, POS_NONE);
    list.SetParameter("bin", BIN_STRING(), POS_NONE);
    TICKET_U64 big = UINT64_MAX;
    list.xSetParameter("u", PT_U64, &big, POS_NONE);
    big = 0;
    list.xSetParameter("s", PT_STRING, nullptr, POS_NONE);

    SETMULTIPAR* table = list.Table(false);
    // Equal strings share one cached copy.
    EXPECT_EQ(table[0].value, table[1].value);
    EXPECT_STREQ(static_cast<const char*>(table[0].value), "same");
    // NaN and infinity both end up at the one shared constant instead of getting cache entries of
    // their own.
    EXPECT_EQ(table[2].value, &MathLib::NOT_A_DOUBLE_NUMBER);
    EXPECT_EQ(table[3].value, &MathLib::NOT_A_DOUBLE_NUMBER);
    // Negative zero equals 0.0 in a comparison, so the sign bit is what shows that it was kept.
    EXPECT_TRUE(std::signbit(*static_cast<const double*>(table[4].value)));
    EXPECT_EQ(static_cast<const BIN_STRING*>(table[5].value)->size, 0u);
    EXPECT_EQ(*static_cast<const TICKET_U64*>(table[6].value), UINT64_MAX);
    EXPECT_EQ(table[7].value, nullptr);
    EXPECT_NE(table[0].key, table[1].key);

    SETMULTIPAR_LIST vectors(false);
    vectors.SetVectorParameter("v", {});
    // An empty vector becomes a single row that deletes the key.
    EXPECT_EQ(Rows(vectors.Table(false)), (std::vector<Row>{{"v", PT_NULL, -1}}));
    vectors.Clear();
    vectors.SetFilenameVectorParameter("f", {"a\\b", "c"});
    SETMULTIPAR* files = vectors.Table(false);
    // A vector first deletes the old value and then adds a row per element, so no old elements
    // remain. The filename variant also turns backslashes into slashes.
    EXPECT_EQ(Rows(files), (std::vector<Row>{{"f", PT_NULL, -1}, {"f", PT_STRING, -2}, {"f", PT_STRING, -2}}));
    EXPECT_STREQ(static_cast<const char*>(files[1].value), "a/b");
}

TEST(SetMultiParList, GathersTicketValuesWholeOrInPart)
{
    FakeTicket source;
    Fill(source);

    SETMULTIPAR_LIST all(source.GetInterface(), static_cast<const KEY*>(nullptr), false);
    SETMULTIPAR* table = all.Table(false);
    // The first array element carries no position and the others carry their index. Capitals sort
    // before small letters, which puts "arr" last, and the key without values is missing.
    EXPECT_EQ(Rows(table), (std::vector<Row>{{"Log/Level", PT_STRING, -1},
                                             {"Log/Path", PT_STRING, -1},
                                             {"Port", PT_STRING, -1},
                                             {"arr", PT_INT, -1},
                                             {"arr", PT_INT, 1},
                                             {"arr", PT_INT, 2}}));
    EXPECT_EQ(*static_cast<const int*>(table[4].value), 20);

    const KEY logOnly[] = {"Log*", nullptr};
    EXPECT_EQ(SETMULTIPAR_LIST(source.GetInterface(), logOnly, false).Size(), 2u);
    const KEY nullFirst[] = {nullptr};
    // A table with nothing before its terminator means no filter, like a null table, and so gives
    // all six rows. A removal table selects nothing.
    EXPECT_EQ(SETMULTIPAR_LIST(source.GetInterface(), nullFirst, false).Size(), 6u);
    const KEY removal[] = {"", "Port", nullptr};
    EXPECT_EQ(SETMULTIPAR_LIST(source.GetInterface(), removal, false).Size(), 0u);
    EXPECT_EQ(SETMULTIPAR_LIST(source.GetInterface(), PARTIAL_MODE(), false).Size(), 6u);
    EXPECT_EQ(SETMULTIPAR_LIST(nullptr, logOnly, false).Size(), 0u);

    // Applied to another ticket, the rows rebuild the values.
    FakeTicket copy;
    copy.Values().SetMultiParameter(table);
    size_t count = 0;
    copy.Values().GetParameter("arr", PT_ARRAY, &count, POS_NONE);
    EXPECT_EQ(count, 3u);

    // With full caching the rows outlive the source's values.
    SETMULTIPAR_LIST cached(source.GetInterface(), static_cast<const KEY*>(nullptr), true);
    source.Values().Clear();
    // Row 2 is "Port", as in the full listing above.
    EXPECT_STREQ(static_cast<const char*>(cached.Table(false)[2].value), "8010");
}

TEST(SetMultiParList, CFunctionsWrapTheListBehindAHandle)
{
    PSETMULTIPAR_LIST list = MultiParListCreate();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(MultiParListTable(list, false), nullptr);
    int v = 4;
    EXPECT_TRUE(MultiParListSetParameter(list, "b", PT_INT, &v, POS_NONE));
    EXPECT_TRUE(MultiParListSetParameter(list, "a", PT_STRING, "x", POS_ADD));
    EXPECT_EQ(MultiParListSize(list), 2u);
    SETMULTIPAR* table = MultiParListTable(list, true);
    EXPECT_STREQ(table[0].key, "a");
    EXPECT_EQ(table[2].key, MULTIPAR_END);
    // Takes the address of the handle so that it can null it, which makes the second destroy below
    // harmless.
    MultiParListDestroy(&list);
    EXPECT_EQ(list, nullptr);

    MultiParListDestroy(&list);
    MultiParListDestroy(nullptr);
    EXPECT_EQ(MultiParListSize(nullptr), 0u);
    EXPECT_EQ(MultiParListTable(nullptr, true), nullptr);
    EXPECT_FALSE(MultiParListSetParameter(nullptr, "k", PT_INT, &v, POS_NONE));
}
