/*
 * Registers with the machine for its job events and passes them to the base class's queue until
 * Unregister takes the registration back.
 */
#include "JobEventReceiver.h"

#include "IMachine.h"

CJobEventReceiver::CJobEventReceiver() : CEventReceiverThread(L"CJobEventReceiver::ProcessTask()")
{
}

CJobEventReceiver::~CJobEventReceiver()
{
    Unregister();
}

int CJobEventReceiver::Init(IMachine* machine, int, IJobEventInterpreter* interpreter, IJobEventDispatcher* dispatcher,
                            IStatusSignalGenerator*)
{
    Keep(machine, interpreter, dispatcher);
    if (m_machine)
        m_machine->RegisterForJobEvents(this);
    CQueuedTaskThread::Init();
    return 0;
}

int CJobEventReceiver::OnJobEvent(IDeviceJobEvent* event)
{
    Queue(event);
    return 0;
}

void CJobEventReceiver::Unregister()
{
    // Unregistering needs the machine, so its pointer goes last; a second call does nothing.
    if (m_machine)
        m_machine->RegisterForJobEvents(nullptr);
    m_machine = nullptr;
}
