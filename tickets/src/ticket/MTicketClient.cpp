/*
 * Implements a container that works through two function tables: Interface takes the application's
 * calls, NotificationInterface takes what the server pushes. An application's operation is
 * forwarded over Connection, either directly or by a proxy ticket, and the resulting push comes
 * back through the Server... methods, which change the proxy under its ticket's mutex. The
 * forwarding paths therefore hold no ticket mutex while they call the server. Connection has to be
 * set by a connect before operations, locks or ticket creation can succeed. Each held ticket has a
 * retain counter that decides when its proxy goes.
 */
#include "MTicketClient.h"

#include "MTicketValueSlots.h"
#include "ticket/FolderVariables.h"

#include <algorithm>

namespace
{
struct CLIENT_SLOTS_KIND
{
    static constexpr const char* Name = "MTICKET_CLIENT";
    // The proxies send writes to the server, whose echo takes the ticket's
    // mutex again: it is not held during a write.
    static constexpr bool LockWrites = false;
};
typedef MTICKET_VALUE_SLOTS<CLIENT_SLOTS_KIND> CLIENT_SLOTS;

// The cast is unchecked: the handle must come from a container of this class, as it does for calls
// through the tables set up in the constructor.
MTICKET_CLIENT& Client(HMTICKET hMTicket)
{
    return static_cast<MTICKET_CLIENT&>(*hMTicket);
}
} // namespace

HMTICKET_ACCESS MTICKET::CreateC()
{
    try
    {
        return (new MTICKET_CLIENT())->GetInterface();
    }
    catch (...)
    {
        return nullptr;
    }
}

// The last four slots of the notification table are null. They are the places where the local
// container puts its lock, its two client connects and its notification switch, so no further
// client can register or lock through this one.
MTICKET_CLIENT::MTICKET_CLIENT()
    : Interface(this, true, &CLIENT_SLOTS::GetParameter, &CLIENT_SLOTS::GetMultiParameter,
                &CLIENT_SLOTS::WalkParameter, &CLIENT_SLOTS::WalkTickets, &CLIENT_SLOTS::SetParameter,
                &CLIENT_SLOTS::SetMultiParameter, &MergeTicket, &Operation, &Lock,
                &MTICKET::SetNotification, &MTICKET::EnDisNotification, &GetNotificationInterface, &Connect,
                &MTICKET::CreateTicket, &MTICKET::CreateNextTicket, &MTICKET::SetNotification, &Connect,
                &MTICKET::QueueAfterNotification, &MTICKET::EnableDefaultNotification),
      NotificationInterface(this, true, &ServerSetParameter, &ServerSetMultiParameter, &ServerOperation, nullptr,
                            nullptr, nullptr, nullptr)
{
}

// Signing off comes first, while the proxies still exist for anything the server pushes. The
// explicit clearing is needed because Tickets belongs to the base class and would otherwise be
// destroyed after Connection.
MTICKET_CLIENT::~MTICKET_CLIENT()
{
    Disconnect();
    // The proxies refer to the connection: they go while it is there.
    for (auto& tickets : Tickets)
        tickets.clear();
}

// The common part of both connect forms: registerAtServer makes the actual call and its result
// decides whether the connection stays.
template <typename REGISTER>
bool MTICKET_CLIENT::ConnectThrough(HMTICKET_NOTIFICATION hServer, REGISTER registerAtServer)
{
    if (hServer == nullptr)
    {
        Disconnect();
        return false;
    }
    // Set before the call: the server pushes tickets while it registers.
    Connection.hServer = hServer;
    // The registration passes this field to the server, and Disconnect hands it back later, so it
    // has to be set before registerAtServer runs.
    Connection.ClientNotificationID = NI_NEXT;
    if (!registerAtServer(*hServer))
    {
        // A refused registration must not leave the server pointer behind, as a non-null hServer
        // is what Operation, Lock and CreateTicket take for being connected.
        Connection = SERVER_CONNECTION();
        return false;
    }
    return true;
}

bool MTICKET_CLIENT::Connect(HMTICKET_NOTIFICATION hServer, bool defaultEnabled, const KEY* partialTable)
{
    // The lambda reads Connection only when ConnectThrough calls it, after the fields have been
    // set. A server without this slot counts as a refusal.
    return ConnectThrough(hServer, [&](const MTICKET_NOTIFICATION& server) {
        return server.pfnMClientConnect != nullptr &&
               server.pfnMClientConnect(server.hMTicket, Connection.ClientNotificationID, &NotificationInterface,
                                        defaultEnabled, partialTable);
    });
}

bool MTICKET_CLIENT::Connect(HMTICKET_NOTIFICATION hServer, const TICKET_TYPE* pDefaultEnabled,
                             const KEY* partialTable)
{
    return ConnectThrough(hServer, [&](const MTICKET_NOTIFICATION& server) {
        return server.pfnMClientConnect2 != nullptr &&
               server.pfnMClientConnect2(server.hMTicket, Connection.ClientNotificationID, &NotificationInterface,
                                         pDefaultEnabled, partialTable);
    });
}

// Works from copies of the server and the ID, because Connection is reset before the server is
// called. Calling it while not connected does nothing more.
void MTICKET_CLIENT::Disconnect()
{
    HMTICKET_NOTIFICATION server = Connection.hServer;
    NOTIFICATION_ID id = Connection.ClientNotificationID;
    // Not connected from here on: later writes fail at once instead of
    // reaching a server that no longer pushes back.
    Connection = SERVER_CONNECTION();
    if (server == nullptr || server->pfnMClientConnect == nullptr)
        return;
    try
    {
        // The null notification table in place of a client's is the sign-off. This slot is used
        // for both connect forms, so a server that offers only the list form is not called.
        server->pfnMClientConnect(server->hMTicket, id, nullptr, false, nullptr);
    }
    catch (...)
    {
        Log(0, "MTICKET_CLIENT::Disconnect() catch(...)");
    }
}

// The table entry for both forms: it picks the member overload by the type of defaults and keeps
// exceptions from crossing the function table, turning them into a logged false.
template <typename DEFAULTS>
bool MTICKET_CLIENT::Connect(HMTICKET hMTicket, HMTICKET_NOTIFICATION hServer, DEFAULTS defaults,
                             const KEY* partialTable)
{
    if (hMTicket == nullptr)
        return false;
    try
    {
        return Client(hMTicket).Connect(hServer, defaults, partialTable);
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET_CLIENT::Connect() catch(...)");
        return false;
    }
}

HMTICKET_NOTIFICATION MTICKET_CLIENT::GetNotificationInterface(HMTICKET hMTicket)
{
    return hMTicket == nullptr ? nullptr : Client(hMTicket).GetNotificationInterface();
}

bool MTICKET_CLIENT::MergeTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                 HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear)
{
    return MergeInto(hMTicket, ticketType, ticketID, hSTicketSrc, partialTable, clear,
                     "MTICKET_CLIENT::MergeTicket(%d, %d) catch(...)");
}

// Locks are decided by the server alone: the proxy is not asked, no ticket mutex is taken here,
// and the server's answer and its change to owner go back as they are. Without a connection every
// lock or unlock fails.
bool MTICKET_CLIENT::Lock(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKETLOCK_ID id,
                          TICKETLOCK_OWNER* owner, bool lockit)
{
    if (hMTicket == nullptr)
        return false;
    try
    {
        HMTICKET_NOTIFICATION server = Client(hMTicket).Connection.hServer;
        return server != nullptr && server->pfnMLock != nullptr &&
               server->pfnMLock(server->hMTicket, ticketType, ticketID, id, owner, lockit);
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET_CLIENT::Lock(%d, %d, %d) catch(...)", ticketType, ticketID, id);
        return false;
    }
}

bool MTICKET_CLIENT::Operation(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                               void* option)
{
    if (hMTicket == nullptr)
        return false;
    MTICKET_CLIENT& client = Client(hMTicket);
    try
    {
        // This test covers everything below it: MOperation and OpenAtServer dereference hServer
        // without testing it again. It also makes operations that need no server, such as the
        // instance query, fail while not connected.
        if (client.Connection.hServer == nullptr)
            return false;
        return operation.IsSTICKET_OP() ? client.SOperation(ticketType, ticketID, operation, option)
                                        : client.MOperation(ticketType, ticketID, operation, option);
    }
    catch (...)
    {
        client.Log(0, "MTICKET_CLIENT::Operation(%d, %d, %d) catch(...)", ticketType, ticketID, operation.GetInt());
        return false;
    }
}

// Serves the operations aimed at tickets: the instance query, a walk over many tickets, or one
// proxy.
bool MTICKET_CLIENT::SOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, STICKET_OP operation, void* option)
{
    // Answered before the ticket type and ID are looked at, so any pair will do.
    if (operation == STICKET_OP_GETINSTANCE)
    {
        if (option == nullptr)
            return false;
        *static_cast<HSTICKET_INSTANCE*>(option) = hSTicketInstance;
        return true;
    }
    if (ticketType == TT_ALL || ticketID == TI_ALL)
    {
        // Many tickets can be named in two ways, all types with all IDs, or one valid type with
        // all IDs. All types with the single ID 5 is refused.
        if (ticketID != TI_ALL || (ticketType != TT_ALL && !TICKET_TYPE_Valid(ticketType)))
            return false;
        switch (operation)
        {
        case STICKET_OP_CLEAR:
        case STICKET_OP_SET_PARTIAL:
            // Both call the server, whose echo takes the ticket's mutex.
            return OperateOnAll(ticketType, operation, option, false);
        case STICKET_OP_NOTIFICATION:
            return OperateOnAll(ticketType, operation, option, true);
        default:
            return false;
        }
    }
    // The proxy's own table carries the operation out. Unlike in SServerOperation no mutex is held
    // around the call, since a write leads to an echo that needs it.
    HSTICKET_ACCESS proxy = OpenTicket(ticketType, ticketID);
    return proxy != nullptr && proxy->pfnSOperation(proxy->hSTicket, operation, option);
}

bool MTICKET_CLIENT::MOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, MTICKET_OP operation, void* option)
{
    switch (operation)
    {
    case MTICKET_OP_CREATE:
        if (!TICKET_Valid(ticketType, ticketID))
            return false;
        // A ticket already held only gains a reference and the server is not asked. Otherwise the
        // server's consent is not enough: the proxy must also be there afterwards, which the
        // second lookup proves.
        if (TryIncrementRetain(ticketType, ticketID))
            return true;
        // The server answers by pushing the ticket, which makes the proxy.
        return OpenAtServer(ticketType, ticketID, static_cast<const KEY*>(option)) &&
               OpenTicket(ticketType, ticketID) != nullptr;
    case MTICKET_OP_CREATE_NEXT:
    {
        // The option is required because the new ticket's ID is returned through it.
        if (!TICKET_TYPE_Valid(ticketType) || option == nullptr)
            return false;
        const MTICKET_NOTIFICATION& server = *Connection.hServer;
        if (!server.pfnMOperation(server.hMTicket, ticketType, ticketID, MTICKET_OP_CREATE_NEXT, option))
            return false;
        // Reads the ID the server has just stored in the option. The result is not used: true
        // means that the server made the ticket, not that a proxy for it exists here.
        OpenAtServer(ticketType, *static_cast<TICKET_ID*>(option), nullptr);
        return true;
    }
    case MTICKET_OP_DELETE:
    {
        // Only the request goes out here. The proxy is dropped when the server pushes the delete
        // back and MServerOperation handles it.
        if (!TICKET_Valid(ticketType, ticketID))
            return false;
        const MTICKET_NOTIFICATION& server = *Connection.hServer;
        return server.pfnMOperation(server.hMTicket, ticketType, ticketID, MTICKET_OP_DELETE, option);
    }
    case MTICKET_OP_CLOSE:
    {
        // A null option means not forced.
        const bool force = option != nullptr && *static_cast<bool*>(option);
        if (!TICKET_Valid(ticketType, ticketID) || !TicketCloseable(ticketType, ticketID, force))
            return false;
        const MTICKET_NOTIFICATION& server = *Connection.hServer;
        // The server hears of the close before the proxy goes. Its answer is not used, so the
        // proxy is closed in either case.
        if (server.pfnMClientOpenClose != nullptr)
            server.pfnMClientOpenClose(server.hMTicket, ticketType, ticketID, Connection.ClientNotificationID, false,
                                       nullptr);
        return CloseTicket(ticketType, ticketID, force);
    }
    case MTICKET_OP_CREATE_CLEAR:
    case MTICKET_OP_CREATE_NOTIF:
    case MTICKET_OP_COLLECT_GARBAGE:
        // Only the server sends these.
        return false;
    default:
        return AnswerContainerOperation(ticketType, ticketID, operation, option);
    }
}

// Asks the server to open the ticket for this client; the same slot with false closes it. The
// caller must have made sure that hServer is not null.
bool MTICKET_CLIENT::OpenAtServer(TICKET_TYPE ticketType, TICKET_ID ticketID, const KEY* partialTable)
{
    const MTICKET_NOTIFICATION& server = *Connection.hServer;
    return server.pfnMClientOpenClose != nullptr &&
           server.pfnMClientOpenClose(server.hMTicket, ticketType, ticketID, Connection.ClientNotificationID, true,
                                      partialTable);
}

template <typename CALL>
bool MTICKET_CLIENT::OnProxy(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, const char* failureText,
                             CALL call)
{
    if (hMTicket == nullptr || !TICKET_Valid(ticketType, ticketID))
        return false;
    try
    {
        MTICKET_CLIENT& client = Client(hMTicket);
        // Held over both the lookup and the call, so the proxy cannot be deleted by another thread
        // in between.
        SysLib::MUTEX_LOCK lock(client.GetMutexInstance(ticketType, ticketID));
        // Pushes use the proxy's server-side table. Its ordinary table would send a write to the
        // server again instead of storing it in the proxy.
        HSTICKET_NOTIFICATION proxy = client.ServerOpenTicket(ticketType, ticketID);
        return proxy != nullptr && call(*proxy);
    }
    catch (...)
    {
        hMTicket->Log(0, failureText, ticketType, ticketID);
        return false;
    }
}

bool MTICKET_CLIENT::ServerSetParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, KEY key,
                                        PARAM_TYPE paramType, const void* value, int pos)
{
    return OnProxy(hMTicket, ticketType, ticketID, "MTICKET_CLIENT::ServerSetParameter(%d, %d) catch(...)",
                   [&](const STICKET_NOTIFICATION& proxy) {
                       return proxy.pfnSSetParameter(proxy.hSTicket, key, paramType, value, pos);
                   });
}

bool MTICKET_CLIENT::ServerSetMultiParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                             SETMULTIPAR* table)
{
    return OnProxy(hMTicket, ticketType, ticketID, "MTICKET_CLIENT::ServerSetMultiParameter(%d, %d) catch(...)",
                   [&](const STICKET_NOTIFICATION& proxy) { return proxy.pfnSSetMultiPar(proxy.hSTicket, table); });
}

// Receives the operations the server pushes and gives RunOperation one callable for ticket
// operations and one for container operations. Unlike Operation it does not test the connection.
bool MTICKET_CLIENT::ServerOperation(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                     TICKET_OP operation, void* option)
{
    if (hMTicket == nullptr)
        return false;
    MTICKET_CLIENT& client = Client(hMTicket);
    return client.RunOperation(
        ticketType, ticketID, operation, option, "MTICKET_CLIENT::ServerOperation(%d, %d, %d) catch(...)",
        [&] { return client.SServerOperation(ticketType, ticketID, operation, option); },
        [&] { return client.MServerOperation(ticketType, ticketID, operation, option); });
}

bool MTICKET_CLIENT::SServerOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, STICKET_OP operation, void* option)
{
    // Operations on all tickets are not taken from the server here: the pair must name one ticket.
    if (!TICKET_Valid(ticketType, ticketID))
        return false;
    SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
    HSTICKET_NOTIFICATION proxy = ServerOpenTicket(ticketType, ticketID);
    return proxy != nullptr && proxy->pfnSOperation(proxy->hSTicket, operation, option);
}

// Few container operations make sense as a push: create-or-clear, delete and garbage collection.
// Everything else is refused, among it the create that an application may request.
bool MTICKET_CLIENT::MServerOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, MTICKET_OP operation, void* option)
{
    switch (operation)
    {
    case MTICKET_OP_CREATE_CLEAR:
        return ServerCreateOrClearTicket(ticketType, ticketID, static_cast<const KEY*>(option));
    case MTICKET_OP_DELETE:
        // The server passes deletes on without an option: one reference goes.
        return DeleteTicket(ticketType, ticketID, option != nullptr && *static_cast<bool*>(option));
    case MTICKET_OP_COLLECT_GARBAGE:
        return AnswerContainerOperation(ticketType, ticketID, operation, option);
    default:
        return false;
    }
}

// Makes the proxy for a ticket, or adds a reference if it is there already. Nothing is asked of
// the server, yet a connection is required because the proxy keeps referring to it.
bool MTICKET_CLIENT::CreateTicket(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    if (!TICKET_Valid(ticketType, ticketID) || Connection.hServer == nullptr)
        return false;
    // Kept outside the block so that the notification can run after this lock has been released.
    HSTICKET_ACCESS made = nullptr;
    {
        SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
        TICKET_ENTRY& entry = DoCreateTicket(ticketType, ticketID);
        if (entry.hSTicketAccess != nullptr)
        {
            // The counter stops at 1000: 999 becomes 1000, and 1000 stays 1000.
            entry.RetainCounter = std::min(entry.RetainCounter + 1, 1000u);
            return true;
        }
        const STICKET_WHOAMI whoami = NewTicketIdentity(ticketType, ticketID);
        entry.hSTicketAccess = STICKET::CCreate(Connection, entry.hSTicketServerAccess, whoami);
        made = entry.hSTicketAccess;
    }
    // Reached only for a ticket that was not there before; an added reference returns above
    // without a notification.
    NotifyCreateTicket(ticketType, ticketID, made, nullptr);
    return made != nullptr;
}

// Prepares a proxy for a ticket's values: an existing one is emptied, a missing one is created,
// and then the partial key table is set on it. A failed clear ends the push before the table is
// touched.
bool MTICKET_CLIENT::ServerCreateOrClearTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, const KEY* key_table)
{
    if (!TICKET_Valid(ticketType, ticketID))
        return false;
    SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
    HSTICKET_NOTIFICATION proxy = ServerOpenTicket(ticketType, ticketID);
    if (proxy != nullptr)
    {
        if (!proxy->pfnSOperation(proxy->hSTicket, STICKET_OP_CLEAR, nullptr))
            return false;
    }
    else
    {
        // The folder variables come at the first ticket pushed after the
        // system ticket, which holds the folders by then.
        if (FolderVariableRequest)
        {
            FolderVariableRequest = false;
            pclFolderVariables = CreateFolderVariables(&Interface);
        }
        // The mutex is already held and CreateTicket locks it again on the same thread, so it has
        // to be recursive. Whether creation worked is judged by the lookup that follows, not by
        // the result.
        CreateTicket(ticketType, ticketID);
        proxy = ServerOpenTicket(ticketType, ticketID);
        if (proxy == nullptr)
            return false;
    }
    // Set after the branch above, so the push of ticket (0, 0) itself does not build the
    // variables. With (0, 0) followed by a new ticket (3, 5), the flag is raised at the first push
    // and used up at the second.
    if (pclFolderVariables == nullptr && ticketType == 0 && ticketID == 0)
        FolderVariableRequest = true;
    // Done for new and for cleared proxies alike, and also with a null table. The cast is needed
    // only because options travel as void*.
    return proxy->pfnSOperation(proxy->hSTicket, STICKET_OP_SET_PARTIAL, const_cast<KEY*>(key_table));
}

// False means that the ticket is not held here, which sends MOperation on to the server.
bool MTICKET_CLIENT::TryIncrementRetain(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
    TICKET_ENTRY* entry = DoOpenTicket(ticketType, ticketID);
    if (entry == nullptr)
        return false;
    entry->RetainCounter = std::min(entry->RetainCounter + 1, 1000u);
    return true;
}

// A test without side effects: true if the close is forced or just one reference is left. The
// mutex is released on return, so CloseTicket looks the entry up again and does not rely on this
// answer.
bool MTICKET_CLIENT::TicketCloseable(TICKET_TYPE ticketType, TICKET_ID ticketID, bool force)
{
    SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
    const TICKET_ENTRY* entry = DoOpenTicket(ticketType, ticketID);
    return entry != nullptr && (force || entry->RetainCounter == 1);
}

// Gives up one reference, or all with force, and returns true only when the entry is really
// removed. A counter of 3 becomes 2 and gives false; a counter of 1, or 3 with force, becomes 0
// and the proxy goes.
bool MTICKET_CLIENT::DeleteTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, bool force)
{
    if (!TICKET_Valid(ticketType, ticketID))
        return false;
    SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
    TICKET_ENTRY* entry = DoOpenTicket(ticketType, ticketID);
    if (entry == nullptr)
        return false;
    entry->RetainCounter = force || entry->RetainCounter <= 1 ? 0 : entry->RetainCounter - 1;
    if (entry->RetainCounter > 0)
        return false;
    DoDeleteTicket(ticketType, ticketID);
    return true;
}

bool MTICKET_CLIENT::CloseTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, bool force)
{
    {
        SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
        const TICKET_ENTRY* entry = DoOpenTicket(ticketType, ticketID);
        // The same condition by which DeleteTicket removes an entry, so receivers are not told of
        // a close that merely lowers the counter.
        const bool last = entry != nullptr && (force || entry->RetainCounter <= 1);
        if (last && entry->hSTicketServerAccess != nullptr && entry->hSTicketAccess != nullptr)
        {
            // The proxy's receivers hear of the close before it goes.
            int hops = 0;
            entry->hSTicketServerAccess->pfnSOperation(entry->hSTicketServerAccess->hSTicket, STICKET_OP_CLOSE_NOTIF,
                                                       &hops);
        }
    }
    return DeleteTicket(ticketType, ticketID, force);
}

// The caller has to hold the ticket's mutex, as all callers here do: the table belongs to the
// proxy and is gone once the entry is deleted. Null means that the ticket is not held.
HSTICKET_NOTIFICATION MTICKET_CLIENT::ServerOpenTicket(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    const TICKET_ENTRY* entry = DoOpenTicket(ticketType, ticketID);
    return entry == nullptr ? nullptr : entry->hSTicketServerAccess;
}
