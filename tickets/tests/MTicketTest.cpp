#include "ContainerProbe.h"
#include "RecordingReceiver.h"
#include "ticket/STicket.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>

namespace
{
// A container driven only through its table.
struct Container
{
    // The four members are views of one object, each initialised from those before it, so their
    // order matters. Destroying the table in the destructor ends the container; it must not be
    // deleted through this pointer as well.
    ContainerProbe* container = new ContainerProbe();
    MTICKET& base = *container;
    HMTICKET_ACCESS table = container->GetInterface();
    HMTICKET h = table->hMTicket;

    ~Container() { MTICKET::Destroy(table); }

    HSTICKET_ACCESS Create(TICKET_TYPE type, TICKET_ID id, const KEY* keys = nullptr) const
    {
        return table->pfnMCreateTicket(h, type, id, keys);
    }
    // The id starts as TI_NONE, so a refused call reports no id. The returned ticket handle is
    // dropped, as callers need only the number.
    TICKET_ID CreateNext(TICKET_TYPE type) const
    {
        TICKET_ID id = TI_NONE;
        table->pfnMCreateNextTicket(h, type, &id);
        return id;
    }
    bool Op(TICKET_TYPE type, TICKET_ID id, TICKET_OP op, void* option) const
    {
        return table->pfnMOperation(h, type, id, op, option);
    }
    bool Delete(TICKET_TYPE type, TICKET_ID id) const { return Op(type, id, MTICKET_OP_DELETE, nullptr); }
    // The option works both ways: it carries the change in and brings back the count from before
    // the change. A change of 0 therefore just reads the counter, and a refused call brings back
    // 0.
    int Retain(TICKET_TYPE type, TICKET_ID id, int change) const
    {
        Op(type, id, MTICKET_OP_RETAIN, &change);
        return change;
    }
    bool Set(TICKET_TYPE type, TICKET_ID id, KEY key, int v) const
    {
        return table->pfnMSetParameter(h, type, id, key, PT_INT, &v, POS_NONE);
    }
    // NI_NEXT asks for a new receiver id, which the call writes back into id. The types list ends
    // with TT_NONE and the keys with nullptr; null types enable the receiver on no ticket, and
    // null keys mean no filter.
    NOTIFICATION_ID Register(const RecordingReceiver& receiver, const TICKET_TYPE* types, const KEY* keys) const
    {
        NOTIFICATION_ID id = NI_NEXT;
        table->pfnMSetNotification2(h, id, receiver.Table(), types, keys);
        return id;
    }
};

std::vector<TICKET_ID> Walked(const Container& c, TICKET_TYPE type)
{
    std::vector<TICKET_ID> ids;
    // The walk takes a plain function pointer, so the lambda cannot capture and reaches the vector
    // through the context argument. Returning true asks for the next ticket.
    c.table->pfnMWalkTickets(
        c.h,
        [](void* context, TICKET_TYPE, TICKET_ID id, HSTICKET_ACCESS) {
            static_cast<std::vector<TICKET_ID>*>(context)->push_back(id);
            return true;
        },
        &ids, type);
    return ids;
}

struct LogLines
{
    std::vector<std::pair<unsigned int, std::string>> lines;
    // Static because the hook is a plain function pointer; the object comes back through context,
    // set as pClass in Hooks. Text beyond 255 characters is cut by vsnprintf, which still ends it
    // with a null.
    static void VLog(void* context, unsigned int code, const char* format, va_list args)
    {
        char text[256];
        std::vsnprintf(text, sizeof(text), format, args);
        static_cast<LogLines*>(context)->lines.emplace_back(code, text);
    }
    MTICKET_OPTION_SET_LOGGER Hooks()
    {
        MTICKET_OPTION_SET_LOGGER hooks;
        hooks.pfnCVLog = &VLog;
        hooks.pClass = this;
        return hooks;
    }
};
} // namespace

TEST(MTicketTables, LayoutsAndNumbersAreFixed)
{
    Container c;
    // Callers reach the table by layout, so size, version and byte offsets are compared with
    // literal numbers. Inserting or moving a member ahead of a checked one shifts its offset and
    // fails here.
    EXPECT_EQ(c.table->size, sizeof(MTICKET_ACCESS));
    EXPECT_EQ(c.table->version, 3);
    EXPECT_EQ(offsetof(MTICKET_ACCESS, bClient), 24u);
    EXPECT_EQ(offsetof(MTICKET_ACCESS, pfnMWalkTickets), 56u);
    EXPECT_EQ(offsetof(MTICKET_ACCESS, pfnMSetParameter), 224u);
    EXPECT_EQ(offsetof(MTICKET_ACCESS, pfnMLock), 256u);
    EXPECT_EQ(offsetof(MTICKET_ACCESS, pfnMSetNotification), 424u);
    EXPECT_EQ(offsetof(MTICKET_ACCESS, pfnMEnableDefaultNotif), 496u);
    EXPECT_EQ(sizeof(MTICKET_ACCESS), 632u);

    EXPECT_EQ(MTICKET::DummyNotification.size, sizeof(MTICKET_NOTIFICATION));
    EXPECT_EQ(MTICKET::DummyNotification.version, 2);
    EXPECT_EQ(offsetof(MTICKET_NOTIFICATION, pfnMClientConnect), 224u);
    EXPECT_EQ(sizeof(MTICKET_NOTIFICATION), 400u);

    EXPECT_EQ(hMTicketInstance, &MTicketInstance);
    EXPECT_EQ(MTicketInstance.size, 200u);
    EXPECT_EQ(sizeof(MTICKET_INSTANCE), 200u);
    EXPECT_EQ(MTicketInstance.version, 1);
    EXPECT_EQ(MTicketInstance.implevel, 4u);
    EXPECT_EQ(MTicketInstance.pfnDestroy, &MTICKET::Destroy);

    EXPECT_EQ(MTICKET_OP_EXIST, 101);
    EXPECT_EQ(MTICKET_OP_COLLECT_GARBAGE, 113);
    // One number range serves both kinds of operation, and IsSTICKET_OP tells a single ticket's
    // operations from the container's, which start at MTICKET_OP_BASE.
    EXPECT_TRUE(TICKET_OP(STICKET_OP_NOP).IsSTICKET_OP());
    EXPECT_FALSE(TICKET_OP(MTICKET_OP_BASE).IsSTICKET_OP());

    // Valid types run from 0 to 49 and ids from 0 to 0xFFFFFF. The wildcards TT_ALL and TI_NEXT
    // are not valid here, so they need handling before such a check.
    EXPECT_TRUE(TICKET_Valid(49, 0xFFFFFF));
    EXPECT_FALSE(TICKET_Valid(50, 0));
    EXPECT_FALSE(TICKET_Valid(0, 0x1000000));
    EXPECT_FALSE(TICKET_Valid(TT_ALL, 0));
    EXPECT_FALSE(TICKET_Valid(0, TI_NEXT));
}

TEST(MTicket, NextIdIsOneAboveTheHighestUntilTheLastIdThenTheLowestFree)
{
    Container c;
    EXPECT_EQ(c.CreateNext(4), 0);
    EXPECT_EQ(c.CreateNext(4), 1);
    ASSERT_NE(c.Create(4, 5), nullptr);
    EXPECT_EQ(c.CreateNext(4), 6); // 2 to 4 are free but not reused yet
    EXPECT_TRUE(c.Delete(4, 6));
    EXPECT_EQ(c.CreateNext(4), 6); // a freed highest id is

    ASSERT_NE(c.Create(7, 0), nullptr);
    ASSERT_NE(c.Create(7, 1), nullptr);
    // Takes the last possible id. One above it would be 0x1000000, which is out of range, so the
    // search turns to the lowest free id: 0 and 1 are taken, which gives 2.
    ASSERT_NE(c.Create(7, 0xFFFFFF), nullptr);
    EXPECT_EQ(c.CreateNext(7), 2);
    EXPECT_EQ(c.CreateNext(7), 3);
    for (TICKET_ID id : {0, 1, 2, 3, 0xFFFFFF})
        EXPECT_TRUE(c.Delete(7, id));
    EXPECT_EQ(c.CreateNext(7), 0); // wrapped for good: lowest free first
    EXPECT_EQ(c.CreateNext(7), 1);

    EXPECT_EQ(c.CreateNext(50), TI_NONE);
    EXPECT_EQ(c.CreateNext(TT_ALL), TI_NONE);
    // No id pointer: the ticket is still made.
    EXPECT_NE(c.table->pfnMCreateNextTicket(c.h, 9, nullptr), nullptr);
    EXPECT_NE(c.container->OpenTicket(9, 0), nullptr);
}

TEST(MTicket, RetainCounterIsCappedAndItsLastReferenceOnlyMarksTheEntry)
{
    Container c;
    ASSERT_NE(c.Create(2, 1), nullptr);
    // Each call returns the count before its change. Creation left 1, so adding 997 makes 998;
    // adding 5 would make 1003 but stops at 1000; taking 997 leaves 3; taking 10 stops at 1.
    EXPECT_EQ(c.Retain(2, 1, 997), 1);
    EXPECT_EQ(c.Retain(2, 1, 5), 998);
    EXPECT_EQ(c.Retain(2, 1, 0), 1000);
    EXPECT_EQ(c.Retain(2, 1, -997), 1000);
    EXPECT_EQ(c.Retain(2, 1, -10), 3);
    EXPECT_EQ(c.Retain(2, 1, 0), 1);
    EXPECT_EQ(c.Retain(2, 1, -1), 1);
    // Giving back the last reference keeps the counter at 1 and sets the mark instead. From then
    // on a retain reports 0 and changes nothing, so a ticket waiting for deletion cannot be
    // revived this way.
    EXPECT_TRUE(c.container->DoOpenTicket(2, 1)->PendingDelete);
    EXPECT_EQ(c.Retain(2, 1, 5), 0);
    EXPECT_EQ(c.container->DoOpenTicket(2, 1)->RetainCounter, 1u);
    EXPECT_NE(c.container->OpenTicket(2, 1), nullptr); // never dropped by a retain

    int change = 1;
    EXPECT_FALSE(c.Op(2, 2, MTICKET_OP_RETAIN, &change));
    EXPECT_EQ(change, 0);
    // Set again because the refused call before it overwrote the change with 0.
    change = 1;
    EXPECT_FALSE(c.Op(2, TI_ALL, MTICKET_OP_RETAIN, &change));
    EXPECT_EQ(change, 0);
}

TEST(MTicket, MutexesOfAbsentTicketsAreCollectedAtTheirAge)
{
    Container c;
    LogLines log;
    MTICKET_OPTION_SET_LOGGER hooks = log.Hooks();
    c.container->SetLogger(&hooks);
    ASSERT_NE(c.Create(3, 1), nullptr);
    c.container->GetMutexInstance(3, 77); // a ticket that never existed
    c.container->GetMutexInstance(5, 9);
    EXPECT_THROW(c.container->GetMutexInstance(3, -1), const char*);

    unsigned int age = 3;
    // Mutex 3/77 is reached by all three collections and goes at the third, matching the age of 3.
    // The collections limited to type 3 pass over 5/9, which only the one with TT_ALL reaches.
    EXPECT_TRUE(c.Op(3, TI_ALL, MTICKET_OP_COLLECT_GARBAGE, &age));
    EXPECT_TRUE(c.Op(TT_ALL, TI_ALL, MTICKET_OP_COLLECT_GARBAGE, &age));
    EXPECT_TRUE(c.container->HoldsMutex(3, 77));
    EXPECT_TRUE(c.Op(3, TI_ALL, MTICKET_OP_COLLECT_GARBAGE, &age));
    EXPECT_FALSE(c.container->HoldsMutex(3, 77));
    EXPECT_TRUE(c.container->HoldsMutex(3, 1)); // its ticket exists
    EXPECT_TRUE(c.container->HoldsMutex(5, 9)); // aged twice only

    age = 1;
    EXPECT_TRUE(c.Op(TT_ALL, TI_ALL, MTICKET_OP_COLLECT_GARBAGE, &age));
    EXPECT_FALSE(c.container->HoldsMutex(5, 9));
    // One line for 3/77 and one for 5/9. The mutex of ticket 3/1 adds none, even in the pass with
    // age 1, because its ticket exists.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], std::make_pair(3000u, std::string("TICKET_MUTEX_MAPS deleting Maps[3, 77]")));
    EXPECT_TRUE(c.container->CollectMutexMapGarbage(60, 1)); // an invalid type does nothing
}

TEST(MTicket, WalkStopsOnlyTheTypeWhoseActionSaidSo)
{
    Container c;
    for (TICKET_TYPE type : {1, 2})
        for (TICKET_ID id : {4, 2, 9})
            ASSERT_NE(c.Create(type, id), nullptr);
    EXPECT_EQ(Walked(c, 1), (std::vector<TICKET_ID>{2, 4, 9}));
    EXPECT_EQ(Walked(c, TT_ALL), (std::vector<TICKET_ID>{2, 4, 9, 2, 4, 9}));

    struct Stop
    {
        std::vector<std::pair<TICKET_TYPE, TICKET_ID>> seen;
    } stop;
    const auto action = [](void* context, TICKET_TYPE type, TICKET_ID id, HSTICKET_ACCESS) {
        auto& seen = static_cast<Stop*>(context)->seen;
        seen.emplace_back(type, id);
        return id != 4; // the second ticket of a type
    };
    // Returning false at id 4 skips id 9 of the same type, but type 2 is still started. The result
    // stays true, since an early stop is not a failure; false is for a null action or an invalid
    // type.
    EXPECT_TRUE(c.base.WalkTickets(action, &stop));
    EXPECT_EQ(stop.seen, (std::vector<std::pair<TICKET_TYPE, TICKET_ID>>{{1, 2}, {1, 4}, {2, 2}, {2, 4}}));
    EXPECT_FALSE(c.base.WalkTickets(nullptr, &stop));
    EXPECT_FALSE(c.base.WalkTickets(action, &stop, 50));
}

TEST(MTicket, EntriesHoldingATicketCannotBeCopied)
{
    // Tries the copy constructor and returns the text of the refusal, or "copied". An entry can be
    // copied only while both of its handles are null, so that no two entries hold the same ticket.
    const auto copyRefusal = [](const MTICKET::TICKET_ENTRY& source) {
        try
        {
            MTICKET::TICKET_ENTRY copy(source);
            return std::string("copied");
        }
        catch (const MTICKET::ILL_OP& e)
        {
            return std::string(e.What());
        }
    };
    MTICKET::TICKET_ENTRY holder;
    holder.hSTicketAccess = STICKET::Create(nullptr);
    EXPECT_EQ(copyRefusal(holder), "TICKET_ENTRY(TICKET_ENTRY &arg ta)");
    MTICKET::TICKET_ENTRY server;
    // Any non-null address will do, since only the presence of a handle is tested. It is set back
    // to null before the copy that must succeed.
    server.hSTicketServerAccess = reinterpret_cast<HSTICKET_NOTIFICATION>(&server);
    EXPECT_EQ(copyRefusal(server), "TICKET_ENTRY(TICKET_ENTRY &arg tsa)");
    server.hSTicketServerAccess = nullptr;
    EXPECT_EQ(copyRefusal(server), "copied");
    MTICKET::TICKET_ENTRY target;
    target.hSTicketAccess = STICKET::Create(nullptr);
    try
    {
        // The target gives up its own ticket before the source is examined, so a refused
        // assignment leaves the target empty and not as it was.
        target = holder;
        FAIL() << "assigned";
    }
    catch (const MTICKET::ILL_OP& e)
    {
        EXPECT_STREQ(e.What(), "TICKET_ENTRY& operator=(const TICKET_ENTRY &arg)");
    }
    EXPECT_EQ(target.hSTicketAccess, nullptr); // destroyed before the throw
    target.hSTicketAccess = STICKET::Create(nullptr);
    target.RetainCounter = 4;
    target = MTICKET::TICKET_ENTRY(); // assigning an empty entry empties the target
    EXPECT_EQ(target.hSTicketAccess, nullptr);
    // Assignment leaves the counter alone: the target keeps its 4 and does not take the value of
    // the empty entry.
    EXPECT_EQ(target.RetainCounter, 4u);
}

TEST(MTicket, DestroyNullsTheHandle)
{
    HMTICKET_ACCESS none = nullptr;
    // A null handle is accepted. Destroy takes the handle by reference, which lets it set the
    // caller's variable to null further down.
    MTICKET::Destroy(none);
    HMTICKET_ACCESS table = MTICKET::CreateL(nullptr, ContainerProbe::MemoryTypes().c_str());
    MTICKET::Destroy(table);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(MTICKET::CreateTicket(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(MTICKET::CreateNextTicket(nullptr, 0, nullptr), nullptr);
}

TEST(MTicketNotification, ReceiversGetIdsInOrderThatAreNeverReused)
{
    Container c;
    RecordingReceiver r;
    EXPECT_EQ(c.Register(r, nullptr, nullptr), 0);
    EXPECT_EQ(c.Register(r, nullptr, nullptr), 1);
    NOTIFICATION_ID id = 1;
    EXPECT_TRUE(c.table->pfnMSetNotification(c.h, id, nullptr, false, nullptr)); // kills 1
    // Id 1 is free again after the kill, yet the next receiver gets 2. An old id can therefore
    // never reach a newer receiver.
    EXPECT_EQ(c.Register(r, nullptr, nullptr), 2);
    EXPECT_EQ(c.container->GetHNotification(1), nullptr);
    // A killed receiver cannot be changed again.
    EXPECT_FALSE(c.table->pfnMSetNotification(c.h, id, r.Table(), false, nullptr));
    id = NI_NEXT;
    // A null table means kill, and NI_NEXT names no existing receiver to kill, so the call fails
    // and id becomes NI_NONE.
    EXPECT_FALSE(c.table->pfnMSetNotification(c.h, id, nullptr, false, nullptr));
    EXPECT_EQ(id, NI_NONE);
    id = 7;
    EXPECT_FALSE(c.table->pfnMSetNotification(c.h, id, r.Table(), false, nullptr));
    id = NI_ALL;
    EXPECT_TRUE(c.table->pfnMSetNotification(c.h, id, nullptr, false, nullptr));
    EXPECT_EQ(c.container->GetHNotification(0), nullptr);
    // Killing everything with NI_ALL does not restart the numbering either: 0, 1 and 2 were used,
    // so this is 3.
    EXPECT_EQ(c.Register(r, nullptr, nullptr), 3);
}

TEST(MTicketNotification, TypeListsChooseTheExistingTicketsAReceiverIsEnabledOn)
{
    Container c;
    for (TICKET_TYPE type : {2, 3, 4})
    {
        ASSERT_NE(c.Create(type, 1), nullptr);
        c.Set(type, 1, "K", type);
    }
    const TICKET_TYPE only3[] = {3, TT_NONE};
    // A leading TT_ALL turns the list round: the types after it are left out. Here that means
    // tickets of types 2 and 4 but not 3.
    const TICKET_TYPE allBut3[] = {TT_ALL, 3, TT_NONE};
    RecordingReceiver first;
    RecordingReceiver second;
    c.Register(first, only3, nullptr);
    // Enabling on an existing ticket first announces itself with 105 and then sends the values the
    // ticket already holds in one multi call, so a receiver starts from the full state.
    EXPECT_EQ(first.Take(), (std::vector<std::string>{"op 3/1 105 -", "multi 3/1 K=3@-1"}));
    c.Register(second, allBut3, nullptr);
    EXPECT_EQ(second.Take(), (std::vector<std::string>{"op 2/1 105 -", "multi 2/1 K=2@-1", "op 4/1 105 -",
                                                       "multi 4/1 K=4@-1"}));
    // Changes reach each receiver from its own tickets only.
    c.Set(3, 1, "K", 30);
    c.Set(4, 1, "K", 40);
    EXPECT_EQ(first.Take(), (std::vector<std::string>{"set 3/1 K=30@-1"}));
    EXPECT_EQ(second.Take(), (std::vector<std::string>{"set 4/1 K=40@-1"}));
}

TEST(MTicketNotification, AClientConnectionAlwaysGetsTheWholeSystemTicket)
{
    Container c;
    ASSERT_NE(c.Create(0, 0), nullptr);
    ASSERT_NE(c.Create(1, 0), nullptr);
    c.Set(0, 0, "System/A", 1);
    c.Set(0, 0, "Other", 2);
    c.Set(1, 0, "System/A", 3);
    RecordingReceiver client;
    // Would hide "Other" if it were applied to the system ticket, but the client below receives
    // both values of 0/0. With the flag false, ticket 1/0 is not sent at all.
    const KEY keys[] = {"System/*", nullptr};
    NOTIFICATION_ID id = NI_NEXT;
    ASSERT_TRUE(c.container->ClientConnect(c.h, id, client.Table(), false, keys));
    EXPECT_EQ(client.Take(), (std::vector<std::string>{"op 0/0 105 -", "multi 0/0 Other=2@-1 System/A=1@-1"}));

    // With every type enabled, the others get the key subset.
    RecordingReceiver all;
    id = NI_NEXT;
    ASSERT_TRUE(c.container->ClientConnect(c.h, id, all.Table(), true, keys));
    EXPECT_EQ(all.Take(), (std::vector<std::string>{"op 0/0 105 -", "multi 0/0 Other=2@-1 System/A=1@-1",
                                                    "op 1/0 105 [System/*]", "multi 1/0 System/A=3@-1"}));
    // A plain registration without types gets nothing.
    RecordingReceiver plain;
    c.Register(plain, nullptr, keys);
    EXPECT_TRUE(plain.Take().empty());
}

TEST(MTicketNotification, NewTicketsGetTheirTypesReceiversThenACreateNotification)
{
    Container c;
    RecordingReceiver r;
    const TICKET_TYPE types[] = {5, TT_NONE};
    const KEY keys[] = {"A", "P*", nullptr};
    const NOTIFICATION_ID id = c.Register(r, types, keys);
    ASSERT_NE(c.Create(5, 3), nullptr);
    // The receiver is enabled before the creation is announced, so it misses nothing that follows.
    // The new ticket holds no values, so no multi line comes between. The 108 goes to receivers
    // whatever their types, as ticket 6/3 shows.
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 5/3 105 [A P*]", "op 5/3 108 hops=1"}));
    ASSERT_NE(c.Create(6, 3), nullptr); // not a type of the receiver
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 6/3 108 hops=1"}));

    // Changes of the ticket are filtered by the receiver's keys.
    c.Set(5, 3, "X", 1);
    c.Set(5, 3, "P/1", 2);
    int one = 1;
    int two = 2;
    // X is set but is not among the receiver's keys, and A fails, so only P/2 is reported. The
    // call still returns true although one row failed. The MULTIPAR_END row closes the array and
    // has to be last.
    SETMULTIPAR rows[] = {{"X", PT_INT, &one, POS_NONE, false},
                          {"P/2", PT_INT, &two, POS_NONE, false},
                          {"A", PT_STRING, "text", 3, false}, // fails: no array to put element 3 in
                          {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    EXPECT_TRUE(c.table->pfnMSetMultiPar(c.h, 5, 3, rows));
    int nothing = 0;
    // Its only row fails, so nothing changed and no multi line is sent for this call.
    SETMULTIPAR failing[] = {{"A", PT_INT, &nothing, 7, false}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    c.table->pfnMSetMultiPar(c.h, 5, 3, failing);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"set 5/3 P/1=2@-1", "multi 5/3 P/2=2@-1"}));

    // The ticket tells its receivers it goes and is cleared; then the
    // container's delete reaches receivers with a null option, whatever the
    // caller gave.
    bool force = true;
    EXPECT_TRUE(c.Op(5, 3, MTICKET_OP_DELETE, &force));
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 5/3 7", "op 5/3 2 -", "op 5/3 106 -"}));
    EXPECT_EQ(id, 0);
}

TEST(MTicketNotification, EnablingForTicketsToComeLeavesExistingTicketsAlone)
{
    Container c;
    ASSERT_NE(c.Create(2, 0), nullptr);
    c.Set(2, 0, "K", 1);
    RecordingReceiver r;
    const NOTIFICATION_ID id = c.Register(r, nullptr, nullptr);
    // TI_NEXT records the receiver for tickets of type 2 still to come. Ticket 2/0 stays silent
    // when it is set again, while 2/1, created afterwards, reports 105.
    EXPECT_TRUE(c.table->pfnMEnDisNotification(c.h, 2, TI_NEXT, id, true, nullptr));
    c.Set(2, 0, "K", 2);
    EXPECT_TRUE(r.Take().empty());
    ASSERT_NE(c.Create(2, 1), nullptr);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 2/1 105 -", "op 2/1 108 hops=1"}));

    // TI_ALL also enables on the existing tickets, and disables them again.
    EXPECT_TRUE(c.table->pfnMEnDisNotification(c.h, TT_ALL, TI_ALL, id, true, nullptr));
    // Ticket 2/1 was already enabled and is announced once more. It holds no values, so it has no
    // multi line, unlike 2/0 with K=2.
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 2/0 105 -", "multi 2/0 K=2@-1", "op 2/1 105 -"}));
    EXPECT_TRUE(c.table->pfnMEnDisNotification(c.h, TT_ALL, TI_ALL, id, false, nullptr));
    c.Set(2, 0, "K", 3);
    ASSERT_NE(c.Create(2, 2), nullptr);
    // The 105 line is gone, which shows that disabling also cleared the entry for tickets to come.
    // The creation notice still arrives because it does not depend on that.
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 2/2 108 hops=1"}));

    // One ticket: the registry is not consulted.
    EXPECT_TRUE(c.table->pfnMEnDisNotification(c.h, 2, 0, id, true, nullptr));
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 2/0 105 -", "multi 2/0 K=3@-1"}));
    EXPECT_FALSE(c.table->pfnMEnDisNotification(c.h, 2, 9, id, true, nullptr)); // missing ticket
    EXPECT_FALSE(c.table->pfnMEnDisNotification(c.h, 60, TI_NEXT, id, true, nullptr));
    EXPECT_FALSE(c.table->pfnMEnDisNotification(c.h, 2, TI_NEXT, 9, true, nullptr)); // unknown receiver
    EXPECT_FALSE(c.table->pfnMEnDisNotification(nullptr, 2, TI_NEXT, id, true, nullptr));
}

TEST(MTicketNotification, EnableDefaultNotificationUsesTheRegisteredKeysAndLogs)
{
    Container c;
    LogLines log;
    MTICKET_OPTION_SET_LOGGER hooks = log.Hooks();
    c.container->SetLogger(&hooks);
    ASSERT_NE(c.Create(1, 1), nullptr);
    c.Set(1, 1, "A", 1);
    c.Set(1, 1, "B", 2);
    RecordingReceiver r;
    const KEY keys[] = {"A", nullptr};
    const NOTIFICATION_ID id = c.Register(r, nullptr, keys);
    // No keys are passed here; those given at registration apply, so B is not sent.
    EXPECT_TRUE(c.table->pfnMEnableDefaultNotif(c.h, 1, 1, id));
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 1/1 105 [A]", "multi 1/1 A=1@-1"}));
    EXPECT_FALSE(c.table->pfnMEnableDefaultNotif(c.h, 1, 2, id)); // missing ticket, no line
    EXPECT_FALSE(c.table->pfnMEnableDefaultNotif(c.h, 1, 1, 5));
    EXPECT_FALSE(c.table->pfnMEnableDefaultNotif(c.h, 1, -1, id));
    EXPECT_FALSE(c.table->pfnMEnableDefaultNotif(nullptr, 1, 1, id));
    // Five calls give three lines. The missing ticket is refused without a line, and the null
    // handle leaves no container to log to. The success line says partial because the receiver was
    // registered with keys.
    const std::vector<std::pair<unsigned int, std::string>> expected = {
        {4000, "MTICKET::EnableDefaultNotification(1, 1, 0, partial) success"},
        {0, "MTICKET::EnableDefaultNotification(1, 1, 5) invalid notificationID"},
        {0, "MTICKET::EnableDefaultNotification(1, -1, 0, all) fail"},
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(MTicketNotification, KilledReceiversAreZombiesErasedAtTheTenthListing)
{
    Container c;
    RecordingReceiver r;
    RecordingReceiver other;
    const NOTIFICATION_ID id = c.Register(r, nullptr, nullptr);
    c.Register(other, nullptr, nullptr);
    ASSERT_NE(c.Create(1, 1), nullptr);
    EXPECT_TRUE(c.table->pfnMEnDisNotification(c.h, 1, 1, id, true, nullptr));
    r.Take();
    other.Take();

    // Only marks the receiver as dead. Its record stays counted, while looking up its table gives
    // null at once.
    c.container->KillNotification(id);
    // The ticket still has the receiver enabled, but finds no table for it
    // and drops it.
    c.Set(1, 1, "K", 1);
    EXPECT_TRUE(r.Take().empty());
    unsigned int age = 5;
    for (int listing = 1; listing <= 9; ++listing)
        c.Op(1, TI_ALL, MTICKET_OP_COLLECT_GARBAGE, &age);
    EXPECT_EQ(c.container->Records(), 2u);
    EXPECT_EQ(c.container->GetHNotification(id), nullptr);
    c.Op(1, TI_ALL, MTICKET_OP_COLLECT_GARBAGE, &age);
    EXPECT_EQ(c.container->Records(), 1u);
    EXPECT_EQ(other.Take().size(), 10u); // the live receiver heard every one
    EXPECT_TRUE(r.Take().empty());
}

TEST(MTicketNotification, AReceiverThatThrowsIsKilledAndTheOthersStillHear)
{
    Container c;
    LogLines log;
    MTICKET_OPTION_SET_LOGGER hooks = log.Hooks();
    c.container->SetLogger(&hooks);
    RecordingReceiver failing;
    RecordingReceiver other;
    // The failing receiver is registered first, so it is called before the other one. Without a
    // catch around each call, the second receiver would never hear of the ticket.
    failing.throwOnOperation = true;
    const NOTIFICATION_ID id = c.Register(failing, nullptr, nullptr);
    c.Register(other, nullptr, nullptr);
    ASSERT_NE(c.Create(4, 2), nullptr);
    EXPECT_EQ(other.Take(), (std::vector<std::string>{"op 4/2 108 hops=1"}));
    EXPECT_EQ(c.container->GetHNotification(id), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    // The logged numbers are the type, the ticket id, the operation and the receiver's id, which
    // is 0 for the first registration.
    EXPECT_EQ(log.lines[0].second, "MTICKET::NotifyOperation(4, 2, 108, 0) catch(...)");
}

TEST(MTicketNotification, AfterNotificationCallsRunOnceAllReceiversHeardTheChange)
{
    Container c;
    RecordingReceiver r;
    const TICKET_TYPE types[] = {1, TT_NONE};
    c.Register(r, types, nullptr);
    ASSERT_NE(c.Create(1, 1), nullptr);
    r.Take();
    struct Context
    {
        RecordingReceiver* receiver;
    } context{&r};
    // The function is queued on the ticket and runs within the next change, after its receivers.
    // Because context is passed by address, it has to live until then. A missing ticket is
    // refused.
    EXPECT_TRUE(c.table->pfnMQueAfterNotif(
        c.h, 1, 1, [](void* p) { static_cast<Context*>(p)->receiver->calls.push_back("after"); }, &context));
    EXPECT_FALSE(c.table->pfnMQueAfterNotif(c.h, 1, 2, [](void*) {}, nullptr));
    c.Set(1, 1, "K", 1);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"set 1/1 K=1@-1", "after"}));
}

TEST(MTicketNotification, EnablingAgainWithARemovalTableNarrowsTheKeysAndFlushesAgain)
{
    Container c;
    ASSERT_NE(c.Create(1, 1), nullptr);
    c.Set(1, 1, "A", 1);
    c.Set(1, 1, "P/x", 2);
    RecordingReceiver r;
    const NOTIFICATION_ID id = c.Register(r, nullptr, nullptr);
    const KEY keys[] = {"A", "P*", nullptr};
    EXPECT_TRUE(c.table->pfnMEnDisNotification(c.h, 1, 1, id, true, keys));
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 1/1 105 [A P*]", "multi 1/1 A=1@-1 P/x=2@-1"}));
    const KEY removal[] = {"", "P*", nullptr};
    EXPECT_TRUE(c.table->pfnMEnDisNotification(c.h, 1, 1, id, true, removal));
    // P* is taken from the earlier keys A and P*, leaving A. The value of A is sent again although
    // it did not change, while P/x is no longer sent, neither here nor when it is set below.
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 1/1 105 [A]", "multi 1/1 A=1@-1"}));
    c.Set(1, 1, "P/x", 3);
    EXPECT_TRUE(r.Take().empty());
    // Disabling ends delivery for the remaining key too, so the change of A that follows is not
    // heard.
    EXPECT_TRUE(c.table->pfnMEnDisNotification(c.h, 1, 1, id, false, nullptr));
    c.Set(1, 1, "A", 4);
    EXPECT_TRUE(r.Take().empty());
}
