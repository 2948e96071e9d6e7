#pragma once

struct TicketTableRecord;
class IServerMonitor;
class IServerMonitorHub;

// Chooses the print server that works on a queue entry.
class ITicketRoutingPolicy
{
public:
    virtual ~ITicketRoutingPolicy() = default;
    // The monitor for the entry's row; null only when the hub has none.
    virtual IServerMonitor* SelectServerMonitor(const TicketTableRecord& ticket, IServerMonitorHub* hub) = 0;
};
