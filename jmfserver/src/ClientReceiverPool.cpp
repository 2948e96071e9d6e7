/*
 * Hands accepted sockets to worker threads, one task each, and keeps a set of the sockets in use
 * so that a shutdown can end their receives. StartUp has to come before AddClient, which uses the
 * thread pool without a check. A finished task comes back through TaskExecutionCompleted.
 */
#include "ClientReceiverPool.h"

#include "ClientReceiverTask.h"
#include "SlowRequestShare.h"

#include "ConfigStore.h"

#include "Logger.h"
#include "NetStackInterface.h"
#include "ThreadPool.h"

#include <algorithm>

// The share is capped one below MAX_THREADS: a setting of 150 gives 99, so one thread at least
// stays out of reach of slow requests.
CClientReceiverPool::CClientReceiverPool(IJMFIntake* intake, CJMFInterpreter* interpreter)
    : m_pSlowShare(std::make_unique<CSlowRequestShare>(std::min(ConfigStore::GetSlowRequestThreads(), MAX_THREADS - 1)))
    , m_pIntake(intake)
    , m_pInterpreter(interpreter)
    , m_logger(Logger::Initialise())
{
}

CClientReceiverPool::~CClientReceiverPool() = default;

bool CClientReceiverPool::StartUp()
{
    m_pThreadPool = std::make_unique<CThreadPool>();
    m_pThreadPool->Init(MIN_THREADS, MAX_THREADS);
    m_pThreadPool->Startup();
    return true;
}

bool CClientReceiverPool::Shutdown()
{
    if (!m_pThreadPool)
        return true;
    {
        // Flag and walk share one lock, so a socket added meanwhile is either in the set or sees
        // the flag in AddClient. The lock is dropped before the pool shuts down, because finishing
        // tasks need it.
        std::lock_guard<std::mutex> lock(m_openMutex);
        m_bStopping = true;
        for (ISocket* socket : m_openSockets)
            CNetStackInterface::GetInstance()->StopReceiving(socket);
    }
    return m_pThreadPool->Shutdown();
}

bool CClientReceiverPool::AddClient(ISocket* socket)
{
    m_logger->Log(5, L"Inside CClientReceiverPool::AddClient");
    auto* task = new CClientReceiverTask(m_pIntake, m_pInterpreter, socket, m_pSlowShare.get());
    task->SetTaskOwner(this);
    {
        std::lock_guard<std::mutex> lock(m_openMutex);
        m_openSockets.insert(socket);
        if (m_bStopping)
            CNetStackInterface::GetInstance()->StopReceiving(socket);
    }
    // A task the pool cannot run comes back through TaskExecutionCompleted.
    m_pThreadPool->ExecuteTask(task);
    return true;
}

void CClientReceiverPool::TaskExecutionCompleted(ITask* task)
{
    if (!task)
        return;
    if (auto* receiver = dynamic_cast<CClientReceiverTask*>(task))
    {
        std::lock_guard<std::mutex> lock(m_openMutex);
        // Taken out before the task is deleted, so that Shutdown cannot reach a freed socket.
        m_openSockets.erase(receiver->GetSocket());
    }
    delete task;
}
