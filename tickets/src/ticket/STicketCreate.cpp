// Creation of each kind of single ticket.

#include "STicketMem.h"

HSTICKET_ACCESS STICKET::PCreate(const STICKET_WHOAMI& whoami)
{
    try
    {
        return (new STICKET_MEM(whoami))->GetInterface();
    }
    catch (...)
    {
        return nullptr;
    }
}

HSTICKET_ACCESS STICKET::PCreate(const char*, const STICKET_WHOAMI&)
{
    // The XML ticket file plugs in here; until then a file ticket cannot be
    // made and creation fails.
    return nullptr;
}
