/*
 * Guards the life of the handler threads: they are made once, can be started until the first stop
 * and are not started again after it.
 */
#include "EventDispatcherBase.h"

#include "IEventHandler.h"

CEventDispatcherBase::~CEventDispatcherBase()
{
    StopHandlerThread();
}

void CEventDispatcherBase::PrepareHandlerThread(IStatusSignalGenerator* generator, size_t threads)
{
    if (!m_pEventHandlerThread)
        m_pEventHandlerThread = std::make_unique<CEventHandlerExecutionThread>(generator, threads);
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
        // Lets a later stop, such as the destructor's after an explicit one, return true without
        // shutting the threads down twice.
        m_stopped = true;
        m_pEventHandlerThread->Shutdown();
    }
    return true;
}

void CEventDispatcherBase::Submit(IEventHandler* handler, const std::wstring& key)
{
    if (m_pEventHandlerThread)
        m_pEventHandlerThread->SubmitEvent(handler, key);
    else
        delete handler;
}
