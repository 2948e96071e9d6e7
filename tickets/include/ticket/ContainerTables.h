#pragma once

// What a single ticket needs of a multi-ticket container's tables: the
// operation code that carries a single-ticket or a container operation, and
// the table through which a container calls a notification receiver.

#include "ticket/TicketTables.h"

enum MTICKET_OP : int32_t
{
    MTICKET_OP_BASE = 100,
    MTICKET_OP_EXIST = 101,
    MTICKET_OP_OPEN = 102,
    MTICKET_OP_CREATE = 103,
    MTICKET_OP_CREATE_NEXT = 104,
    MTICKET_OP_CREATE_CLEAR = 105,
    MTICKET_OP_DELETE = 106,
    MTICKET_OP_CLOSE = 107,
    MTICKET_OP_CREATE_NOTIF = 108,
    MTICKET_OP_RETAIN = 109,
    MTICKET_OP_FOLDERVAR = 110,
    MTICKET_OP_GETINSTANCE = 111,
    MTICKET_OP_SET_LOGGER = 112,
    MTICKET_OP_COLLECT_GARBAGE = 113,
};

// An operation code: up to 99 a single-ticket operation, from 100 on a
// container operation.
struct TICKET_OP
{
    int val;

    TICKET_OP(STICKET_OP op) : val(op) {}
    TICKET_OP(MTICKET_OP op) : val(op) {}
    operator STICKET_OP() const { return static_cast<STICKET_OP>(val); }
    operator MTICKET_OP() const { return static_cast<MTICKET_OP>(val); }
    int GetInt() const { return val; }
    void SetInt(int v) { val = v; }
    bool IsSTICKET_OP() const { return val <= 99; }
};

typedef bool (*PFN_MSETPARAMETER)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, KEY key,
                                  PARAM_TYPE paramType, const void* value, int pos);
typedef bool (*PFN_MSETMULTIPAR)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, SETMULTIPAR* table);
typedef bool (*PFN_MOPERATION)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                               void* option);
typedef bool (*PFN_MLOCK)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKETLOCK_ID id,
                          TICKETLOCK_OWNER* owner, bool lockit);
typedef bool (*PFN_MSETNOTIFICATION)(HMTICKET hMTicket, NOTIFICATION_ID& notificationID,
                                     HMTICKET_NOTIFICATION hNotification, bool enable, const KEY* partialTable);
typedef bool (*PFN_MENDISNOTIF)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                NOTIFICATION_ID notificationID, bool enable, const KEY* partialTable);
typedef bool (*PFN_MSETNOTIFICATION2)(HMTICKET hMTicket, NOTIFICATION_ID& notificationID,
                                      HMTICKET_NOTIFICATION hNotification, const TICKET_TYPE* ticketTypes,
                                      const KEY* partialTable);

// The table through which a container calls a notification receiver.
struct MTICKET_NOTIFICATION
{
    size_t size;
    int version;
    HMTICKET hMTicket;
    bool bClient;
    PFN_MSETPARAMETER pfnMSetParameter;
    PFN_MSETMULTIPAR pfnMSetMultiPar;
    PFN_MOPERATION pfnMOperation;
    PFN_MLOCK pfnMLock;
    void* pSetReserved[20];
    PFN_MSETNOTIFICATION pfnMClientConnect;
    PFN_MENDISNOTIF pfnMClientOpenClose;
    PFN_MSETNOTIFICATION2 pfnMClientConnect2;
    void* pAdmReserved[19];

    MTICKET_NOTIFICATION(HMTICKET hTicket, bool bclient, PFN_MSETPARAMETER setParameter,
                         PFN_MSETMULTIPAR setMultiPar, PFN_MOPERATION operation, PFN_MLOCK lock,
                         PFN_MSETNOTIFICATION clientConnect, PFN_MENDISNOTIF clientOpenClose,
                         PFN_MSETNOTIFICATION2 clientConnect2)
        : size(sizeof(MTICKET_NOTIFICATION)), version(2), hMTicket(hTicket), bClient(bclient),
          pfnMSetParameter(setParameter), pfnMSetMultiPar(setMultiPar), pfnMOperation(operation), pfnMLock(lock),
          pSetReserved(), pfnMClientConnect(clientConnect), pfnMClientOpenClose(clientOpenClose),
          pfnMClientConnect2(clientConnect2), pAdmReserved()
    {
    }
};
