/*
 * Implements a ticket whose values and lock slots are held in the object itself, with no server
 * behind it. Users call static functions through the Interface table, and RunSlot turns the handle
 * into the object for the lambda. Each change follows one order: alter Root, notify the receivers,
 * then run the queued after-notification calls. A change that Root refuses returns false and goes
 * no further.
 */
#include "STicketMem.h"

#include "SlotFrame.h"

STICKET_MEM::STICKET_MEM(const STICKET_WHOAMI& whoami)
    : STICKET(whoami), Interface(nullptr, &STICKET_MEM::GetParameter, &STICKET_MEM::GetMultiParameter,
                                 &STICKET_MEM::WalkParameter, &STICKET_MEM::SetParameter,
                                 &STICKET_MEM::SetMultiParameter, &STICKET::MergeTicket, &STICKET_MEM::Operation,
                                 &STICKET_MEM::Lock, &STICKET::EnDisNotification, &STICKET::QueueAfterNotification)
{
    // The table is built with a null handle and gets its ticket here; the static functions need it
    // to find their object.
    Interface.hSTicket = this;
}

bool STICKET_MEM::GetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, void* value, int pos)
{
    return RunSlot<STICKET_MEM>(hSTicket, "STICKET_MEM::GetParameter(%d, %d) catch(...)", 0,
                                [&](STICKET_MEM& t) { return t.Root.GetParameter(key, paramType, value, pos); });
}

bool STICKET_MEM::GetMultiParameter(HSTICKET hSTicket, GETMULTIPAR* table)
{
    return RunSlot<STICKET_MEM>(hSTicket, "STICKET_MEM::GetMultiParameter(%d, %d) catch(...)", 0,
                                [&](STICKET_MEM& t) { return t.Root.GetMultiParameter(table); });
}

bool STICKET_MEM::WalkParameter(HSTICKET hSTicket, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey,
                                int depth)
{
    return RunSlot<STICKET_MEM>(
        hSTicket, "STICKET_MEM::WalkParameter(%d, %d) catch(...)", 0,
        [&](STICKET_MEM& t) { return t.Root.WalkParameter(pfnAction, actionContext, baseKey, depth); });
}

bool STICKET_MEM::SetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos)
{
    return RunSlot<STICKET_MEM>(hSTicket, "STICKET_MEM::SetParameter(%d, %d) catch(...)", 0, [&](STICKET_MEM& t) {
        // Stored before anyone is told, so a receiver that reads the ticket back finds the new
        // value.
        if (!t.Root.SetParameter(key, paramType, value, pos))
            return false;
        t.NotifySetParameter(key, paramType, value, pos);
        // Comes last, so queued calls run when the receivers have been served.
        t.AfterNotification();
        return true;
    });
}

bool STICKET_MEM::SetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table)
{
    return RunSlot<STICKET_MEM>(hSTicket, "STICKET_MEM::SetMultiParameter(%d, %d) catch(...)", 0,
                                [&](STICKET_MEM& t) {
                                    if (!t.Root.SetMultiParameter(table))
                                        return false;
                                    // Gets the caller's own table after the store;
                                    // NotifySetMultiParameter picks the applied rows from it.
                                    t.NotifySetMultiParameter(table);
                                    t.AfterNotification();
                                    return true;
                                });
}

bool STICKET_MEM::Operation(HSTICKET hSTicket, STICKET_OP operation, void* option)
{
    return RunSlot<STICKET_MEM>(hSTicket, "STICKET_MEM::Operation(%d, %d, %d) catch(...)", operation,
                                [&](STICKET_MEM& t) {
                                    // Questions such as the size take this path too, but
                                    // NotifyOperation drops them, so receivers hear only of clears
                                    // and of deletion or close notices.
                                    if (!t.Operation(operation, option))
                                        return false;
                                    t.NotifyOperation(operation, option);
                                    t.AfterNotification();
                                    return true;
                                });
}

bool STICKET_MEM::Lock(HSTICKET hSTicket, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit)
{
    // Settled by this ticket's own Locks, where STICKET_CLIENT would ask its server. Receivers are
    // not told of locks.
    return RunSlot<STICKET_MEM>(hSTicket, "STICKET_MEM::Lock(%d, %d, %d) catch(...)", id,
                                [&](STICKET_MEM& t) { return t.Locks.Operation(id, owner, lockit); });
}

bool STICKET_MEM::Operation(STICKET_OP operation, void* option)
{
    switch (operation)
    {
    case STICKET_OP_FLUSH:
    case STICKET_OP_RELEASE:
    // This class keeps no key subset, so the request succeeds and changes nothing.
    case STICKET_OP_SET_PARTIAL:
        return true;
    case STICKET_OP_CLEAR:
        return Root.Clear();
    default:
        break;
    }
    // Whatever is not settled above is left to the base class, whose answer decides whether the
    // static Operation goes on to notify.
    return AnswerOperation(operation, option);
}
