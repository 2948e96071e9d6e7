#pragma once

#include <list>
#include <string>

class CDevice;
class CStatusSignalingController;
class IJDFTicketController;
class IJobAuditor;
class IServerMonitor;

// Owns one monitor per print server; the only way to find the monitor of
// a server or of a device.
class IServerMonitorHub
{
public:
    virtual ~IServerMonitorHub() = default;
    // Null when there is none.
    virtual IServerMonitor* GetServerMonitor(int serverId) = 0;
    // The monitor of the device's server; null when the device has no row.
    virtual IServerMonitor* GetServerMonitor(std::wstring& deviceId) = 0;
    // Appends every monitor, stopped ones included, highest server id first.
    virtual void GetAllServerMonitors(std::list<IServerMonitor*>& monitors) = 0;
    // error is written only on failure.
    virtual bool AddServer(CDevice& device, int& error) = 0;
    virtual bool DeleteServer(int serverType, std::wstring& serverName, int& error) = 0;
    virtual bool Init(CStatusSignalingController* signalingController, IJobAuditor* auditor,
                      IJDFTicketController* ticketController) = 0;
    virtual bool StartUp() = 0;
    virtual bool Shutdown() = 0;
    // The first step of a stop: every monitor stops polling and its machine
    // object starts no import and takes no printer event any more, having
    // handed on every event it took. Shutdown then applies or keeps them.
    virtual void StopPrinterIntake() = 0;
};
