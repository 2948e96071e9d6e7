// The container access API, used as other code of the library uses it:
// through the public headers, on a local container of memory tickets.

#include "ticket/MTicketAccessApi.h"

#include <gtest/gtest.h>

namespace
{
// Owns a local container made and destroyed through the library's instance table. Each test builds
// its own, so ids and counters start afresh.
struct LocalContainer
{
    // The temporary string lives until the call returns, so the type list is valid for as long as
    // creation runs.
    HMTICKET_ACCESS table = hMTicketInstance->pfnCreateLocal(nullptr, std::string(TT_END - 1, ',').c_str());
    const MTICKET_ADMIN& c = *static_cast<const MTICKET_ADMIN*>(table);

    ~LocalContainer() { hMTicketInstance->pfnDestroy(table); }
};

// A container's table whose operation slot refuses everything and writes
// nothing back, as a client's does when its peer is gone.
struct RefusingTable
{
    // Works on a copy of the table, so the real container keeps its own operation slot. The other
    // slots still lead to the real container.
    explicit RefusingTable(HMTICKET_ACCESS real) : table(*real)
    {
        // Returns without touching the option, so a caller that reads it afterwards finds whatever
        // it put there itself.
        table.pfnMOperation = [](HMTICKET, TICKET_TYPE, TICKET_ID, TICKET_OP, void*) { return false; };
    }
    const MTICKET_ADMIN& Admin() const { return *static_cast<const MTICKET_ADMIN*>(&table); }

    MTICKET_ACCESS table;
};
} // namespace

TEST(MTicketAccessApi, TypedValuesMirrorTheSingleTicketApi)
{
    LocalContainer lc;
    const MTICKET_ADMIN& c = lc.c;
    ASSERT_NE(c.CreateTicket(2, 7), nullptr);
    EXPECT_TRUE(c.IsValid());
    EXPECT_FALSE(c.IsClient());
    EXPECT_TRUE(c.TicketExists(2, 7));
    EXPECT_FALSE(c.TicketExists(2, 8));

    EXPECT_TRUE(c.SetParameter(2, 7, "Int", 42));
    EXPECT_TRUE(c.SetParameter(2, 7, "Flag", true));
    // Bit 60 lies beyond 32 bits, so a value cut short on the way would be noticed.
    EXPECT_TRUE(c.SetParameter(2, 7, "Big", TICKET_U64(1) << 60));
    EXPECT_TRUE(c.SetParameter(2, 7, "Text", "abc"));
    EXPECT_TRUE(c.SetParameter(2, 7, "Str", std::string("def")));
    EXPECT_TRUE(c.SetFilenameParameter(2, 7, "File", "C:\\jobs\\a.txt"));
    // Adding to a missing key starts the list: "x" lands at position 0 and 5 at position 1. One
    // list may mix types.
    EXPECT_TRUE(c.AddParameter(2, 7, "List", "x"));
    EXPECT_TRUE(c.AddParameter(2, 7, "List", 5));
    EXPECT_FALSE(c.SetParameter(2, 8, "Int", 1)); // a ticket never created stays so
    EXPECT_FALSE(c.TicketExists(2, 8));

    EXPECT_EQ(c.GetIntParameter(2, 7, "Int", -1), 42);
    EXPECT_EQ(c.GetIntParameter(2, 7, "Missing", -1), -1);
    EXPECT_EQ(c.GetIntParameter(2, 8, "Int", -1), -1);
    EXPECT_TRUE(c.GetBoolParameter(2, 7, "Flag", false));
    EXPECT_EQ(c.GetU64Parameter(2, 7, "Big", 0), TICKET_U64(1) << 60);
    EXPECT_STREQ(c.GetPszParameter(2, 7, "Text", ""), "abc");
    EXPECT_EQ(c.GetStringParameter(2, 7, "Str", ""), "def");
    EXPECT_EQ(c.GetFilenameParameterDef_C(2, 7, "File", ""), "C:/jobs/a.txt");
    // The position comes before the key in this overload; the argument after the key is the
    // default.
    EXPECT_EQ(c.GetIntParameter(2, 7, 1, "List", 0), 5);
    EXPECT_EQ(c.GetVectorSize(2, 7, "List"), 2u);
    EXPECT_EQ(c.ParameterType(2, 7, "Text"), PT_STRING);
    EXPECT_TRUE(c.ParameterExists(2, 7, "List", 1));
    std::string text = "old";
    // A failed read empties the string instead of leaving "old" in it.
    EXPECT_FALSE(c.GetParameter(2, 7, "Missing", text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(c.DelParameter(2, 7, "Text"));
    EXPECT_FALSE(c.ParameterExists(2, 7, "Text"));
    int count = 0;
    EXPECT_TRUE(c.GetSize(2, 7, count));
    // Each list element counts. Int, Flag, Big, Str and File make five, the two elements of List
    // make seven; Text was deleted above.
    EXPECT_EQ(count, 7);

    // A stored name with backslashes reads back with slashes.
    EXPECT_TRUE(c.SetParameter(2, 7, "Raw", "a\\b"));
    std::string name;
    EXPECT_TRUE(c.GetFilenameParameterChk_C(2, 7, "Raw", name));
    EXPECT_EQ(name, "a/b");
    name = "old";
    EXPECT_FALSE(c.GetFilenameParameterChk_C(2, 7, "Missing", name));
    EXPECT_EQ(name, "");
}

TEST(MTicketAccessApi, VectorsAndArraysCostOneOrTwoContainerCalls)
{
    LocalContainer lc;
    const MTICKET_ADMIN& c = lc.c;
    ASSERT_NE(c.CreateTicket(1, 1), nullptr);

    std::vector<int> ints = {9};
    // Failed reads differ here: this vector of numbers stays as it was, while the vector of file
    // names below is emptied.
    EXPECT_FALSE(c.GetVectorParameter(1, 1, "Missing", ints));
    EXPECT_EQ(ints, std::vector<int>{9}); // untouched
    std::vector<std::string> names = {"x"};
    EXPECT_FALSE(c.GetFilenameVectorParameter_C(1, 1, "Missing", names));
    EXPECT_TRUE(names.empty());

    // An element that cannot be read as the type is left out.
    EXPECT_TRUE(c.AddParameter(1, 1, "Mixed", 1));
    EXPECT_TRUE(c.AddParameter(1, 1, "Mixed", "not a number"));
    EXPECT_TRUE(c.AddParameter(1, 1, "Mixed", 3));
    EXPECT_TRUE(c.GetVectorParameter(1, 1, "Mixed", ints));
    // The unreadable element leaves no gap, so 3 moves from position 2 to index 1. Indexes in the
    // result need not match positions in the ticket.
    EXPECT_EQ(ints, (std::vector<int>{1, 3}));
    int arr[4] = {0, 0, 0, -7};
    // An array keeps the positions, so 3 is found at index 2. The call reports false because not
    // all four elements could be filled.
    EXPECT_FALSE(c.GetArrayParameter(1, 1, "Mixed", arr, 4));
    EXPECT_EQ(arr[0], 1);
    EXPECT_EQ(arr[2], 3);

    const bool flags[] = {true, false, true};
    // Written as bool and read back both as int and as vector<bool>, which has no plain array of
    // bool behind it.
    EXPECT_TRUE(c.SetArrayParameter(1, 1, "Flags", flags, 3));
    EXPECT_TRUE(c.GetVectorParameter(1, 1, "Flags", ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 0, 1}));
    std::vector<bool> bools;
    EXPECT_TRUE(c.GetVectorParameter(1, 1, "Flags", bools));
    EXPECT_EQ(bools, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(c.SetArrayParameter(1, 1, "Flags", flags, 0)); // nothing changes
    EXPECT_EQ(c.GetVectorSize(1, 1, "Flags"), 3u);

    EXPECT_TRUE(c.SetVectorParameter(1, 1, "Five", std::vector<int>{1, 2, 3, 4, 5}));
    // Two elements replace five, so the three left over have to be deleted or the read would
    // return them too. The element type changes along with the length.
    EXPECT_TRUE(c.SetVectorParameter(1, 1, "Five", std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(c.GetVectorParameter(1, 1, "Five", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // An empty vector deletes the key, unlike the array call with count 0 above. It also succeeds
    // for a key that never existed.
    EXPECT_TRUE(c.SetVectorParameter(1, 1, "Five", std::vector<int>{}));
    EXPECT_FALSE(c.ParameterExists(1, 1, "Five"));
    EXPECT_TRUE(c.SetVectorParameter(1, 1, "Never", std::vector<int>{}));

    EXPECT_TRUE(c.SetFilenameVectorParameter(1, 1, "Files", {"a\\b", "c"}));
    EXPECT_TRUE(c.GetFilenameVectorParameter_C(1, 1, "Files", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a/b", "c"}));
}

TEST(MTicketAccessApi, AdministrationReachesTheContainersOperations)
{
    LocalContainer lc;
    const MTICKET_ADMIN& c = lc.c;
    // Ids are handed out per type, starting at 0. A refused type gives -1, which is no valid id
    // here.
    EXPECT_EQ(c.CreateNextTicket(3), 0);
    EXPECT_EQ(c.CreateNextTicket(3), 1);
    EXPECT_EQ(c.CreateNextTicket(50), -1);
    TICKET_ID id = -9;
    EXPECT_NE(c.CreateNextTicket(3, &id), nullptr);
    EXPECT_EQ(id, 2);
    std::vector<int> ids = {7};
    EXPECT_TRUE(c.GetTickets(3, ids));
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
    // Ids can be listed for one type at a time; the failed call also empties the vector.
    EXPECT_FALSE(c.GetTickets(TT_ALL, ids));
    EXPECT_TRUE(ids.empty());

    // Create or open: the second call opens and takes no reference.
    HSTICKET_ACCESS first = c.CreateOrOpenTicket(4, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.CreateOrOpenTicket(4, 4), first);
    EXPECT_EQ(c.GetRetainCounter(4, 4), 1u);
    // CreateTicket on an existing ticket returns the same one and adds a reference, so each create
    // needs its own delete. The counter goes from 2 to 1 with the first DeleteTicket, which
    // returns false, and the second removes the ticket.
    EXPECT_EQ(c.CreateTicket(4, 4), first);
    EXPECT_EQ(c.GetRetainCounter(4, 4), 2u);
    EXPECT_FALSE(c.DeleteTicket(4, 4));
    EXPECT_TRUE(c.TicketExists(4, 4));
    EXPECT_TRUE(c.DeleteTicket(4, 4));
    EXPECT_EQ(c.OpenTicket(4, 4), nullptr);
    EXPECT_EQ(c.GetRetainCounter(4, 4), 0u);
    // A slot that fails tells no counter, never the caller's own change.
    const RefusingTable refusing(lc.table);
    // The result has to come from what the slot wrote back. Handing the change itself to a slot
    // that writes nothing would return 5 here.
    EXPECT_EQ(refusing.Admin().RetainCounterOperation(3, 0, 5), 0);
    EXPECT_EQ(refusing.Admin().RetainCounterOperation(3, 0, -3), 0);
    EXPECT_EQ(refusing.Admin().GetRetainCounter(3, 0), 0u);

    // Merge and assign from another ticket of the container.
    EXPECT_TRUE(c.SetParameter(3, 0, "A", 1));
    EXPECT_TRUE(c.SetParameter(3, 1, "B", 2));
    // The target comes first, then the source. Merge adds A to (3, 1) and keeps its B.
    EXPECT_TRUE(c.Merge(3, 1, 3, 0));
    EXPECT_EQ(c.GetIntParameter(3, 1, "A", 0), 1);
    EXPECT_EQ(c.GetIntParameter(3, 1, "B", 0), 2);
    EXPECT_TRUE(c.Assign(3, 2, 3, 1));
    // Assign replaces the content instead of adding to it, so B disappears. The assign to (3, 2)
    // comes earlier because it needs both values, and it gives Clear something to remove.
    EXPECT_TRUE(c.Assign(3, 1, 3, 0));
    EXPECT_FALSE(c.ParameterExists(3, 1, "B"));
    EXPECT_FALSE(c.Merge(3, 1, 3, 9)); // no such source
    EXPECT_TRUE(c.Clear(3, 2));
    EXPECT_FALSE(c.ParameterExists(3, 2, "A"));

    // Lock slots live on the ticket.
    TICKETLOCK_OWNER holder = TLO_NONE;
    // Owner 5 takes slot 1. The attempt by owner 6 fails and writes the present owner into holder.
    EXPECT_TRUE(c.TryLock(3, 0, 1, holder, 5));
    EXPECT_FALSE(c.TryLock(3, 0, 1, holder, 6));
    EXPECT_EQ(holder, 5);
    EXPECT_TRUE(c.Locked(3, 0, 1, holder));
    // Clearing takes no owner, so it frees the slot whoever holds it.
    EXPECT_TRUE(c.ClearLock(3, 0, 1));
    EXPECT_FALSE(c.Locked(3, 0, 1, holder));

    EXPECT_EQ(c.GetInstanceInterface(), hMTicketInstance);
    EXPECT_EQ(c.GetSInstanceInterface(), hSTicketInstance);
    EXPECT_TRUE(c.Flush());
    EXPECT_TRUE(c.Release(3, 0));
    EXPECT_TRUE(c.CollectGarbage(1));
    EXPECT_NE(c.GetNotificationInterface(), nullptr);
    EXPECT_FALSE(c.Connect(c.GetNotificationInterface(), true)); // a local container is no client
    EXPECT_FALSE(c.Disconnect());
    EXPECT_EQ(c.GetFolderVariables(), nullptr);
}
