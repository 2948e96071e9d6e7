/*
 * Keeps a print server connection alive from a polling loop. Setup builds the signal generator
 * first, because both watchers are given its pointer, then the machine object, then the watchers
 * that borrow it. From then on Poll decides: an invalid connection leads to a teardown and
 * rebuild, a missing one to a login, and a successful login to the check of stored jobs and the
 * sending of waiting ones. Stopping begins with the polling thread, so that no poll rebuilds
 * objects that are being shut down.
 */
#include "ServerMonitor.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DeviceEventInfo.h"
#include "DeviceEventWatcher.h"
#include "HostAddress.h"
#include "IJDFTicketController.h"
#include "JobEventWatcher.h"
#include "Logger.h"
#include "MachineObjectCreator.h"
#include "StatusSignalGeneratorThread.h"
#include "StatusSignalingController.h"

#include <wx/utils.h>

#include <algorithm>

namespace
{
const int SERVER_STATE_CONNECTING = 2;

IDeviceDataProvider* Devices()
{
    return CDataAccessProvider::GetInstance()->GetDeviceDataProvider();
}
} // namespace

CServerMonitor::CServerMonitor(IServerMonitorHub* /*hub*/, int serverId, IMachine::ServerType serverType,
                               std::wstring serverName, std::wstring loginUserName, std::wstring loginPassword)
    : CPollingThread(ConfigStore::GetPrintServerPollInterval()), m_logger(Logger::Initialise()), m_serverId(serverId),
      m_serverType(serverType), m_serverName(std::move(serverName)), m_loginUserName(std::move(loginUserName)),
      m_loginPassword(std::move(loginPassword))
{
}

// A monitor whose Init failed skips Shutdown, so it sends no stop signals and only frees what was
// built.
CServerMonitor::~CServerMonitor()
{
    if (m_initialised && !m_shutDown)
        Shutdown();
    // Watchers before the machine object they borrow.
    m_jobWatcher.reset();
    m_deviceWatcher.reset();
    m_generator.reset();
    m_machine.reset();
}

bool CServerMonitor::Init(CStatusSignalingController* signalingController, IJobAuditor* auditor,
                          IJDFTicketController* ticketController)
{
    m_signalingController = signalingController;
    m_auditor = auditor;
    m_ticketController = ticketController;
    CreateSignalGenerator();
    if (!InitializeMachineAndItsEventWatchers())
        return false;
    m_initialised = CPollingThread::Init();
    m_logger->Log(5, L"%s", m_initialised ? L"Cservermonitor Initialized" : L"Cservermonitor Not Initialized");
    return m_initialised;
}

// Polling comes last: its first poll may log in at once and feed stored jobs to the job watcher,
// which is running with its generator by then.
bool CServerMonitor::StartUp()
{
    if (m_generator)
        m_generator->Startup();
    StartMachineEventWatchers();
    return CPollingThread::Startup();
}

// The stop signals are handed over while the generator still runs, and the watchers stop before
// it, so that its own Shutdown can serve what they raised. The machine object is not logged out
// here.
bool CServerMonitor::Shutdown()
{
    if (m_shutDown)
        return true;
    m_shutDown = true;
    StopPolling();
    SendDeviceStopSignals();
    ShutdownMachineEventWatchers();
    if (m_generator)
        m_generator->Shutdown();
    return true;
}

// Polling stops before the logout, so that no poll can log in again after it. m_connected is not
// changed, so GetMachine can still hand out the machine object afterwards.
void CServerMonitor::StopPrinterIntake()
{
    if (m_intakeStopped)
        return;
    m_intakeStopped = true;
    StopPolling();
    // Also when not logged in: the printer's events may come all the same.
    if (HasMachine())
        DisConnectToServer();
}

void CServerMonitor::StopPolling()
{
    if (m_pollingStopped)
        return;
    m_pollingStopped = true;
    // A poll in progress ends first: every machine call is bounded.
    CPollingThread::Shutdown();
}

std::shared_ptr<IMachine> CServerMonitor::GetMachine()
{
    // The flag is tested outside the lock, so a teardown may drop the machine in between; the
    // second test, under the lock, catches that. The copy returned keeps the object alive for the
    // caller.
    if (m_connected)
    {
        std::lock_guard<std::mutex> lock(m_objectsMutex);
        if (m_machine)
            return m_machine;
    }
    m_logger->Log(0, L"%s", L"Connection to Server does not exist!!! Restart Server!");
    return nullptr;
}

IStatusSignalGenerator* CServerMonitor::GetStatusSignalGenerator()
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    return m_generator.get();
}

// Takes up to three steps in one pass: build a missing machine, replace one whose connection is
// lost, log in. A loss is thus followed by a login attempt in the same poll, while a failed login
// is repeated by the next poll without a rebuild.
bool CServerMonitor::Poll()
{
    if (!HasMachine())
    {
        // A rebuild failed before: try it again before any login.
        OnServerDown();
        if (!HasMachine())
            m_logger->Log(0, L"%s", L"No machine object for the print server, the login waits for the next poll");
    }
    // Only this thread replaces the machine object.
    if (m_connected && !m_machine->IsConnectionValid())
    {
        m_logger->Log(0, L"%s", L"Connection with Server Got Reset");
        // Cleared before the teardown, so that GetMachine refuses callers during it and the login
        // step below is taken.
        m_connected = false;
        OnServerDown();
    }
    if (!m_connected && HasMachine())
    {
        m_connected = ConnectToServer();
        LogReachability(m_connected);
        if (m_connected)
        {
            m_logger->Log(0, L"%s", L"Login to sever successful");
            RetrieveStatusPostLogin();
            SendJobsAhead();
        }
    }
    ConfigStore::Flush(false);
    m_logger->SetLevel(ConfigStore::GetLogLevel());
    return true;
}

// Compares the login result with the last one remembered and logs only a change. With
// m_unreachable starting false, the results failed, failed, succeeded log the loss, nothing, then
// the return; a first login that succeeds logs nothing.
void CServerMonitor::LogReachability(bool reached)
{
    if (reached == !m_unreachable)
        return;
    m_unreachable = !reached;
    if (reached)
        m_logger->Log(1, L"Print server %s is reached again (job server \"%s\" in the naming service %s)",
                      m_serverName, ConfigStore::GetCorbaJobServerName(), ConfigStore::GetCorbaNameService());
    else
        m_logger->Log(1, L"Print server %s cannot be reached (job server \"%s\" in the naming service %s); the "
                         L"login is tried at every poll, and said again once it succeeds",
                      m_serverName, ConfigStore::GetCorbaJobServerName(), ConfigStore::GetCorbaNameService());
}

// Rebuilds but does not log in; Poll does that. If no machine object can be made, the watchers
// stay null and the new generator is not started, and the next poll finds HasMachine false and
// tries again.
void CServerMonitor::OnServerDown()
{
    m_logger->Log(0, L"%s", L"Uninitializing Server Monitor");
    TearDown();
    m_logger->Log(0, L"%s", L"Server Monitor Unitialized");
    m_logger->Log(0, L"%s", L"Initializing Server Monitor");
    CreateSignalGenerator();
    if (InitializeMachineAndItsEventWatchers())
    {
        m_generator->Startup();
        StartMachineEventWatchers();
        m_logger->Log(0, L"%s", L"Server Monitor Initialized");
    }
    else
    {
        m_logger->Log(0, L"%s", L"Failed to Initialized");
    }
}

void CServerMonitor::TearDown()
{
    ShutdownMachineEventWatchers();
    if (m_generator)
        m_generator->Shutdown();
    // Watchers before the machine object they borrow; users of the machine
    // keep their own shares.
    m_jobWatcher.reset();
    m_deviceWatcher.reset();
    // Declared outside the locked block, so the generator is destroyed when the method ends, with
    // the mutex released; other threads asking meanwhile get null.
    std::unique_ptr<CStatusSignalGeneratorThread> stopped;
    {
        std::lock_guard<std::mutex> lock(m_objectsMutex);
        stopped = std::move(m_generator);
        m_machine.reset();
    }
    if (stopped)
        m_logger->Log(5, L"%s", L"The stopped signal generator has served its queue and is freed");
}

// Needs a machine object, which Poll checks first. The device ids passed to Login are fetched
// without naming this server.
bool CServerMonitor::ConnectToServer()
{
    CDataAccessProvider::GetInstance()->GetServerDataProvider()->UpdateServerState(m_serverId,
                                                                                  SERVER_STATE_CONNECTING);
    std::list<std::wstring> deviceIds = Devices()->GetAllDeviceIds();
    return m_machine->Login(m_loginUserName, m_loginPassword, deviceIds);
}

void CServerMonitor::DisConnectToServer()
{
    m_machine->Logout();
}

void CServerMonitor::RetrieveStatusPostLogin()
{
    if (!m_jobWatcher)
        return;
    // The columns the check of a stored job uses, of every entry in one read.
    CDataAccessProvider::GetInstance()->GetTicketDataProvider()->VisitEntryStatuses(
        [this](TicketTableRecord& ticket) { m_jobWatcher->MonitorEvent(ticket); });
}

void CServerMonitor::SendJobsAhead()
{
    if (m_ticketController)
        m_ticketController->SendJobsAhead(m_serverId);
}

// Sends a last signal for each device with condition and operation mode at zero. The zeros go into
// the copies just read, and nothing is written back to the database.
void CServerMonitor::SendDeviceStopSignals()
{
    m_logger->Log(5, L"%s", L"CServerMonitor::SendDeviceStopSignals");
    std::vector<DeviceTableRecord> devices;
    Devices()->GetDeviceRecordsConnectedToServer(m_serverId, devices);
    for (DeviceTableRecord& device : devices)
    {
        device.m_condition = 0;
        device.m_operationMode = 0;
        if (!device.m_deviceId.empty() && m_generator)
            m_generator->GenerateDeviceStatusSignal(&device);
    }
    m_logger->Log(5, L"%s", L"Exiting CServerMonitor::SendDeviceStopSignals");
}

// Without a signaling controller both senders are null. The generator gets its Init before it is
// put in m_generator, so that other threads cannot pick up an unfinished one.
void CServerMonitor::CreateSignalGenerator()
{
    IStatusSignalSender* jobSender =
        m_signalingController ? m_signalingController->GetJobStatusSignalSenderInterface() : nullptr;
    IStatusSignalSender* deviceSender =
        m_signalingController ? m_signalingController->GetDeviceStatusSignalSenderInterface() : nullptr;
    auto generator = std::make_unique<CStatusSignalGeneratorThread>(jobSender, deviceSender, &m_jobProgress);
    generator->Init();
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    m_generator = std::move(generator);
}

// The watchers get plain pointers to the machine and the generator, so both must outlive them;
// TearDown and the destructor free the watchers first for that reason.
bool CServerMonitor::InitializeMachineAndItsEventWatchers()
{
    if (!CreateMachineObj())
        return false;
    m_deviceWatcher = std::make_unique<CDeviceEventWatcher>(m_machine.get(), this, m_serverType, m_serverName);
    m_deviceWatcher->Init(m_generator.get());
    m_jobWatcher = std::make_unique<CJobEventWatcher>(m_machine.get(), m_serverId, m_serverType);
    m_jobWatcher->Init(m_generator.get(), m_auditor, m_ticketController);
    return true;
}

bool CServerMonitor::CreateMachineObj()
{
    std::shared_ptr<IMachine> machine(CMachineObjectCreator().CreateMachineObject(m_serverType, m_serverName));
    if (!machine)
        return false;
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    m_machine = std::move(machine);
    return true;
}

void CServerMonitor::StartMachineEventWatchers()
{
    if (m_jobWatcher)
        m_jobWatcher->StartUp();
    if (m_deviceWatcher)
        m_deviceWatcher->StartUp();
}

void CServerMonitor::ShutdownMachineEventWatchers()
{
    if (m_jobWatcher)
        m_jobWatcher->Shutdown();
    if (m_deviceWatcher)
        m_deviceWatcher->Shutdown();
}

bool CServerMonitor::HasMachine()
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    return m_machine != nullptr;
}

// The URL is built from this computer's own address, not the print server's; if that does not
// resolve, nothing is stored. A device id already in the table keeps its row unchanged, and the
// caller still gets the URL.
std::wstring CServerMonitor::AddDevice(CDevice& device)
{
    const std::wstring hostName = wxGetFullHostName().ToStdWstring();
    m_logger->Log(5, L"Inside CServerMonitor::AddDevice(), the host name is %s", hostName);
    const std::wstring address = ResolveIPv4(hostName);
    if (address.empty())
    {
        m_logger->Log(5, L"%s", L"Inside CServerMonitor::AddDevice() gethostbyname failed");
        return std::wstring();
    }
    m_logger->Log(5, L"Inside CServerMonitor::AddDevice(), the IP is %s", address);
    const std::wstring url = ConfigStore::GetDeviceJMFURL(address, device.strDeviceID);

    DeviceTableRecord row;
    row.m_serverId = m_serverId;
    row.m_deviceId = device.strDeviceID;
    row.m_capabilities = device.strDevCaps;
    row.m_subscriptionUrl = url;
    row.m_deviceIndex = device.nDeviceIndex;
    const std::list<std::wstring> known = Devices()->GetAllDeviceIds();
    if (std::find(known.begin(), known.end(), device.strDeviceID) == known.end())
    {
        Devices()->AddDevice(&row);
        RegisterDeviceWithBroker(device.strDeviceID);
    }
    return url;
}

// The record is read only to find out whether the device exists; its server is not compared with
// this monitor's.
bool CServerMonitor::DeleteDevice(std::wstring& deviceId)
{
    DeviceTableRecord row;
    if (!Devices()->GetDeviceRecord(deviceId, &row))
    {
        m_logger->Log(0, L"Failed to get the Device Record from the DeviceTable for DeviceID = %ls", deviceId);
        return false;
    }
    return Devices()->DeleteDevice(deviceId);
}

bool CServerMonitor::SetDeviceStatus(std::wstring& deviceId, int& status, int& errorCode)
{
    // Assume failure: the early returns leave 1, and 0 is written only after the row is updated.
    errorCode = 1;
    if (deviceId.empty())
        return false;
    bool present = false;
    if (!Devices()->IsDeviceIDValid(deviceId, &present) || !present)
        return false;
    DeviceTableRecord row;
    if (!Devices()->GetDeviceRecord(deviceId, &row))
        return false;
    row.m_status = status;
    if (!Devices()->UpdateDeviceRecord(deviceId, row))
        return false;
    errorCode = 0;
    return true;
}

bool CServerMonitor::RegisterDeviceWithBroker(const std::wstring&)
{
    // No broker in this connector.
    return true;
}
