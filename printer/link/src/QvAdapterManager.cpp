#include "QvAdapterManager.h"

#include "ConfigStore.h"
#include "CorbaManager.h"
#include "Logger.h"
#include "QvAdapterCallback.h"
#include "QvCorbaServer.h"
#include "QvWare.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

namespace
{
std::mutex g_instanceMutex;

// What the start hands the ORB thread.
struct SOrbStartRecord
{
    std::string serviceName;
};

// The one ORB thread of the process and the adapter service it hosts.
struct SOrbHost
{
    enum class State { NONE, STARTING, RUNNING };

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::NONE;
    std::string serviceName;
};

// Never destroyed: the ORB thread may use it while the process ends.
SOrbHost& Host()
{
    static SOrbHost* const host = new SOrbHost;
    return *host;
}

void SetHostState(SOrbHost::State state)
{
    SOrbHost& host = Host();
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        host.state = state;
    }
    host.changed.notify_all();
}

// One line to standard output, flushed (it is a file under the launcher).
void PrintLine(const std::string& text)
{
    std::cout << text << std::endl;
}

// Shuts the ORB down and waits (at most 5 seconds) until its thread has
// left, so a new start begins from scratch.
void StopOrbThread()
{
    SOrbHost& host = Host();
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        if (host.state == SOrbHost::State::NONE)
            return;
    }
    Qv::CorbaOrb::shutdownOrb(true);
    std::unique_lock<std::mutex> lock(host.mutex);
    host.changed.wait_for(lock, std::chrono::seconds(5),
                          [&host] { return host.state == SOrbHost::State::NONE; });
}
} // namespace

CQvAdapterManager* CQvAdapterManager::m_ptrQvAdapterManager = nullptr;

CQvAdapterManager* CQvAdapterManager::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (m_ptrQvAdapterManager == nullptr)
        m_ptrQvAdapterManager = new CQvAdapterManager();
    return m_ptrQvAdapterManager;
}

void CQvAdapterManager::DeleteInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete m_ptrQvAdapterManager;
    m_ptrQvAdapterManager = nullptr;
}

CQvAdapterManager::CQvAdapterManager()
    : m_logger(Logger::Initialise()), m_serviceName("QvAdapter"), m_random(std::random_device{}())
{
    StartQvAdapterORBServer();
}

CQvAdapterManager::~CQvAdapterManager()
{
    CCorbaManager::deleteInstance();
}

std::string CQvAdapterManager::GetServiceName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_serviceName;
}

void CQvAdapterManager::StartQvAdapterORBServer()
{
    m_logger->Log(5, L"Inside CQvAdapterManager::StartQvAdapterORBServer()");
    m_orbRunning = false;
    SOrbHost& host = Host();
    try
    {
        std::unique_lock<std::mutex> lock(host.mutex);
        if (host.state == SOrbHost::State::NONE)
        {
            static std::once_flag registered;
            // At the end of the process the ORB thread leaves run() before
            // the ORB's own globals go, which would wait for it and fail.
            std::call_once(registered, [] { std::atexit(StopOrbThread); });
            host.serviceName = "QvAdapter" + std::to_string(std::uniform_int_distribution<int>(0, 99)(m_random));
            auto record = std::make_unique<SOrbStartRecord>(SOrbStartRecord{host.serviceName});
            std::thread(orbRunThread, record.get()).detach();
            record.release();
            host.state = SOrbHost::State::STARTING;
        }
        {
            std::lock_guard<std::mutex> nameLock(m_nameMutex);
            m_serviceName = host.serviceName;
        }
        const auto bound = std::chrono::milliseconds(ConfigStore::GetCorbaStartTimeoutMs());
        host.changed.wait_for(lock, bound, [&host] { return host.state != SOrbHost::State::STARTING; });
        m_orbRunning = host.state == SOrbHost::State::RUNNING;
        if (!m_orbRunning)
            m_logger->Log(5, L"CQvAdapterManager::StartQvAdapterORBServer : the adapter service \"%s\" is not "
                             L"registered.",
                          host.serviceName);
    }
    catch (const QvORB::Adapter::ServiceException&)
    {
        m_logger->Log(5, L"CQvAdapterManager::StartQvAdapterORBServer : Caught ServiceException. ");
    }
    catch (const CORBA::Exception& error)
    {
        m_logger->Log(5, L"CQvAdapterManager::StartQvAdapterORBServer : Caught Corba Exception: %s", error._name());
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::StartQvAdapterORBServer : Unknown exception caught.");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::StartQvAdapterORBServer()");
}

void* CQvAdapterManager::orbRunThread(void* startRecord)
{
    const std::unique_ptr<SOrbStartRecord> record(static_cast<SOrbStartRecord*>(startRecord));
    PrintLine("QvAdapterManager::ORBThread created...");
    try
    {
        Qv::CorbaOrb* holder = Qv::CorbaOrb::createInstance();
        if (holder == nullptr)
            throw std::runtime_error("no ORB");
        Qv::CorbaServer<QvAdapterCallback> server(record->serviceName, QV_WARE_DEFAULT_NAME_SERVICE,
                                                  QV_WARE_DEFAULT_CONTEXT);
        QvAdapterCallback* servant = server.registerServer();
        QvORB::Adapter_var own = servant->_this();
        CCorbaManager::setOwnService(own);
        SetHostState(SOrbHost::State::RUNNING);

        holder->getOrb()->run();

        CCorbaManager::setOwnService(QvORB::Adapter::_nil());
        PrintLine("QvAdapterManager::ORBThread exited...");
        SetHostState(SOrbHost::State::NONE);
        return nullptr;
    }
    catch (const CORBA::Exception& error)
    {
        PrintLine(std::string("QvAdapterManager::ORBRunThread: ") + error._name());
    }
    catch (const std::exception& error)
    {
        PrintLine(std::string("QvAdapterManager::ORBRunThread: ") + error.what());
    }
    catch (...)
    {
        PrintLine("QvAdapterManager::ORBRunThread: Unknown Exception");
    }
    PrintLine("CQvAdapterManager::orbRunThread : Shutting down the ORB.");
    CCorbaManager::setOwnService(QvORB::Adapter::_nil());
    Qv::CorbaOrb::shutdownOrb(true);
    PrintLine("QvAdapterManager::ORBThread exited...");
    SetHostState(SOrbHost::State::NONE);
    return nullptr;
}

void CQvAdapterManager::StopQvAdapterORBServer()
{
    PrintLine("CQvAdapterManager::StopQvAdapterORBServer : Shutting down the ORB.");
    StopOrbThread();
    m_orbRunning = false;
}

bool CQvAdapterManager::Login()
{
    try
    {
        if (!m_orbRunning)
        {
            StartQvAdapterORBServer();
            // A reference looked up while no service was registered stays
            // nil: look up afresh.
            if (m_orbRunning)
                CCorbaManager::deleteInstance();
        }
        if (m_orbRunning && CCorbaManager::getInstance(GetServiceName())->getConnectionState())
            return true;
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::Login : Caught Exception.");
    }
    PrintLine("Connection to KQM has been temporary lost");
    return false;
}
