#include "ConnectorParts.h"

#include "JDFTicketController.h"
#include "QueueController.h"
#include "ServerMonitorHub.h"
#include "StatusSignalingController.h"
#include "TaskRunner.h"
#include "TicketRoutingPolicy.h"

CStatusSignalingController* CConnectorParts::MakeStatusSignalingController()
{
    return new CStatusSignalingController();
}

IServerMonitorHub* CConnectorParts::MakeServerMonitorHub()
{
    return new CServerMonitorHub();
}

// The ticket controller's own chains make its tasks.
IJDFTicketController* CConnectorParts::MakeTicketController()
{
    return new CJDFTicketController();
}

ITicketRoutingPolicy* CConnectorParts::MakeRoutingPolicy(IJDFTicketController* ticketController)
{
    return new CTicketRoutingPolicy(ticketController);
}

ITaskRunner* CConnectorParts::MakeTaskRunner()
{
    return new CTaskRunner();
}

CQueueController* CConnectorParts::MakeQueueController()
{
    return new CQueueController();
}

std::vector<SHostInterface> CConnectorParts::ListHostInterfaces()
{
    return ReadHostInterfaces();
}
