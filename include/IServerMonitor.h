#pragma once

#include "IMachine.h"

#include <memory>
#include <string>

class CDevice;
class IStatusSignalGenerator;

// The monitor of one print server, as tasks and event handlers reach it.
class IServerMonitor
{
public:
    virtual bool IsConnected() = 0;
    // The machine object while connected, else null. The handle keeps the
    // machine usable until its last user lets go, also when the monitor
    // tears the connection down meanwhile.
    virtual std::shared_ptr<IMachine> GetMachine() = 0;
    virtual int GetServerID() = 0;
    virtual IMachine::ServerType GetType() = 0;
    virtual IStatusSignalGenerator* GetStatusSignalGenerator() = 0;
    // Tears down and rebuilds the server's objects.
    virtual void OnServerDown() = 0;
    // Adds the device's row when its id is new; its JMF URL, or empty when
    // this host's address cannot be found.
    virtual std::wstring AddDevice(CDevice& device) = 0;
    virtual bool DeleteDevice(std::wstring& deviceId) = 0;
    // errorCode 1, and 0 once the row was updated.
    virtual bool SetDeviceStatus(std::wstring& deviceId, int& status, int& errorCode) = 0;

protected:
    // The hub owns and deletes the monitors, never through this interface.
    ~IServerMonitor() = default;
};
