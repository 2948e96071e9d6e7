#include "ConnectorParts.h"

#include "JDFTicketController.h"
#include "QueueController.h"
#include "StatusSignalingController.h"
#include "TaskRunner.h"
#include "TicketRoutingPolicy.h"

#if JDFCORE_HAS_SERVER_MONITOR_HUB
#include "ServerMonitorHub.h"
#else
#include "NoPrintServerHub.h"
#endif

CStatusSignalingController* CConnectorParts::MakeStatusSignalingController()
{
    return new CStatusSignalingController();
}

IServerMonitorHub* CConnectorParts::MakeServerMonitorHub()
{
#if JDFCORE_HAS_SERVER_MONITOR_HUB
    return new CServerMonitorHub();
#else
    return new CNoPrintServerHub();
#endif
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
