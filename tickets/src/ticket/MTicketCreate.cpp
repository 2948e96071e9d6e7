// The client container kind the library's entry table creates. It is not
// built yet: the entry gives no container.

#include "MTicket.h"

HMTICKET_ACCESS MTICKET::CreateC()
{
    return nullptr;
}
