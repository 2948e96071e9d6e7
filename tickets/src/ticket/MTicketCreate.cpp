// The container kinds the library's entry table creates. None is built
// yet: both entries give no container.

#include "MTicket.h"

HMTICKET_ACCESS MTICKET::CreateL(const char*, const char*)
{
    return nullptr;
}

HMTICKET_ACCESS MTICKET::CreateC()
{
    return nullptr;
}
