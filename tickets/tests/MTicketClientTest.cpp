// A client container connected to a local container in the same process.

#include "ContainerProbe.h"
#include "RecordingReceiver.h"
#include "ticket/MTicketAccessApi.h"

#include <gtest/gtest.h>

namespace
{
// Owns a container table of either kind; the server in Pair is wrapped in it as well. Since the
// destructor destroys the table, an object must not be copied.
struct ClientContainer
{
    HMTICKET_ACCESS table;
    const MTICKET_ADMIN& c;

    // c is initialised from the member table, which works because table is declared first.
    explicit ClientContainer(HMTICKET_ACCESS made) : table(made), c(*static_cast<const MTICKET_ADMIN*>(table)) {}
    ~ClientContainer() { MTICKET::Destroy(table); }
    // Calls the operation slot directly, for options and type and id combinations that the tests
    // want to pass unaltered.
    bool Op(TICKET_TYPE type, TICKET_ID id, TICKET_OP op, void* option) const
    {
        return table->pfnMOperation(table->hMTicket, type, id, op, option);
    }
    // Lists the tickets in the order of the walk, so comparisons with the result depend on that
    // order as well as on the content.
    std::vector<std::pair<TICKET_TYPE, TICKET_ID>> Held() const
    {
        std::vector<std::pair<TICKET_TYPE, TICKET_ID>> held;
        c.WalkTickets(
            [](void* context, TICKET_TYPE type, TICKET_ID id, HSTICKET_ACCESS) {
                static_cast<std::vector<std::pair<TICKET_TYPE, TICKET_ID>>*>(context)->emplace_back(type, id);
                // Returning true keeps the walk going to the next ticket.
                return true;
            },
            &held, TT_ALL);
        return held;
    }
};

// A server with a system ticket and tickets (1, 1) and (2, 1); the client
// is destroyed first.
struct Pair
{
    ClientContainer server{MTICKET::CreateL(nullptr, ContainerProbe::MemoryTypes().c_str())};
    // Members are destroyed in reverse order of declaration. Swapping these two would take the
    // server away while the client is still connected.
    ClientContainer client{MTICKET::CreateC()};
    const MTICKET_ADMIN& s = server.c;
    const MTICKET_ADMIN& c = client.c;

    Pair()
    {
        s.CreateTicket(0, 0);
        s.SetParameter(0, 0, "System/Name", "server");
        s.SetParameter(0, 0, "Other", 2);
        for (TICKET_TYPE type : {1, 2})
        {
            s.CreateTicket(type, 1);
            // The value equals the type, so a read tells which of the two tickets it came from. Of
            // the three keys, SUBSET covers Exact and Pre/x but not Else.
            s.SetParameter(type, 1, "Exact", type);
            s.SetParameter(type, 1, "Pre/x", "px");
            s.SetParameter(type, 1, "Else", "e");
        }
    }
    HMTICKET_NOTIFICATION Server() const { return s.GetNotificationInterface(); }
};

using Held = std::vector<std::pair<TICKET_TYPE, TICKET_ID>>;
const KEY SUBSET[] = {"Exact", "Pre/*", nullptr};
} // namespace

TEST(MTicketClient, ConnectingNeedsAServerThatAcceptsClients)
{
    Pair p;
    RecordingReceiver notAServer;
    EXPECT_TRUE(p.c.IsClient());
    // The receiver has a notification table, but that alone does not make it a server.
    EXPECT_FALSE(p.c.Connect(notAServer.Table(), true));
    EXPECT_FALSE(p.c.Connect(nullptr, true));
    EXPECT_FALSE(p.c.SetParameter(0, 0, "X", 1));
    EXPECT_FALSE(p.c.TicketExists(0, 0));
    // A client offers no entries to clients of its own.
    HMTICKET_NOTIFICATION own = p.c.GetNotificationInterface();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->pfnMClientConnect, nullptr);
    EXPECT_EQ(own->pfnMClientOpenClose, nullptr);
    EXPECT_TRUE(own->bClient);
}

// The second argument of Connect is false for no types, true for every type, or a list ended by
// TT_NONE. The system ticket comes in each case and in full, while the subset limits the tickets
// of the requested types.
TEST(MTicketClient, AConnectedClientHoldsTheSystemTicketAndTheTypesItAskedFor)
{
    Pair p;
    ASSERT_TRUE(p.c.Connect(p.Server(), false, SUBSET));
    EXPECT_EQ(p.client.Held(), (Held{{0, 0}}));
    EXPECT_EQ(p.c.GetStringParameter(0, 0, "System/Name", ""), "server");
    EXPECT_EQ(p.c.GetIntParameter(0, 0, "Other", 0), 2); // the whole ticket, whatever the subset

    ClientContainer all(MTICKET::CreateC());
    ASSERT_TRUE(all.c.Connect(p.Server(), true));
    EXPECT_EQ(all.Held(), (Held{{0, 0}, {1, 1}, {2, 1}}));
    // Connecting by type takes one reference on each ticket it brings.
    EXPECT_EQ(all.c.GetRetainCounter(1, 1), 1u);

    ClientContainer some(MTICKET::CreateC());
    const TICKET_TYPE types[] = {2, TT_NONE};
    ASSERT_TRUE(some.c.Connect(p.Server(), types, SUBSET));
    EXPECT_EQ(some.Held(), (Held{{0, 0}, {2, 1}}));
    EXPECT_FALSE(some.c.ParameterExists(2, 1, "Else"));
    EXPECT_EQ(some.c.GetStringParameter(2, 1, "Pre/x", ""), "px");

    // Tickets the server makes later reach the clients of their type.
    ASSERT_NE(p.s.CreateTicket(2, 9), nullptr);
    EXPECT_TRUE(some.c.TicketExists(2, 9));
    EXPECT_TRUE(all.c.TicketExists(2, 9));
    // This client asked for no types, so it is not told of the new ticket.
    EXPECT_FALSE(p.c.TicketExists(2, 9));
}

// A write goes to the server, which pushes the change back into the client's copy before the call
// returns. That is why the next read, answered from the copy, already sees it.
TEST(MTicketClient, WritesGoToTheServerAndAreReadBackAtOnce)
{
    Pair p;
    ASSERT_TRUE(p.c.Connect(p.Server(), true));
    EXPECT_TRUE(p.c.SetParameter(1, 1, "Exact", 5));
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 5);
    EXPECT_EQ(p.s.GetIntParameter(1, 1, "Exact", 0), 5);
    EXPECT_TRUE(p.c.SetVectorParameter(1, 1, "List", std::vector<std::string>{"a", "b", "c"}));
    std::vector<std::string> list;
    EXPECT_TRUE(p.c.GetVectorParameter(1, 1, "List", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(p.c.DelParameter(1, 1, "Else"));
    EXPECT_FALSE(p.c.ParameterExists(1, 1, "Else"));
    EXPECT_FALSE(p.s.ParameterExists(1, 1, "Else"));

    // Changes made at the server by others arrive too.
    EXPECT_TRUE(p.s.SetParameter(1, 1, "Exact", 6));
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 6);
    EXPECT_TRUE(p.s.Clear(2, 1));
    EXPECT_FALSE(p.c.ParameterExists(2, 1, "Exact"));

    // A proxy's own operations.
    HSTICKET_ACCESS proxy = p.c.OpenTicket(1, 1);
    // The proxy is the client's own single ticket table. It has to answer the same operations as a
    // real ticket, which the calls below try directly.
    ASSERT_NE(proxy, nullptr);
    const STICKET_MODIFY& t = *static_cast<const STICKET_MODIFY*>(proxy);
    unsigned int size = 0;
    EXPECT_TRUE(proxy->pfnSOperation(proxy->hSTicket, STICKET_OP_SIZE, &size));
    EXPECT_EQ(size, 5u); // Exact, Pre/x and three list elements
    EXPECT_TRUE(proxy->pfnSOperation(proxy->hSTicket, STICKET_OP_FLUSH, nullptr));
    int hops = 0;
    // A deletion notice does not count as an operation of the proxy: it is refused and the values
    // stay, as the read after it shows.
    EXPECT_FALSE(proxy->pfnSOperation(proxy->hSTicket, STICKET_OP_DEL_NOTIF, &hops));
    EXPECT_EQ(t.GetIntParameter("Exact", 0), 6);

    // Lock slots are the server's.
    TICKETLOCK_OWNER holder = TLO_NONE;
    // Taken through the client and seen at the server, so clients and server compete for the same
    // slot.
    EXPECT_TRUE(p.c.TryLock(1, 1, 2, holder, 8));
    EXPECT_TRUE(p.s.Locked(1, 1, 2, holder));
    EXPECT_EQ(holder, 8);
}

TEST(MTicketClient, APartialSubsetRefusesKeysOutsideIt)
{
    Pair p;
    ASSERT_TRUE(p.c.Connect(p.Server(), false));
    // The client asked for no types when connecting, so this call opens the server's existing
    // ticket, limited to SUBSET.
    ASSERT_NE(p.c.CreateTicket(1, 1, SUBSET), nullptr);
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 1);
    EXPECT_FALSE(p.c.ParameterExists(1, 1, "Else"));

    EXPECT_TRUE(p.c.SetParameter(1, 1, "Exact", 10));
    EXPECT_TRUE(p.c.SetParameter(1, 1, "Pre/y", 11));
    // Refused rather than sent: the client could never read back a key outside its subset. The
    // server still holds "e".
    EXPECT_FALSE(p.c.SetParameter(1, 1, "Else", "changed"));
    EXPECT_EQ(p.s.GetStringParameter(1, 1, "Else", ""), "e");
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Pre/y", 0), 11);

    int value = 12;
    SETMULTIPAR rows[] = {{"Exact", PT_INT, &value, POS_NONE, false},
                          {"Outside", PT_INT, &value, POS_NONE, false},
                          {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    // One row outside the subset rejects the whole table. Exact keeps 10 instead of 12, and not
    // even its row is marked as done.
    EXPECT_FALSE(p.c.SetMultiParameter(1, 1, rows));
    EXPECT_FALSE(rows[0].result);
    EXPECT_EQ(p.s.GetIntParameter(1, 1, "Exact", 0), 10);

    // Changes outside the subset made at the server do not arrive.
    EXPECT_TRUE(p.s.SetParameter(1, 1, "Else", "server"));
    EXPECT_FALSE(p.c.ParameterExists(1, 1, "Else"));

    // A new subset empties the copy and brings the values of the keys added.
    const KEY more[] = {"Else", nullptr};
    EXPECT_TRUE(p.c.SetPartial(1, 1, more));
    EXPECT_EQ(p.c.GetStringParameter(1, 1, "Else", ""), "server");
    // Exact is not in the new list but is still readable, so the keys are added to the earlier
    // subset and do not replace it.
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 10);
}

// A client's references are its own. Each CreateTicket takes one, and the ticket closes only with
// the last.
TEST(MTicketClient, ReferencesDecideWhenATicketCloses)
{
    Pair p;
    RecordingReceiver heard;
    NOTIFICATION_ID id = NI_NEXT;
    ASSERT_TRUE(p.c.Connect(p.Server(), false));
    ASSERT_TRUE(p.c.SetNotification(id, heard.Table(), true));
    EXPECT_EQ(p.c.CreateTicket(7, 7), nullptr); // the server has no such ticket
    EXPECT_FALSE(p.c.TicketExists(7, 7));

    ASSERT_NE(p.c.CreateTicket(1, 1), nullptr);
    EXPECT_EQ(p.c.GetRetainCounter(1, 1), 1u);
    // Take returns what was recorded and empties it, so the next check sees only notices that came
    // after this point.
    heard.Take();
    ASSERT_NE(p.c.CreateTicket(1, 1), nullptr);
    EXPECT_EQ(p.c.GetRetainCounter(1, 1), 2u);
    EXPECT_TRUE(heard.Take().empty());
    EXPECT_FALSE(p.c.CloseTicket(1, 1));
    EXPECT_TRUE(p.c.TicketExists(1, 1));
    // The refused close left the counter at 2, and this operation returns the value from before
    // its change. It leaves 1, so the next close succeeds.
    EXPECT_EQ(p.c.RetainCounterOperation(1, 1, -1), 2);
    EXPECT_TRUE(p.c.CloseTicket(1, 1));
    EXPECT_FALSE(p.c.TicketExists(1, 1));
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"op 1/1 8"}));
    EXPECT_TRUE(p.s.TicketExists(1, 1)); // closing is the client's affair

    // After the close the server no longer pushes the ticket.
    EXPECT_TRUE(p.s.SetParameter(1, 1, "Exact", 3));
    EXPECT_FALSE(p.c.TicketExists(1, 1));
    ASSERT_NE(p.c.CreateTicket(1, 1), nullptr);
    ASSERT_NE(p.c.CreateTicket(1, 1), nullptr);
    bool force = true;
    // With force set, the ticket closes in one call although two references are held.
    EXPECT_TRUE(p.client.Op(1, 1, MTICKET_OP_CLOSE, &force));

    // Deleting goes to the server; its echo drops the client's reference.
    ASSERT_NE(p.c.CreateTicket(2, 1), nullptr);
    EXPECT_TRUE(p.c.DeleteTicket(2, 1));
    EXPECT_FALSE(p.s.TicketExists(2, 1));
    EXPECT_FALSE(p.c.TicketExists(2, 1));

    // A new ticket made through the client is made at the server.
    const TICKET_ID next = p.c.CreateNextTicket(3);
    // The server picks the id; type 3 has no tickets yet, so it is 0.
    EXPECT_EQ(next, 0);
    EXPECT_TRUE(p.s.TicketExists(3, 0));
    EXPECT_TRUE(p.c.TicketExists(3, 0));
}

TEST(MTicketClient, GarbageIsCollectedWhenTheServerSaysSo)
{
    Pair p;
    RecordingReceiver heard;
    ASSERT_TRUE(p.c.Connect(p.Server(), false));
    NOTIFICATION_ID id = NI_NEXT;
    // The receiver asks for no types and still hears the collection notice, which belongs to no
    // single ticket.
    ASSERT_TRUE(p.c.SetNotification(id, heard.Table(), false));
    // A client does not start a collection itself. The call fails and its receivers hear nothing.
    EXPECT_FALSE(p.c.CollectGarbage(1));
    EXPECT_TRUE(heard.Take().empty());
    EXPECT_TRUE(p.s.CollectGarbage(1));
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"op -3/-3 113"}));

    unsigned int size = 0;
    EXPECT_FALSE(p.client.Op(TT_ALL, 0, STICKET_OP_FLUSH, nullptr));
    EXPECT_FALSE(p.client.Op(TT_ALL, TI_ALL, STICKET_OP_SIZE, &size));
    EXPECT_FALSE(p.client.Op(0, 0, MTICKET_OP_CREATE_CLEAR, nullptr));
    // Clearing every ticket is passed on to the server. Other is gone there, although this client
    // asked for no tickets beyond the system ticket.
    EXPECT_TRUE(p.client.Op(TT_ALL, TI_ALL, STICKET_OP_CLEAR, nullptr));
    EXPECT_FALSE(p.s.ParameterExists(0, 0, "Other"));
}

TEST(MTicketClient, ADisconnectedClientKeepsItsCopiesButCannotWrite)
{
    Pair p;
    ASSERT_TRUE(p.c.Connect(p.Server(), true));
    // Opened before disconnecting, because OpenTicket fails afterwards. The proxy remains usable
    // for showing that clearing through it is refused too.
    HSTICKET_ACCESS proxy = p.c.OpenTicket(1, 1);
    ASSERT_NE(proxy, nullptr);
    p.c.Disconnect();
    EXPECT_EQ(p.c.OpenTicket(1, 1), nullptr); // operations need the connection
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 1);
    EXPECT_FALSE(p.c.SetParameter(1, 1, "Exact", 2));
    EXPECT_FALSE(p.c.Clear(1, 1));
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 1);
    EXPECT_TRUE(p.s.SetParameter(1, 1, "Exact", 3));
    // The server now has 3, but without a connection the push does not arrive. Reads go on
    // returning the last copy.
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 1);
    TICKETLOCK_OWNER holder = TLO_NONE;
    EXPECT_FALSE(p.c.TryLock(1, 1, 2, holder, 8));
    EXPECT_FALSE(proxy->pfnSOperation(proxy->hSTicket, STICKET_OP_CLEAR, nullptr));
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 1);
    // A close notice without its counter is refused.
    HMTICKET_NOTIFICATION pushes = p.c.GetNotificationInterface();
    EXPECT_FALSE(pushes->pfnMOperation(pushes->hMTicket, 1, 1, STICKET_OP_CLOSE_NOTIF, nullptr));
    EXPECT_FALSE(pushes->pfnMSetParameter(pushes->hMTicket, 5, 5, "K", PT_NULL, nullptr, POS_NONE)); // not held
    // Connecting again brings the server's values back.
    ASSERT_TRUE(p.c.Connect(p.Server(), true));
    // The earlier copy still said 1, so connecting again refreshes tickets the client already
    // holds.
    EXPECT_EQ(p.c.GetIntParameter(1, 1, "Exact", 0), 3);
}

TEST(MTicketClient, PathsTravelDecodedAndAreKeptEncoded)
{
    Pair p;
    // The value 3 enables both directions. These settings have to be in place before Connect,
    // since the client takes its folder variables from the system ticket it receives.
    p.s.SetParameter(0, 0, "System/UseFolderVariables", 3);
    p.s.SetParameter(0, 0, "System/Folders/Temp", "/srv/tmp");
    p.s.SetParameter(1, 1, "Path", "/srv/tmp/a");
    ASSERT_TRUE(p.c.Connect(p.Server(), true));
    ASSERT_NE(p.c.GetFolderVariables(), nullptr);
    // The server stores /srv/tmp/a; the client encodes the value as it arrives. Ticket (0, 0) is
    // exempt, otherwise the Temp setting would be encoded as $(TEMP), naming itself.
    EXPECT_EQ(p.c.GetStringParameter(1, 1, "Path", ""), "$(TEMP)/a");
    EXPECT_EQ(p.c.GetStringParameter(0, 0, "System/Folders/Temp", ""), "/srv/tmp"); // the system ticket as it is

    RecordingReceiver heard;
    NOTIFICATION_ID id = NI_NEXT;
    const TICKET_TYPE types[] = {1, TT_NONE};
    ASSERT_TRUE(p.c.SetNotification(id, heard.Table(), types));
    heard.Take();
    // The round trip of one write: $(TEMP)/b is decoded to /srv/tmp/b for the server, pushed back
    // in that form and encoded again for the client's copy.
    EXPECT_TRUE(p.c.SetParameter(1, 1, "Path", "$(TEMP)/b"));
    EXPECT_EQ(p.s.GetStringParameter(1, 1, "Path", ""), "/srv/tmp/b");
    EXPECT_EQ(p.c.GetStringParameter(1, 1, "Path", ""), "$(TEMP)/b");
    // The client's receivers hear the value as the server pushed it.
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"set 1/1 Path=/srv/tmp/b@-1"}));
}
