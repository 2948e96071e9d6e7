/*
 * Makes one ticket of a container usable as if it were a stand-alone ticket, and adds helpers for
 * opening, listing, merging and creating tickets. A view stores a type and an id; its static
 * callbacks recover the view from the handle and forward the call with both values to the matching
 * container slot. The helpers likewise work through the container's table, mostly by an open
 * followed by a second step. No locks are taken at this level, so such steps are not atomic.
 */
#include "ticket/MTicketAccessApi.h"

// The table's handle is this object's own address, which Self turns back into the view in each
// callback. The table is therefore usable only while the view stays alive at that address.
MTICKET_TICKET_VIEW::MTICKET_TICKET_VIEW(const MTICKET_ACCESS& container, TICKET_TYPE ticketType, TICKET_ID ticketID)
    : Container(container), Type(ticketType), ID(ticketID),
      Table(reinterpret_cast<HSTICKET>(this), &GetParameter, &GetMultiParameter, &WalkParameter, &SetParameter,
            &SetMultiParameter, &MergeTicket, &Operation, &Lock, &EnDisNotification, &QueueAfterNotification)
{
}

bool MTICKET_TICKET_VIEW::GetParameter(HSTICKET h, KEY key, PARAM_TYPE paramType, void* value, int pos)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    // The container slot is called without a null test, as in the other forwarders except Lock, so
    // the container must have filled it.
    return v.Container.pfnMGetParameter(v.Container.hMTicket, v.Type, v.ID, key, paramType, value, pos);
}

bool MTICKET_TICKET_VIEW::GetMultiParameter(HSTICKET h, GETMULTIPAR* table)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    return v.Container.pfnMGetMultiPar(v.Container.hMTicket, v.Type, v.ID, table);
}

bool MTICKET_TICKET_VIEW::WalkParameter(HSTICKET h, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey,
                                        int depth)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    return v.Container.pfnMWalkParameter(v.Container.hMTicket, v.Type, v.ID, pfnAction, actionContext, baseKey, depth);
}

bool MTICKET_TICKET_VIEW::SetParameter(HSTICKET h, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    return v.Container.pfnMSetParameter(v.Container.hMTicket, v.Type, v.ID, key, paramType, value, pos);
}

bool MTICKET_TICKET_VIEW::SetMultiParameter(HSTICKET h, SETMULTIPAR* table)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    return v.Container.pfnMSetMultiPar(v.Container.hMTicket, v.Type, v.ID, table);
}

bool MTICKET_TICKET_VIEW::MergeTicket(HSTICKET h, HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    return v.Container.pfnMMergeTicket(v.Container.hMTicket, v.Type, v.ID, hSTicketSrc, partialTable, clear);
}

bool MTICKET_TICKET_VIEW::Operation(HSTICKET h, STICKET_OP operation, void* option)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    // A single-ticket code travels through the container's operation slot, where
    // MTICKET::RunOperation tells it apart with IsSTICKET_OP.
    return v.Container.pfnMOperation(v.Container.hMTicket, v.Type, v.ID, operation, option);
}

bool MTICKET_TICKET_VIEW::Lock(HSTICKET h, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    // The lock slot may be null; locking then fails with false.
    return v.Container.pfnMLock != nullptr && v.Container.pfnMLock(v.Container.hMTicket, v.Type, v.ID, id, owner, lockit);
}

bool MTICKET_TICKET_VIEW::EnDisNotification(HSTICKET h, NOTIFICATION_ID notificationID, bool enable,
                                            const KEY* partialTable)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    return v.Container.pfnMEnDisNotification(v.Container.hMTicket, v.Type, v.ID, notificationID, enable,
                                             partialTable);
}

bool MTICKET_TICKET_VIEW::QueueAfterNotification(HSTICKET h, PFN_AFTER_NOTIFICATION pfnAfterNotification,
                                                 void* context)
{
    const MTICKET_TICKET_VIEW& v = Self(h);
    return v.Container.pfnMQueAfterNotif(v.Container.hMTicket, v.Type, v.ID, pfnAfterNotification, context);
}

HSTICKET_ACCESS MTICKET_READ::OpenTicket(TICKET_TYPE type, TICKET_ID id) const
{
    HSTICKET_ACCESS ticket = nullptr;
    // The slot's result decides, so a failed open gives null whatever was written to the variable.
    return pfnMOperation(hMTicket, type, id, MTICKET_OP_OPEN, &ticket) ? ticket : nullptr;
}

bool MTICKET_READ::GetTickets(TICKET_TYPE type, std::vector<int>& vec) const
{
    // Earlier contents are dropped even when the type is invalid. The result is false both for an
    // invalid type and for one without tickets.
    vec.clear();
    if (TICKET_TYPE_Valid(type))
        WalkTickets(
            [](void* context, TICKET_TYPE, TICKET_ID id, HSTICKET_ACCESS) {
                // The lambda captures nothing so that it converts to a plain function pointer; the
                // vector comes in through the context. Returning true keeps the walk going to the
                // last ticket.
                static_cast<std::vector<int>*>(context)->push_back(id);
                return true;
            },
            &vec, type);
    return !vec.empty();
}

bool MTICKET_MODIFY::Merge(TICKET_TYPE t, TICKET_ID i, TICKET_TYPE srcType, TICKET_ID srcID,
                           const KEY* partialTable) const
{
    // The source is looked up in this same container. If it is missing, false is returned before
    // the target is touched.
    HSTICKET_ACCESS source = OpenTicket(srcType, srcID);
    return source != nullptr && Merge(t, i, source, partialTable);
}

bool MTICKET_MODIFY::Assign(TICKET_TYPE t, TICKET_ID i, TICKET_TYPE srcType, TICKET_ID srcID,
                            const KEY* partialTable) const
{
    // A missing source fails here, before the assignment could alter the target.
    HSTICKET_ACCESS source = OpenTicket(srcType, srcID);
    return source != nullptr && Assign(t, i, source, partialTable);
}

TICKET_ID MTICKET_ADMIN::CreateNextTicket(TICKET_TYPE t) const
{
    TICKET_ID id = -1;
    // On failure -1 is returned even if the slot had already written an id.
    return pfnMOperation(hMTicket, t, TI_NEXT, MTICKET_OP_CREATE_NEXT, &id) ? id : -1;
}

HSTICKET_ACCESS MTICKET_ADMIN::CreateOrOpenTicket(TICKET_TYPE t, TICKET_ID i, const KEY* partialTable) const
{
    // partialTable matters only when the ticket has to be created; a ticket that already exists is
    // returned as it is. Null means that neither the open nor the create succeeded.
    HSTICKET_ACCESS ticket = OpenTicket(t, i);
    return ticket != nullptr ? ticket : CreateTicket(t, i, partialTable);
}
