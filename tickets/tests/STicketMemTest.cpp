/*
 * Exercises tickets that keep their values in memory, mostly through the function table and not
 * through the class. MemoryTicket owns a ticket for the length of a test, Calls records which
 * queued callbacks ran, and a probe class plants receivers that cannot be enabled without a
 * container. The last test turns to the row filters that choose what a receiver is told after a
 * multi-set.
 */
#include "NotificationRows.h"
#include "STicketMem.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Owns the ticket behind table and destroys it at the end of the scope. It must not be copied, as
// both copies would destroy the same ticket.
struct MemoryTicket
{
    HSTICKET_ACCESS table = STICKET::Create(nullptr);
    ~MemoryTicket() { STICKET::Destroy(table); }

    bool Set(KEY key, int v, int pos = POS_NONE) const
    {
        return table->pfnSSetParameter(table->hSTicket, key, PT_INT, &v, pos);
    }
    bool Operation(STICKET_OP op, void* option) const { return table->pfnSOperation(table->hSTicket, op, option); }
};

// Passed to the callbacks as their context. Only QueueAnother needs ticket, in order to queue a
// further call from inside a running one.
struct Calls
{
    std::vector<std::string> log;
    STICKET* ticket = nullptr;
};

void Record(void* context)
{
    static_cast<Calls*>(context)->log.push_back("first");
}

void RecordSecond(void* context)
{
    static_cast<Calls*>(context)->log.push_back("second");
}

void QueueAnother(void* context)
{
    Calls& calls = *static_cast<Calls*>(context);
    calls.log.push_back("queuer");
    STICKET::QueueAfterNotification(calls.ticket, &RecordSecond, context);
}
} // namespace

TEST(MemoryTicket, CreateWithoutNameMakesAStandaloneMemoryTicket)
{
    MemoryTicket t;
    ASSERT_NE(t.table, nullptr);
    EXPECT_EQ(t.table->version, 2);
    EXPECT_EQ(t.table->pfnSMergeTicket, &STICKET::MergeTicket);
    EXPECT_EQ(t.table->pfnSEnDisNotification, &STICKET::EnDisNotification);

    // The bogus pointer shows that the operation really writes its answer: a null afterwards
    // cannot be left over from the start. The same goes for folders below.
    STICKET_OPTION_WHOAMI who{reinterpret_cast<HMTICKET_ACCESS>(1), 0, 0};
    EXPECT_TRUE(t.Operation(STICKET_OP_WHOAMI2, &who));
    EXPECT_EQ(who.hMTicketAccess, nullptr);
    EXPECT_EQ(who.ticketType, TT_SINGLE);
    EXPECT_EQ(who.ticketID, TI_SINGLE);
    pclFOLDER_VARIABLES folders = reinterpret_cast<pclFOLDER_VARIABLES>(1);
    EXPECT_TRUE(t.Operation(STICKET_OP_FOLDERVAR, &folders));
    EXPECT_EQ(folders, nullptr);
    HSTICKET_INSTANCE instance = nullptr;
    EXPECT_TRUE(t.Operation(STICKET_OP_GETINSTANCE, &instance));
    EXPECT_EQ(instance, hSTicketInstance);
}

TEST(MemoryTicket, OperationsAnswerByTheirNumber)
{
    MemoryTicket t;
    t.Set("a", 1);
    t.Set("b", 2);
    // Three appends make "c" an array of three. Size counts elements and not keys, so "a", "b" and
    // "c" give 1 + 1 + 3 = 5.
    for (int v : {1, 2, 3})
        t.Set("c", v, POS_ADD);

    unsigned int size = 0;
    EXPECT_TRUE(t.Operation(STICKET_OP_SIZE, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(t.Operation(STICKET_OP_CACHED_SIZE, &size));
    EXPECT_EQ(size, 5u);

    struct Case
    {
        int op;
        bool withOption;
        bool ok;
    };
    // Queries without a place for the answer are refused, as are unknown numbers. Flush, release
    // and set-partial succeed but must leave the values alone, which the size check after the loop
    // confirms.
    const Case cases[] = {
        {STICKET_OP_FLUSH, false, true},
        {STICKET_OP_RELEASE, true, true},
        {STICKET_OP_SET_PARTIAL, false, true},
        {STICKET_OP_SIZE, false, false},
        {STICKET_OP_NOTIFICATION, true, false}, // never enabled
        {STICKET_OP_NOTIFICATION, false, false},
        {STICKET_OP_DEL_NOTIF, false, false},
        {STICKET_OP_CLOSE_NOTIF, true, false},
        {STICKET_OP_WHOAMI_XXX, true, false},
        {STICKET_OP_FOLDERVAR, false, false},
        {STICKET_OP_WHOAMI2, false, false},
        {STICKET_OP_GETINSTANCE, false, false},
        {13, true, false},
        {STICKET_OP_SETMULTIPAR, true, false},
        {STICKET_OP_NOP, true, false},
        {-1, true, false},
    };
    for (const Case& c : cases)
    {
        // An int is too small for the answers of the who-am-I, folder and instance queries, so the
        // table calls those with a null option only.
        int option = 0;
        EXPECT_EQ(t.Operation(static_cast<STICKET_OP>(c.op), c.withOption ? &option : nullptr), c.ok) << c.op;
    }
    EXPECT_TRUE(t.Operation(STICKET_OP_SIZE, &size));
    EXPECT_EQ(size, 5u);

    int deleted = 4;
    // The option is a running count: the ticket adds itself, so 4 becomes 5.
    EXPECT_TRUE(t.Operation(STICKET_OP_DEL_NOTIF, &deleted));
    EXPECT_EQ(deleted, 5);

    EXPECT_TRUE(t.Operation(STICKET_OP_CLEAR, nullptr));
    EXPECT_TRUE(t.Operation(STICKET_OP_SIZE, &size));
    EXPECT_EQ(size, 0u);

    EXPECT_FALSE(STICKET_MEM::Operation(nullptr, STICKET_OP_FLUSH, nullptr));
    int v = 0;
    EXPECT_FALSE(STICKET_MEM::GetParameter(nullptr, "a", PT_INT, &v, POS_NONE));
    TICKETLOCK_OWNER owner = 7;
    EXPECT_TRUE(t.table->pfnSLock(t.table->hSTicket, 3, &owner, true));
    // The owner is both input and output. The refused caller passes 8 and gets back 7, the owner
    // that holds the lock.
    owner = 8;
    EXPECT_FALSE(t.table->pfnSLock(t.table->hSTicket, 3, &owner, true));
    EXPECT_EQ(owner, 7);
}

TEST(MemoryTicket, WithoutContainerNoReceiverCanBeEnabled)
{
    MemoryTicket t;
    const KEY keys[] = {"A", nullptr};
    EXPECT_FALSE(t.table->pfnSEnDisNotification(t.table->hSTicket, 3, true, keys));
    EXPECT_FALSE(t.table->pfnSEnDisNotification(t.table->hSTicket, 3, false, nullptr));
    // Disabling one receiver that is not registered fails, but disabling all of them succeeds even
    // when there are none.
    EXPECT_TRUE(t.table->pfnSEnDisNotification(t.table->hSTicket, NI_ALL, false, nullptr));
    EXPECT_FALSE(t.table->pfnSEnDisNotification(nullptr, NI_ALL, false, nullptr));
    EXPECT_EQ(static_cast<STICKET*>(t.table->hSTicket)->GetNotification(3), nullptr);
}

TEST(MemoryTicket, QueuedCallsRunAfterTheNextSuccessfulChange)
{
    MemoryTicket t;
    Calls calls;
    calls.ticket = t.table->hSTicket;
    EXPECT_TRUE(t.table->pfnSQueAfterNotif(t.table->hSTicket, &QueueAnother, &calls));
    EXPECT_TRUE(t.table->pfnSQueAfterNotif(t.table->hSTicket, &Record, &calls));
    EXPECT_FALSE(t.table->pfnSQueAfterNotif(t.table->hSTicket, nullptr, &calls));
    EXPECT_FALSE(t.table->pfnSQueAfterNotif(nullptr, &Record, &calls));

    // The key does not exist yet, so position 5 is refused. The queued calls are not lost and wait
    // for the next change that succeeds.
    EXPECT_FALSE(t.Set("k", 1, 5)); // a refused change runs nothing
    EXPECT_TRUE(calls.log.empty());

    EXPECT_TRUE(t.Set("k", 1));
    // The queue starts as QueueAnother, Record. The first logs "queuer" and appends RecordSecond
    // behind Record, and that late entry still runs in the same round.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"queuer", "first", "second"}));

    EXPECT_TRUE(t.Set("k", 2));
    // Each queued call runs once, so the second change finds an empty queue and the log keeps its
    // three entries.
    EXPECT_EQ(calls.log.size(), 3u);
}

TEST(MemoryTicket, ReceiverWhoseContainerTableIsGoneIsDropped)
{
    // Reaches into Notifications to register a receiver with no container table behind it, a state
    // that the ticket's function table does not let a test set up directly.
    struct Probe : STICKET_MEM
    {
        Probe() : STICKET_MEM(STICKET_WHOAMI(nullptr, TT_SINGLE, TI_SINGLE, nullptr, nullptr)) {}
        void AddReceiver(NOTIFICATION_ID id) { Notifications.emplace(id, NOTIFICATION(nullptr)); }
    } probe;
    HSTICKET_ACCESS table = probe.GetInterface();
    int v = 1;

    // Single set, multi-set and clear are each tried with a new receiver, because the previous one
    // is gone by then. The change itself must still succeed.
    probe.AddReceiver(3);
    EXPECT_TRUE(table->pfnSSetParameter(table->hSTicket, "k", PT_INT, &v, POS_NONE));
    EXPECT_EQ(probe.GetNotification(3), nullptr);

    probe.AddReceiver(4);
    SETMULTIPAR rows[] = {{"k", PT_INT, &v, POS_NONE, false}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    EXPECT_TRUE(table->pfnSSetMultiPar(table->hSTicket, rows));
    EXPECT_EQ(probe.GetNotification(4), nullptr);

    probe.AddReceiver(5);
    EXPECT_TRUE(table->pfnSOperation(table->hSTicket, STICKET_OP_CLEAR, nullptr));
    EXPECT_EQ(probe.GetNotification(5), nullptr);

    // Operations that are not forwarded leave the receiver alone.
    probe.AddReceiver(6);
    EXPECT_TRUE(table->pfnSOperation(table->hSTicket, STICKET_OP_FLUSH, nullptr));
    EXPECT_NE(probe.GetNotification(6), nullptr);
}

TEST(NotificationRows, OnlyAppliedRowsReachReceiversThatWantTheirKeys)
{
    int v = 1;
    // The rows stand for a table after a multi-set, with result telling which were applied. "B"
    // failed and is left out. The empty key ends the scan, so "C" is not taken over although it is
    // marked as applied.
    SETMULTIPAR table[] = {
        {"A", PT_INT, &v, POS_NONE, true},
        {"Px", PT_STRING, nullptr, POS_NONE, true},
        {"B", PT_INT, &v, POS_NONE, false},
        {"", PT_INT, &v, POS_NONE, true},
        {"C", PT_INT, &v, POS_NONE, true},
        {MULTIPAR_END, PT_NULL, nullptr, 0, false},
    };
    const std::vector<SETMULTIPAR> applied = AppliedRows(table);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_STREQ(applied[0].key, "A");
    // The results start at false again in the copy, and on the next line the null string of "Px"
    // has become an empty one.
    EXPECT_FALSE(applied[0].result);
    EXPECT_STREQ(static_cast<const char*>(applied[1].value), "");
    EXPECT_EQ(applied[2].key, MULTIPAR_END);

    const KEY prefix[] = {"P*", nullptr};
    // RowsFor keeps the end row, so "Px" makes two rows, a filter without a match leaves one, and
    // an empty filter passes all three.
    const std::vector<SETMULTIPAR> forP = RowsFor(applied, PARTIAL_MODE(prefix));
    ASSERT_EQ(forP.size(), 2u);
    EXPECT_STREQ(forP[0].key, "Px");
    const KEY other[] = {"Z", nullptr};
    EXPECT_EQ(RowsFor(applied, PARTIAL_MODE(other)).size(), 1u);
    EXPECT_EQ(RowsFor(applied, PARTIAL_MODE()).size(), 3u);

    SETMULTIPAR failed[] = {{"A", PT_INT, &v, POS_NONE, false}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    // When nothing was applied the result has no end row either, so empty() is enough to see that
    // there is nothing to send.
    EXPECT_TRUE(AppliedRows(failed).empty());
}
