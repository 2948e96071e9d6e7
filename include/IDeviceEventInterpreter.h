#pragma once

class CDeviceEventInfo;
class IDeviceEvent;
class IDeviceEventDispatcher;
class IEventPreProcessor;
class IMachine;

// The printer adapter's half of the device event monitor: copies a printer
// device event into a CDeviceEventInfo, hands it to the dispatcher and
// deletes the event.
class IDeviceEventInterpreter
{
public:
    virtual ~IDeviceEventInterpreter() = default;
    virtual void Init(IMachine* machine) = 0;
    // Null when there is none.
    virtual IEventPreProcessor* GetEventPreProcessor() = 0;
    virtual bool DoesEventNeedHandling(IDeviceEvent* event) = 0;
    // info is a new default record that stays the caller's.
    virtual bool InterpretEvent(IDeviceEvent* event, IDeviceEventDispatcher* dispatcher, CDeviceEventInfo* info) = 0;
};
