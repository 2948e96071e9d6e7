#pragma once

#include "DeviceJobEventInfo.h"
#include "EventReceiverThread.h"
#include "IJobEventDispatcher.h"
#include "IJobEventInterpreter.h"
#include "IJobEventReceiver.h"

class IStatusSignalGenerator;

// Where the machine object hands a print server's job events: each is
// queued at once and interpreted on the receiver's own thread (see
// CEventReceiverThread).
class CJobEventReceiver
    : public IJobEventReceiver,
      public CEventReceiverThread<IDeviceJobEvent, IJobEventInterpreter, IJobEventDispatcher, CDeviceJobEventInfo>
{
public:
    CJobEventReceiver();
    ~CJobEventReceiver() override;

    // Keeps the collaborators (none owned), registers with the machine when
    // there is one and creates the thread; events that arrive before
    // Startup wait. 0.
    int Init(IMachine* machine, int serverId, IJobEventInterpreter* interpreter, IJobEventDispatcher* dispatcher,
             IStatusSignalGenerator* generator);
    // Takes the event and queues it. 0.
    int OnJobEvent(IDeviceJobEvent* event) override;
    // Tells the machine to stop handing events here.
    void Unregister();
};
