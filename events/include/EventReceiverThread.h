#pragma once

#include "EventDataProviderBridge.h"
#include "GuardedCall.h"
#include "IDeviceJobEvent.h"
#include "IEventPreProcessor.h"
#include "QueuedTaskThread.h"

#include <memory>

class IMachine;

// The queue and thread shared by the job and device event receivers: the
// machine object's events wait here and are interpreted one at a time on
// this thread, where the interpreter hands each record to the dispatcher.
//
// Ownership: the receiver owns an event from Queue until it hands it to
// the interpreter's InterpretEvent, which deletes it; an event the
// interpreter does not want handled, or whose checks throw, is deleted
// here; events never processed are freed with the receiver.
template <typename Event, typename Interpreter, typename Dispatcher, typename Info>
class CEventReceiverThread : public CQueuedTaskThread
{
public:
    ~CEventReceiverThread() override
    {
        for (void* event : TakeQueuedTasks())
            delete static_cast<Event*>(event);
    }

protected:
    // name: the class and operation named in the log lines.
    explicit CEventReceiverThread(const wchar_t* name) : m_name(name) {}

    void Keep(IMachine* machine, Interpreter* interpreter, Dispatcher* dispatcher)
    {
        m_machine = machine;
        m_interpreter = interpreter;
        m_dispatcher = dispatcher;
    }

    void Queue(Event* event) { AddTask(event); }

    bool ProcessTask(void* task) override
    {
        std::unique_ptr<Event> event(static_cast<Event*>(task));
        if (!event)
            return true;
        GuardedCall(m_logger, L"Exception caught in an event receiver, the event is dropped",
                    [&] { Interpret(event); });
        return true;
    }

    IMachine* m_machine = nullptr;
    Interpreter* m_interpreter = nullptr;
    Dispatcher* m_dispatcher = nullptr;

private:
    void Interpret(std::unique_ptr<Event>& event)
    {
        if (!m_interpreter)
            return;
        CEventDataProviderBridge bridge;
        if (!m_interpreter->DoesEventNeedHandling(event.get()))
        {
            m_logger->Log(5, L"%s %s", m_name, L"DoesEventNeedHandling() returnde false");
            return;
        }
        PreProcess(m_interpreter->GetEventPreProcessor(), event.get(), bridge);
        Info info;
        m_interpreter->InterpretEvent(event.release(), m_dispatcher, &info);
    }

    // Pre-processors take job events only.
    static void PreProcess(IEventPreProcessor* preProcessor, IDeviceJobEvent* event, CEventDataProviderBridge& bridge)
    {
        if (preProcessor)
            preProcessor->PreProcessEvent(event, &bridge, 0);
    }
    static void PreProcess(IEventPreProcessor*, void*, CEventDataProviderBridge&) {}

    const wchar_t* m_name;
};
