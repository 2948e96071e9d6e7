#pragma once

// The slots of a container table that reach one ticket's values, and the
// walk over the tickets. Each forwards to the ticket's own slot: a null
// container or an invalid pair fails; under the ticket's mutex the ticket
// is opened (missing fails) and called; an exception is logged as
// "<KIND::Name>::<slot>(type, id) catch(...)" and fails. With
// KIND::LockWrites false a write runs after the mutex was released, for
// tickets whose writes come back into the container.

#include "MTicket.h"

template <typename KIND>
class MTICKET_VALUE_SLOTS
{
public:
    static bool GetParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, KEY key,
                             PARAM_TYPE paramType, void* value, int pos)
    {
        return OnTicket(hMTicket, ticketType, ticketID, "GetParameter", true, [&](HSTICKET_ACCESS t) {
            return t->pfnSGetParameter(t->hSTicket, key, paramType, value, pos);
        });
    }

    static bool GetMultiParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, GETMULTIPAR* table)
    {
        return OnTicket(hMTicket, ticketType, ticketID, "GetMultiParameter", true,
                        [&](HSTICKET_ACCESS t) { return t->pfnSGetMultiPar(t->hSTicket, table); });
    }

    static bool WalkParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID,
                              PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey, int depth)
    {
        return OnTicket(hMTicket, ticketType, ticketID, "WalkParameter", true, [&](HSTICKET_ACCESS t) {
            return t->pfnSWalkParameter(t->hSTicket, pfnAction, actionContext, baseKey, depth);
        });
    }

    static bool SetParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, KEY key,
                             PARAM_TYPE paramType, const void* value, int pos)
    {
        return OnTicket(hMTicket, ticketType, ticketID, "SetParameter", KIND::LockWrites, [&](HSTICKET_ACCESS t) {
            return t->pfnSSetParameter(t->hSTicket, key, paramType, value, pos);
        });
    }

    static bool SetMultiParameter(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, SETMULTIPAR* table)
    {
        return OnTicket(hMTicket, ticketType, ticketID, "SetMultiParameter", KIND::LockWrites,
                        [&](HSTICKET_ACCESS t) { return t->pfnSSetMultiPar(t->hSTicket, table); });
    }

    // TT_ALL walks every type.
    static bool WalkTickets(HMTICKET hMTicket, PFN_MWALKACTION pfnManAction, void* tactionContext,
                            TICKET_TYPE ticketType)
    {
        if (hMTicket == nullptr)
            return false;
        try
        {
            return ticketType == TT_ALL ? hMTicket->WalkTickets(pfnManAction, tactionContext)
                                        : hMTicket->WalkTickets(pfnManAction, tactionContext, ticketType);
        }
        catch (...)
        {
            hMTicket->Log(0, "%s::WalkTickets(%d) catch(...)", KIND::Name, ticketType);
            return false;
        }
    }

private:
    template <typename CALL>
    static bool OnTicket(HMTICKET hMTicket, TICKET_TYPE ticketType, TICKET_ID ticketID, const char* slot,
                         bool lockCall, CALL call)
    {
        if (hMTicket == nullptr || !TICKET_Valid(ticketType, ticketID))
            return false;
        try
        {
            HSTICKET_ACCESS ticket = nullptr;
            {
                SysLib::MUTEX_LOCK lock(hMTicket->GetMutexInstance(ticketType, ticketID));
                ticket = hMTicket->OpenTicket(ticketType, ticketID);
                if (lockCall)
                    return ticket != nullptr && call(ticket);
            }
            return ticket != nullptr && call(ticket);
        }
        catch (...)
        {
            hMTicket->Log(0, "%s::%s(%d, %d) catch(...)", KIND::Name, slot, ticketType, ticketID);
            return false;
        }
    }
};
