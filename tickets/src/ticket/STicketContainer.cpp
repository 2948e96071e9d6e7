// What a single ticket asks of the container that owns it: logging, the
// container's table and its notification receivers. A ticket of its own
// logs nothing and has neither.

#include "MTicket.h"
#include "ticket/STicket.h"

void STICKET::VLog(unsigned int uLogCode, const char* pszFormatString, va_list args)
{
    if (WhoAmI.hMTicket != nullptr)
        WhoAmI.hMTicket->VLog(uLogCode, pszFormatString, args);
}

bool STICKET::IsLogged(unsigned int uLogCode)
{
    return WhoAmI.hMTicket != nullptr && WhoAmI.hMTicket->IsLogged(uLogCode);
}

HMTICKET_ACCESS STICKET::GetContainerInterface() const
{
    return WhoAmI.hMTicket == nullptr ? nullptr : WhoAmI.hMTicket->GetInterface();
}

HMTICKET_NOTIFICATION STICKET::GetHNotification(NOTIFICATION_ID notificationID) const
{
    return WhoAmI.hMTicket == nullptr ? nullptr : WhoAmI.hMTicket->GetHNotification(notificationID);
}
