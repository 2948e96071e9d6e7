#include "ConnectorCoreObjectMaker.h"

#include "IJobEventDispatcher.h"
#include "JDFSequenceBuilder.h"
#include "JDFTicketAccessController.h"
#include "JMFIntake.h"
#include "JMFServer.h"
#include "JobAuditor.h"

CConnectorCoreObjectMaker::~CConnectorCoreObjectMaker()
{
    delete m_pJMFIntake;
    delete m_pSequenceBuilder;
    delete m_pCustomJobEventDispatcher;
    delete m_pTicketAccessController;
    delete m_pJobAuditor;
    delete m_pJMFServer;
}

CJMFServer* CConnectorCoreObjectMaker::GetJMFServer()
{
    if (!m_pJMFServer)
        m_pJMFServer = new CJMFServer();
    return m_pJMFServer;
}

CJMFIntake* CConnectorCoreObjectMaker::GetJMFIntake(IJDFTicketController* ticketController,
                                                    CTimedStatusSignalSender* timedSignalSender,
                                                    CQueueController* queueController)
{
    if (!m_pJMFIntake)
        m_pJMFIntake = new CJMFIntake(ticketController, timedSignalSender, queueController);
    return m_pJMFIntake;
}

CJDFSequenceBuilder* CConnectorCoreObjectMaker::GetJDFSequenceBuilder()
{
    if (!m_pSequenceBuilder)
        m_pSequenceBuilder = new CJDFSequenceBuilder();
    return m_pSequenceBuilder;
}

IJDFTicketAccessController* CConnectorCoreObjectMaker::GetJDFTicketAccessController()
{
    if (!m_pTicketAccessController)
        m_pTicketAccessController = new CJDFTicketAccessController();
    return m_pTicketAccessController;
}

IJobAuditor* CConnectorCoreObjectMaker::GetJDFJobAuditor()
{
    if (!m_pJobAuditor)
        m_pJobAuditor = new CJobAuditor(GetJDFTicketAccessController());
    return m_pJobAuditor;
}

void CConnectorCoreObjectMaker::SetCustomJDFSequenceBuilder(CJDFSequenceBuilder* builder)
{
    m_pSequenceBuilder = builder;
}

void CConnectorCoreObjectMaker::SetCustomJobEventDispatcher(IJobEventDispatcher* dispatcher)
{
    m_pCustomJobEventDispatcher = dispatcher;
}
