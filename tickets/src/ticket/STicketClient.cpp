/*
 * Keeps a local copy of a ticket that belongs to a server and carries traffic both ways through
 * two tables of function pointers. Calls from the ticket's users enter by one: reads are answered
 * from Root, while writes, clears and locks are passed to the server. The server's pushes enter by
 * the other, change Root, tell this side's receivers and then run the queued after-notification
 * calls. Non-empty strings are decoded with the folder variables on the way out and encoded on the
 * way in. The ticket's mutex guards local state and is released before the server is called.
 */
#include "STicketClient.h"

#include "FolderVariables.h"
#include "SlotFrame.h"

HSTICKET_ACCESS STICKET::CCreate(SERVER_CONNECTION& connection, HSTICKET_NOTIFICATION& hSTicketServerAccess,
                                 const STICKET_WHOAMI& whoami)
{
    // Refused before anything is allocated. hSTicketServerAccess then keeps the caller's value, so
    // only the returned pointer tells of the failure.
    if (connection.hServer == nullptr || !TICKET_Valid(whoami.ticketType, whoami.ticketID))
        return nullptr;
    try
    {
        // Both interfaces handed out are members of the proxy, which is not freed here, so they
        // are valid just as long as it lives.
        STICKET_CLIENT* proxy = new STICKET_CLIENT(connection, whoami);
        hSTicketServerAccess = proxy->GetServerInterface();
        return proxy->GetInterface();
    }
    catch (...)
    {
        return nullptr;
    }
}

// Connection is kept by reference: it must outlive the proxy, and a server pointer changed there
// is seen by the next call. Both tables carry this, which the static functions get back as
// hSTicket.
STICKET_CLIENT::STICKET_CLIENT(SERVER_CONNECTION& connection, const STICKET_WHOAMI& whoami)
    : STICKET(whoami), Connection(connection),
      ServerInterface(this, &STICKET_CLIENT::ServerSetParameter, &STICKET_CLIENT::ServerSetMultiParameter,
                      &STICKET_CLIENT::ServerOperation),
      Interface(this, &STICKET_CLIENT::GetParameter, &STICKET_CLIENT::GetMultiParameter,
                &STICKET_CLIENT::WalkParameter, &STICKET_CLIENT::SetParameter, &STICKET_CLIENT::SetMultiParameter,
                &STICKET::MergeTicket, &STICKET_CLIENT::Operation, &STICKET_CLIENT::Lock,
                &STICKET::EnDisNotification, &STICKET::QueueAfterNotification)
{
}

// Needs no connection, as it reads Root alone and shows what the server's pushes have left there.
bool STICKET_CLIENT::GetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, void* value, int pos)
{
    return RunSlot<STICKET_CLIENT>(hSTicket, "STICKET_CLIENT::GetParameter(%d, %d) catch(...)", 0,
                                   [&](STICKET_CLIENT& t) { return t.Root.GetParameter(key, paramType, value, pos); });
}

bool STICKET_CLIENT::GetMultiParameter(HSTICKET hSTicket, GETMULTIPAR* table)
{
    return RunSlot<STICKET_CLIENT>(hSTicket, "STICKET_CLIENT::GetMultiParameter(%d, %d) catch(...)", 0,
                                   [&](STICKET_CLIENT& t) { return t.Root.GetMultiParameter(table); });
}

bool STICKET_CLIENT::WalkParameter(HSTICKET hSTicket, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey,
                                   int depth)
{
    return RunSlot<STICKET_CLIENT>(
        hSTicket, "STICKET_CLIENT::WalkParameter(%d, %d) catch(...)", 0,
        [&](STICKET_CLIENT& t) { return t.Root.WalkParameter(pfnAction, actionContext, baseKey, depth); });
}

// Writes leave the local copy alone: the server's echo, which comes back on
// this thread before the write returns, changes it.
bool STICKET_CLIENT::SetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    return RunSlotUnlocked<STICKET_CLIENT>(
        hSTicket, "STICKET_CLIENT::SetParameter(%d, %d) catch(...)", 0, [&](STICKET_CLIENT& t) {
            {
                // The inner block frees the mutex before the server is called. Held across that
                // call, it would make other threads using this ticket wait for the server.
                SysLib::MUTEX_LOCK lock(t.GetMutexInstance());
                if (key == nullptr || !t.PartialMode.single_contains(key))
                    return false;
            }
            // Copied once, so that the null test and the call below use the same pointer.
            HMTICKET_NOTIFICATION server = t.Server();
            if (server == nullptr)
                return false;
            const char* text = static_cast<const char*>(value);
            const pclFOLDER_VARIABLES folders = t.WhoAmI.pclFolderVariables;
            // The type is tested first because value may point to something other than characters,
            // and *text must not be read then. Null, empty text and tickets without folder
            // variables go out unchanged.
            if (paramType == PT_STRING && text != nullptr && *text != '\0' && folders != nullptr)
            {
                // A named string, as the server reads its buffer during the call.
                const std::string decoded = folders->Decode(text, false);
                return server->pfnMSetParameter(server->hMTicket, t.GetTicketType(), t.GetTicketID(), key, paramType,
                                                decoded.c_str(), pos);
            }
            return server->pfnMSetParameter(server->hMTicket, t.GetTicketType(), t.GetTicketID(), key, paramType,
                                            value, pos);
        });
}

bool STICKET_CLIENT::SetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table)
{
    return RunSlotUnlocked<STICKET_CLIENT>(
        hSTicket, "STICKET_CLIENT::SetMultiParameter(%d, %d) catch(...)", 0, [&](STICKET_CLIENT& t) {
            if (table == nullptr)
                return false;
            {
                // A row outside the subset refuses the whole table.
                SysLib::MUTEX_LOCK lock(t.GetMutexInstance());
                // Without a subset the rows need no check. The walk stops at the row with a null
                // key, which every table must therefore end with.
                if (t.PartialMode.partial())
                    for (const SETMULTIPAR* row = table; row->key != nullptr; ++row)
                        if (!t.PartialMode.multi_contains(row->key))
                            return false;
            }
            HMTICKET_NOTIFICATION server = t.Server();
            if (server == nullptr)
                return false;
            // False selects the outgoing direction; ServerSetMultiParameter passes true for the
            // incoming one.
            clSETMULTIPAR_FOLDER_VARIABLES decoded(t.WhoAmI.pclFolderVariables, table, false);
            // The answer is held in sent so that ResultCpy can run after the call, for a refused
            // table too.
            const bool sent =
                server->pfnMSetMultiPar(server->hMTicket, t.GetTicketType(), t.GetTicketID(), decoded.Table());
            decoded.ResultCpy();
            return sent;
        });
}

bool STICKET_CLIENT::Lock(HSTICKET hSTicket, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit)
{
    // Lock slots live at the server, shared by all its clients.
    return RunSlotUnlocked<STICKET_CLIENT>(hSTicket, "STICKET_CLIENT::Lock(%d, %d, %d) catch(...)", id,
                                           [&](STICKET_CLIENT& t) {
                                               HMTICKET_NOTIFICATION server = t.Server();
                                               // A server table without pfnMLock counts as a
                                               // refused lock, just like a missing connection.
                                               return server != nullptr && server->pfnMLock != nullptr &&
                                                      server->pfnMLock(server->hMTicket, t.GetTicketType(),
                                                                       t.GetTicketID(), id, owner, lockit);
                                           });
}

// Tells no receivers itself: after a clear they hear of it when the server's echo runs
// ServerOperation.
bool STICKET_CLIENT::Operation(HSTICKET hSTicket, STICKET_OP operation, void* option)
{
    return RunSlotUnlocked<STICKET_CLIENT>(hSTicket, "STICKET_CLIENT::Operation(%d, %d, %d) catch(...)", operation,
                                           [&](STICKET_CLIENT& t) { return t.Operation(operation, option); });
}

bool STICKET_CLIENT::Operation(STICKET_OP operation, void* option)
{
    switch (operation)
    {
    // Writes go to the server at once and nothing is held back here, so these succeed without any
    // work.
    case STICKET_OP_FLUSH:
    case STICKET_OP_RELEASE:
        return true;
    case STICKET_OP_CLEAR:
    {
        // The local copy is cleared by the server's echo.
        HMTICKET_NOTIFICATION server = Server();
        return server != nullptr && server->pfnMOperation(server->hMTicket, GetTicketType(), GetTicketID(),
                                                          STICKET_OP_CLEAR, option);
    }
    case STICKET_OP_SET_PARTIAL:
        return SetPartial(static_cast<const KEY*>(option));
    case STICKET_OP_SIZE:
    case STICKET_OP_CACHED_SIZE:
    case STICKET_OP_NOTIFICATION:
    case STICKET_OP_FOLDERVAR:
    case STICKET_OP_WHOAMI2:
    case STICKET_OP_GETINSTANCE:
    {
        // Locked here and not for the whole switch, because the clear and subset cases call the
        // server and must not hold the mutex meanwhile.
        SysLib::MUTEX_LOCK lock(GetMutexInstance());
        return AnswerOperation(operation, option);
    }
    default:
        // Deletion and close notices come only from the server.
        return false;
    }
}

// Asks the server to open this ticket again for another set of keys. PartialMode is not touched
// here; it changes when the server pushes STICKET_OP_SET_PARTIAL.
bool STICKET_CLIENT::SetPartial(const KEY* partialTable)
{
    HMTICKET_NOTIFICATION server = nullptr;
    {
        SysLib::MUTEX_LOCK lock(GetMutexInstance());
        server = Server();
        // Tested before the clear, so that a proxy without a usable server keeps its values.
        if (server == nullptr || server->pfnMClientOpenClose == nullptr)
            return false;
        // Must come before the request: a clear after it could wipe the values the server pushes
        // in answer.
        Root.Clear();
    }
    // The server answers with a create-clear and the values of the subset.
    return server->pfnMClientOpenClose(server->hMTicket, GetTicketType(), GetTicketID(),
                                       Connection.ClientNotificationID, true, partialTable);
}

// Stores first, then notifies, then runs the queued calls, which so find the new value in Root and
// the receivers already told. A refused store stops before both.
bool STICKET_CLIENT::ServerSetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    return RunSlot<STICKET_CLIENT>(
        hSTicket, "STICKET_CLIENT::ServerSetParameter(%d, %d) catch(...)", 0, [&](STICKET_CLIENT& t) {
            const char* text = static_cast<const char*>(value);
            const pclFOLDER_VARIABLES folders = t.WhoAmI.pclFolderVariables;
            bool stored = false;
            // Counterpart of the decoding in SetParameter, with the same conditions. The temporary
            // string from Encode lives until the store has returned, so its buffer can be passed
            // on.
            if (paramType == PT_STRING && text != nullptr && *text != '\0' && folders != nullptr)
                stored = t.Root.SetParameter(key, PT_STRING, folders->Encode(std::string(text)).c_str(), pos);
            else
                stored = t.Root.SetParameter(key, paramType, value, pos);
            if (!stored)
                return false;
            // Receivers hear the value as the server sent it.
            t.NotifySetParameter(key, paramType, value, pos);
            t.AfterNotification();
            return true;
        });
}

bool STICKET_CLIENT::ServerSetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table)
{
    return RunSlot<STICKET_CLIENT>(hSTicket, "STICKET_CLIENT::ServerSetMultiParameter(%d, %d) catch(...)", 0,
                                   [&](STICKET_CLIENT& t) {
                                       // Must outlive both the store and the notification, as each
                                       // reads its Table().
                                       clSETMULTIPAR_FOLDER_VARIABLES encoded(t.WhoAmI.pclFolderVariables, table,
                                                                              true);
                                       const bool stored = t.Root.SetMultiParameter(encoded.Table());
                                       if (stored)
                                           t.NotifySetMultiParameter(encoded.Table());
                                       encoded.ResultCpy();
                                       t.AfterNotification();
                                       return stored;
                                   });
}

bool STICKET_CLIENT::ServerOperation(HSTICKET hSTicket, STICKET_OP operation, void* option)
{
    return RunSlot<STICKET_CLIENT>(hSTicket, "STICKET_CLIENT::ServerOperation(%d, %d, %d) catch(...)", operation,
                                   [&](STICKET_CLIENT& t) {
                                       // The local copy changes before receivers are told, and an
                                       // operation refused here is not passed on to them.
                                       if (!t.ServerOperation(operation, option))
                                           return false;
                                       t.NotifyOperation(operation, option);
                                       t.AfterNotification();
                                       return true;
                                   });
}

bool STICKET_CLIENT::ServerOperation(STICKET_OP operation, void* option)
{
    switch (operation)
    {
    case STICKET_OP_FLUSH:
    case STICKET_OP_RELEASE:
        return true;
    case STICKET_OP_CLEAR:
        return Root.Clear();
    case STICKET_OP_SET_PARTIAL:
        // The subset that SetParameter and SetMultiParameter check keys against is replaced only
        // here, on the server's word.
        PartialMode.set(static_cast<const KEY*>(option));
        return true;
    case STICKET_OP_DEL_NOTIF:
    case STICKET_OP_CLOSE_NOTIF:
        if (option == nullptr)
            return false;
        // option is a counter that each proxy raises by one: a 0 comes back as 1 from a proxy with
        // no receivers. NotifyOperation then hands the same counter on.
        ++*static_cast<int*>(option);
        return true;
    default:
        return false;
    }
}
