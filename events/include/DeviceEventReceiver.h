#pragma once

#include "DeviceEventInfo.h"
#include "EventReceiverThread.h"
#include "IDeviceEvent.h"
#include "IDeviceEventDispatcher.h"
#include "IDeviceEventInterpreter.h"
#include "IDeviceEventReceiver.h"

class IStatusSignalGenerator;

// Where the machine object hands a print server's device events: each is
// queued at once and interpreted on the receiver's own thread (see
// CEventReceiverThread).
class CDeviceEventReceiver
    : public IDeviceEventReceiver,
      public CEventReceiverThread<IDeviceEvent, IDeviceEventInterpreter, IDeviceEventDispatcher, CDeviceEventInfo>
{
public:
    CDeviceEventReceiver();
    ~CDeviceEventReceiver() override;

    // As CJobEventReceiver::Init, registering with RegisterForDeviceEvents. 0.
    int Init(IMachine* machine, int serverId, IDeviceEventInterpreter* interpreter, IDeviceEventDispatcher* dispatcher,
             IStatusSignalGenerator* generator);
    // Takes the event and queues it. 0.
    int OnDeviceEvent(IDeviceEvent* event) override;
    // Tells the machine to stop handing events here.
    void Unregister();
};
