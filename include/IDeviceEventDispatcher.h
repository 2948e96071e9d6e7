#pragma once

#include <cstdint>

class IStatusSignalGenerator;
class IServerMonitor;

// Turns interpreted device events into handlers on a handler thread.
class IDeviceEventDispatcher
{
public:
    // Only 0 has a producer.
    enum EVENT_TYPE : int32_t
    {
        EVENT_DEVICE_STATUS_CHANGE = 0,
        EVENT_DEVICE_DELETED = 1,
        EVENT_DEVICE_ADDED = 2
    };

    virtual int Init(IStatusSignalGenerator* generator, IServerMonitor* serverMonitor) = 0;
    // info points to a CDeviceEventInfo that stays the caller's. 0.
    virtual int OnDeviceEvent(EVENT_TYPE type, void* info) = 0;
    virtual bool Startup() = 0;
    virtual bool Shutdown() = 0;
    virtual ~IDeviceEventDispatcher() = default;
};
