// Creation of each kind of single ticket.

#include "ticket/STicket.h"

HSTICKET_ACCESS STICKET::PCreate(const STICKET_WHOAMI&)
{
    // The memory ticket plugs in here; until then no ticket can be made.
    return nullptr;
}

HSTICKET_ACCESS STICKET::PCreate(const char*, const STICKET_WHOAMI&)
{
    // The XML ticket file plugs in here; until then a file ticket cannot be
    // made and creation fails.
    return nullptr;
}
