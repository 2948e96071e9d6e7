// What a single ticket asks of the container that owns it. No container
// kind exists in this library yet, so a ticket meets none: it logs nothing
// and reports no container table. The container plugs in here.

#include "ticket/STicket.h"

void STICKET::VLog(unsigned int, const char*, va_list)
{
}

bool STICKET::IsLogged(unsigned int)
{
    return false;
}

HMTICKET_ACCESS STICKET::GetContainerInterface() const
{
    return nullptr;
}

HMTICKET_NOTIFICATION STICKET::GetHNotification(NOTIFICATION_ID) const
{
    return nullptr;
}
