#pragma once

#include <string>

class CDeviceJobEventInfo;
class IDeviceJob;
class IDeviceJobEvent;
class IEventPreProcessor;
class IJobEventDispatcher;
class IMachine;

// The printer adapter's half of the job event monitor: copies a printer
// job event into a CDeviceJobEventInfo, hands it to the dispatcher with its
// type and deletes the event.
class IJobEventInterpreter
{
public:
    virtual ~IJobEventInterpreter() = default;
    virtual void Init(IMachine* machine) = 0;
    // Null when there is none.
    virtual IEventPreProcessor* GetEventPreProcessor() = 0;
    virtual bool DoesEventNeedHandling(IDeviceJobEvent* event) = 0;
    // info is a new default record that stays the caller's.
    virtual bool InterpretEvent(IDeviceJobEvent* event, IJobEventDispatcher* dispatcher, CDeviceJobEventInfo* info) = 0;
    // An event describing the job's present state, or null.
    virtual IDeviceJobEvent* GetMachineJobEvent(IDeviceJob* job, std::wstring& queueEntryId) = 0;
};
