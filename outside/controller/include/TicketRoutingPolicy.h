#pragma once

#include "ITicketRoutingPolicy.h"

class IJDFTicketController;

// Routes a queue entry to the print server of its HOLDDEVID, else to the
// print server with the lowest id: at start the connector deletes every
// DEVICE row but its own, so most entries name a device without a row.
class CTicketRoutingPolicy : public ITicketRoutingPolicy
{
public:
    // The ticket controller is taken and not kept: this policy needs only
    // the ticket and the hub.
    explicit CTicketRoutingPolicy(IJDFTicketController* /*ticketController*/) {}

    IServerMonitor* SelectServerMonitor(const TicketTableRecord& ticket, IServerMonitorHub* hub) override;
};
