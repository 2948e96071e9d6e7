/*
 * Declares a ticket that pairs static entry points, which fit the Interface table, with the object
 * they work on.
 */
#pragma once

// The single ticket that lives only in memory.

#include "ticket/STicket.h"

class STICKET_MEM : public STICKET
{
public:
    explicit STICKET_MEM(const STICKET_WHOAMI& whoami);

    HSTICKET_ACCESS GetInterface() override { return &Interface; }

    static bool GetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, void* value, int pos);
    static bool GetMultiParameter(HSTICKET hSTicket, GETMULTIPAR* table);
    static bool WalkParameter(HSTICKET hSTicket, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey,
                              int depth);
    static bool SetParameter(HSTICKET hSTicket, KEY key, PARAM_TYPE paramType, const void* value, int pos);
    static bool SetMultiParameter(HSTICKET hSTicket, SETMULTIPAR* table);
    static bool Operation(HSTICKET hSTicket, STICKET_OP operation, void* option);
    static bool Lock(HSTICKET hSTicket, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit);

private:
    // Does the work for the static Operation, which notifies receivers only when this returns
    // true.
    bool Operation(STICKET_OP operation, void* option);

    // Handed out by address, so users must not call it once the ticket is gone.
    STICKET_ACCESS Interface;
    // Lock slots belong to this one ticket.
    TICKETLOCKS Locks;
};
