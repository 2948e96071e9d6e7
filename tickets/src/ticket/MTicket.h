#pragma once

// The base of every multi-ticket container: a table of single tickets per
// ticket type, addressed by id, with retain counting, per-ticket mutexes,
// id allocation, walks, logger hooks and the registry of notification
// receivers. Concrete containers fill the container table with their slots.

#include "SysLib.h"
#include "ticket/ContainerTables.h"
#include "ticket/PartialMode.h"
#include "ticket/STicket.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One mutex per (type, id) ever asked for; they outlive their tickets until
// garbage collection removes them.
class TICKET_MUTEX_MAPS
{
public:
    explicit TICKET_MUTEX_MAPS(const MTICKET_OPTION_SET_LOGGER& loggerCallback) : rLoggerCallback(loggerCallback) {}
    TICKET_MUTEX_MAPS(const TICKET_MUTEX_MAPS&) = delete;
    TICKET_MUTEX_MAPS& operator=(const TICKET_MUTEX_MAPS&) = delete;

    // Throws a C string for an invalid pair.
    SysLib::MUTEX_INSTANCE& GetMutexInstance(TICKET_TYPE ticketType, TICKET_ID ticketID);
    // Ages the mutexes of the type whose ticket is not in validIdSet and
    // removes those that reached age.
    void CollectGarbage(TICKET_TYPE ticketType, const std::set<TICKET_ID>& validIdSet, unsigned int age);
    bool Holds(TICKET_TYPE ticketType, TICKET_ID ticketID) const;

private:
    struct ENTRY
    {
        unsigned int age = 0;
        std::unique_ptr<SysLib::MUTEX_INSTANCE> ptr;
    };

    const MTICKET_OPTION_SET_LOGGER& rLoggerCallback;
    SysLib::MUTEX_INSTANCE Mutex;
    std::map<TICKET_ID, ENTRY> Maps[TT_END];
};

class MTICKET
{
public:
    // The container's exception: a message text.
    class ILL_OP
    {
    public:
        explicit ILL_OP(const char* text) : s(text) {}
        const char* What() const { return s.c_str(); }

    private:
        std::string s;
    };

    // One ticket of the table. An entry owns its ticket: copying one that
    // holds a ticket throws ILL_OP.
    struct TICKET_ENTRY
    {
        HSTICKET_ACCESS hSTicketAccess = nullptr;
        HSTICKET_NOTIFICATION hSTicketServerAccess = nullptr;
        unsigned int RetainCounter = 1;
        bool PendingDelete = false;

        TICKET_ENTRY() = default;
        TICKET_ENTRY(const TICKET_ENTRY& arg);
        TICKET_ENTRY& operator=(const TICKET_ENTRY& arg);
        ~TICKET_ENTRY();
    };

    // One registered notification receiver.
    struct NOTIFICATION
    {
        MTICKET_NOTIFICATION inter;
        PARTIAL_MODE PartialMode[TT_END];
        unsigned int zombie;
        bool defaultEnabled[TT_END];
        bool valid;

        NOTIFICATION();
        NOTIFICATION(HMTICKET_NOTIFICATION hNotification, const TICKET_TYPE* pDefaultEnabled,
                     const KEY* partialTable);
        // One valid type, or every type for TT_ALL.
        void SetPartialMode(TICKET_TYPE ticketType, const KEY* partialTable);
        void SetDefaultEnabled(TICKET_TYPE ticketType, bool enabled);
        // A type list ended by its first entry that is not a valid type; one
        // starting with TT_ALL names the types left out.
        void SetDefaultEnabled(const TICKET_TYPE* pDefaultEnabled);
    };

    static const unsigned int NOTIFICATION_ZOMBIE = 10;
    // Every type: {TT_ALL, TT_NONE}.
    static const TICKET_TYPE ENABLE_ALL[2];
    // The table of an unset registry record: every slot does nothing.
    static const MTICKET_NOTIFICATION DummyNotification;

    MTICKET();
    virtual ~MTICKET();
    MTICKET(const MTICKET&) = delete;
    MTICKET& operator=(const MTICKET&) = delete;

    virtual HMTICKET_ACCESS GetInterface() = 0;

    // Entries of the library's container table.
    static HMTICKET_ACCESS CreateL(const char* directory, const char* typenames);
    static HMTICKET_ACCESS CreateC();
    // Nulls the caller's handle, then deletes the container.
    static void Destroy(HMTICKET_ACCESS& hMTicketAccess);

    // Slots every container shares.
    static HSTICKET_ACCESS CreateTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                        const KEY* partialTable);
    static HSTICKET_ACCESS CreateNextTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID* pTicketID);
    static bool SetNotification(HMTICKET hMTicket, NOTIFICATION_ID& notificationID,
                                HMTICKET_NOTIFICATION hNotification, bool defaultEnabled, const KEY* partialTable);
    static bool SetNotification(HMTICKET hMTicket, NOTIFICATION_ID& notificationID,
                                HMTICKET_NOTIFICATION hNotification, const TICKET_TYPE* pDefaultEnabled,
                                const KEY* partialTable);
    static bool ClientConnect(HMTICKET hMTicket, NOTIFICATION_ID& notificationID, HMTICKET_NOTIFICATION hNotification,
                              bool defaultEnabled, const KEY* partialTable);
    static bool ClientConnect(HMTICKET hMTicket, NOTIFICATION_ID& notificationID, HMTICKET_NOTIFICATION hNotification,
                              const TICKET_TYPE* pDefaultEnabled, const KEY* partialTable);
    static bool EnDisNotification(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                  NOTIFICATION_ID notificationID, bool enable, const KEY* partialTable);
    static bool EnableDefaultNotification(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                          NOTIFICATION_ID notificationID);
    static bool QueueAfterNotification(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                       PFN_AFTER_NOTIFICATION pfnAfterNotification, void* context);

    // The ticket table.
    SysLib::MUTEX_INSTANCE& GetMutexInstance(TICKET_TYPE ticketType, TICKET_ID ticketID);
    // The ticket's table; null for an invalid pair, a missing entry or an
    // entry whose ticket is not made yet.
    HSTICKET_ACCESS OpenTicket(TICKET_TYPE ticketType, TICKET_ID ticketID);
    TICKET_ENTRY& DoCreateTicket(TICKET_TYPE ticketType, TICKET_ID ticketID);
    // Reserves the next free id under a default entry and hands back a lock
    // on its ticket's mutex for the caller to delete once the ticket is
    // made; TI_NONE when none is free.
    TICKET_ID DoCreateNextTicket(TICKET_TYPE ticketType, SysLib::MUTEX_LOCK*& pLock);
    TICKET_ENTRY* DoOpenTicket(TICKET_TYPE ticketType, TICKET_ID ticketID);
    void DoDeleteTicket(TICKET_TYPE ticketType, TICKET_ID ticketID);
    TICKET_ID FindNextTicketID(TICKET_TYPE ticketType);
    // delta in: the change; out: the counter before it.
    bool RetainCounterOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, int& delta);
    bool CollectMutexMapGarbage(unsigned int age);
    bool CollectMutexMapGarbage(TICKET_TYPE ticketType, unsigned int age);
    bool WalkTickets(PFN_MWALKACTION pfnManAction, void* tactionContext);
    bool WalkTickets(PFN_MWALKACTION pfnManAction, void* tactionContext, TICKET_TYPE ticketType);
    // As WalkTickets, without the ticket's mutex held while the action runs.
    bool WalkTicketsNoLock(PFN_MWALKACTION pfnManAction, void* tactionContext);
    bool WalkTicketsNoLock(PFN_MWALKACTION pfnManAction, void* tactionContext, TICKET_TYPE ticketType);
    // The ids of one type, ascending.
    std::set<TICKET_ID> TicketIDs(TICKET_TYPE ticketType);

    // Logger hooks; single tickets of the container log through them.
    bool SetLogger(void* option);
    void Log(unsigned int uLogCode, const char* pszFormatString, ...) __attribute__((format(printf, 3, 4)));
    void VLog(unsigned int uLogCode, const char* pszFormatString, va_list args);
    bool IsLogged(unsigned int uLogCode);

    // The notification registry.
    HMTICKET_NOTIFICATION GetHNotification(NOTIFICATION_ID notificationID);
    void KillNotification(NOTIFICATION_ID notificationID);
    // Lists the live receivers and counts the zombies down.
    void GetNotificationIDs(std::set<NOTIFICATION_ID>& idSet);
    void EnableDefaultNotifications(NOTIFICATION_ID notificationID, const KEY* partialTable, bool clientConnect);
    // Passes deletions, creations and garbage collection on to the receivers.
    void NotifyOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation, void* option);
    // Gives a new ticket its default receivers, announces it and puts it
    // into partial mode for key_table.
    void NotifyCreateTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, HSTICKET_ACCESS hSTicketAccess,
                            const KEY* key_table);
    static bool WalkNotificationEnable(void* tactionContext, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                       HSTICKET_ACCESS hSTicketAccess);
    static bool WalkNotificationDisable(void* tactionContext, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                        HSTICKET_ACCESS hSTicketAccess);

protected:
    // A single-ticket operation applied to every ticket of a walk.
    struct TICKET_OPERATION
    {
        STICKET_OP operation;
        void* option;
        bool success;
    };
    static bool WalkTicketOperation(void* tactionContext, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                    HSTICKET_ACCESS hSTicketAccess);
    // Runs the operation on every ticket of a valid type, or of all types
    // for TT_ALL; a failure ends that type's walk. With lockAction false the
    // ticket's mutex is not held while it runs.
    bool OperateOnAll(TICKET_TYPE ticketType, STICKET_OP operation, void* option, bool lockAction);

    // The identity of a ticket this container makes: its folder variables
    // while they are enabled (none for the system ticket) and its mutex.
    STICKET_WHOAMI NewTicketIdentity(TICKET_TYPE ticketType, TICKET_ID ticketID);

    // The container operations every kind answers alike: exist, open,
    // retain, folder variables, library entry, logger hooks and garbage
    // collection (one type, or all for TT_ALL); false for any other code and
    // for a missing option.
    bool AnswerContainerOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, MTICKET_OP operation, void* option);

    // The frame of a container's operation slot: a single-ticket code goes
    // to sOperation; a container code to mOperation, and when that
    // succeeded the receivers hear of it. An exception is logged with
    // failureText (type, id, code) and fails.
    template <typename SOPERATION, typename MOPERATION>
    bool RunOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation, void* option,
                      const char* failureText, SOPERATION sOperation, MOPERATION mOperation)
    {
        try
        {
            if (operation.IsSTICKET_OP())
                return sOperation();
            if (!mOperation())
                return false;
            NotifyOperation(ticketType, ticketID, operation, option);
            return true;
        }
        catch (...)
        {
            Log(0, failureText, ticketType, ticketID, operation.GetInt());
            return false;
        }
    }

    // The merge slot of every container kind: gathers the source's values
    // (those of partialTable), clears the ticket first when asked, and sets
    // them in one multi-set through the container's own table. A source
    // without values gives no table, which the ticket refuses.
    static bool MergeInto(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, HSTICKET_ACCESS hSTicketSrc,
                          const KEY* partialTable, bool clear, const char* failureText);

    struct WALK_NOTIFICATION_ENABLE
    {
        NOTIFICATION_ID notificationID;
        const KEY* partialTable;
        bool clientConnect;
        bool success;
    };

    bool SetNotification(NOTIFICATION_ID& notificationID, HMTICKET_NOTIFICATION hNotification,
                         const TICKET_TYPE* pDefaultEnabled, const KEY* partialTable, bool clientConnect);
    bool EnDisNotification(TICKET_TYPE ticketType, TICKET_ID ticketID, NOTIFICATION_ID notificationID, bool enable,
                           const KEY* partialTable);
    bool EnableDefaultNotification(TICKET_TYPE ticketType, TICKET_ID ticketID, NOTIFICATION_ID notificationID);
    // The registered record when it is live, else null; under NotificationMutex.
    NOTIFICATION* LiveNotification(NOTIFICATION_ID notificationID);
    bool WalkTickets(PFN_MWALKACTION pfnManAction, void* tactionContext, TICKET_TYPE ticketType, bool lockAction);
    bool WalkAllTypes(PFN_MWALKACTION pfnManAction, void* tactionContext, bool lockAction);

    pclFOLDER_VARIABLES pclFolderVariables = nullptr;
    MTICKET_OPTION_SET_LOGGER LoggerCallback;
    TICKET_MUTEX_MAPS MutexMaps;
    std::map<TICKET_ID, TICKET_ENTRY> Tickets[TT_END];
    SysLib::MUTEX_INSTANCE TicketsMutex[TT_END];
    bool WrapAround[TT_END];
    SysLib::MUTEX_INSTANCE NotificationMutex;
    NOTIFICATION_ID NextNotificationID = NI_BEGIN;
    std::map<NOTIFICATION_ID, NOTIFICATION> Notifications;
};

// The library's entry table for containers and the pointer to it.
extern const MTICKET_INSTANCE MTicketInstance;
extern const HMTICKET_INSTANCE hMTicketInstance;
