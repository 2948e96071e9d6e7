#pragma once

// The base of every single ticket: identity, values, notification
// receivers, advisory lock slots, merging, and the exported entry points
// that create and destroy tickets.

#include "ticket/PartialMode.h"
#include "ticket/TicketNode.h"
#include "ticket/TicketTables.h"

#include <cstdarg>
#include <functional>
#include <list>
#include <map>

namespace SysLib
{
class MUTEX_INSTANCE;
}
struct SERVER_CONNECTION;

struct STICKET_WHOAMI
{
    HMTICKET hMTicket;             // owning container; null for a ticket of its own
    TICKET_TYPE ticketType;        // TT_SINGLE without a container
    TICKET_ID ticketID;            // TI_SINGLE without a container
    pclFOLDER_VARIABLES pclFolderVariables;
    SysLib::MUTEX_INSTANCE* pMutex; // the mutex the ticket's slots take

    STICKET_WHOAMI(HMTICKET container, TICKET_TYPE type, TICKET_ID id, pclFOLDER_VARIABLES folderVariables,
                   SysLib::MUTEX_INSTANCE* mutex)
        : hMTicket(container), ticketType(type), ticketID(id), pclFolderVariables(folderVariables), pMutex(mutex)
    {
    }
};

// The 20 advisory lock slots of a ticket: bookkeeping between cooperating
// callers, not mutual exclusion.
class TICKETLOCKS
{
public:
    TICKETLOCKS();
    // Locks or releases slot id for *owner; *owner reports the holder a
    // refused caller met.
    bool Operation(TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lock);

private:
    void Free(TICKETLOCK_ID id);
    bool ReleaseAll(TICKETLOCK_OWNER* owner);

    TICKETLOCK_OWNER locks[TLI_END];
    unsigned int counts[TLI_END];
};

class STICKET
{
public:
    // A notification receiver: the keys it wants (every key when empty).
    struct NOTIFICATION
    {
        PARTIAL_MODE PartialMode;
        explicit NOTIFICATION(const KEY* partialTable) : PartialMode(partialTable) {}
    };

    struct AFTER_NOTIFICATION
    {
        PFN_AFTER_NOTIFICATION pfnAfterNotification;
        void* context;
    };

    explicit STICKET(const STICKET_WHOAMI& whoami);
    virtual ~STICKET();
    STICKET(const STICKET&) = delete;
    STICKET& operator=(const STICKET&) = delete;

    virtual HSTICKET_ACCESS GetInterface() = 0;
    // The table a container feeds changes through; only a ticket proxy has one.
    virtual HSTICKET_NOTIFICATION GetServerInterface();

    // A memory ticket for a null name, an XML ticket file for any other.
    static HSTICKET_ACCESS Create(const char* filename);
    static HSTICKET_ACCESS CCreate(const char* filename, const STICKET_WHOAMI& whoami);
    static HSTICKET_ACCESS PCreate(const STICKET_WHOAMI& whoami);
    static HSTICKET_ACCESS PCreate(const char* filename, const STICKET_WHOAMI& whoami);
    // The proxy of a server container's ticket inside a client container;
    // hSTicketServerAccess receives the table the server's pushes go
    // through. Null when not connected or for an invalid (type, id).
    static HSTICKET_ACCESS CCreate(SERVER_CONNECTION& connection, HSTICKET_NOTIFICATION& hSTicketServerAccess,
                                   const STICKET_WHOAMI& whoami);
    // Nulls the caller's pointer, then deletes the ticket; nothing for null.
    static void Destroy(HSTICKET_ACCESS& ticketif);
    // True when the file of an XML ticket file was changed or replaced on
    // disk since the ticket last read or wrote it (the file as its own write
    // left it, not as seen after); false for a missing file and other tickets.
    static bool FileChangedOnDisk(HSTICKET_ACCESS ticketif);

    // The merge slot of every ticket kind: copies the selected values of the
    // source over this ticket's, after clearing it when asked.
    static bool MergeTicket(HSTICKET hSTicket, HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear);

    // Throws when the identity has no mutex; slots turn that into false.
    SysLib::MUTEX_INSTANCE& GetMutexInstance();
    TICKET_TYPE GetTicketType() const { return WhoAmI.ticketType; }
    TICKET_ID GetTicketID() const { return WhoAmI.ticketID; }

    // Log lines go to the owning container's logger; a ticket without a
    // container logs nothing.
    void Log(unsigned int uLogCode, const char* pszFormatString, ...) __attribute__((format(printf, 3, 4)));
    void VLog(unsigned int uLogCode, const char* pszFormatString, va_list args);
    bool IsLogged(unsigned int uLogCode);

    // Change notifications. Receivers live in the owning container and are
    // known here by id with the keys each wants; a ticket without a
    // container has none. The slots below fill every ticket kind's table.
    static bool EnDisNotification(HSTICKET hSTicket, NOTIFICATION_ID notificationID, bool enable,
                                  const KEY* partialTable);
    static bool QueueAfterNotification(HSTICKET hSTicket, PFN_AFTER_NOTIFICATION pfnAfterNotification,
                                       void* context);
    // Runs the queued calls, also those queued while it runs.
    void AfterNotification();
    NOTIFICATION* GetNotification(NOTIFICATION_ID notificationID);
    // Sends a receiver the ticket's current values of its keys.
    bool FlushToNotification(NOTIFICATION_ID notificationID);
    // Tell the receivers about a change that was stored.
    void NotifySetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos);
    void NotifySetMultiParameter(const SETMULTIPAR* table);
    void NotifyOperation(STICKET_OP operation, void* option);

protected:
    // The operations every ticket kind answers alike from its values and
    // identity (sizes, notification flush and counter, folder variables,
    // identity, library entry); false for any other or a null option.
    bool AnswerOperation(STICKET_OP operation, void* option);
    // The owning container's table, null without a container.
    HMTICKET_ACCESS GetContainerInterface() const;
    // The container's table for a receiver, null when it has none.
    HMTICKET_NOTIFICATION GetHNotification(NOTIFICATION_ID notificationID) const;
    bool FlushToNotification(NOTIFICATION_ID notificationID, const NOTIFICATION& record);
    // Serves the receivers that want a change, in id order; a receiver whose
    // container table is gone, or that throws, is dropped.
    void ServeReceivers(const std::function<bool(const NOTIFICATION&)>& wants,
                        const std::function<void(HMTICKET_NOTIFICATION)>& serve,
                        const std::function<void(NOTIFICATION_ID)>& logFailure);

    STICKET_WHOAMI WhoAmI;
    clTICKETNODE Root;
    std::map<NOTIFICATION_ID, NOTIFICATION> Notifications;
    std::list<AFTER_NOTIFICATION> AfterNotifications;
};

// The library's entry table and the pointer through which other libraries
// create and destroy tickets.
extern const STICKET_INSTANCE STicketInstance;
extern const HSTICKET_INSTANCE hSTicketInstance;
