#pragma once

#include "EventWatcherCore.h"
#include "IMachine.h"

#include <string>

class CDeviceEventDispatcher;
class CDeviceEventReceiver;
class IDeviceEventInterpreter;
class IServerMonitor;
class IStatusSignalGenerator;
class Logger;

// A print server's device events on their way from the machine object to
// the device event handlers, built as CJobEventWatcher: receiver thread,
// the printer adapter's interpreter, dispatcher and handler thread.
class CDeviceEventWatcher
    : public CEventWatcherCore<IDeviceEventInterpreter, CDeviceEventReceiver, CDeviceEventDispatcher>
{
public:
    // The machine and the monitor are borrowed: they must outlive the
    // watcher.
    CDeviceEventWatcher(IMachine* machine, IServerMonitor* serverMonitor, IMachine::ServerType serverType,
                        std::wstring name);
    ~CDeviceEventWatcher();

    // As CJobEventWatcher::Init. 0.
    int Init(IStatusSignalGenerator* generator);

private:
    IMachine::ServerType m_serverType;
    IServerMonitor* m_serverMonitor;
    IMachine* m_machine;
};

extern template class CEventWatcherCore<IDeviceEventInterpreter, CDeviceEventReceiver, CDeviceEventDispatcher>;
