#pragma once

// What one device event means for the connector: the device's DEVICE row
// merged with what the event brings and a device signal to the
// subscribers; a deleted or added device goes through the print-server
// monitor.

#include "DeviceEventInfo.h"
#include "IEventHandler.h"
#include "TableRecords.h"

class IServerMonitor;
class Logger;

class CDeviceEventHandler : public IEventHandler
{
public:
    // The merge, then, when the row was found, a device signal.
    int Execute(IStatusSignalGenerator* generator) override;
    bool Consolidate(IEventHandler*) override { return false; }

    // Merges the event into the device's row: numbers of 0 or more and
    // texts that are not empty replace the stored ones; nothing is stored
    // when the device has no row (the record then keeps its defaults).
    void UpdatTicket();

protected:
    explicit CDeviceEventHandler(const CDeviceEventInfo& event);

    void LogEntry(const wchar_t* operation) const;
    void LogExit(const wchar_t* operation) const;

    CDeviceEventInfo m_event;
    DeviceTableRecord m_device;
    Logger* m_logger;
};

class CDeviceStatusEventHandler : public CDeviceEventHandler
{
public:
    explicit CDeviceStatusEventHandler(const CDeviceEventInfo& event) : CDeviceEventHandler(event) {}
    int Execute(IStatusSignalGenerator* generator) override;
};

// Announces the device to its subscribers, then has the monitor delete it.
class CDeviceDeleteEventHandler : public CDeviceEventHandler
{
public:
    CDeviceDeleteEventHandler(IServerMonitor* monitor, const CDeviceEventInfo& event)
        : CDeviceEventHandler(event), m_monitor(monitor)
    {
    }
    int Execute(IStatusSignalGenerator* generator) override;

private:
    IServerMonitor* m_monitor;
};

// Has the monitor add the device; merges and announces it only when the
// monitor could give it a URL.
class CDeviceAddEventHandler : public CDeviceEventHandler
{
public:
    CDeviceAddEventHandler(IServerMonitor* monitor, const CDeviceEventInfo& event)
        : CDeviceEventHandler(event), m_monitor(monitor)
    {
    }
    int Execute(IStatusSignalGenerator* generator) override;

private:
    IServerMonitor* m_monitor;
};
