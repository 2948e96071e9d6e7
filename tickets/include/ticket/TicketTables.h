/*
 * Defines tables of function pointers that let separately built code work on a ticket without
 * sharing a class definition. A caller gets a STICKET_ACCESS from pfnCreate in STICKET_INSTANCE,
 * passes that table's own hSTicket as first argument to its slots, and ends with pfnDestroy.
 * STICKET_NOTIFICATION offers a smaller set of slots with the same signatures for changes coming
 * from a container. Each constructor fills in size and version itself, so a creator supplies just
 * the handle and functions.
 */
#pragma once

// The plain function tables through which every library reaches a single
// ticket. They cross library boundaries as plain memory: field order,
// widths, versions and reserved words are fixed.

#include "ticket/TicketTypes.h"

#include <string>

typedef void (*PFN_AFTER_NOTIFICATION)(void* context);

// The fixed int32_t base keeps the width equal for every compiler. Slot operations run from 0 to
// 12, so a new one continues at 13 and must stay clear of the markers at 98 and 99.
enum STICKET_OP : int32_t
{
    STICKET_OP_FLUSH = 0,
    STICKET_OP_RELEASE = 1,
    STICKET_OP_CLEAR = 2,
    STICKET_OP_SET_PARTIAL = 3,
    STICKET_OP_SIZE = 4,
    STICKET_OP_CACHED_SIZE = 5,
    STICKET_OP_NOTIFICATION = 6,
    STICKET_OP_DEL_NOTIF = 7,
    STICKET_OP_CLOSE_NOTIF = 8,
    STICKET_OP_WHOAMI_XXX = 9,
    STICKET_OP_FOLDERVAR = 10,
    STICKET_OP_WHOAMI2 = 11,
    STICKET_OP_GETINSTANCE = 12,
    // Markers inside container byte streams, never slot operations.
    STICKET_OP_SETMULTIPAR = 98,
    STICKET_OP_NOP = 99,
};

typedef bool (*PFN_SGETPARAMETER)(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, void* value, int pos);
// The table carries no row count: its end is the row whose key is null. It is not const because
// each row has its own result field to be filled.
typedef bool (*PFN_SGETMULTIPAR)(HSTICKET hSTicket, GETMULTIPAR* table);
typedef bool (*PFN_SWALKPARAMETER)(HSTICKET hSTicket, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey,
                                   int depth);
typedef bool (*PFN_SSETPARAMETER)(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos);
typedef bool (*PFN_SSETMULTIPAR)(HSTICKET hSTicket, SETMULTIPAR* table);
typedef bool (*PFN_SMERGETICKET)(HSTICKET hSTicket, HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear);
// The compiler cannot check option, since the operation alone decides what it points to;
// STICKET_OP_WHOAMI2, for instance, goes with a STICKET_OPTION_WHOAMI.
typedef bool (*PFN_SOPERATION)(HSTICKET hSTicket, STICKET_OP operation, void* option);
typedef bool (*PFN_SLOCK)(HSTICKET hSTicket, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit);
typedef bool (*PFN_SENDISNOTIF)(HSTICKET hSTicket, NOTIFICATION_ID notificationID, bool enable,
                                const KEY* partialTable);
typedef bool (*PFN_SQUEAFTERNOTIF)(HSTICKET hSTicket, PFN_AFTER_NOTIFICATION pfnAfterNotification, void* context);

// The function table of one ticket.
struct STICKET_ACCESS
{
    size_t size;
    int version;
    HSTICKET hSTicket;

    PFN_SGETPARAMETER pfnSGetParameter;
    PFN_SGETMULTIPAR pfnSGetMultiPar;
    PFN_SWALKPARAMETER pfnSWalkParameter;
    // Spare room that keeps later offsets stable: a new read slot must take one element from this
    // array. With 8-byte pointers and size_t, the header takes 24 bytes and the 3 + 20 pointers
    // 184, so pfnSSetParameter sits at offset 208.
    void* pGetReserved[20];

    PFN_SSETPARAMETER pfnSSetParameter;
    PFN_SSETMULTIPAR pfnSSetMultiPar;
    PFN_SMERGETICKET pfnSMergeTicket;
    PFN_SOPERATION pfnSOperation;
    PFN_SLOCK pfnSLock;
    void* pSetReserved[20];

    PFN_SENDISNOTIF pfnSEnDisNotification;
    PFN_SQUEAFTERNOTIF pfnSQueAfterNotif;
    void* pAdmReserved[19];

    // The empty initialisers of the reserved arrays set every spare slot to null; without them a
    // table built on the stack would hold indeterminate pointers there.
    STICKET_ACCESS(HSTICKET hTicket, PFN_SGETPARAMETER getParameter, PFN_SGETMULTIPAR getMultiPar,
                   PFN_SWALKPARAMETER walkParameter, PFN_SSETPARAMETER setParameter, PFN_SSETMULTIPAR setMultiPar,
                   PFN_SMERGETICKET mergeTicket, PFN_SOPERATION operation, PFN_SLOCK lock,
                   PFN_SENDISNOTIF enDisNotification, PFN_SQUEAFTERNOTIF queAfterNotif)
        : size(sizeof(STICKET_ACCESS)), version(2), hSTicket(hTicket), pfnSGetParameter(getParameter),
          pfnSGetMultiPar(getMultiPar), pfnSWalkParameter(walkParameter), pGetReserved(),
          pfnSSetParameter(setParameter), pfnSSetMultiPar(setMultiPar), pfnSMergeTicket(mergeTicket),
          pfnSOperation(operation), pfnSLock(lock), pSetReserved(), pfnSEnDisNotification(enDisNotification),
          pfnSQueAfterNotif(queAfterNotif), pAdmReserved()
    {
    }
};

// The table through which a container feeds changes into a ticket proxy.
struct STICKET_NOTIFICATION
{
    size_t size;
    int version;
    HSTICKET hSTicket;
    PFN_SSETPARAMETER pfnSSetParameter;
    PFN_SSETMULTIPAR pfnSSetMultiPar;
    PFN_SOPERATION pfnSOperation;
    void* pSetReserved[20];

    STICKET_NOTIFICATION(HSTICKET hTicket, PFN_SSETPARAMETER setParameter, PFN_SSETMULTIPAR setMultiPar,
                         PFN_SOPERATION operation)
        : size(sizeof(STICKET_NOTIFICATION)), version(1), hSTicket(hTicket), pfnSSetParameter(setParameter),
          pfnSSetMultiPar(setMultiPar), pfnSOperation(operation), pSetReserved()
    {
    }
};

typedef HSTICKET_ACCESS (*PFN_CREATE_STICKET)(const char* filename);
// Takes the handle by reference, so the caller must pass its own variable, which the function is
// able to change.
typedef void (*PFN_DESTROY_STICKET)(HSTICKET_ACCESS& ticket);

// The library's entry table for single tickets.
struct STICKET_INSTANCE
{
    size_t size;
    int version;
    PFN_CREATE_STICKET pfnCreate;
    PFN_DESTROY_STICKET pfnDestroy;
    size_t implevel;
    void* pReserved[19];

    // Being constexpr, it allows a static table to be constant-initialised, ready before any
    // dynamic initialiser runs.
    constexpr STICKET_INSTANCE(PFN_CREATE_STICKET create, PFN_DESTROY_STICKET destroy)
        : size(sizeof(STICKET_INSTANCE)), version(1), pfnCreate(create), pfnDestroy(destroy), implevel(4),
          pReserved()
    {
    }
};

// The identity a ticket reports for STICKET_OP_WHOAMI2.
struct STICKET_OPTION_WHOAMI
{
    // These fields have no default values, so a plain local variable of this type starts out
    // indeterminate.
    HMTICKET_ACCESS hMTicketAccess;
    TICKET_TYPE ticketType;
    TICKET_ID ticketID;
};

class clSETMULTIPAR_FOLDER_VARIABLES;
class clFOLDER_VARIABLES;
typedef clFOLDER_VARIABLES* pclFOLDER_VARIABLES;

// A container's folder variables, as a ticket's identity points to them.
class clFOLDER_VARIABLES
{
public:
    virtual ~clFOLDER_VARIABLES() = default;
    // Calls across libraries go through the virtual table, so inserting or reordering virtual
    // functions breaks callers that are not rebuilt.
    virtual bool IsEnabled() const = 0;
    virtual void Load() = 0;
    virtual std::string Encode(const std::string& path) const = 0;
    virtual std::string Encode(KEY key, std::string path) const = 0;
    virtual std::string EncodeV(const char* variable, std::string path) const = 0;
    virtual std::string Decode(const std::string& path, bool backslash) const = 0;
    virtual void SetFolderVariable(const char* variable, const char* path) = 0;
    // The result type is only forward-declared here; code that deletes the returned object needs
    // the full class definition first.
    virtual clSETMULTIPAR_FOLDER_VARIABLES* New_clSETMULTIPAR_FOLDER_VARIABLES(pclFOLDER_VARIABLES folderVariables,
                                                                               SETMULTIPAR* table, bool encode) = 0;
};
