#pragma once

class CJDFSequenceBuilder;
class CJMFIntake;
class CJMFServer;
class CQueueController;
class CTimedStatusSignalSender;
class IJDFTicketAccessController;
class IJDFTicketController;
class IJobAuditor;
class IJobEventDispatcher;

// Makes, on first request, the objects that exist once per connector, and
// hands out the same object on every later request. Used on the connector
// server's thread only.
class IConnectorCoreObjectMaker
{
public:
    // Deletes every object it made.
    virtual ~IConnectorCoreObjectMaker() = default;
    virtual CJMFServer* GetJMFServer() = 0;
    // The arguments are read on the first call only.
    virtual CJMFIntake* GetJMFIntake(IJDFTicketController* ticketController,
                                     CTimedStatusSignalSender* timedSignalSender,
                                     CQueueController* queueController) = 0;
    // Its construction reads "jdfproc.xml" and loads the step libraries.
    virtual CJDFSequenceBuilder* GetJDFSequenceBuilder() = 0;
    virtual IJDFTicketAccessController* GetJDFTicketAccessController() = 0;
    // Makes the ticket access controller first when needed.
    virtual IJobAuditor* GetJDFJobAuditor() = 0;
};

class CConnectorCoreObjectMaker : public IConnectorCoreObjectMaker
{
public:
    CConnectorCoreObjectMaker() = default;
    // Deletes, each when made: intake, sequence builder, custom job event
    // dispatcher, ticket access controller, job auditor, JMF server.
    ~CConnectorCoreObjectMaker() override;
    CConnectorCoreObjectMaker(const CConnectorCoreObjectMaker&) = delete;
    CConnectorCoreObjectMaker& operator=(const CConnectorCoreObjectMaker&) = delete;

    CJMFServer* GetJMFServer() override;
    CJMFIntake* GetJMFIntake(IJDFTicketController* ticketController, CTimedStatusSignalSender* timedSignalSender,
                             CQueueController* queueController) override;
    CJDFSequenceBuilder* GetJDFSequenceBuilder() override;
    IJDFTicketAccessController* GetJDFTicketAccessController() override;
    IJobAuditor* GetJDFJobAuditor() override;

    // Takes ownership of builder; the builder it replaces is not deleted
    // (whoever set that one keeps it).
    void SetCustomJDFSequenceBuilder(CJDFSequenceBuilder* builder);
    // Takes ownership of dispatcher and hands it to nobody.
    void SetCustomJobEventDispatcher(IJobEventDispatcher* dispatcher);

private:
    CJMFServer* m_pJMFServer = nullptr;
    CJMFIntake* m_pJMFIntake = nullptr;
    CJDFSequenceBuilder* m_pSequenceBuilder = nullptr;
    IJobEventDispatcher* m_pCustomJobEventDispatcher = nullptr;
    IJDFTicketAccessController* m_pTicketAccessController = nullptr;
    IJobAuditor* m_pJobAuditor = nullptr;
};
