// Uses the ticket library only through its public headers, as other
// libraries do.

#include "ticket/TicketAccessApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Fails each call and leaves its payload alone, so whatever a caller finds in an output structure
// afterwards was put there by the wrapper around the slot.
bool Refuse(HSTICKET, STICKET_OP, void*)
{
    return false;
}

// Gives each test a fresh ticket and two typed views of it. Both views cast the same pointer, so a
// value set through Modify is seen at once through Read.
class AccessApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ticket = CreateTicket(nullptr);
        // A failed assertion here makes GoogleTest skip the test body, so no test works on a null
        // ticket; TearDown still runs.
        ASSERT_NE(ticket, nullptr);
    }
    void TearDown() override { DestroyTicket(ticket); }

    const STICKET_READ& Read() const { return *static_cast<const STICKET_READ*>(ticket); }
    const STICKET_MODIFY& Modify() const { return *static_cast<const STICKET_MODIFY*>(ticket); }

    HSTICKET_ACCESS ticket = nullptr;
};
} // namespace

// A typed read returns the caller's default when the key is missing, holds a value of another
// kind, or is an array read without a position. Numbers do convert: the int read of 2.5 rounds to
// 3.
TEST_F(AccessApi, ScalarReadsFallBackToTheirDefault)
{
    Modify().SetParameter("half", 2.5);
    Modify().SetParameter("two", 2);
    Modify().SetParameter("zero", 0);
    Modify().SetParameter("text", "abc");
    Modify().AddParameter("array", 1);
    Modify().AddParameter("array", 2);

    EXPECT_EQ(Read().GetIntParameter("half", -1), 3);
    EXPECT_EQ(Read().GetIntParameter("missing", -1), -1);
    EXPECT_EQ(Read().GetIntParameter("text", -1), -1);
    EXPECT_EQ(Read().GetIntParameter("array", -1), -1);
    EXPECT_EQ(Read().GetIntParameter(1, "array", -1), 2);
    // Nonzero counts as true. For "two" and "zero" the default is the opposite of the expected
    // result, so a fallback could not pass for a conversion.
    EXPECT_TRUE(Read().GetBoolParameter("two", false));
    EXPECT_FALSE(Read().GetBoolParameter("zero", true));
    EXPECT_TRUE(Read().GetBoolParameter("missing", true));
    EXPECT_EQ(Read().GetStringParameter("text", "def"), "abc");
    // A number is not formatted as text: the stored 2 counts as the wrong type and the default
    // comes back.
    EXPECT_EQ(Read().GetStringParameter("two", "def"), "def");
    EXPECT_EQ(Read().GetDoubleParameter("half", 0), 2.5);
    EXPECT_EQ(Read().GetU64Parameter("missing", 9u), 9u);
    EXPECT_STREQ(Read().GetPszParameter("text", nullptr), "abc");
    EXPECT_EQ(Read().GetBinStringParameter("text", BIN_STRING()).str(), "abc");

    // This form has no default. It reports a miss through its result and empties the output, so
    // the earlier "old" does not survive.
    std::string value = "old";
    EXPECT_FALSE(Read().GetParameter("missing", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(Read().GetParameter("text", value));
    EXPECT_EQ(value, "abc");

    EXPECT_TRUE(Read().ParameterExists("array"));
    // Positions count from 0, so an array of two elements has position 1 but not position 2.
    EXPECT_TRUE(Read().ParameterExists("array", 1));
    EXPECT_FALSE(Read().ParameterExists("array", 2));
    // A value set as an int is reported as a double, so the reported type does not tell which
    // setter was used.
    EXPECT_EQ(Read().ParameterType("two"), PT_DOUBLE);
    EXPECT_EQ(Read().ParameterType("array"), PT_ARRAY);
    EXPECT_EQ(Read().GetVectorSize("array"), 2u);
    EXPECT_TRUE(Read().IsValid());
}

TEST_F(AccessApi, VectorReadsDropElementsOfAnotherType)
{
    Modify().AddParameter("mixed", 1);
    Modify().AddParameter("mixed", "x");
    Modify().AddParameter("mixed", 3);

    // Starts longer than the result to show that the vector is replaced, not overwritten in place:
    // four sevens become {1, 3}, with the string between them dropped and the gap closed.
    std::vector<int> ints{7, 7, 7, 7};
    EXPECT_TRUE(Read().GetVectorParameter("mixed", ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 3}));
    std::vector<std::string> texts;
    EXPECT_TRUE(Read().GetVectorParameter("mixed", texts));
    EXPECT_EQ(texts, std::vector<std::string>{"x"});
    std::vector<double> doubles;
    EXPECT_TRUE(Read().GetVectorParameter("mixed", doubles));
    EXPECT_EQ(doubles, (std::vector<double>{1.0, 3.0}));

    // A missing key leaves the vector as it was, while a key that is there but has no element of
    // the wanted type empties it. Both return false, so the result alone does not tell the two
    // apart.
    std::vector<int> untouched{5};
    EXPECT_FALSE(Read().GetVectorParameter("missing", untouched));
    EXPECT_EQ(untouched, std::vector<int>{5});
    Modify().AddParameter("words", "only");
    EXPECT_FALSE(Read().GetVectorParameter("words", untouched)); // read, but nothing as int
    EXPECT_TRUE(untouched.empty());
    // Unlike the plain vector read, the filename read empties its output even when the key is
    // missing.
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(Read().GetFilenameVectorParameter_C("missing", names));
    EXPECT_TRUE(names.empty());

    // An array read keeps positions where a vector read closes gaps: "x" leaves 0 at index 1 and 3
    // stays at index 2. The result is false although two elements were read.
    int arr[4] = {9, 9, 9, 9};
    EXPECT_FALSE(Read().GetArrayParameter("mixed", arr, 4));
    EXPECT_EQ(arr[0], 1);
    EXPECT_EQ(arr[1], 0);
    EXPECT_EQ(arr[2], 3);
    EXPECT_FALSE(Read().GetArrayParameter("mixed", arr, 0));
}

TEST_F(AccessApi, VectorAndArrayWritesReplaceTheWholeKey)
{
    EXPECT_TRUE(Modify().SetVectorParameter("v", std::vector<int>{1, 2, 3, 4, 5}));
    // Writing two elements over five must leave no tail, or the read would give {8, 9, 3, 4, 5}.
    EXPECT_TRUE(Modify().SetVectorParameter("v", std::vector<int>{8, 9}));
    std::vector<int> ints;
    EXPECT_TRUE(Read().GetVectorParameter("v", ints));
    EXPECT_EQ(ints, (std::vector<int>{8, 9}));

    // A key cannot hold an empty array, so writing an empty vector deletes it. That succeeds even
    // for a key that was never set.
    EXPECT_TRUE(Modify().SetVectorParameter("v", std::vector<int>{}));
    EXPECT_FALSE(Read().ParameterExists("v"));
    EXPECT_TRUE(Modify().SetVectorParameter("never", std::vector<std::string>{}));

    const bool flags[] = {true, false, true};
    EXPECT_TRUE(Modify().SetArrayParameter("flags", flags, 3));
    EXPECT_TRUE(Read().GetVectorParameter("flags", ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 0, 1}));
    std::vector<bool> bools;
    EXPECT_TRUE(Read().GetVectorParameter("flags", bools));
    EXPECT_EQ(bools, (std::vector<bool>{true, false, true}));
    // With a count of 0 the bool form returns true and keeps the three stored flags, whereas the
    // double form further down deletes its key.
    EXPECT_TRUE(Modify().SetArrayParameter("flags", flags, 0));
    EXPECT_EQ(Read().GetVectorSize("flags"), 3u);
    bool read[3] = {};
    EXPECT_TRUE(Read().GetArrayParameter("flags", read, 3));
    EXPECT_TRUE(read[0] && !read[1] && read[2]);

    const double values[] = {0.5, 1.5};
    EXPECT_TRUE(Modify().SetArrayParameter("d", values, 2));
    EXPECT_TRUE(Modify().SetArrayParameter("d", values, 0)); // deletes
    EXPECT_FALSE(Read().ParameterExists("d"));

    // 18446744073709551615 is 2^64 - 1, which a double cannot hold exactly, so this round trip
    // fails if elements pass through one.
    EXPECT_TRUE(Modify().SetVectorParameter("big", std::vector<unsigned long long>{1, 18446744073709551615ULL}));
    std::vector<unsigned long long> bigs;
    EXPECT_TRUE(Read().GetVectorParameter("big", bigs));
    EXPECT_EQ(bigs, (std::vector<unsigned long long>{1, 18446744073709551615ULL}));

    EXPECT_TRUE(Modify().SetFilenameVectorParameter("files", {"C:\\dir\\a.pdf", "b"}));
    std::vector<std::string> files;
    EXPECT_TRUE(Read().GetFilenameVectorParameter_C("files", files));
    EXPECT_EQ(files, (std::vector<std::string>{"C:/dir/a.pdf", "b"}));
    std::string file;
    EXPECT_TRUE(Read().GetFilenameParameterChk_C("files", file, 0));
    EXPECT_EQ(file, "C:/dir/a.pdf");
}

TEST_F(AccessApi, PositionsAppendFindAndDelete)
{
    for (const char* s : {"a", "b", "a"})
        EXPECT_TRUE(Modify().AddParameter("ids", s));
    Modify().SetParameter("single", std::string("s"));
    // The search returns the first match: "a" is at 0 and 2, and 0 comes back. A single value is
    // found at position 0, and -1 means not found or no such key.
    EXPECT_EQ(Read().FindParameterPosition("ids", std::string("a")), 0);
    EXPECT_EQ(Read().FindParameterPosition("ids", std::string("b")), 1);
    EXPECT_EQ(Read().FindParameterPosition("ids", std::string("z")), -1);
    EXPECT_EQ(Read().FindParameterPosition("missing", std::string("a")), -1);
    EXPECT_EQ(Read().FindParameterPosition("single", std::string("s")), 0);

    EXPECT_TRUE(Modify().DelParameter("ids", 1));
    EXPECT_EQ(Read().FindParameterPosition("ids", std::string("b")), -1);
    EXPECT_FALSE(Modify().DelParameter("ids", 5));
    EXPECT_FALSE(Modify().SetParameter("ids", 1, 9));
    EXPECT_TRUE(Modify().DelParameter("ids"));
    EXPECT_FALSE(Read().ParameterExists("ids"));
}

TEST_F(AccessApi, OperationsMergeAndLocksGoThroughTheTable)
{
    Modify().SetParameter("a", 1);
    Modify().AddParameter("arr", 10);
    Modify().AddParameter("arr", 20);
    int size = 0;
    // The size counts values, not keys: one for "a" and two for "arr".
    EXPECT_TRUE(Modify().GetSize(size));
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(static_cast<const STICKET_ADMIN*>(ticket)->Flush());

    STICKET_OPTION_WHOAMI who{};
    EXPECT_TRUE(Read().WhoAmI(who));
    EXPECT_EQ(who.ticketType, TT_SINGLE);
    EXPECT_EQ(Read().GetFolderVariables(), nullptr);

    HSTICKET_ACCESS copy = CreateTicket(nullptr);
    const STICKET_MODIFY& target = *static_cast<const STICKET_MODIFY*>(copy);
    target.SetParameter("old", 1);
    // Merge adds to what the target holds, so "old" stays. Assign below first drops the target's
    // content and then takes just the keys in its list, which ends with a null pointer.
    EXPECT_TRUE(target.Merge(ticket));
    EXPECT_TRUE(target.ParameterExists("old"));
    std::vector<int> arr;
    EXPECT_TRUE(target.GetVectorParameter("arr", arr));
    EXPECT_EQ(arr, (std::vector<int>{10, 20}));
    const KEY onlyA[] = {"a", nullptr};
    EXPECT_TRUE(target.Assign(ticket, onlyA));
    EXPECT_FALSE(target.ParameterExists("old"));
    EXPECT_FALSE(target.ParameterExists("arr"));
    EXPECT_EQ(target.GetIntParameter("a", 0), 1);
    DestroyTicket(copy);
    // Destroying a ticket resets the caller's handle to null, and a second call with that null
    // handle does nothing harmful.
    EXPECT_EQ(copy, nullptr);
    DestroyTicket(copy);

    TICKETLOCK_OWNER holder = TLO_NONE;
    EXPECT_TRUE(Modify().TryLock(2, holder, 7));
    // A refused TryLock names the present owner in its output, here 7, not the owner 8 that asked.
    EXPECT_FALSE(Modify().TryLock(2, holder, 8));
    EXPECT_EQ(holder, 7);
    EXPECT_TRUE(Modify().Locked(2, holder));
    EXPECT_EQ(holder, 7);
    EXPECT_TRUE(Modify().Unlock(2, holder, 7));
    EXPECT_FALSE(Modify().Locked(2, holder));

    EXPECT_TRUE(Modify().Clear());
    EXPECT_TRUE(Modify().GetSize(size));
    EXPECT_EQ(size, 0);
}

TEST_F(AccessApi, RefusedOperationsReportFailure)
{
    int option = 0;
    EXPECT_FALSE(ticket->pfnSOperation(ticket->hSTicket, STICKET_OP_CLOSE_NOTIF, &option));
    EXPECT_FALSE(ticket->pfnSOperation(ticket->hSTicket, STICKET_OP_WHOAMI_XXX, &option));
    EXPECT_FALSE(ticket->pfnSOperation(ticket->hSTicket, static_cast<STICKET_OP>(13), &option));
    EXPECT_FALSE(ticket->pfnSEnDisNotification(ticket->hSTicket, 0, true, nullptr));
    // A key that does not exist yet cannot be started at a position past its beginning.
    EXPECT_FALSE(Modify().SetParameter("k", 1, 3));
    EXPECT_FALSE(Modify().xSetParameter("k", PT_ARRAY, &option, POS_NONE));

    // A copy of the table whose operation slot refuses everything.
    STICKET_READ refusing(*ticket);
    refusing.pfnSOperation = &Refuse;
    // The fields start with values other than the expected ones. Since Refuse touches nothing, the
    // null and the two -1 checked below must come from WhoAmI itself.
    STICKET_OPTION_WHOAMI who{reinterpret_cast<HMTICKET_ACCESS>(1), 0, 0};
    EXPECT_FALSE(refusing.WhoAmI(who));
    EXPECT_EQ(who.hMTicketAccess, nullptr);
    EXPECT_EQ(who.ticketType, -1);
    EXPECT_EQ(who.ticketID, -1);
    EXPECT_EQ(refusing.GetFolderVariables(), nullptr);
}

TEST(AccessApiHelpers, RowTablesFilenamesAndTicketIds)
{
    // Asking for 3 rows yields 4, the last one marking the end. The block is released with free,
    // and the caller has to do that.
    GETMULTIPAR* gets = NewGetMultipar(3, "k", PT_INT);
    ASSERT_NE(gets, nullptr);
    EXPECT_EQ(gets[0].pos, 0);
    EXPECT_EQ(gets[2].pos, 2);
    EXPECT_EQ(gets[3].key, MULTIPAR_END);
    free(gets);
    // Set rows differ from get rows in the first position: row 0 has POS_NONE, so it sets the key
    // as a whole, and the later rows go in at their own index.
    SETMULTIPAR* sets = NewSetMultipar(3, "k", PT_INT);
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets[0].pos, POS_NONE);
    EXPECT_EQ(sets[1].pos, 1);
    EXPECT_EQ(sets[2].pos, 2);
    EXPECT_EQ(sets[3].key, MULTIPAR_END);
    EXPECT_STREQ(sets[1].key, "k");
    free(sets);
    // SIZE_MAX rows plus the end row would wrap round to 0, so the request must be refused rather
    // than yield a tiny block.
    EXPECT_EQ(NewSetMultipar(SIZE_MAX, "k", PT_INT), nullptr);

    EXPECT_EQ(FilenameToTicket("a\\b\\c"), "a/b/c");
    EXPECT_EQ(FilenameToTicket("plain/name"), "plain/name");
    EXPECT_EQ(FilenameFromTicket_C("x\\y"), "x/y");

    // Both upper limits are tested at the edge: 49 and 0xFFFFFF pass, while one more in either
    // argument fails, as does a negative first one.
    EXPECT_TRUE(TICKET_Valid(49, 0xFFFFFF));
    EXPECT_FALSE(TICKET_Valid(50, 0));
    EXPECT_FALSE(TICKET_Valid(0, 0x1000000));
    EXPECT_FALSE(TICKET_Valid(-1, 0));
    EXPECT_EQ(GetParamType<const char*>(), PT_STRING);
    EXPECT_EQ(GetParamType<unsigned long long>(), PT_U64);
}
