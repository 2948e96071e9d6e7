// The container's registry of notification receivers. The registry sends
// no value changes itself: it enables receivers on the single tickets, which
// forward their own changes, and passes a few container operations on.

#include "MTicket.h"

#include "ticket/STicket.h"

#include <vector>

namespace
{
// These callbacks do nothing and return true, so a record without a receiver still has callable
// functions in these slots.
bool DUMMY_MSETPARAMETER(HMTICKET, TICKET_TYPE, TICKET_ID, KEY, PARAM_TYPE, const void*, int)
{
    return true;
}
bool DUMMY_MSETMULTIPAR(HMTICKET, TICKET_TYPE, TICKET_ID, SETMULTIPAR*)
{
    return true;
}
bool DUMMY_MOPERATION(HMTICKET, TICKET_TYPE, TICKET_ID, TICKET_OP, void*)
{
    return true;
}
bool DUMMY_MLOCK(HMTICKET, TICKET_TYPE, TICKET_ID, TICKETLOCK_ID, TICKETLOCK_OWNER*, bool)
{
    return true;
}
bool DUMMY_MSETNOTIFICATION(HMTICKET, NOTIFICATION_ID&, HMTICKET_NOTIFICATION, bool, const KEY*)
{
    return true;
}
bool DUMMY_MENDISNOTIF(HMTICKET, TICKET_TYPE, TICKET_ID, NOTIFICATION_ID, bool, const KEY*)
{
    return true;
}
bool DUMMY_MSETNOTIFICATION2(HMTICKET, NOTIFICATION_ID&, HMTICKET_NOTIFICATION, const TICKET_TYPE*, const KEY*)
{
    return true;
}

// ticket must not be null. A ticket without pfnSEnDisNotification gives false, just like a
// refusal. A null partialTable asks for the whole ticket.
bool EnDisOnTicket(HSTICKET_ACCESS ticket, NOTIFICATION_ID notificationID, bool enable, const KEY* partialTable)
{
    return ticket->pfnSEnDisNotification != nullptr &&
           ticket->pfnSEnDisNotification(ticket->hSTicket, notificationID, enable, partialTable);
}

bool IsSystemTicket(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    return ticketType == 0 && ticketID == 0;
}

// Types to walk for a TT_ALL or single-type request.
std::vector<TICKET_TYPE> TypesOf(TICKET_TYPE ticketType)
{
    // A type other than TT_ALL is returned unchecked, so callers test it before they index arrays
    // with the result.
    std::vector<TICKET_TYPE> types;
    if (ticketType == TT_ALL)
        for (TICKET_TYPE type = TT_BEGIN; type < TT_END; ++type)
            types.push_back(type);
    else
        types.push_back(ticketType);
    return types;
}
} // namespace

const TICKET_TYPE MTICKET::ENABLE_ALL[2] = {TT_ALL, TT_NONE};

const MTICKET_NOTIFICATION MTICKET::DummyNotification(nullptr, false, &DUMMY_MSETPARAMETER, &DUMMY_MSETMULTIPAR,
                                                      &DUMMY_MOPERATION, &DUMMY_MLOCK, &DUMMY_MSETNOTIFICATION,
                                                      &DUMMY_MENDISNOTIF, &DUMMY_MSETNOTIFICATION2);

MTICKET::NOTIFICATION::NOTIFICATION() : inter(DummyNotification), zombie(NOTIFICATION_ZOMBIE), valid(false)
{
    SetDefaultEnabled(TT_ALL, false);
}

// hNotification must not be null. Its table is copied, so the caller's own may go away, but the
// hMTicket in it must stay usable while the record is live.
MTICKET::NOTIFICATION::NOTIFICATION(HMTICKET_NOTIFICATION hNotification, const TICKET_TYPE* pDefaultEnabled,
                                    const KEY* partialTable)
    : inter(*hNotification), zombie(NOTIFICATION_ZOMBIE), valid(true)
{
    if (partialTable != nullptr)
        SetPartialMode(TT_ALL, partialTable);
    SetDefaultEnabled(pDefaultEnabled);
}

void MTICKET::NOTIFICATION::SetPartialMode(TICKET_TYPE ticketType, const KEY* partialTable)
{
    if (ticketType != TT_ALL && !TICKET_TYPE_Valid(ticketType))
        return;
    for (TICKET_TYPE type : TypesOf(ticketType))
        PartialMode[type].set(partialTable);
}

void MTICKET::NOTIFICATION::SetDefaultEnabled(TICKET_TYPE ticketType, bool enabled)
{
    if (ticketType != TT_ALL && !TICKET_TYPE_Valid(ticketType))
        return;
    for (TICKET_TYPE type : TypesOf(ticketType))
        defaultEnabled[type] = enabled;
}

// Reads a list up to the first value that is not a valid type, so the list needs such an end mark.
// If 2 and 5 are valid types, {2, 5, TT_NONE} switches on just these two, and {TT_ALL, 2, 5,
// TT_NONE} switches on all but these two. Null switches all types off.
void MTICKET::NOTIFICATION::SetDefaultEnabled(const TICKET_TYPE* pDefaultEnabled)
{
    if (pDefaultEnabled == nullptr)
    {
        SetDefaultEnabled(TT_ALL, false);
        return;
    }
    const bool allButListed = pDefaultEnabled[0] == TT_ALL;
    // Each type first gets the state of the unlisted ones, which also wipes earlier defaults; the
    // loop then flips the listed types.
    SetDefaultEnabled(TT_ALL, allButListed);
    for (const TICKET_TYPE* type = allButListed ? pDefaultEnabled + 1 : pDefaultEnabled; TICKET_TYPE_Valid(*type);
         ++type)
        defaultEnabled[*type] = !allButListed;
}

// The pointer leads into the record and is used after the lock is released. That is why
// KillNotification only clears valid and leaves erasing to the countdown in GetNotificationIDs.
HMTICKET_NOTIFICATION MTICKET::GetHNotification(NOTIFICATION_ID notificationID)
{
    SysLib::MUTEX_LOCK lock(NotificationMutex);
    NOTIFICATION* record = LiveNotification(notificationID);
    return record == nullptr ? nullptr : &record->inter;
}

// Takes no lock itself, so callers must hold NotificationMutex. An unknown id and a dropped
// receiver both give null.
MTICKET::NOTIFICATION* MTICKET::LiveNotification(NOTIFICATION_ID notificationID)
{
    const auto it = Notifications.find(notificationID);
    return it == Notifications.end() || !it->second.valid ? nullptr : &it->second;
}

void MTICKET::KillNotification(NOTIFICATION_ID notificationID)
{
    SysLib::MUTEX_LOCK lock(NotificationMutex);
    if (notificationID == NI_ALL)
    {
        for (auto& item : Notifications)
            item.second.valid = false;
        return;
    }
    const auto it = Notifications.find(notificationID);
    if (TICKET_NOTIFICATION_Valid(notificationID) && it != Notifications.end())
        it->second.valid = false;
}

// Adds the live ids to idSet and, in the same pass, ages the dropped records: each call lowers
// zombie by one and erases the record at zero. A count of 3 goes 2, 1, 0, so the record disappears
// on the third call.
void MTICKET::GetNotificationIDs(std::set<NOTIFICATION_ID>& idSet)
{
    SysLib::MUTEX_LOCK lock(NotificationMutex);
    for (auto it = Notifications.begin(); it != Notifications.end();)
    {
        NOTIFICATION& record = it->second;
        if (record.valid)
            idSet.insert(it->first);
        else if (--record.zombie == 0)
        {
            it = Notifications.erase(it);
            continue;
        }
        ++it;
    }
}

bool MTICKET::SetNotification(HMTICKET hMTicket, NOTIFICATION_ID& notificationID,
                              HMTICKET_NOTIFICATION hNotification, bool defaultEnabled, const KEY* partialTable)
{
    // true becomes the list ENABLE_ALL, false a null list, which SetDefaultEnabled takes as no
    // type at all.
    return SetNotification(hMTicket, notificationID, hNotification, defaultEnabled ? ENABLE_ALL : nullptr,
                           partialTable);
}

bool MTICKET::SetNotification(HMTICKET hMTicket, NOTIFICATION_ID& notificationID,
                              HMTICKET_NOTIFICATION hNotification, const TICKET_TYPE* pDefaultEnabled,
                              const KEY* partialTable)
{
    if (hMTicket == nullptr)
        return false;
    try
    {
        return hMTicket->SetNotification(notificationID, hNotification, pDefaultEnabled, partialTable, false);
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET::SetNotification(%d) catch(...)", notificationID);
        return false;
    }
}

bool MTICKET::ClientConnect(HMTICKET hMTicket, NOTIFICATION_ID& notificationID, HMTICKET_NOTIFICATION hNotification,
                            bool defaultEnabled, const KEY* partialTable)
{
    return ClientConnect(hMTicket, notificationID, hNotification, defaultEnabled ? ENABLE_ALL : nullptr,
                         partialTable);
}

bool MTICKET::ClientConnect(HMTICKET hMTicket, NOTIFICATION_ID& notificationID, HMTICKET_NOTIFICATION hNotification,
                            const TICKET_TYPE* pDefaultEnabled, const KEY* partialTable)
{
    if (hMTicket == nullptr)
        return false;
    try
    {
        // The trailing true is the difference from SetNotification: for a new receiver, ticket 0
        // of type 0 is enabled whole, even if type 0 is off by default or partialTable names other
        // keys.
        return hMTicket->SetNotification(notificationID, hNotification, pDefaultEnabled, partialTable, true);
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET::ClientConnect(%d) catch(...)", notificationID);
        return false;
    }
}

// notificationID selects the action and returns the new id. NI_ALL with a null table drops all
// receivers; NI_NEXT registers one, or becomes NI_NONE if the table is null; the id of a live
// receiver changes that receiver, or drops it if the table is null.
bool MTICKET::SetNotification(NOTIFICATION_ID& notificationID, HMTICKET_NOTIFICATION hNotification,
                              const TICKET_TYPE* pDefaultEnabled, const KEY* partialTable, bool clientConnect)
{
    if (notificationID == NI_ALL && hNotification == nullptr)
    {
        KillNotification(NI_ALL);
        return true;
    }
    if (notificationID != NI_NEXT)
    {
        // Changing a registered receiver, or dropping it with a null table.
        if (!TICKET_NOTIFICATION_Valid(notificationID) || GetHNotification(notificationID) == nullptr)
            return false;
        if (hNotification == nullptr)
        {
            KillNotification(notificationID);
            return true;
        }
        {
            // The lookup is repeated because the lock was free after the check above and the
            // receiver may have been dropped since. Table, keys and defaults change under one
            // lock, so a reader holding it sees no mix of old and new.
            SysLib::MUTEX_LOCK lock(NotificationMutex);
            NOTIFICATION* record = LiveNotification(notificationID);
            if (record == nullptr)
                return false;
            record->inter = *hNotification;
            record->SetPartialMode(TT_ALL, partialTable);
            record->SetDefaultEnabled(pDefaultEnabled);
        }
        // Called after the block has released NotificationMutex, since it takes that lock itself
        // and calls into tickets. Changing a receiver does not count as a client connect, hence
        // false.
        EnableDefaultNotifications(notificationID, partialTable, false);
        return true;
    }
    if (hNotification == nullptr)
    {
        notificationID = NI_NONE;
        return false;
    }
    {
        SysLib::MUTEX_LOCK lock(NotificationMutex);
        // Id and record are made under one lock, so two threads registering at once cannot get the
        // same id.
        notificationID = NextNotificationID++;
        Notifications.emplace(notificationID, NOTIFICATION(hNotification, pDefaultEnabled, partialTable));
    }
    EnableDefaultNotifications(notificationID, partialTable, clientConnect);
    return true;
}

// Applies a receiver's defaults to the existing tickets; NotifyCreateTicket does so for tickets
// made later. The loop goes on to the next type only while walk.success is true.
void MTICKET::EnableDefaultNotifications(NOTIFICATION_ID notificationID, const KEY* partialTable, bool clientConnect)
{
    WALK_NOTIFICATION_ENABLE walk{notificationID, partialTable, clientConnect, true};
    for (TICKET_TYPE type = TT_BEGIN; type < TT_END && walk.success; ++type)
    {
        bool walkType = false;
        bool systemOnly = false;
        {
            // The record is looked up anew for each type, and the lock is released before a ticket
            // is touched. If the receiver was dropped meanwhile, both flags stay false and the
            // type is passed over.
            SysLib::MUTEX_LOCK lock(NotificationMutex);
            const NOTIFICATION* record = LiveNotification(notificationID);
            walkType = record != nullptr && record->defaultEnabled[type];
            // When type 0 is off by default, a connecting client still gets the system ticket,
            // opened alone below without walking the other tickets of type 0.
            systemOnly = record != nullptr && !walkType && type == 0 && walk.clientConnect;
        }
        if (walkType)
            WalkTickets(&WalkNotificationEnable, &walk, type);
        else if (systemOnly)
        {
            SysLib::MUTEX_LOCK lock(GetMutexInstance(0, 0));
            HSTICKET_ACCESS system = OpenTicket(0, 0);
            if (system != nullptr)
                EnDisOnTicket(system, notificationID, true, nullptr);
        }
        walk.clientConnect = false;
    }
}

// tactionContext points to the WALK_NOTIFICATION_ENABLE of the walk. The ticket's answer is
// returned and also stored in success, where the method that started the walk reads it.
bool MTICKET::WalkNotificationEnable(void* tactionContext, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                     HSTICKET_ACCESS hSTicketAccess)
{
    WALK_NOTIFICATION_ENABLE& walk = *static_cast<WALK_NOTIFICATION_ENABLE*>(tactionContext);
    // A connecting client always gets the whole system ticket.
    const bool wholeSystem = walk.clientConnect && IsSystemTicket(ticketType, ticketID);
    walk.success =
        EnDisOnTicket(hSTicketAccess, walk.notificationID, true, wholeSystem ? nullptr : walk.partialTable);
    return walk.success;
}

bool MTICKET::WalkNotificationDisable(void* tactionContext, TICKET_TYPE, TICKET_ID, HSTICKET_ACCESS hSTicketAccess)
{
    const WALK_NOTIFICATION_ENABLE& walk = *static_cast<WALK_NOTIFICATION_ENABLE*>(tactionContext);
    // The answer is ignored, so one ticket's refusal does not keep the receiver enabled on the
    // rest.
    EnDisOnTicket(hSTicketAccess, walk.notificationID, false, nullptr);
    return true;
}

bool MTICKET::EnDisNotification(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                NOTIFICATION_ID notificationID, bool enable, const KEY* partialTable)
{
    if (hMTicket == nullptr)
        return false;
    try
    {
        return hMTicket->EnDisNotification(ticketType, ticketID, notificationID, enable, partialTable);
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET::EnDisNotification(%d, %d, %d, %s) catch(...)", ticketType, ticketID,
                      notificationID, enable ? "en" : "ds");
        return false;
    }
}

// ticketID sets the reach: TI_NEXT changes only the defaults, TI_ALL the defaults and the existing
// tickets, and a single id that one ticket and no defaults.
bool MTICKET::EnDisNotification(TICKET_TYPE ticketType, TICKET_ID ticketID, NOTIFICATION_ID notificationID,
                                bool enable, const KEY* partialTable)
{
    if (ticketID == TI_NEXT || ticketID == TI_ALL)
    {
        // The defaults for tickets made from now on, and for TI_ALL the
        // existing tickets too.
        if (ticketType != TT_ALL && !TICKET_TYPE_Valid(ticketType))
            return false;
        {
            // The defaults are stored before the walk, so a ticket created while it runs already
            // follows the new setting.
            SysLib::MUTEX_LOCK lock(NotificationMutex);
            NOTIFICATION* record = LiveNotification(notificationID);
            if (record == nullptr)
                return false;
            record->SetPartialMode(ticketType, partialTable);
            record->SetDefaultEnabled(ticketType, enable);
        }
        if (ticketID == TI_NEXT)
            return true;
        WALK_NOTIFICATION_ENABLE walk{notificationID, partialTable, false, true};
        for (TICKET_TYPE type : TypesOf(ticketType))
            WalkTickets(enable ? &WalkNotificationEnable : &WalkNotificationDisable, &walk, type);
        return enable ? walk.success : true;
    }
    // Tested first because GetMutexInstance throws on an invalid pair; here the caller simply gets
    // false.
    if (!TICKET_Valid(ticketType, ticketID))
        return false;
    SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
    HSTICKET_ACCESS ticket = OpenTicket(ticketType, ticketID);
    return ticket != nullptr && EnDisOnTicket(ticket, notificationID, enable, partialTable);
}

bool MTICKET::EnableDefaultNotification(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                        NOTIFICATION_ID notificationID)
{
    if (hMTicket == nullptr)
        return false;
    try
    {
        return hMTicket->EnableDefaultNotification(ticketType, ticketID, notificationID);
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET::EnableDefaultNotification(%d, %d, %d) catch(...)", ticketType, ticketID,
                      notificationID);
        return false;
    }
}

// Enables one ticket with the keys stored in PartialMode for its type. defaultEnabled is not
// consulted, so this also works for a type that is off by default.
bool MTICKET::EnableDefaultNotification(TICKET_TYPE ticketType, TICKET_ID ticketID, NOTIFICATION_ID notificationID)
{
    if (!TICKET_Valid(ticketType, ticketID))
    {
        Log(0, "MTICKET::EnableDefaultNotification(%d, %d, %d, %s) fail", ticketType, ticketID, notificationID, "all");
        return false;
    }
    // The mode is copied out under NotificationMutex, and that lock is released before the
    // ticket's mutex is taken, so this method holds just one of the two at a time.
    PARTIAL_MODE mode;
    {
        SysLib::MUTEX_LOCK lock(NotificationMutex);
        const NOTIFICATION* record = LiveNotification(notificationID);
        if (record == nullptr)
        {
            Log(0, "MTICKET::EnableDefaultNotification(%d, %d, %d) invalid notificationID", ticketType, ticketID,
                notificationID);
            return false;
        }
        mode = record->PartialMode[ticketType];
    }
    // keys is passed on as a KEY pointer and so must live until EnDisOnTicket returns. A null
    // pointer means no restriction, logged as "all".
    const PARTIAL_TABLE keys(mode);
    const char* modeWord = static_cast<const KEY*>(keys) != nullptr ? "partial" : "all";
    bool enabled = false;
    {
        SysLib::MUTEX_LOCK lock(GetMutexInstance(ticketType, ticketID));
        HSTICKET_ACCESS ticket = OpenTicket(ticketType, ticketID);
        if (ticket == nullptr)
            return false;
        enabled = EnDisOnTicket(ticket, notificationID, true, keys);
    }
    if (enabled)
        Log(4000, "MTICKET::EnableDefaultNotification(%d, %d, %d, %s) success", ticketType, ticketID, notificationID,
            modeWord);
    else
        Log(0, "MTICKET::EnableDefaultNotification(%d, %d, %d, %s) fail", ticketType, ticketID, notificationID,
            modeWord);
    return enabled;
}

bool MTICKET::QueueAfterNotification(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                                     PFN_AFTER_NOTIFICATION pfnAfterNotification, void* context)
{
    if (hMTicket == nullptr || !TICKET_Valid(ticketType, ticketID))
        return false;
    try
    {
        // The mutex covers both opening the ticket and queueing on it. A ticket that can't be
        // opened or has no pfnSQueAfterNotif gives false.
        SysLib::MUTEX_LOCK lock(hMTicket->GetMutexInstance(ticketType, ticketID));
        HSTICKET_ACCESS ticket = hMTicket->OpenTicket(ticketType, ticketID);
        return ticket != nullptr && ticket->pfnSQueAfterNotif != nullptr &&
               ticket->pfnSQueAfterNotif(ticket->hSTicket, pfnAfterNotification, context);
    }
    catch (...)
    {
        hMTicket->Log(0, "MTICKET::QueueAfterNotification(%d, %d) catch(...)", ticketType, ticketID);
        return false;
    }
}

// The order matters: receivers are enabled first, then told of the new ticket, and key_table is
// applied last, so the ticket can forward those values to them. ticketType must be valid, since it
// indexes the record's arrays unchecked.
void MTICKET::NotifyCreateTicket(TICKET_TYPE ticketType, TICKET_ID ticketID, HSTICKET_ACCESS hSTicketAccess,
                                 const KEY* key_table)
{
    if (hSTicketAccess == nullptr)
        return;
    struct NOTIFY_CREATE_TICKET_ENTRY
    {
        std::unique_ptr<PARTIAL_TABLE> pPartial;
        NOTIFICATION_ID notificationID;
    };
    std::vector<NOTIFY_CREATE_TICKET_ENTRY> receivers;
    {
        // Ids and keys are copied out so that the tickets are called without NotificationMutex
        // held.
        SysLib::MUTEX_LOCK lock(NotificationMutex);
        for (const auto& item : Notifications)
            if (item.second.valid && item.second.defaultEnabled[ticketType])
                receivers.push_back(
                    {std::make_unique<PARTIAL_TABLE>(item.second.PartialMode[ticketType]), item.first});
    }
    for (const NOTIFY_CREATE_TICKET_ENTRY& receiver : receivers)
        EnDisOnTicket(hSTicketAccess, receiver.notificationID, true, *receiver.pPartial);
    // With a live receiver, NotifyOperation raises hops to 1 before the first callback; with none
    // it stays 0.
    int hops = 0;
    NotifyOperation(ticketType, ticketID, MTICKET_OP_CREATE_NOTIF, &hops);
    if (key_table != nullptr)
        hSTicketAccess->pfnSOperation(hSTicketAccess->hSTicket, STICKET_OP_SET_PARTIAL, const_cast<KEY*>(key_table));
}

// Passes on just three operations and ignores the others. An accepted one also ages the dropped
// receivers, through GetNotificationIDs.
void MTICKET::NotifyOperation(TICKET_TYPE ticketType, TICKET_ID ticketID, TICKET_OP operation, void* option)
{
    const int code = operation.GetInt();
    if (code != MTICKET_OP_DELETE && code != MTICKET_OP_CREATE_NOTIF && code != MTICKET_OP_COLLECT_GARBAGE)
        return;
    std::set<NOTIFICATION_ID> ids;
    GetNotificationIDs(ids);
    if (ids.empty())
        return;
    if (code == MTICKET_OP_CREATE_NOTIF && option != nullptr)
        ++*static_cast<int*>(option);
    if (code == MTICKET_OP_DELETE)
        option = nullptr;
    for (NOTIFICATION_ID id : ids)
    {
        // Looked up again for each id, because an earlier callback or another thread may have
        // dropped this receiver since the ids were gathered.
        HMTICKET_NOTIFICATION receiver = GetHNotification(id);
        if (receiver == nullptr || receiver->pfnMOperation == nullptr)
            continue;
        try
        {
            receiver->pfnMOperation(receiver->hMTicket, ticketType, ticketID, operation, option);
        }
        catch (...)
        {
            Log(0, "MTICKET::NotifyOperation(%d, %d, %d, %d) catch(...)", ticketType, ticketID, code, id);
            // A receiver that throws is dropped and the loop goes on, so the others still get the
            // operation.
            KillNotification(id);
        }
    }
}
