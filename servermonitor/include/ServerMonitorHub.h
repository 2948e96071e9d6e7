#pragma once

#include "IServerMonitorHub.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CServerMonitor;
class Logger;

// Owns one print-server monitor per SERVER row that has a machine object,
// and is how the rest of the connector finds the monitor of a server or of
// a device. Servers can be added while running; a deleted server's monitor
// is shut down and kept on the stopped list, and its SERVER row is deleted
// when the hub is destroyed.
//
// One lock guards the map and the stopped list; it is never held while a
// monitor's own operation runs. Monitors are handed out as plain pointers
// that stay valid until the hub is destroyed or AddServer replaces a
// stopped one.
class CServerMonitorHub : public IServerMonitorHub
{
public:
    CServerMonitorHub();
    ~CServerMonitorHub() override;
    CServerMonitorHub(const CServerMonitorHub&) = delete;
    CServerMonitorHub& operator=(const CServerMonitorHub&) = delete;

    IServerMonitor* GetServerMonitor(int serverId) override;
    IServerMonitor* GetServerMonitor(std::wstring& deviceId) override;
    void GetAllServerMonitors(std::list<IServerMonitor*>& monitors) override;
    bool AddServer(CDevice& device, int& error) override;
    bool DeleteServer(int serverType, std::wstring& serverName, int& error) override;
    // Makes and initialises a monitor for every SERVER row; a row whose
    // monitor fails is logged with its position and left out. True.
    bool Init(CStatusSignalingController* signalingController, IJobAuditor* auditor,
              IJDFTicketController* ticketController) override;
    // Starts every monitor, highest server id first.
    bool StartUp() override;
    // Shuts down every monitor not stopped already, highest server id first.
    bool Shutdown() override;
    // Stops the printer intake of every monitor not stopped already.
    void StopPrinterIntake() override;

private:
    // A monitor made and initialised for the server enters the map
    // (replacing one there); false, nothing entered, when Init failed.
    bool CreateServerMonitor(int serverId, int serverType, const std::wstring& serverName,
                             const std::wstring& loginUserName, const std::wstring& loginPassword);
    // The monitors, highest server id first; without the stopped ones when
    // asked.
    std::vector<CServerMonitor*> Monitors(bool withStopped);
    bool IsStopped(IServerMonitor* monitor) const;
    void DeleteServerMonitors();

    Logger* m_logger = nullptr;
    mutable std::mutex m_mutex;
    std::map<int, std::unique_ptr<CServerMonitor>> m_monitors;
    std::list<IServerMonitor*> m_stopped;
    CStatusSignalingController* m_signalingController = nullptr;
    IJDFTicketController* m_ticketController = nullptr;
    IJobAuditor* m_auditor = nullptr;
};
