#pragma once

#include "HostInterfaces.h"

#include <memory>
#include <string>

class CConnectorParts;
class CJMFServer;
class CQueueController;
class CStatusSignalingController;
class IConnectorCoreObjectMaker;
class IJDFTicketAccessController;
class IJDFTicketController;
class IJMFIntake;
class IJobEventDispatcher;
class IRunlistEditor;
class IServerMonitorHub;
class ITaskRunner;
class ITicketRoutingPolicy;
class CJDFSequenceBuilder;
class Logger;

// The host programs pass 2; the connector reads no value of it.
enum EJDFC_CONFIGTYPE
{
    JDFC_CONFIG_DEFAULT = 2
};

// The one object through which a host program runs the whole connector:
// InitDORUrezizezo builds and wires every subsystem, StartDORUrezizezo
// starts them (the JMF server last), ShutdownDORUrezizezo stops them, the
// destructor deletes them. Called from one thread at a time.
class CDORUrezizezoServer final
{
public:
    // parts: how the subsystems are made (owned); the defaults when null.
    explicit CDORUrezizezoServer(CConnectorParts* parts = nullptr);
    ~CDORUrezizezoServer();
    CDORUrezizezoServer(const CDORUrezizezoServer&) = delete;
    CDORUrezizezoServer& operator=(const CDORUrezizezoServer&) = delete;

    // Neither argument is read. Stops at the first failing step, keeping
    // what it built; true when every step succeeded.
    virtual bool InitDORUrezizezo(EJDFC_CONFIGTYPE configType, std::wstring configPath);
    // False at once after an initialisation that did not succeed; else
    // stops at the first failing start, the JMF server last.
    virtual bool StartDORUrezizezo();
    // Tries every step on the parts that exist; true when all succeeded.
    virtual bool ShutdownDORUrezizezo();

    static CDORUrezizezoServer* GetDORUrezizezoSrvrInstance() { return m_pobjConnectorServer; }
    CStatusSignalingController* GetStatusSignalingController() { return m_pStatusSignalingController; }
    // The run list editor InitDORUrezizezo made, for host programs.
    IRunlistEditor* GetRunlistEditor() { return m_pRunlistEditor; }
    // Owns policy from now on; the one it replaces is neither deleted nor
    // handed on, and the ticket controller keeps the policy of its Init.
    bool SetCustomTicketRoutingPolicy(ITicketRoutingPolicy* policy);
    bool SetJobEventDispatherOverride(IJobEventDispatcher* dispatcher);

    // This host's IPv4 address and hardware address as
    // "Host/AddressInterfaces" and "Host/HardwareInterface" choose them
    // (ChooseHostIdentity), the choice logged at level 1; no hardware
    // address is a level-0 line.
    SHostIdentity GetHostIdentity();
    // This host's SERVER row and its one DEVICE row; false when the SERVER
    // table cannot be read (the job database is not reachable).
    bool CreateDBRecords();

private:
    friend CDORUrezizezoServer* CreateJDFConnetorServer();
    friend void DeleteJDFConnetorServer();

    bool MakeOwnedParts();
    bool InitParts();

    CQueueController* m_pQueueController = nullptr;
    ITicketRoutingPolicy* m_pRoutingPolicy = nullptr;
    IJMFIntake* m_pJMFIntake = nullptr;
    CJMFServer* m_pJMFServer = nullptr;
    ITaskRunner* m_pTaskRunner = nullptr;
    IJDFTicketAccessController* m_pTicketAccessController = nullptr;
    IJDFTicketController* m_pTicketController = nullptr;
    IServerMonitorHub* m_pServerMonitorHub = nullptr;
    CStatusSignalingController* m_pStatusSignalingController = nullptr;
    CJDFSequenceBuilder* m_pSequenceBuilder = nullptr;
    IRunlistEditor* m_pRunlistEditor = nullptr;
    IConnectorCoreObjectMaker* m_pCoreObjectMaker = nullptr;
    Logger* m_pLogger = nullptr;
    std::unique_ptr<CConnectorParts> m_pParts;
    bool m_bInitialized = false;

    static CDORUrezizezoServer* m_pobjConnectorServer;
};

// The process's connector server, made on the first call.
CDORUrezizezoServer* CreateJDFConnetorServer();
// Deletes it; a later CreateJDFConnetorServer makes a new one.
void DeleteJDFConnetorServer();
