#pragma once

#include <memory>

// What the job and device watchers share: the interpreter, the receiver and
// the dispatcher of one side of a print server, started handler thread
// first and stopped receiver first, so every event interpreted gets its
// handler run; deleted once both threads have stopped.
template <typename Interpreter, typename Receiver, typename Dispatcher>
class CEventWatcherCore
{
public:
    // Starts the handler thread, then the receiver's.
    void StartUp();
    // Unregisters from the machine, lets the receiver interpret what it
    // holds and stop, then lets the handler thread run every handler made
    // and stop. Once only.
    void Shutdown();

    CEventWatcherCore(const CEventWatcherCore&) = delete;
    CEventWatcherCore& operator=(const CEventWatcherCore&) = delete;

protected:
    CEventWatcherCore() = default;
    ~CEventWatcherCore();

    std::unique_ptr<Interpreter> m_interpreter;
    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<Dispatcher> m_dispatcher;

private:
    bool m_shutDown = false;
};

// Out of the class, so that the watchers' explicit instantiations are the
// only ones, made where the three types are complete.
template <typename Interpreter, typename Receiver, typename Dispatcher>
void CEventWatcherCore<Interpreter, Receiver, Dispatcher>::StartUp()
{
    if (!m_dispatcher || m_shutDown)
        return;
    m_dispatcher->Startup();
    m_receiver->Startup();
}

template <typename Interpreter, typename Receiver, typename Dispatcher>
void CEventWatcherCore<Interpreter, Receiver, Dispatcher>::Shutdown()
{
    if (!m_dispatcher || m_shutDown)
        return;
    m_shutDown = true;
    m_receiver->Unregister();
    m_receiver->Shutdown();
    m_dispatcher->Shutdown();
}

template <typename Interpreter, typename Receiver, typename Dispatcher>
CEventWatcherCore<Interpreter, Receiver, Dispatcher>::~CEventWatcherCore()
{
    Shutdown();
    // The threads have stopped: what they still hold is freed with them.
    m_receiver.reset();
    m_dispatcher.reset();
    m_interpreter.reset();
}
