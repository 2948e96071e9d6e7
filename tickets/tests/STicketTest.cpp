/*
 * Tests what STICKET offers whatever the storage behind it: destruction, identity, merging, mutex
 * access and the lock slots. FakeTicket serves as the ticket, with Values() giving the tests
 * direct access to its contents. The merge cases start from a new target each time, whereas the
 * lock steps share one TICKETLOCKS object and depend on their order.
 */
#include "FakeTicket.h"
#include "SysLib.h"

#include <gtest/gtest.h>

namespace
{
// A missing value reads as "-", so a case can expect absence as plain text.
std::string TextOf(FakeTicket& ticket, KEY key)
{
    const char* s = nullptr;
    return ticket.Values().GetParameter(key, PT_STRING, &s, POS_NONE) ? s : "-";
}
} // namespace

TEST(STicket, DestroyNullsTheCallersPointer)
{
    HSTICKET_ACCESS none = nullptr;
    STICKET::Destroy(none);
    EXPECT_EQ(none, nullptr);

    // The ticket comes from new and is not deleted here, as Destroy takes over its release and
    // clears the variable.
    HSTICKET_ACCESS ticket = (new FakeTicket())->GetInterface();
    STICKET::Destroy(ticket);
    EXPECT_EQ(ticket, nullptr);
}

TEST(STicket, TicketOfItsOwnHasSingleIdentityAndOwnMutex)
{
    FakeTicket ticket;
    EXPECT_EQ(ticket.GetTicketType(), TT_SINGLE);
    EXPECT_EQ(ticket.GetTicketID(), TI_SINGLE);
    EXPECT_NO_THROW(ticket.GetMutexInstance());
    EXPECT_FALSE(ticket.IsLogged(0));
    ticket.Log(0, "nothing %d", 1);
    EXPECT_EQ(ticket.GetServerInterface(), nullptr);
}

TEST(STicket, MergeCopiesSelectedValuesInOneMultiSet)
{
    FakeTicket source;
    source.Values().SetParameter("Log/Level", PT_STRING, "3", POS_NONE);
    source.Values().SetParameter("Port", PT_STRING, "8010", POS_NONE);

    struct Case
    {
        std::vector<KEY> table; // empty: no key table
        bool clear;
        bool refuseClear;
        bool ok;
        std::string level, port, old;
        int multiSets;
    };
    // With clear set, "Old" goes even when the key table selects nothing, and then no multi-set is
    // made. If the target refuses to clear, the merge stops before it writes anything and "Old"
    // survives. Otherwise all selected values arrive in a single multi-set.
    const Case cases[] = {
        {{}, false, false, true, "3", "8010", "kept", 1},
        {{}, true, false, true, "3", "8010", "-", 1},
        {{"Log*", nullptr}, false, false, true, "3", "-", "kept", 1},
        {{"Log*", nullptr}, true, false, true, "3", "-", "-", 1},
        {{"Missing", nullptr}, true, false, true, "-", "-", "-", 0},
        {{}, true, true, false, "-", "-", "kept", 0},
    };
    for (const Case& c : cases)
    {
        FakeTicket target;
        target.Values().SetParameter("Old", PT_STRING, "kept", POS_NONE);
        target.refuseClear = c.refuseClear;
        // An empty vector stands for a null key table, which merges everything.
        const KEY* table = c.table.empty() ? nullptr : c.table.data();
        EXPECT_EQ(STICKET::MergeTicket(&target, source.GetInterface(), table, c.clear), c.ok);
        EXPECT_EQ(TextOf(target, "Log/Level"), c.level);
        EXPECT_EQ(TextOf(target, "Port"), c.port);
        EXPECT_EQ(TextOf(target, "Old"), c.old);
        EXPECT_EQ(target.multiSets, c.multiSets);
    }
    FakeTicket target;
    EXPECT_FALSE(STICKET::MergeTicket(nullptr, source.GetInterface(), nullptr, false));
    EXPECT_FALSE(STICKET::MergeTicket(&target, nullptr, nullptr, false));
}

TEST(STicket, GetMutexInstanceThrowsForAContainerTicketWithoutOne)
{
    // Poses as a container's ticket by filling hMTicket, then gives up its own mutex. The pointer
    // is nulled after the delete so that no stale address stays behind.
    struct ContainerTicket : FakeTicket
    {
        ContainerTicket()
        {
            WhoAmI.hMTicket = reinterpret_cast<HMTICKET>(this);
            delete WhoAmI.pMutex;
            WhoAmI.pMutex = nullptr;
        }
    } ticket;
    EXPECT_THROW(ticket.GetMutexInstance(), const char*);
}

TEST(TicketLocks, SlotsCountTheirOwnerAndReportTheHolder)
{
    TICKETLOCKS locks;
    enum OP
    {
        LOCK,
        RELEASE
    };
    struct Step
    {
        OP op;
        TICKETLOCK_ID id;
        TICKETLOCK_OWNER owner;
        bool ok;
        TICKETLOCK_OWNER ownerAfter;
    };
    // Owner 7 locks slot 3 twice, so the first release leaves it held and the second frees it and
    // reports TLO_NONE. Later 7 holds slots 1 and 2 while 10 holds slot 5: locking all slots
    // fails, and releasing all as 7 gives up slot 2 at once despite its two locks. Repeating that
    // release fails, since 7 then holds nothing.
    const Step steps[] = {
        {LOCK, 3, 7, true, 7},
        {LOCK, 3, 7, true, 7},
        {RELEASE, 3, 7, true, 7},       // still held once
        {LOCK, 3, 8, false, 7},         // refused, told the holder
        {RELEASE, 3, 8, false, 7},
        {RELEASE, 3, 7, true, TLO_NONE}, // now free
        {RELEASE, 3, 7, true, TLO_NONE}, // releasing a free slot
        {LOCK, 20, 7, false, 7},
        {LOCK, -1, 7, false, 7},
        {LOCK, 5, TLO_CLEAR, false, TLO_CLEAR},
        {LOCK, 5, 9, true, 9},
        {RELEASE, 5, TLO_CLEAR, true, TLO_CLEAR}, // forced, whoever holds it
        {LOCK, 5, 10, true, 10},
        {LOCK, 1, 7, true, 7},
        {LOCK, 2, 7, true, 7},
        {LOCK, 2, 7, true, 7},
        {LOCK, TLI_ALL, 7, false, 7},
        {RELEASE, TLI_ALL, 7, true, 7}, // slot 5 still held by 10
        {LOCK, 2, 8, true, 8},          // slots of 7 are free whatever their counts
        {RELEASE, TLI_ALL, 7, false, 7},
        {RELEASE, TLI_ALL, TLO_CLEAR, true, TLO_CLEAR},
        {LOCK, 5, 11, true, 11},
        {RELEASE, TLI_ALL, 11, true, TLO_NONE}, // every slot free afterwards
    };
    int index = 0;
    for (const Step& s : steps)
    {
        // Each step needs its own copy, because Operation overwrites the owner with its answer.
        TICKETLOCK_OWNER owner = s.owner;
        EXPECT_EQ(locks.Operation(s.id, &owner, s.op == LOCK), s.ok) << "step " << index;
        EXPECT_EQ(owner, s.ownerAfter) << "step " << index;
        ++index;
    }
    // Without an owner there is nobody to lock for and nowhere to put the answer, so both calls
    // are refused.
    EXPECT_FALSE(locks.Operation(3, nullptr, true));
    EXPECT_FALSE(locks.Operation(TLI_ALL, nullptr, false));
}
