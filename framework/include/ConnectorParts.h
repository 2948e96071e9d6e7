#pragma once

// How the connector server makes the subsystems it owns and learns this
// host's network interfaces. The connector uses these defaults; a test
// puts its own parts in place to inject failures or to describe a host.

#include "HostInterfaces.h"

#include <vector>

class CQueueController;
class CStatusSignalingController;
class IJDFTicketController;
class IServerMonitorHub;
class ITaskRunner;
class ITicketRoutingPolicy;

class CConnectorParts
{
public:
    virtual ~CConnectorParts() = default;
    // Each is a new object the connector server owns; null when it cannot
    // be made.
    virtual CStatusSignalingController* MakeStatusSignalingController();
    virtual IServerMonitorHub* MakeServerMonitorHub();
    virtual IJDFTicketController* MakeTicketController();
    virtual ITicketRoutingPolicy* MakeRoutingPolicy(IJDFTicketController* ticketController);
    virtual ITaskRunner* MakeTaskRunner();
    virtual CQueueController* MakeQueueController();
    virtual std::vector<SHostInterface> ListHostInterfaces();
};
