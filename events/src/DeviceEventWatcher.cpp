/*
 * Builds the chain that device events pass through: receiver, interpreter, dispatcher. Init has to
 * come before the base class's StartUp, which does nothing while there is no dispatcher.
 */
#include "DeviceEventWatcher.h"

#include "DeviceEventDispatcher.h"
#include "DeviceEventReceiver.h"
#include "IDeviceEventInterpreter.h"
#include "IServerMonitor.h"
#include "MachineObjectCreator.h"

CDeviceEventWatcher::CDeviceEventWatcher(IMachine* machine, IServerMonitor* serverMonitor,
                                         IMachine::ServerType serverType, std::wstring)
    : m_serverType(serverType), m_serverMonitor(serverMonitor), m_machine(machine)
{
}

// Instantiated here because the included headers make the three types complete, which the
// deletions in the base class need.
template class CEventWatcherCore<IDeviceEventInterpreter, CDeviceEventReceiver, CDeviceEventDispatcher>;

CDeviceEventWatcher::~CDeviceEventWatcher() = default;

int CDeviceEventWatcher::Init(IStatusSignalGenerator* generator)
{
    m_receiver = std::make_unique<CDeviceEventReceiver>();
    m_dispatcher = std::make_unique<CDeviceEventDispatcher>();
    m_dispatcher->Init(generator, m_serverMonitor);
    m_interpreter.reset(CMachineObjectCreator().GetDeviceEventInterpreter(m_serverType));
    // Without an interpreter the receiver is never registered with the machine, so no events reach
    // it.
    if (m_interpreter)
    {
        m_interpreter->Init(m_machine);
        const int serverId = m_serverMonitor ? m_serverMonitor->GetServerID() : -1;
        m_receiver->Init(m_machine, serverId, m_interpreter.get(), m_dispatcher.get(), generator);
    }
    return 0;
}
