#pragma once

#include "EventDispatcherBase.h"
#include "IDeviceEventDispatcher.h"

class CDeviceEventInfo;
class IServerMonitor;
class Logger;

// Makes one device event handler per interpreted event, by its type, and
// queues it on the print server's device handler thread; a type outside
// the enumeration queues an empty entry, which the thread skips.
class CDeviceEventDispatcher : public IDeviceEventDispatcher, private CEventDispatcherBase
{
public:
    CDeviceEventDispatcher();
    ~CDeviceEventDispatcher() override;

    // The monitor is borrowed. 0.
    int Init(IStatusSignalGenerator* generator, IServerMonitor* serverMonitor) override;
    int OnDeviceEvent(EVENT_TYPE type, void* info) override;
    bool Startup() override;
    bool Shutdown() override;

private:
    IEventHandler* MakeHandler(EVENT_TYPE type, const CDeviceEventInfo& info) const;

    IServerMonitor* m_serverMonitor = nullptr;
    Logger* m_logger;
};
