// Creation of each kind of single ticket.

#include "STicketMem.h"
#include "XmlTicketFile.h"

// A failed allocation or a throwing constructor ends as nullptr, so callers test the result and
// need no handler.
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

// Follows the same failure rule for a ticket made from filename.
HSTICKET_ACCESS STICKET::PCreate(const char* filename, const STICKET_WHOAMI& whoami)
{
    try
    {
        return (new STICKET_FILE(filename, whoami))->GetInterface();
    }
    catch (...)
    {
        return nullptr;
    }
}
