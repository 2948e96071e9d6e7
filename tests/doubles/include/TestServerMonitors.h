#pragma once

// Print-server monitors and a hub made for tests: a monitor has a server id
// and, once given one and while connected, a machine object; the hub knows
// its monitors and which server each device belongs to, as the DEVICE table
// would say.

#include "IServerMonitor.h"
#include "IServerMonitorHub.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CTestServerMonitor : public IServerMonitor
{
public:
    explicit CTestServerMonitor(int serverId) : m_serverId(serverId) {}
    virtual ~CTestServerMonitor() = default;

    // The machine the monitor hands out while connected; connected from here on.
    void SetMachine(std::shared_ptr<IMachine> machine)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_machine = std::move(machine);
        m_connected = true;
    }
    void SetConnected(bool connected)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected = connected;
    }
    // Called once, the next time a caller is refused the machine: the
    // print server logging in just after a task found it away, say.
    void OnceRefused(std::function<void()> then)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onceRefused = std::move(then);
    }

    // Called once, the next time a caller is given the machine, before it
    // gets it: the job database going away as a submission starts, say.
    void OnceGiven(std::function<void()> then)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onceGiven = std::move(then);
    }

    bool IsConnected() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connected && m_machine;
    }
    std::shared_ptr<IMachine> GetMachine() override
    {
        std::function<void()> then;
        std::shared_ptr<IMachine> machine;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_connected)
                machine = m_machine;
            then.swap(m_connected ? m_onceGiven : m_onceRefused);
        }
        if (then)
            then();
        return machine;
    }
    int GetServerID() override { return m_serverId; }
    IMachine::ServerType GetType() override { return IMachine::ServerType_Marlo; }
    IStatusSignalGenerator* GetStatusSignalGenerator() override { return nullptr; }
    void OnServerDown() override {}
    std::wstring AddDevice(CDevice&) override { return std::wstring(); }
    bool DeleteDevice(std::wstring&) override { return false; }
    bool SetDeviceStatus(std::wstring&, int&, int&) override { return false; }

private:
    int m_serverId;
    std::mutex m_mutex;
    std::shared_ptr<IMachine> m_machine;
    bool m_connected = false;
    std::function<void()> m_onceRefused;
    std::function<void()> m_onceGiven;
};

class CTestServerMonitorHub : public IServerMonitorHub
{
public:
    CTestServerMonitor* AddMonitor(int serverId)
    {
        auto& monitor = m_monitors[serverId];
        monitor = std::make_unique<CTestServerMonitor>(serverId);
        return monitor.get();
    }
    void AddDevice(const std::wstring& deviceId, int serverId) { m_deviceServers[deviceId] = serverId; }

    IServerMonitor* GetServerMonitor(int serverId) override
    {
        const auto found = m_monitors.find(serverId);
        return found == m_monitors.end() ? nullptr : found->second.get();
    }
    IServerMonitor* GetServerMonitor(std::wstring& deviceId) override
    {
        const auto found = m_deviceServers.find(deviceId);
        return found == m_deviceServers.end() ? nullptr : GetServerMonitor(found->second);
    }
    // Highest server id first, as the hub gives them.
    void GetAllServerMonitors(std::list<IServerMonitor*>& monitors) override
    {
        for (auto monitor = m_monitors.rbegin(); monitor != m_monitors.rend(); ++monitor)
            monitors.push_back(monitor->second.get());
    }
    bool AddServer(CDevice&, int& error) override { return error = 1, false; }
    bool DeleteServer(int, std::wstring&, int& error) override { return error = 1, false; }
    bool Init(CStatusSignalingController*, IJobAuditor*, IJDFTicketController*) override { return true; }
    bool StartUp() override { return true; }
    bool Shutdown() override { return true; }
    void StopPrinterIntake() override {}

private:
    std::map<int, std::unique_ptr<CTestServerMonitor>> m_monitors;
    std::map<std::wstring, int> m_deviceServers;
};
