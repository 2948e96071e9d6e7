/*
 * Maps server ids to their monitors and passes lookups, starts and stops on to them. Init fills
 * the map from the SERVER rows, and AddServer and DeleteServer change it later. Deleting only
 * marks a monitor: it stays in the map, enters m_stopped and is shut down, and its row goes when
 * the hub is destroyed. Starts and stops run after m_mutex is released, on pointers copied under
 * it, because a shutdown waits for a poll in progress and lookups must not wait with it.
 */
#include "ServerMonitorHub.h"

#include "DataAccessProvider.h"
#include "DeviceEventInfo.h"
#include "Logger.h"
#include "NetStackInterface.h"
#include "ServerMonitor.h"

#include <algorithm>

namespace
{
IServerDataProvider* Servers()
{
    return CDataAccessProvider::GetInstance()->GetServerDataProvider();
}
} // namespace

CServerMonitorHub::CServerMonitorHub() = default;

CServerMonitorHub::~CServerMonitorHub()
{
    DeleteServerMonitors();
}

IServerMonitor* CServerMonitorHub::GetServerMonitor(int serverId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_monitors.find(serverId);
    return found == m_monitors.end() ? nullptr : found->second.get();
}

IServerMonitor* CServerMonitorHub::GetServerMonitor(std::wstring& deviceId)
{
    const int serverId = CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->GetServerId(deviceId);
    if (serverId == -1)
    {
        Logger::Initialise()->Log(5, L"%s", L"Inside CServerMonitorHub::GetServerMonitor, server id is -1");
        return nullptr;
    }
    return GetServerMonitor(serverId);
}

void CServerMonitorHub::GetAllServerMonitors(std::list<IServerMonitor*>& monitors)
{
    for (CServerMonitor* monitor : Monitors(true))
        monitors.push_back(monitor);
}

// An existing server whose monitor is not stopped is just told to start. Otherwise a stopped
// monitor is dropped, the row is read or added, and a new monitor is made and started. False, with
// error set to 1, means that the row could not be read or stored; error is left alone on success.
bool CServerMonitorHub::AddServer(CDevice& device, int& error)
{
    int serverId = -1;
    Servers()->IsServerAndServerTypeExists(device.strServerName, device.nServerType, serverId);
    if (serverId >= 0)
    {
        std::unique_ptr<CServerMonitor> replaced;
        CServerMonitor* running = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_monitors.find(serverId);
            if (found != m_monitors.end())
            {
                if (IsStopped(found->second.get()))
                {
                    // Left on the list, the freed monitor would still be called by
                    // DeleteServerMonitors.
                    m_stopped.remove(found->second.get());
                    replaced = std::move(found->second);
                    m_monitors.erase(found);
                }
                else
                {
                    running = found->second.get();
                }
            }
        }
        if (running)
        {
            running->StartUp();
            return true;
        }
    }

    ServerTableRecord record;
    bool stored;
    if (serverId >= 0)
    {
        stored = Servers()->GetServerRecord(serverId, &record);
    }
    else
    {
        record.m_computerName = device.strServerName;
        record.m_loginUserName = device.strLoginUserName;
        record.m_loginPassword = device.strLoginPassword;
        record.m_serialNumber = device.strSerialNo;
        record.m_serverType = device.nServerType;
        record.m_version = device.strVersion;
        stored = Servers()->AddServer(&record);
    }
    if (!stored)
    {
        error = 1;
        return false;
    }
    // The record serves only for its id; name and login come from the device, also when the row
    // existed before.
    serverId = record.m_serverId;
    CreateServerMonitor(serverId, device.nServerType, device.strServerName, device.strLoginUserName,
                        device.strLoginPassword);
    // No entry is found when the monitor's Init failed; the result is true all the same.
    if (IServerMonitor* monitor = GetServerMonitor(serverId))
        static_cast<CServerMonitor*>(monitor)->StartUp();
    return true;
}

bool CServerMonitorHub::DeleteServer(int serverType, std::wstring& serverName, int& error)
{
    Logger::Initialise()->Log(5, L"%s", L"Inside CServerMonitorHub::DeleteServer");
    error = 1;
    int serverId = -1;
    Servers()->IsServerAndServerTypeExists(serverName, serverType, serverId);
    if (serverId < 0)
        return false;
    CServerMonitor* monitor = nullptr;
    {
        // The test and the marking happen under one lock, so of two calls at once only one shuts
        // the monitor down.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_monitors.find(serverId);
        if (found == m_monitors.end() || IsStopped(found->second.get()))
            return false;
        monitor = found->second.get();
        // On the list before its shutdown, so a second call is refused.
        m_stopped.push_front(monitor);
    }
    monitor->Shutdown();
    error = 0;
    return true;
}

bool CServerMonitorHub::Init(CStatusSignalingController* signalingController, IJobAuditor* auditor,
                             IJDFTicketController* ticketController)
{
    // Kept for the monitors that AddServer makes later.
    m_signalingController = signalingController;
    m_auditor = auditor;
    m_ticketController = ticketController;
    m_logger = Logger::Initialise();
    CNetStackInterface::GetInstance();
    m_logger->Log(5, L"%s", L"Inside CServerMonitorHub::Init() CreateClientCertAndKey() succeed");

    std::vector<ServerTableRecord> rows;
    Servers()->GetServerRecords(rows);
    // Counts rows from 1, not server ids: if the second row fails, the line reads 2 - Server
    // Monitor Creation Failed.
    int position = 0;
    for (const ServerTableRecord& row : rows)
    {
        ++position;
        if (!CreateServerMonitor(row.m_serverId, row.m_serverType, row.m_computerName, row.m_loginUserName,
                                 row.m_loginPassword))
            m_logger->Log(5, L"%d - Server Monitor Creation Failed", position);
    }
    return true;
}

bool CServerMonitorHub::StartUp()
{
    for (CServerMonitor* monitor : Monitors(true))
        monitor->StartUp();
    return true;
}

void CServerMonitorHub::StopPrinterIntake()
{
    for (CServerMonitor* monitor : Monitors(false))
        monitor->StopPrinterIntake();
}

bool CServerMonitorHub::Shutdown()
{
    for (CServerMonitor* monitor : Monitors(false))
        monitor->Shutdown();
    return true;
}

bool CServerMonitorHub::CreateServerMonitor(int serverId, int serverType, const std::wstring& serverName,
                                            const std::wstring& loginUserName, const std::wstring& loginPassword)
{
    auto monitor = std::make_unique<CServerMonitor>(this, serverId, static_cast<IMachine::ServerType>(serverType),
                                                    serverName, loginUserName, loginPassword);
    // Done before the map is touched, so a failure leaves an earlier entry in place.
    if (!monitor->Init(m_signalingController, m_auditor, m_ticketController))
        return false;
    // Destroyed after the lock is released, since the destructor may have to shut a monitor down.
    std::unique_ptr<CServerMonitor> replaced;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<CServerMonitor>& entry = m_monitors[serverId];
        if (entry)
            m_stopped.remove(entry.get());
        replaced = std::move(entry);
        entry = std::move(monitor);
    }
    return true;
}

// Walks the id-ordered map backwards, so ids 3, 7 and 12 come out as 12, 7, 3.
std::vector<CServerMonitor*> CServerMonitorHub::Monitors(bool withStopped)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CServerMonitor*> monitors;
    for (auto entry = m_monitors.rbegin(); entry != m_monitors.rend(); ++entry)
    {
        if (withStopped || !IsStopped(entry->second.get()))
            monitors.push_back(entry->second.get());
    }
    return monitors;
}

// Takes no lock itself: the caller must hold m_mutex.
bool CServerMonitorHub::IsStopped(IServerMonitor* monitor) const
{
    return std::find(m_stopped.begin(), m_stopped.end(), monitor) != m_stopped.end();
}

void CServerMonitorHub::DeleteServerMonitors()
{
    std::list<IServerMonitor*> stopped;
    std::map<int, std::unique_ptr<CServerMonitor>> monitors;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stopped.swap(m_stopped);
        monitors.swap(m_monitors);
    }
    // The ids are read from the monitors, so the rows go before the loop below frees them.
    for (IServerMonitor* monitor : stopped)
        Servers()->DeleteServer(monitor->GetServerID());
    // Erased one at a time from the end, so monitors are destroyed highest id first; one not yet
    // shut down does it in its destructor.
    while (!monitors.empty())
        monitors.erase(std::prev(monitors.end()));
}
