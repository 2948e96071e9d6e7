#pragma once

#include "KeyedTaskLanes.h"

#include <string>

class IEventHandler;
class IStatusSignalGenerator;

// Runs the handlers of one print server's events on a few threads, each
// with the server's signal generator, and deletes each once it has run.
// Handlers of one key run one at a time in the order they were submitted;
// those of different keys may run side by side. It owns a handler from its
// submission on; handlers never run are freed with it.
class CEventHandlerExecutionThread
{
public:
    // The generator is borrowed and may be null; threads: at least one.
    CEventHandlerExecutionThread(IStatusSignalGenerator* generator, size_t threads);

    bool Startup();
    // Runs what was submitted, then ends the threads.
    void Shutdown();
    // A null handler is skipped. An exception of a handler ends only that
    // handler.
    void SubmitEvent(IEventHandler* handler, const std::wstring& key);

private:
    IStatusSignalGenerator* m_generator;
    CKeyedTaskLanes m_lanes;
};
