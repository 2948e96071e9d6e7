#pragma once

// The ticket a client container holds for a ticket of its server container:
// reads are served from a local copy (of the keys its partial mode selects),
// writes go to the server, and the copy changes only when the server pushes
// a change back, which it does before the write returns.

#include "ticket/ContainerTables.h"
#include "ticket/STicket.h"

// The client container's link to its server, shared by all its proxies.
struct SERVER_CONNECTION
{
    HMTICKET_NOTIFICATION hServer = nullptr;
    NOTIFICATION_ID ClientNotificationID = NI_NONE;
};

class STICKET_CLIENT : public STICKET
{
public:
    STICKET_CLIENT(SERVER_CONNECTION& connection, const STICKET_WHOAMI& whoami);

    HSTICKET_ACCESS GetInterface() override { return &Interface; }
    HSTICKET_NOTIFICATION GetServerInterface() override { return &ServerInterface; }

    // What the ticket's users call.
    static bool GetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, void* value, int pos);
    static bool GetMultiParameter(HSTICKET hSTicket, GETMULTIPAR* table);
    static bool WalkParameter(HSTICKET hSTicket, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey,
                              int depth);
    static bool SetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos);
    static bool SetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table);
    static bool Operation(HSTICKET hSTicket, STICKET_OP operation, void* option);
    static bool Lock(HSTICKET hSTicket, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit);

    // What the server's pushes call.
    static bool ServerSetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos);
    static bool ServerSetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table);
    static bool ServerOperation(HSTICKET hSTicket, STICKET_OP operation, void* option);

private:
    bool Operation(STICKET_OP operation, void* option);
    bool ServerOperation(STICKET_OP operation, void* option);
    bool SetPartial(const KEY* partialTable);
    // The connection's server table, or null when not connected.
    HMTICKET_NOTIFICATION Server() const { return Connection.hServer; }

    SERVER_CONNECTION& Connection;
    STICKET_NOTIFICATION ServerInterface;
    STICKET_ACCESS Interface;
    PARTIAL_MODE PartialMode;
};
