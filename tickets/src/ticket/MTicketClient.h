#pragma once

// A container that mirrors a server container of the same process through
// their notification tables: it holds a proxy ticket for every server ticket
// it opened; reads are served from the proxies, writes, locks and container
// operations go to the server, and the server pushes every change back
// before the call returns. A client cannot itself serve clients. Destroy a
// client before its server.

#include "MTicket.h"
#include "STicketClient.h"

class MTICKET_CLIENT : public MTICKET
{
public:
    MTICKET_CLIENT();
    ~MTICKET_CLIENT() override;

    HMTICKET_ACCESS GetInterface() override { return &Interface; }
    HMTICKET_NOTIFICATION GetNotificationInterface() { return &NotificationInterface; }

    // Registers this client at the server, which then pushes the system
    // ticket and the tickets of the types asked for; false leaves the client
    // not connected. A null server disconnects.
    bool Connect(HMTICKET_NOTIFICATION hServer, bool defaultEnabled, const KEY* partialTable);
    bool Connect(HMTICKET_NOTIFICATION hServer, const TICKET_TYPE* pDefaultEnabled, const KEY* partialTable);
    // Drops the registration at the server; the client is not connected
    // afterwards, and its proxies keep their last values.
    void Disconnect();

    // The container table.
    static bool MergeTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                            HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear);
    static bool Operation(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                          void* option);
    static bool Lock(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKETLOCK_ID id,
                     TICKETLOCK_OWNER* owner, bool lockit);
    static HMTICKET_NOTIFICATION GetNotificationInterface(HMTICKET hMTicket);
    // The two connect slots: DEFAULTS is the flag or the type list.
    template <typename DEFAULTS>
    static bool Connect(HMTICKET hMTicket, HMTICKET_NOTIFICATION hServer, DEFAULTS defaults, const KEY* partialTable);

    // The notification table the server pushes through.
    static bool ServerSetParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, KEY key,
                                   PARAM_TYPE paramType, const void* value, int pos);
    static bool ServerSetMultiParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                        SETMULTIPAR* table);
    static bool ServerOperation(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                                void* option);

private:
    // The frame of a push on one proxy: a null container, an invalid pair
    // or a ticket the client does not hold fails; under the ticket's mutex
    // call(the proxy's server table) runs; an exception is logged.
    template <typename CALL>
    static bool OnProxy(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, const char* failureText,
                        CALL call);
    template <typename REGISTER>
    bool ConnectThrough(HMTICKET_NOTIFICATION hServer, REGISTER registerAtServer);

    bool SOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, STICKET_OP operation, void* option);
    bool MOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, MTICKET_OP operation, void* option);
    bool SServerOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, STICKET_OP operation, void* option);
    bool MServerOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, MTICKET_OP operation, void* option);
    bool OpenAtServer(TICKET_TYPE ticketType, TICKET_ID ticketID, const KEY* partialTable);

    bool CreateTicket(TICKET_TYPE ticketType, TICKET_ID ticketID);
    bool ServerCreateOrClearTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, const KEY* key_table);
    bool TryIncrementRetain(TICKET_TYPE ticketType, TICKET_ID ticketID);
    bool TicketCloseable(TICKET_TYPE ticketType, TICKET_ID ticketID, bool force);
    bool DeleteTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, bool force);
    bool CloseTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, bool force);
    HSTICKET_NOTIFICATION ServerOpenTicket(TICKET_TYPE ticketType, TICKET_ID ticketID);

    SERVER_CONNECTION Connection;
    MTICKET_ACCESS Interface;
    MTICKET_NOTIFICATION NotificationInterface;
    bool FolderVariableRequest = false;
};
