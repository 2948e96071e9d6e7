/*
 * Turns each interpreted device event into a handler object and queues it on the handler thread of
 * the base class. Init has to come before Startup: it makes the thread that Startup starts and
 * keeps the monitor that the add and delete handlers are given.
 */
#include "DeviceEventDispatcher.h"

#include "DeviceEventHandlers.h"
#include "Logger.h"

CDeviceEventDispatcher::CDeviceEventDispatcher() : m_logger(Logger::Initialise())
{
}

CDeviceEventDispatcher::~CDeviceEventDispatcher() = default;

int CDeviceEventDispatcher::Init(IStatusSignalGenerator* generator, IServerMonitor* serverMonitor)
{
    PrepareHandlerThread(generator);
    m_serverMonitor = serverMonitor;
    return 0;
}

int CDeviceEventDispatcher::OnDeviceEvent(EVENT_TYPE type, void* info)
{
    if (!info)
        return 0;
    // No key is passed, so device events share the empty key and run one at a time in arrival
    // order. A type without a handler gives null, which queues nothing.
    Submit(MakeHandler(type, *static_cast<CDeviceEventInfo*>(info)));
    return 0;
}

bool CDeviceEventDispatcher::Startup()
{
    return StartHandlerThread();
}

bool CDeviceEventDispatcher::Shutdown()
{
    return StopHandlerThread();
}

IEventHandler* CDeviceEventDispatcher::MakeHandler(EVENT_TYPE type, const CDeviceEventInfo& info) const
{
    switch (type)
    {
    case EVENT_DEVICE_STATUS_CHANGE:
        return new CDeviceStatusEventHandler(info);
    case EVENT_DEVICE_DELETED:
        return new CDeviceDeleteEventHandler(m_serverMonitor, info);
    case EVENT_DEVICE_ADDED:
        return new CDeviceAddEventHandler(m_serverMonitor, info);
    }
    m_logger->Log(5, L"CDeviceEventDispatcher::OnDeviceEvent(), no handler for the event type %d", static_cast<int>(type));
    return nullptr;
}
