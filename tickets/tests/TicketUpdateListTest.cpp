/*
 * Tests TICKET_UPDATE_LIST, which collects parameter changes per ticket and then writes to a
 * container only what differs from its state. A typical test prepares the container through
 * Fixture, collects changes in the list and flushes. The RecordingReceiver hooked to the container
 * returns the written rows as text, where "K=x@2" means value x at position 2 and -1 stands for
 * the whole key. Identities notes the types and ids that a flush assigns. The last two tests cover
 * the temporary ids and the comparison helpers without a container.
 */
#include "ContainerProbe.h"
#include "RecordingReceiver.h"
#include "TicketUpdateDiff.h"
#include "ticket/TicketUpdateList.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <thread>

namespace
{
// A container of memory tickets with ticket (1, 1), and a receiver that
// hears every multi-set the container's tickets take.
struct Fixture
{
    // Members are initialised in the order of declaration, so table has to come first: c and list
    // are built from it.
    HMTICKET_ACCESS table = MTICKET::CreateL(nullptr, ContainerProbe::MemoryTypes().c_str());
    const MTICKET_ADMIN& c = *static_cast<const MTICKET_ADMIN*>(table);
    RecordingReceiver sent;
    TICKET_UPDATE_LIST list{table};

    Fixture()
    {
        c.CreateTicket(1, 1);
        NOTIFICATION_ID id = NI_NEXT;
        c.SetNotification(id, sent.Table(), MTICKET::ENABLE_ALL);
    }
    // The body runs before the members are destroyed, so the receiver is still alive while the
    // container goes away.
    ~Fixture() { MTICKET::Destroy(table); }

    // The rows the flush wrote to ticket (1, 1).
    std::vector<std::string> Flush(bool expected = true)
    {
        // Drops what the test's own preparation wrote to the container, so that the rows returned
        // come from the flush alone.
        sent.Take();
        size_t count = 99;
        EXPECT_EQ(list.FlushToContainer(table, &count, TICKET_UPDATE_CALLBACK()), expected);
        return sent.Take();
    }
};

struct Identities
{
    std::vector<std::string> told;
    TICKET_UPDATE_CALLBACK Callback()
    {
        TICKET_UPDATE_CALLBACK callback;
        // The lambda captures nothing, so it converts to a plain function pointer and finds its
        // object through pContext. That object must outlive the flush.
        callback.pFn = [](void* context, bool mode, int oldVal, int newVal) {
            static_cast<Identities*>(context)->told.push_back(std::string(mode ? "id " : "type ") +
                                                              std::to_string(oldVal) + "->" + std::to_string(newVal));
        };
        callback.pContext = this;
        return callback;
    }
};
} // namespace

TEST(TicketUpdateList, OnlyTheRowsThatDifferAreSent)
{
    const std::vector<std::string> abcd = {"a", "b", "c", "d"};
    const std::vector<std::string> abcde = {"a", "b", "c", "d", "e"};
    const unsigned char raw[] = {1, 2};
    const BIN_STRING bytes(raw, 2);
    struct Case
    {
        const char* what;
        std::vector<std::string> before; // the container's K, empty for none
        std::function<void(TICKET_UPDATE_LIST&)> change;
        std::vector<std::string> rows;
    };
    // The list picks the shorter way to shrink an array. From five elements to three it sends 2
    // deletes instead of 3 writes, the highest position first so that the other index stays valid.
    // From four to two both ways take 2 rows and the array is rewritten: a@-1 replaces it whole
    // and b@1 makes it an array again. A changed first element goes to position 0, since -1 would
    // drop the rest.
    const Case cases[] = {
        {"one element", abcd, [](TICKET_UPDATE_LIST& l) { l.xSetParameter(1, 1, "K", PT_STRING, "x", 2); },
         {"multi 1/1 K=x@2"}},
        {"a scalar over an array", abcd,
         [](TICKET_UPDATE_LIST& l) { l.xSetParameter(1, 1, "K", PT_STRING, "x", POS_NONE); }, {"multi 1/1 K=x@-1"}},
        {"a shorter array by deletes", abcde,
         [](TICKET_UPDATE_LIST& l) { l.SetVectorParameter(1, 1, "K", {"a", "b", "c"}); },
         {"multi 1/1 K=DEL@4 K=DEL@3"}},
        {"a shorter array rewritten", abcd, [](TICKET_UPDATE_LIST& l) { l.SetVectorParameter(1, 1, "K", {"a", "b"}); },
         {"multi 1/1 K=a@-1 K=b@1"}},
        {"element 0 set, not replaced", abcde,
         [](TICKET_UPDATE_LIST& l) { l.SetVectorParameter(1, 1, "K", {"z", "b", "c", "d", "e", "f"}); },
         {"multi 1/1 K=z@0 K=f@5"}},
        {"an appended element", abcd, [](TICKET_UPDATE_LIST& l) { l.AddParameter(1, 1, "K", "e"); },
         {"multi 1/1 K=e@4"}},
        {"a new key", {}, [](TICKET_UPDATE_LIST& l) { l.xSetParameter(1, 1, "N", PT_STRING, "n", POS_NONE); },
         {"multi 1/1 N=n@-1"}},
        {"a deleted key", abcd, [](TICKET_UPDATE_LIST& l) { l.DelParameter(1, 1, "K"); }, {"multi 1/1 K=DEL@-1"}},
        {"a deleted element", abcd, [](TICKET_UPDATE_LIST& l) { l.DelParameter(1, 1, "K", 3); },
         {"multi 1/1 K=DEL@3"}},
    };
    for (const Case& c : cases)
    {
        // A new container and list per case, so that no earlier change shows up in the rows.
        Fixture f;
        if (!c.before.empty())
            f.c.SetVectorParameter(1, 1, "K", c.before);
        c.change(f.list);
        EXPECT_EQ(f.Flush(), c.rows) << c.what;
    }

    // Nothing differs: nothing is sent and the flush reports no write.
    Fixture same;
    same.c.SetParameter(1, 1, "K", "v");
    same.list.xSetParameter(1, 1, "K", PT_STRING, "v", POS_NONE);
    // Deleting a key that the container does not have is no difference either, so it adds no row.
    same.list.DelParameter(1, 1, "Absent");
    EXPECT_TRUE(same.Flush(false).empty());
    // Byte strings are sent every time.
    same.c.SetParameter(1, 1, "B", bytes);
    same.list.xSetParameter(1, 1, "B", PT_BINSTRING, &bytes, POS_NONE);
    EXPECT_EQ(same.Flush().size(), 1u);
}

TEST(TicketUpdateList, CollectedStateAndRefusals)
{
    Fixture f;
    // K is set in the container only, so the list does not know it yet.
    f.c.SetParameter(1, 1, "K", 1);
    EXPECT_TRUE(f.list.IsEmpty());
    // The collected state has no K to delete, but the delete is recorded.
    EXPECT_FALSE(f.list.DelParameter(1, 1, "K"));
    EXPECT_TRUE(f.list.ParameterChanged(1, 1, "K"));
    EXPECT_FALSE(f.list.ParameterExists(1, 1, "K"));
    EXPECT_FALSE(f.list.ParameterChanged(1, 1, "Other"));
    EXPECT_FALSE(f.list.ParameterChanged(2, 2, "K"));
    EXPECT_FALSE(f.list.IsEmpty());

    // Type 99 is refused with the ordinary id 3, while the next test shows it accepted with a
    // temporary id.
    EXPECT_FALSE(f.list.xSetParameter(99, 3, "K", PT_NULL, nullptr, POS_NONE));
    EXPECT_FALSE(f.list.xSetParameter(1, 1, nullptr, PT_NULL, nullptr, POS_NONE));

    // A translation hook may replace a string or refuse it.
    f.list.SetTranslation(
        [](void*, std::string& translation, const char* value) {
            // A refused string makes the set fail and leaves no trace in the list; otherwise the
            // text put into translation is stored, here "ok" as "ok!".
            if (std::string(value) == "bad")
                return TICKET_UPDATE_LIST::TRANSLATION_FAIL;
            translation = std::string(value) + "!";
            return TICKET_UPDATE_LIST::TRANSLATION_DONE;
        },
        nullptr);
    EXPECT_FALSE(f.list.xSetParameter(1, 1, "Refused", PT_STRING, "bad", POS_NONE));
    EXPECT_FALSE(f.list.ParameterChanged(1, 1, "Refused"));
    EXPECT_TRUE(f.list.xSetParameter(1, 1, "T", PT_STRING, "ok", POS_NONE));
    EXPECT_EQ(f.Flush(), (std::vector<std::string>{"multi 1/1 K=DEL@-1 T=ok!@-1"}));
    EXPECT_TRUE(f.list.IsEmpty());

    // An empty list touches nothing.
    size_t count = 5;
    // A list with nothing collected returns true, whereas one whose changes all match the
    // container returns false.
    EXPECT_TRUE(f.list.FlushToContainer(f.table, &count, TICKET_UPDATE_CALLBACK()));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(f.list.FlushToContainer(nullptr, &count, TICKET_UPDATE_CALLBACK()));
}

TEST(TicketUpdateList, TemporaryIdsBecomeNewTicketsAtTheFlush)
{
    Fixture f;
    const TICKET_ID temporary = -9990;
    EXPECT_TRUE(f.list.xSetParameter(99, temporary, "K", PT_STRING, "new", POS_NONE));
    EXPECT_TRUE(f.list.ParameterChanged(-1, temporary, "K")); // collected under type -1
    // At the flush this type takes the place of the -1 under which the entry was collected.
    f.list.SetDefaultTicketType(5);
    Identities identities;
    size_t count = 0;
    EXPECT_TRUE(f.list.FlushToContainer(f.table, &count, identities.Callback()));
    EXPECT_EQ(count, 1u);
    // The type is reported before the id. The new ticket is the first of type 5, so its id is 0.
    EXPECT_EQ(identities.told, (std::vector<std::string>{"type -1->5", "id -9990->0"}));
    TICKET_ID actual = -5;
    // The link from temporary to real id outlives the flush, so callers can look it up afterwards.
    // An unknown id sets the output to -1.
    EXPECT_TRUE(f.list.GetActualTicketID(actual, temporary));
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(f.c.GetStringParameter(5, 0, "K", ""), "new");
    EXPECT_FALSE(f.list.GetActualTicketID(actual, -9991));
    EXPECT_EQ(actual, -1);

    // A ticket the container could not create gave no id.
    MTICKET_ACCESS refusing = *f.table;
    // A copy of the access table with one function replaced: this operation fails for this list,
    // while the container's own table is unchanged.
    refusing.pfnMOperation = [](HMTICKET, TICKET_TYPE, TICKET_ID, TICKET_OP, void*) { return false; };
    TICKET_UPDATE_LIST failing(&refusing);
    failing.xSetParameter(5, temporary, "K", PT_STRING, "lost", POS_NONE);
    EXPECT_FALSE(failing.FlushToContainer(&refusing, &count, TICKET_UPDATE_CALLBACK()));
    actual = 7;
    EXPECT_FALSE(failing.GetActualTicketID(actual, temporary));
    EXPECT_EQ(actual, -1);

    // Without a default type the entry is skipped.
    Fixture none;
    none.list.xSetParameter(99, temporary, "K", PT_STRING, "new", POS_NONE);
    // A null count is allowed. Nothing is created, so the flush reports false.
    EXPECT_FALSE(none.list.FlushToContainer(none.table, nullptr, TICKET_UPDATE_CALLBACK()));
    EXPECT_FALSE(none.c.TicketExists(5, 0));
}

TEST(TicketUpdateList, OneTicketIsFlushedAndDroppedOnItsOwn)
{
    Fixture f;
    f.c.CreateTicket(1, 2);
    f.list.xSetParameter(1, 1, "A", PT_STRING, "a", POS_NONE);
    f.list.xSetParameter(1, 2, "B", PT_STRING, "b", POS_NONE);
    f.list.xSetParameter(3, TI_NEXT, "C", PT_STRING, "c", POS_NONE);
    TICKET_TYPE type = 3;
    TICKET_ID id = TI_NEXT;
    // type and id are passed as variables because the flush writes the result back: TI_NEXT goes
    // in and the new id 0 comes out.
    EXPECT_TRUE(f.list.FlushToContainer(f.table, type, id, nullptr, TICKET_UPDATE_CALLBACK()));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(f.c.GetStringParameter(3, 0, "C", ""), "c");
    // The flushed entry leaves the list, while the entries for (1, 1) and (1, 2) stay collected
    // and unsent.
    EXPECT_FALSE(f.list.ParameterChanged(3, TI_NEXT, "C"));
    EXPECT_TRUE(f.list.ParameterChanged(1, 2, "B"));
    EXPECT_FALSE(f.c.ParameterExists(1, 1, "A"));

    type = 1;
    id = 9;
    EXPECT_FALSE(f.list.FlushToContainer(f.table, type, id, nullptr, TICKET_UPDATE_CALLBACK())); // no such entry
    // Clear drops a ticket's changes without sending them; the second call finds no entry and
    // returns false.
    EXPECT_TRUE(f.list.Clear(1, 2));
    EXPECT_FALSE(f.list.Clear(1, 2));
    EXPECT_FALSE(f.list.IsEmpty());
    EXPECT_TRUE(f.list.Clear(1, 1));
    EXPECT_TRUE(f.list.IsEmpty());
}

TEST(TicketUpdateList, MergeCollectsAnotherTicketsValues)
{
    Fixture f;
    HSTICKET_ACCESS source = CreateTicket(nullptr);
    const STICKET_MODIFY& s = *static_cast<const STICKET_MODIFY*>(source);
    s.SetParameter("Log/Level", 3);
    s.SetVectorParameter("Log/List", std::vector<int>{1, 2});
    s.SetParameter("Other", "o");
    const KEY logKeys[] = {"Log/*", nullptr};
    f.list.Merge(1, 1, source, logKeys);
    EXPECT_TRUE(f.list.ParameterExists(1, 1, "Log/List"));
    EXPECT_FALSE(f.list.ParameterChanged(1, 1, "Other"));
    // A null source changes nothing, so the rows collected before it are still flushed.
    f.list.Merge(1, 1, nullptr, logKeys);
    EXPECT_EQ(f.Flush(), (std::vector<std::string>{"multi 1/1 Log/Level=3@-1 Log/List=1@-1 Log/List=2@1"}));
    // Without patterns all three keys are collected, but the Log values already match the
    // container after the first flush, so only Other is sent.
    f.list.Merge(1, 1, source, nullptr);
    EXPECT_EQ(f.Flush(), (std::vector<std::string>{"multi 1/1 Other=o@-1"}));
    DestroyTicket(source);
}

TEST(TicketUpdateList, TemporaryIdsCycleAndAreHandedOutOnceEach)
{
    const TICKET_ID first = TICKET_UPDATE_LIST::NextTicketID();
    EXPECT_GE(first, -9999);
    EXPECT_LE(first, -2000);
    EXPECT_EQ(TICKET_UPDATE_LIST::NextTicketID(), first == -2000 ? -9999 : first + 1);
    // Two ids are drawn above and 7998 here, which uses up the 8000 ids from -9999 to -2000. The
    // next draw has to be the first one again.
    for (int i = 2; i < 8000; ++i)
        TICKET_UPDATE_LIST::NextTicketID();
    EXPECT_EQ(TICKET_UPDATE_LIST::NextTicketID(), first); // 8000 ids, then again

    // Lists on several threads get ids of their own.
    std::vector<std::vector<TICKET_ID>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& ids : drawn)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 2000; ++i)
                ids.push_back(TICKET_UPDATE_LIST::NextTicketID());
        });
    // The vectors may be read only after the threads have ended.
    for (std::thread& t : threads)
        t.join();
    std::set<TICKET_ID> distinct;
    for (const auto& ids : drawn)
        distinct.insert(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), 8000u);

    // TI_NEXT counts as an id still to be assigned, like the temporary range. -1999 and -10000 lie
    // just outside that range.
    EXPECT_TRUE(TICKET_UPDATE_LIST::TICKET_ID_Next(TI_NEXT));
    EXPECT_TRUE(TICKET_UPDATE_LIST::TICKET_ID_Next(-2000));
    EXPECT_FALSE(TICKET_UPDATE_LIST::TICKET_ID_Next(-1999));
    EXPECT_FALSE(TICKET_UPDATE_LIST::TICKET_ID_Next(-10000));
}

TEST(TicketUpdateDiff, ValuesDifferByTypePositionAndValue)
{
    int one = 1;
    int two = 2;
    double nan = std::numeric_limits<double>::quiet_NaN();
    const SETMULTIPAR a{"K", PT_INT, &one, POS_NONE, false};
    EXPECT_FALSE(ValueDiffers(a, SETMULTIPAR{"K", PT_INT, &one, POS_NONE, false}));
    EXPECT_TRUE(ValueDiffers(a, SETMULTIPAR{"K", PT_INT, &two, POS_NONE, false}));
    EXPECT_TRUE(ValueDiffers(a, SETMULTIPAR{"K", PT_INT, &one, 1, false}));
    // The same bytes under another type count as different, so a change of type alone is sent.
    EXPECT_TRUE(ValueDiffers(a, SETMULTIPAR{"K", PT_U32, &one, POS_NONE, false}));
    const SETMULTIPAR n{"K", PT_DOUBLE, &nan, POS_NONE, false};
    // NaN is not equal to itself, so even a row compared with itself differs.
    EXPECT_TRUE(ValueDiffers(n, n));
    const SETMULTIPAR d{"K", PT_NULL, nullptr, POS_NONE, false};
    // Two deletes of the same key and position carry no value and count as equal.
    EXPECT_FALSE(ValueDiffers(d, d));
    EXPECT_EQ(KeyCompare("a", "b"), -1);
    EXPECT_EQ(KeyCompare("b", "a"), 1);
    // As a signed char 0xff would be negative and sort before "a"; as an unsigned byte it is 255
    // against 97.
    EXPECT_EQ(KeyCompare("\xff", "a"), 1); // byte-wise, unsigned
    EXPECT_TRUE(DifferenceRows(nullptr, nullptr).empty());
}
