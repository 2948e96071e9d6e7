/*
 * Keeps track of which receivers want to hear about a ticket and passes its changes to them.
 * EnDisNotification adds or drops a record and sends a new receiver the current values; later
 * changes go through the Notify functions, which share ServeReceivers for the loop and its failure
 * handling. Records hold only an id and a key subset, and the receiver itself is looked up in the
 * container each time, so one that has gone is noticed and its record dropped. Calls that must
 * wait until receivers are served are queued and run by AfterNotification.
 */
#include "ticket/STicket.h"

#include "NotificationRows.h"
#include "SetMultiParList.h"
#include "SysLib.h"
#include "ticket/ContainerTables.h"

#include <vector>

namespace
{
// Receivers are served in id order from a snapshot, so that a receiver that
// drops records while it is called neither skips nor repeats another.
std::vector<NOTIFICATION_ID> ReceiverIds(const std::map<NOTIFICATION_ID, STICKET::NOTIFICATION>& notifications)
{
    std::vector<NOTIFICATION_ID> ids;
    ids.reserve(notifications.size());
    for (const auto& item : notifications)
        ids.push_back(item.first);
    return ids;
}
} // namespace

STICKET::NOTIFICATION* STICKET::GetNotification(NOTIFICATION_ID notificationID)
{
    const auto it = Notifications.find(notificationID);
    return it == Notifications.end() ? nullptr : &it->second;
}

bool STICKET::EnDisNotification(HSTICKET hSTicket, NOTIFICATION_ID notificationID, bool enable,
                                const KEY* partialTable)
{
    if (hSTicket == nullptr)
        return false;
    STICKET& ticket = *hSTicket;
    try
    {
        SysLib::MUTEX_LOCK lock(ticket.GetMutexInstance());
        // Comes before the container check, so all records can be dropped even on a ticket that
        // has no container.
        if (notificationID == NI_ALL && !enable)
        {
            ticket.Notifications.clear();
            return true;
        }
        if (!TICKET_NOTIFICATION_Valid(notificationID) || ticket.WhoAmI.hMTicket == nullptr)
            return false;
        // Enabling an id for which the container has no receiver falls through to the erase below,
        // like disabling it.
        if (enable && ticket.GetHNotification(notificationID) != nullptr)
        {
            // An id enabled again keeps its one record and gets the new subset. The pointer stays
            // good after the emplace, as std::map does not move its elements.
            NOTIFICATION* record = ticket.GetNotification(notificationID);
            if (record != nullptr)
                record->PartialMode.set(partialTable);
            else
                record = &ticket.Notifications.emplace(notificationID, NOTIFICATION(partialTable)).first->second;
            // Sends the full state at once, so that later single changes build on a complete copy.
            return ticket.FlushToNotification(notificationID, *record);
        }
        ticket.Notifications.erase(notificationID);
        return true;
    }
    catch (...)
    {
        ticket.Log(0, "STICKET::EnDisNotification(%d, %d, %d, %s) catch(...)", ticket.GetTicketType(),
                   ticket.GetTicketID(), notificationID, enable ? "en" : "ds");
        return false;
    }
}

bool STICKET::FlushToNotification(NOTIFICATION_ID notificationID)
{
    const NOTIFICATION* record = GetNotification(notificationID);
    return record != nullptr && FlushToNotification(notificationID, *record);
}

// Brings a receiver up to date in two steps: a create-clear for its keys, then the values in one
// table. The record is not read after the first call, which may lead to its removal.
bool STICKET::FlushToNotification(NOTIFICATION_ID notificationID, const NOTIFICATION& record)
{
    SETMULTIPAR_LIST values(GetInterface(), record.PartialMode, false);
    const PARTIAL_TABLE keys(record.PartialMode);
    HMTICKET_NOTIFICATION receiver = GetHNotification(notificationID);
    if (receiver == nullptr || receiver->pfnMOperation == nullptr)
        return false;
    // The receiver creates or clears its copy of this ticket for the keys.
    if (!receiver->pfnMOperation(receiver->hMTicket, GetTicketType(), GetTicketID(), MTICKET_OP_CREATE_CLEAR,
                                 const_cast<KEY*>(static_cast<const KEY*>(keys))))
        return false;
    // With no values to send, the create-clear alone has left the receiver correct.
    if (values.Size() == 0)
        return true;
    // Looked up again because the call above may have removed the receiver from the container.
    receiver = GetHNotification(notificationID);
    if (receiver == nullptr || receiver->pfnMSetMultiPar == nullptr)
        return false;
    return receiver->pfnMSetMultiPar(receiver->hMTicket, GetTicketType(), GetTicketID(), values.Table(false));
}

// Calls wants and then serve for one receiver before going to the next. A receiver that throws is
// logged and loses its record, and the rest are still served.
void STICKET::ServeReceivers(const std::function<bool(const NOTIFICATION&)>& wants,
                             const std::function<void(HMTICKET_NOTIFICATION)>& serve,
                             const std::function<void(NOTIFICATION_ID)>& logFailure)
{
    for (NOTIFICATION_ID id : ReceiverIds(Notifications))
    {
        // An earlier receiver may have dropped this record. With ids 3, 5 and 8, if serving 3
        // removes 5, the lookup gives null for 5 and the loop goes on to 8.
        const NOTIFICATION* record = GetNotification(id);
        if (record == nullptr || !wants(*record))
            continue;
        try
        {
            HMTICKET_NOTIFICATION receiver = GetHNotification(id);
            if (receiver == nullptr)
                Notifications.erase(id);
            else
                serve(receiver);
        }
        catch (...)
        {
            logFailure(id);
            Notifications.erase(id);
        }
    }
}

void STICKET::NotifySetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    if (Notifications.empty())
        return;
    // Receivers get an empty string in place of a null one and need not test for it.
    if (paramType == PT_STRING && value == nullptr)
        value = "";
    ServeReceivers([&](const NOTIFICATION& record) { return record.PartialMode.single_contains(key); },
                   [&](HMTICKET_NOTIFICATION receiver) {
                       if (receiver->pfnMSetParameter != nullptr)
                           receiver->pfnMSetParameter(receiver->hMTicket, GetTicketType(), GetTicketID(), key,
                                                      paramType, value, pos);
                   },
                   [&](NOTIFICATION_ID id) {
                       Log(0, "STICKET::NotifySetParameter(%d, %d, %d) catch(...)", GetTicketType(), GetTicketID(),
                           id);
                   });
}

void STICKET::NotifySetMultiParameter(const SETMULTIPAR* table)
{
    if (Notifications.empty() || table == nullptr)
        return;
    const std::vector<SETMULTIPAR> applied = AppliedRows(table);
    if (applied.empty())
        return;
    // Shared by the two lambdas: the first fills it for a receiver and the second sends it. This
    // works because ServeReceivers calls them in turn for the same record.
    std::vector<SETMULTIPAR> rows;
    ServeReceivers(
        [&](const NOTIFICATION& record) {
            rows = RowsFor(applied, record.PartialMode);
            // The end row counts too: one matching row gives a size of 2 and is sent, while a size
            // of 1 means nothing here concerns this receiver.
            return rows.size() > 1;
        },
        [&](HMTICKET_NOTIFICATION receiver) {
            if (receiver->pfnMSetMultiPar != nullptr)
                receiver->pfnMSetMultiPar(receiver->hMTicket, GetTicketType(), GetTicketID(), rows.data());
        },
        [&](NOTIFICATION_ID id) {
            Log(0, "STICKET::NotifySetMultiParameter(%d, %d, %d) catch(...)", GetTicketType(), GetTicketID(), id);
        });
}

void STICKET::NotifyOperation(STICKET_OP operation, void* option)
{
    if (Notifications.empty())
        return;
    // Only these three concern receivers; others, such as flush or a size question, end here
    // without a call.
    if (operation != STICKET_OP_CLEAR && operation != STICKET_OP_DEL_NOTIF && operation != STICKET_OP_CLOSE_NOTIF)
        return;
    ServeReceivers([](const NOTIFICATION&) { return true; },
                   [&](HMTICKET_NOTIFICATION receiver) {
                       if (receiver->pfnMOperation != nullptr)
                           receiver->pfnMOperation(receiver->hMTicket, GetTicketType(), GetTicketID(), operation,
                                                   option);
                   },
                   [&](NOTIFICATION_ID id) {
                       Log(0, "STICKET::NotifyOperation(%d, %d, %d, %d) catch(...)", GetTicketType(), GetTicketID(),
                           static_cast<int>(operation), id);
                   });
}

// Only queues the call. It runs at the next AfterNotification, in the order queued, and context
// must stay valid until then.
bool STICKET::QueueAfterNotification(HSTICKET hSTicket, PFN_AFTER_NOTIFICATION pfnAfterNotification, void* context)
{
    if (hSTicket == nullptr || pfnAfterNotification == nullptr)
        return false;
    STICKET& ticket = *hSTicket;
    try
    {
        SysLib::MUTEX_LOCK lock(ticket.GetMutexInstance());
        ticket.AfterNotifications.push_back(AFTER_NOTIFICATION{pfnAfterNotification, context});
        return true;
    }
    catch (...)
    {
        ticket.Log(0, "STICKET::QueueAfterNotification(%d, %d) catch(...)", ticket.GetTicketType(),
                   ticket.GetTicketID());
        return false;
    }
}

void STICKET::AfterNotification()
{
    SysLib::MUTEX_LOCK lock(GetMutexInstance());
    // The queue is tested anew each round, so calls added meanwhile run too: with A and B queued,
    // a C queued by A runs after B.
    while (!AfterNotifications.empty())
    {
        // Copied and removed before it runs, since pop_front destroys the element. A call that
        // throws is thus not repeated, and a nested AfterNotification cannot run it twice.
        const AFTER_NOTIFICATION call = AfterNotifications.front();
        AfterNotifications.pop_front();
        if (call.pfnAfterNotification == nullptr)
            continue;
        try
        {
            call.pfnAfterNotification(call.context);
        }
        catch (...)
        {
            // Logged and left behind, so one failing call does not keep the later ones from
            // running.
            Log(0, "STICKET::AfterNotification(%d, %d) catch(...)", GetTicketType(), GetTicketID());
        }
    }
}
