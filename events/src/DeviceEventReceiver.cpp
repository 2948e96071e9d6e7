/*
 * Takes device events from the machine object and puts them on the base class's queue, to be
 * interpreted on the receiver's own thread instead of inside the machine's call.
 */
#include "DeviceEventReceiver.h"

#include "IMachine.h"

CDeviceEventReceiver::CDeviceEventReceiver() : CEventReceiverThread(L"CDeviceEventReceiver::ProcessTask()")
{
}

CDeviceEventReceiver::~CDeviceEventReceiver()
{
    Unregister();
}

int CDeviceEventReceiver::Init(IMachine* machine, int, IDeviceEventInterpreter* interpreter,
                               IDeviceEventDispatcher* dispatcher, IStatusSignalGenerator*)
{
    Keep(machine, interpreter, dispatcher);
    if (m_machine)
        m_machine->RegisterForDeviceEvents(this);
    CQueuedTaskThread::Init();
    return 0;
}

int CDeviceEventReceiver::OnDeviceEvent(IDeviceEvent* event)
{
    Queue(event);
    return 0;
}

void CDeviceEventReceiver::Unregister()
{
    if (m_machine)
        m_machine->RegisterForDeviceEvents(nullptr);
    // Makes a second call do nothing, such as the destructor's after the watcher has already
    // unregistered.
    m_machine = nullptr;
}
