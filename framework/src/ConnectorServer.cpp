#include "ConnectorServer.h"

#include "ConnectorCoreObjectMaker.h"
#include "ConnectorParts.h"
#include "RunlistEditor.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "IJDFTicketController.h"
#include "IServerMonitorHub.h"
#include "ITaskRunner.h"
#include "ITicketRoutingPolicy.h"
#include "JMFIntake.h"
#include "JMFServer.h"
#include "Logger.h"
#include "QueueController.h"
#include "StatusSignalingController.h"

#include <wx/socket.h>

#include <new>

namespace
{
const wchar_t* const INIT_OPERATION = L"CDORUrezizezoServer::InitDORUrezizezo()";

// The maker's getters give null only when construction throws.
template <typename Make>
auto MadeOrNull(Make make) -> decltype(make())
{
    try
    {
        return make();
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}
} // namespace

CDORUrezizezoServer* CDORUrezizezoServer::m_pobjConnectorServer = nullptr;

CDORUrezizezoServer* CreateJDFConnetorServer()
{
    if (!CDORUrezizezoServer::m_pobjConnectorServer)
        CDORUrezizezoServer::m_pobjConnectorServer = new CDORUrezizezoServer();
    return CDORUrezizezoServer::m_pobjConnectorServer;
}

void DeleteJDFConnetorServer()
{
    delete CDORUrezizezoServer::m_pobjConnectorServer;
    CDORUrezizezoServer::m_pobjConnectorServer = nullptr;
}

CDORUrezizezoServer::CDORUrezizezoServer(CConnectorParts* parts)
    : m_pCoreObjectMaker(new CConnectorCoreObjectMaker()), m_pParts(parts ? parts : new CConnectorParts())
{
}

CDORUrezizezoServer::~CDORUrezizezoServer()
{
    delete m_pStatusSignalingController;
    delete m_pServerMonitorHub;
    delete m_pTaskRunner;
    delete m_pTicketController;
    delete m_pQueueController;
    delete m_pRoutingPolicy;
    delete m_pRunlistEditor;
    CDataAccessProvider::DeleteInstance();
    delete m_pCoreObjectMaker;
}

bool CDORUrezizezoServer::InitDORUrezizezo(EJDFC_CONFIGTYPE, std::wstring)
{
    m_bInitialized = false;
    ConfigStore::Initialize(std::wstring());
    m_pLogger = Logger::Initialise();
    m_pLogger->SetLevel(ConfigStore::GetLogLevel());
    m_pLogger->Log(3, L"Initializing Framework: Inside CDORUrezizezoServer::InitDORUrezizezo()");
    if (!wxSocketBase::Initialize())
    {
        m_pLogger->Log(3, L"Initializing wxSocket libraries: Inside CDORUrezizezoServer::InitDORUrezizezo() failed");
        return false;
    }

    const auto failed = [this](const wchar_t* what) {
        m_pLogger->Log(5, L"%s %s", INIT_OPERATION, what);
        return false;
    };
    m_pJMFServer = MadeOrNull([this] { return m_pCoreObjectMaker->GetJMFServer(); });
    if (!m_pJMFServer)
        return failed(L"JMFServer creation failed");
    m_pTicketAccessController = MadeOrNull([this] { return m_pCoreObjectMaker->GetJDFTicketAccessController(); });
    if (!m_pTicketAccessController)
        return failed(L"TckAccessCtrl creation failed");
    m_pSequenceBuilder = MadeOrNull([this] { return m_pCoreObjectMaker->GetJDFSequenceBuilder(); });
    if (!m_pSequenceBuilder)
        return failed(L"JDFSequenceBuilder creation failed");

    // Without the job database no job could be kept: the connector does
    // not start.
    if (!CreateDBRecords())
        return failed(L"Job database not reachable");
    ConfigStore::SetAgentSenderID();

    if (!MakeOwnedParts())
        return failed(L"Creation failed");
    m_pJMFIntake = MadeOrNull([this] {
        return m_pCoreObjectMaker->GetJMFIntake(m_pTicketController,
                                                m_pStatusSignalingController->GetTimedStatuSignalSender(),
                                                m_pQueueController);
    });
    if (!m_pJMFIntake)
        return failed(L"JMFIntake creation failed");
    if (!InitParts())
        return false;

    m_pRunlistEditor = CreateRunlistEditor(m_pTicketAccessController, m_pServerMonitorHub);
    m_pLogger->Log(3, L"DORUrezizezoServer Initialized");
    m_bInitialized = true;
    return true;
}

bool CDORUrezizezoServer::MakeOwnedParts()
{
    try
    {
        m_pStatusSignalingController = m_pParts->MakeStatusSignalingController();
        if (m_pStatusSignalingController)
            m_pServerMonitorHub = m_pParts->MakeServerMonitorHub();
        if (m_pServerMonitorHub)
            m_pTicketController = m_pParts->MakeTicketController();
        if (m_pTicketController)
            m_pRoutingPolicy = m_pParts->MakeRoutingPolicy(m_pTicketController);
        if (m_pRoutingPolicy)
            m_pTaskRunner = m_pParts->MakeTaskRunner();
        if (m_pTaskRunner)
            m_pQueueController = m_pParts->MakeQueueController();
    }
    catch (const std::exception&)
    {
    }
    return m_pQueueController != nullptr;
}

bool CDORUrezizezoServer::InitParts()
{
    const auto initialized = [this](bool result, const wchar_t* part) {
        if (!result)
            m_pLogger->Log(5, L"%s %s", part, L"Initialization failed");
        return result;
    };
    return initialized(m_pJMFServer->Init(m_pJMFIntake, ConfigStore::GetListenPort()), L"JMFServer")
           && initialized(m_pServerMonitorHub->Init(m_pStatusSignalingController,
                                                    m_pCoreObjectMaker->GetJDFJobAuditor(), m_pTicketController),
                          L"Server Monitor Hub")
           && initialized(m_pTaskRunner->Init(), L"Task Runner")
           && initialized(m_pTicketController->Init(
                              m_pRoutingPolicy, m_pTaskRunner, m_pServerMonitorHub, m_pTicketAccessController,
                              m_pSequenceBuilder, m_pStatusSignalingController->GetJobStatusSignalSenderInterface()),
                          L"JDFTicketController");
}

bool CDORUrezizezoServer::SetCustomTicketRoutingPolicy(ITicketRoutingPolicy* policy)
{
    Logger::Initialise()->Log(5, L"%s", L"Inside the SetCustomTicketRoutingPolicy() function\n");
    m_pRoutingPolicy = policy;
    return true;
}

bool CDORUrezizezoServer::SetJobEventDispatherOverride(IJobEventDispatcher* dispatcher)
{
    Logger::Initialise()->Log(5, L"%s", L" Inside the SetJobEventDispatherOverride() function\n");
    static_cast<CConnectorCoreObjectMaker*>(m_pCoreObjectMaker)->SetCustomJobEventDispatcher(dispatcher);
    return true;
}
