#pragma once

#include <memory>

class CClientReceiverPool;
class CJMFInterpreter;
class CListenerThread;
class IJMFIntake;
class Logger;

// The connector's JMF over HTTP entry: a listener thread accepting on the
// JMF port and a pool of connection tasks answering through one shared
// interpreter. Life cycle: Init, StartServer, ShutDownServer, destroy.
class CJMFServer
{
public:
    CJMFServer();
    virtual ~CJMFServer();
    CJMFServer(const CJMFServer&) = delete;
    CJMFServer& operator=(const CJMFServer&) = delete;

    // The intake is not owned. Makes interpreter, pool and listener.
    bool Init(IJMFIntake* intake, int port);
    // Removes the cache files earlier runs left that no entry owns, then
    // starts the listener. True once the listener thread runs, also when
    // the port could not be bound (that is logged by the listener).
    bool StartServer();
    // Stops accepting, then ends the open connections and the pool; false
    // when the server was never started.
    bool ShutDownServer();
    // Waits up to milliseconds until the listener accepts connections;
    // false when it ended (the port could not be used) or time ran out.
    bool WaitUntilListening(int milliseconds);

private:
    std::unique_ptr<CListenerThread> m_pListener;
    std::unique_ptr<CClientReceiverPool> m_pPool;
    std::unique_ptr<CJMFInterpreter> m_pInterpreter;
    Logger* m_logger;
    bool m_bStarted = false;
    // Shut down once; a later call repeats the pool's result.
    bool m_bShutDown = false;
    bool m_bPoolShutDown = false;
    bool m_bPlatformsInitialised = false;
};
