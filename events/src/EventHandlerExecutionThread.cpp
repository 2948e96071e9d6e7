/*
 * Wraps each handler in a task on the keyed lanes, which call it with the shared signal generator.
 */
#include "EventHandlerExecutionThread.h"

#include "IEventHandler.h"

#include <memory>

CEventHandlerExecutionThread::CEventHandlerExecutionThread(IStatusSignalGenerator* generator, size_t threads)
    : m_generator(generator)
    , m_lanes(threads, L"Exception caught in CEventHandlerExecutionThread::ProcessTask(), the event handler is dropped")
{
}

bool CEventHandlerExecutionThread::Startup()
{
    return m_lanes.Start();
}

void CEventHandlerExecutionThread::Shutdown()
{
    m_lanes.Stop();
}

void CEventHandlerExecutionThread::SubmitEvent(IEventHandler* handler, const std::wstring& key)
{
    // The task's copy of this pointer keeps the handler alive until the task is destroyed, whether
    // or not it ran.
    std::shared_ptr<IEventHandler> owned(handler);
    if (!owned)
        return;
    m_lanes.Submit(key, [this, owned] { owned->Execute(m_generator); });
}
