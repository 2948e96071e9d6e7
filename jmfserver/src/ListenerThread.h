#pragma once

#include "WorkerThread.h"

#include <atomic>

class CClientReceiverPool;
class ISocket;

// Accepts the JMF server's connections on its port and hands each to the
// connection pool. A failed accept is logged and retried after a short
// pause; only Shutdown ends the loop once it listens.
class CListenerThread : public CWorkerThread
{
public:
    // The pool is not owned.
    CListenerThread(CClientReceiverPool* pool, int port);

    bool Init();
    bool Startup();
    // Wakes the waiting accept by connecting to the port, then waits until
    // the thread has ended.
    bool Shutdown() override;
    void OnExit() override {}

    // The accept loop runs: the port is bound and listened on.
    bool IsListening() const { return m_nState == LISTENING; }
    // Entry has returned (at a socket set-up error or at shutdown).
    bool HasEnded() const { return m_nState == ENDED; }

    // Pause after a failed accept, so a lasting failure does not spin.
    static constexpr int ACCEPT_RETRY_MILLISECONDS = 100;

protected:
    ExitCode Entry() override;

private:
    ISocket* OpenListeningSocket();
    void AcceptConnections(ISocket* listening);

    CClientReceiverPool* m_pPool;
    int m_nPort;
    enum EState
    {
        STARTING,
        LISTENING,
        ENDED
    };

    std::atomic<bool> m_bShutdown{false};
    std::atomic<int> m_nState{STARTING};
};
