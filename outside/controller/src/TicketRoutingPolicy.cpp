/*
 * Picks a ticket's print server: the one its m_holdDeviceId finds in the hub, else the one with
 * the lowest server id, whatever the list order; null without a hub or monitors.
 */
#include "TicketRoutingPolicy.h"

#include "IServerMonitor.h"
#include "IServerMonitorHub.h"
#include "TableRecords.h"

#include <list>

IServerMonitor* CTicketRoutingPolicy::SelectServerMonitor(const TicketTableRecord& ticket, IServerMonitorHub* hub)
{
    if (!hub)
        return nullptr;
    if (!ticket.m_holdDeviceId.empty())
    {
        std::wstring deviceId = ticket.m_holdDeviceId;
        if (IServerMonitor* monitor = hub->GetServerMonitor(deviceId))
            return monitor;
    }
    std::list<IServerMonitor*> monitors;
    hub->GetAllServerMonitors(monitors);
    IServerMonitor* lowest = nullptr;
    for (IServerMonitor* monitor : monitors)
    {
        // Null entries are skipped; of equal ids the first listed stays.
        if (monitor && (!lowest || monitor->GetServerID() < lowest->GetServerID()))
            lowest = monitor;
    }
    return lowest;
}
