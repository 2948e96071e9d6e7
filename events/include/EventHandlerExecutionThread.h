#pragma once

#include "QueuedTaskThread.h"

class IEventHandler;
class IStatusSignalGenerator;

// Runs the handlers of one print server's events one at a time, in the
// order they were submitted, each with the server's signal generator, and
// deletes each once it has run. It owns a handler from its submission on;
// handlers never run are freed with the thread.
class CEventHandlerExecutionThread : public CQueuedTaskThread
{
public:
    // The generator is borrowed and may be null.
    explicit CEventHandlerExecutionThread(IStatusSignalGenerator* generator);
    ~CEventHandlerExecutionThread() override;

    // A null handler is skipped when its turn comes.
    void SubmitEvent(IEventHandler* handler);

protected:
    // An exception of a handler ends only that handler.
    bool ProcessTask(void* handler) override;

private:
    IStatusSignalGenerator* m_generator;
};
