#pragma once

#include "ITask.h"

#include <memory>
#include <mutex>
#include <set>

class CJMFInterpreter;
class CThreadPool;
class IJMFIntake;
class ISocket;
class CSlowRequestShare;
class Logger;

// Runs one connection task per accepted connection on a thread pool (3
// threads at start, at most 100 busy; further connections wait their
// turn) and deletes each task once it has run, which closes its
// connection. Requests that fall behind the pace a prompt peer keeps may
// hold only "Listener/SlowRequestThreads" of the threads (at most 99); a
// slow request beyond that is closed, so the rest stay free for prompt
// ones.
class CClientReceiverPool : public ITaskOwner
{
public:
    // Neither is owned.
    CClientReceiverPool(IJMFIntake* intake, CJMFInterpreter* interpreter);
    ~CClientReceiverPool() override;
    CClientReceiverPool(const CClientReceiverPool&) = delete;
    CClientReceiverPool& operator=(const CClientReceiverPool&) = delete;

    bool StartUp();
    // Ends every receive on the open connections (an answer being made is
    // still sent), lets the tasks finish and ends the threads.
    bool Shutdown();
    // Takes over the accepted socket.
    bool AddClient(ISocket* socket);
    void TaskExecutionCompleted(ITask* task) override;

    static constexpr int MIN_THREADS = 3;
    static constexpr int MAX_THREADS = 100;

private:
    std::unique_ptr<CThreadPool> m_pThreadPool;
    std::unique_ptr<CSlowRequestShare> m_pSlowShare;
    IJMFIntake* m_pIntake;
    CJMFInterpreter* m_pInterpreter;
    Logger* m_logger;
    // Sockets of the tasks not yet deleted, so shutdown can wake them.
    std::mutex m_openMutex;
    std::set<ISocket*> m_openSockets;
    bool m_bStopping = false;
};
