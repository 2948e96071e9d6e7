#pragma once

// The frame every slot of a ticket runs in: a null handle fails, the
// ticket's mutex is held for the whole body, and an exception is logged
// through the owning container (ticket type, ticket id, then detail where
// the message has a third number) and reported as false.
// RunSlotUnlocked is the same frame for a body that takes the mutex itself
// where it needs it.

#include "SysLib.h"
#include "ticket/STicket.h"

template <typename TICKET, typename BODY>
bool RunSlotUnlocked(HSTICKET hSTicket, const char* failureMessage, int detail, BODY body)
{
    if (hSTicket == nullptr)
        return false;
    TICKET& ticket = static_cast<TICKET&>(*hSTicket);
    try
    {
        return body(ticket);
    }
    catch (...)
    {
        ticket.Log(0, failureMessage, ticket.GetTicketType(), ticket.GetTicketID(), detail);
        return false;
    }
}

template <typename TICKET, typename BODY>
bool RunSlot(HSTICKET hSTicket, const char* failureMessage, int detail, BODY body)
{
    return RunSlotUnlocked<TICKET>(hSTicket, failureMessage, detail, [&](TICKET& ticket) {
        SysLib::MUTEX_LOCK lock(ticket.GetMutexInstance());
        return body(ticket);
    });
}
