#include "EventHandlerExecutionThread.h"

#include "GuardedCall.h"
#include "IEventHandler.h"

#include <memory>

CEventHandlerExecutionThread::CEventHandlerExecutionThread(IStatusSignalGenerator* generator) : m_generator(generator)
{
}

CEventHandlerExecutionThread::~CEventHandlerExecutionThread()
{
    for (void* handler : TakeQueuedTasks())
        delete static_cast<IEventHandler*>(handler);
}

void CEventHandlerExecutionThread::SubmitEvent(IEventHandler* handler)
{
    AddTask(handler);
}

bool CEventHandlerExecutionThread::ProcessTask(void* task)
{
    const std::unique_ptr<IEventHandler> handler(static_cast<IEventHandler*>(task));
    if (handler)
        GuardedCall(m_logger, L"Exception caught in CEventHandlerExecutionThread::ProcessTask(), the event handler is dropped",
                    [&] { handler->Execute(m_generator); });
    return true;
}
