#include "EventDispatcherBase.h"

#include "IEventHandler.h"

CEventDispatcherBase::~CEventDispatcherBase()
{
    StopHandlerThread();
}

void CEventDispatcherBase::PrepareHandlerThread(IStatusSignalGenerator* generator)
{
    if (m_pEventHandlerThread)
        return;
    m_pEventHandlerThread = std::make_unique<CEventHandlerExecutionThread>(generator);
    m_pEventHandlerThread->Init();
}

bool CEventDispatcherBase::StartHandlerThread()
{
    if (!m_pEventHandlerThread || m_stopped)
        return false;
    return m_pEventHandlerThread->Startup();
}

bool CEventDispatcherBase::StopHandlerThread()
{
    if (!m_pEventHandlerThread)
        return false;
    if (!m_stopped)
    {
        m_stopped = true;
        m_pEventHandlerThread->Shutdown();
    }
    return true;
}

void CEventDispatcherBase::Submit(IEventHandler* handler)
{
    if (m_pEventHandlerThread)
        m_pEventHandlerThread->SubmitEvent(handler);
    else
        delete handler;
}
