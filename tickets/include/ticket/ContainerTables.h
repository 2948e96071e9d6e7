/*
 * Lays out the tables of function pointers through which a program drives a container and a
 * container reaches its receivers. A caller gets a table from the create functions of
 * MTICKET_INSTANCE, reads hMTicket from it and hands that handle to the slots it calls. Operations
 * share one slot, where a TICKET_OP tells how the untyped option is to be read.
 * MTICKET_NOTIFICATION reuses the slot types of MTICKET_ACCESS for sets, operations, locks and
 * registration, so both sides agree on the argument lists. The constructors fill in size and
 * version and zero the reserved words, which lets a reader check the layout before it calls a
 * slot.
 */
#pragma once

// The tables of a multi-ticket container: the operation code that carries a
// single-ticket or a container operation, the container's own function
// table, the table through which a container calls a notification receiver,
// and the library's entry table for containers. They are plain memory: field
// order, widths, versions and reserved words are fixed, and the operation
// numbers are stored in byte streams.

#include "ticket/TicketTables.h"

#include <cstdarg>

// The codes begin one past the last value IsSTICKET_OP accepts, so one int holds either kind
// without overlap. A new code goes after the last one, because renumbering would change the
// meaning of streams already written. The fixed int32_t type lets the enum hold a number that has
// no name here, which the cast in TICKET_OP can produce.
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

    // Both constructors are implicit on purpose: a caller passes MTICKET_OP_EXIST or
    // STICKET_OP_FLUSH straight to a PFN_MOPERATION slot and the value is wrapped on the way.
    TICKET_OP(STICKET_OP op) : val(op) {}
    TICKET_OP(MTICKET_OP op) : val(op) {}
    // The two conversions are plain casts that do not look at the range. A val of 102 converts to
    // STICKET_OP as readily as to MTICKET_OP, so ask IsSTICKET_OP first.
    operator STICKET_OP() const { return static_cast<STICKET_OP>(val); }
    operator MTICKET_OP() const { return static_cast<MTICKET_OP>(val); }
    int GetInt() const { return val; }
    // Takes the number as it is, known or not; whoever sets it has to check it.
    void SetInt(int v) { val = v; }
    // 99 gives true and 100 gives false; a negative number also counts as a single-ticket
    // operation.
    bool IsSTICKET_OP() const { return val <= 99; }
};

// paramType tells what value points to, so the two must agree; nothing in the signature lets the
// compiler check it.
typedef bool (*PFN_MGETPARAMETER)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, KEY key,
                                  PARAM_TYPE paramType, void* value, int pos);
typedef bool (*PFN_MGETMULTIPAR)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, GETMULTIPAR* table);
// Walks the keys of one ticket with the single-ticket callback type, so the same callback serves a
// lone ticket and a ticket in a container.
typedef bool (*PFN_MWALKPARAMETER)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                   PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey, int depth);
// Walk callback over the tickets of a container; false stops the walk of
// the current type.
typedef bool (*PFN_MWALKACTION)(void* tactionContext, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                HSTICKET_ACCESS hSTicketAccess);
typedef bool (*PFN_MWALKTICKETS)(HMTICKET hMTicket, PFN_MWALKACTION pfnAction, void* tactionContext,
                                 TICKET_TYPE ticketType);
typedef bool (*PFN_MSETPARAMETER)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, KEY key,
                                  PARAM_TYPE paramType, const void* value, int pos);
typedef bool (*PFN_MSETMULTIPAR)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, SETMULTIPAR* table);
// The type behind option depends on the operation. The wrappers pass a bool for close and delete,
// an int for the retain counter, the address of a pointer for the folder variables and the
// instance tables, and null for the existence test.
typedef bool (*PFN_MOPERATION)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation,
                               void* option);
// One slot both takes and frees a lock, as lockit says. owner is a pointer, so the slot can read
// the owner and write one back.
typedef bool (*PFN_MLOCK)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, TICKETLOCK_ID id,
                          TICKETLOCK_OWNER* owner, bool lockit);
// The id is taken by reference so the slot can hand one back; PFN_MENDISNOTIF takes that id by
// value.
typedef bool (*PFN_MSETNOTIFICATION)(HMTICKET hMTicket, NOTIFICATION_ID& notificationID,
                                     HMTICKET_NOTIFICATION hNotification, bool enable, const KEY* partialTable);
typedef bool (*PFN_MENDISNOTIF)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                NOTIFICATION_ID notificationID, bool enable, const KEY* partialTable);
// A list of types stands where PFN_MSETNOTIFICATION has a single bool. No count goes with
// ticketTypes or partialTable, so each list has to mark its own end.
typedef bool (*PFN_MSETNOTIFICATION2)(HMTICKET hMTicket, NOTIFICATION_ID& notificationID,
                                      HMTICKET_NOTIFICATION hNotification, const TICKET_TYPE* ticketTypes,
                                      const KEY* partialTable);

// clear chooses between the two uses: false lays the source over the ticket, true empties the
// ticket first.
typedef bool (*PFN_MMERGETICKET)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                 HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear);
typedef HMTICKET_NOTIFICATION (*PFN_MGETNOTIF_INTER)(HMTICKET hMTicket);
typedef bool (*PFN_CONNECT)(HMTICKET hMTicket, HMTICKET_NOTIFICATION hServer, bool defaultEnabled,
                            const KEY* partialTable);
typedef bool (*PFN_CONNECT2)(HMTICKET hMTicket, HMTICKET_NOTIFICATION hServer, const TICKET_TYPE* pDefaultEnabled,
                             const KEY* partialTable);
typedef HSTICKET_ACCESS (*PFN_MCREATE_TICKET)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                              const KEY* partialTable);
// Unlike PFN_MCREATE_TICKET, the id is a pointer, through which the slot reports the number it
// chose.
typedef HSTICKET_ACCESS (*PFN_MCREATE_NEXT)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID* pTicketID);
typedef bool (*PFN_MQUEAFTERNOTIF)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                   PFN_AFTER_NOTIFICATION pfnAfterNotification, void* context);
typedef bool (*PFN_MENABLEDEFAULTNOTIF)(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                        NOTIFICATION_ID notificationID);

// The function table of a container. Every slot takes the container first,
// then the ticket type and id where it works on one ticket.
struct MTICKET_ACCESS
{
    // size and version stand first so that a reader can check them before relying on the fields
    // behind. With 8-byte pointers the total is 632 bytes: 32 for the head, then 192, 200 and 208
    // for the three groups of slots.
    size_t size;
    int version;
    HMTICKET hMTicket;
    bool bClient;

    PFN_MGETPARAMETER pfnMGetParameter;
    PFN_MGETMULTIPAR pfnMGetMultiPar;
    PFN_MWALKPARAMETER pfnMWalkParameter;
    PFN_MWALKTICKETS pfnMWalkTickets;
    // Room for later getters: 4 slots and 20 reserved words make 24 pointers. A new slot takes the
    // place of the first reserved word and the array shrinks by one, otherwise the slots behind it
    // move.
    void* pGetReserved[20];

    PFN_MSETPARAMETER pfnMSetParameter;
    PFN_MSETMULTIPAR pfnMSetMultiPar;
    PFN_MMERGETICKET pfnMMergeTicket;
    PFN_MOPERATION pfnMOperation;
    PFN_MLOCK pfnMLock;
    void* pSetReserved[20];

    PFN_MSETNOTIFICATION pfnMSetNotification;
    PFN_MENDISNOTIF pfnMEnDisNotification;
    PFN_MGETNOTIF_INTER pfnMGetNotificationInterface;
    PFN_CONNECT pfnMConnect;
    PFN_MCREATE_TICKET pfnMCreateTicket;
    PFN_MCREATE_NEXT pfnMCreateNextTicket;
    PFN_MSETNOTIFICATION2 pfnMSetNotification2;
    PFN_CONNECT2 pfnMConnect2;
    PFN_MQUEAFTERNOTIF pfnMQueAfterNotif;
    PFN_MENABLEDEFAULTNOTIF pfnMEnableDefaultNotif;
    // Ten slots and 16 reserved words make 26 pointers, so an added slot is paid for here in the
    // same way.
    void* pAdmReserved[16];

    // The arguments come in field order. A container passes null for creating, connecting or the
    // notification interface if it does not offer them, and the wrappers test for that. Version 3
    // has to stay equal to the number MTICKET_READ::IsValid compares with.
    MTICKET_ACCESS(HMTICKET hTicket, bool bclient, PFN_MGETPARAMETER getParameter, PFN_MGETMULTIPAR getMultiPar,
                   PFN_MWALKPARAMETER walkParameter, PFN_MWALKTICKETS walkTickets, PFN_MSETPARAMETER setParameter,
                   PFN_MSETMULTIPAR setMultiPar, PFN_MMERGETICKET mergeTicket, PFN_MOPERATION operation,
                   PFN_MLOCK lock, PFN_MSETNOTIFICATION setNotification, PFN_MENDISNOTIF enDisNotification,
                   PFN_MGETNOTIF_INTER getNotificationInterface, PFN_CONNECT connect,
                   PFN_MCREATE_TICKET createTicket, PFN_MCREATE_NEXT createNextTicket,
                   PFN_MSETNOTIFICATION2 setNotification2, PFN_CONNECT2 connect2, PFN_MQUEAFTERNOTIF queAfterNotif,
                   PFN_MENABLEDEFAULTNOTIF enableDefaultNotif)
        : size(sizeof(MTICKET_ACCESS)), version(3), hMTicket(hTicket), bClient(bclient),
          pfnMGetParameter(getParameter), pfnMGetMultiPar(getMultiPar), pfnMWalkParameter(walkParameter),
          pfnMWalkTickets(walkTickets), pGetReserved(), pfnMSetParameter(setParameter),
          pfnMSetMultiPar(setMultiPar), pfnMMergeTicket(mergeTicket), pfnMOperation(operation), pfnMLock(lock),
          pSetReserved(), pfnMSetNotification(setNotification), pfnMEnDisNotification(enDisNotification),
          pfnMGetNotificationInterface(getNotificationInterface), pfnMConnect(connect),
          pfnMCreateTicket(createTicket), pfnMCreateNextTicket(createNextTicket),
          pfnMSetNotification2(setNotification2), pfnMConnect2(connect2), pfnMQueAfterNotif(queAfterNotif),
          pfnMEnableDefaultNotif(enableDefaultNotif), pAdmReserved()
    {
    }
};

// The table through which a container calls a notification receiver.
struct MTICKET_NOTIFICATION
{
    // With 8-byte pointers this table takes 400 bytes: 32 for the head, 192 for the set group and
    // 176 for the client group.
    size_t size;
    int version;
    HMTICKET hMTicket;
    bool bClient;
    PFN_MSETPARAMETER pfnMSetParameter;
    PFN_MSETMULTIPAR pfnMSetMultiPar;
    PFN_MOPERATION pfnMOperation;
    PFN_MLOCK pfnMLock;
    void* pSetReserved[20];
    // Registration comes in a form with one bool and a form with a type list, like
    // pfnMSetNotification and pfnMSetNotification2 in the container's table, and with the same
    // types.
    PFN_MSETNOTIFICATION pfnMClientConnect;
    PFN_MENDISNOTIF pfnMClientOpenClose;
    PFN_MSETNOTIFICATION2 pfnMClientConnect2;
    void* pAdmReserved[19];

    // Version 2 counts the changes of this table alone and is independent of the container table's
    // 3.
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

typedef HMTICKET_ACCESS (*PFN_CREATE_LMTICKET)(const char* directory, const char* typenames);
typedef HMTICKET_ACCESS (*PFN_CREATE_CMTICKET)();
// Takes the caller's table pointer by reference, so the function can also reset it.
typedef void (*PFN_DESTROY_MTICKET)(HMTICKET_ACCESS& hMTicketAccess);

// The library's entry table for containers.
struct MTICKET_INSTANCE
{
    size_t size;
    int version;
    PFN_CREATE_LMTICKET pfnCreateLocal;
    PFN_CREATE_CMTICKET pfnCreateClient;
    PFN_DESTROY_MTICKET pfnDestroy;
    size_t implevel;
    void* pReserved[19];

    // Being constexpr, it allows a table that is ready before any dynamic initialization runs. The
    // literal 200 is the size with 8-byte pointers: 8 for size, 8 for version and padding, 24 for
    // three functions, 8 for implevel and 152 for 19 reserved words. A new field has to come out
    // of pReserved to keep that sum.
    constexpr MTICKET_INSTANCE(PFN_CREATE_LMTICKET createLocal, PFN_CREATE_CMTICKET createClient,
                               PFN_DESTROY_MTICKET destroy)
        : size(200), version(1), pfnCreateLocal(createLocal), pfnCreateClient(createClient), pfnDestroy(destroy),
          implevel(4), pReserved()
    {
    }
};

// The logger hooks of a container (MTICKET_OP_SET_LOGGER); all null by
// default, and a container without them logs nothing.
struct MTICKET_OPTION_SET_LOGGER
{
    // Takes a va_list, not the arguments themselves, so the caller has to start and end the list
    // around the call. Both hooks receive a pClass as their first argument, which gives a plain
    // function its object.
    void (*pfnCVLog)(void* pClass, unsigned int uLogCode, const char* pszFormatString, va_list args);
    bool (*pfnCIsLogged)(void* pClass, unsigned int uLogCode);
    void* pClass;

    MTICKET_OPTION_SET_LOGGER() : pfnCVLog(nullptr), pfnCIsLogged(nullptr), pClass(nullptr) {}
};
