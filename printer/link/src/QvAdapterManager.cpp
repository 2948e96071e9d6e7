#include "QvAdapterManager.h"

#include "ConfigStore.h"
#include "CorbaManager.h"
#include "Logger.h"
#include "QvAdapterCallback.h"
#include "QvCorbaServer.h"
#include "QvWare.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>

namespace
{
std::mutex g_managerInstanceMutex;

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
    // Joined by the stop, or by the next start once it ended by itself.
    std::thread thread;
    // The ORB the thread runs, from when the thread has it until it
    // destroys it: the stop shuts it down.
    CORBA::ORB_var orb;
    // Set by the stop: a thread that has no ORB yet ends without one.
    bool stopping = false;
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

// The ORB thread's lines of one start of the adapter service. After a
// failed start, the lines of further starts are held back and dropped when
// they fail too: a naming service that stays away is said once, not at
// every login. A start that succeeds prints what was held back.
class COrbStartLines
{
public:
    void Print(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failing)
            m_held.push_back(text);
        else
            PrintLine(text);
    }
    void Succeeded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& text : m_held)
            PrintLine(text);
        m_held.clear();
        m_failing = false;
    }
    void Failed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.clear();
        m_failing = true;
    }

private:
    std::mutex m_mutex;
    bool m_failing = false;
    std::vector<std::string> m_held;
};

// Never destroyed, as the ORB thread's host.
COrbStartLines& OrbStartLines()
{
    static COrbStartLines* const lines = new COrbStartLines;
    return *lines;
}

// Whether the last login found the job server away: the line saying so is
// printed once per absence.
std::atomic<bool> g_jobServerAway{false};

// Binds the hosted adapter service under its name again when the naming
// service lost it (restarted without its data) and nothing else took the
// name: true when it was bound, so a new lookup finds it.
bool RebindOwnService(const std::string& serviceName)
{
    try
    {
        QvORB::Adapter_var own = CCorbaManager::ownService();
        Qv::CorbaOrb* holder = Qv::CorbaOrb::getInstance();
        if (CORBA::is_nil(own) || holder == nullptr || CORBA::is_nil(holder->getOrb()))
            return false;
        return Qv::BindUnlessBound(holder->getOrb(), QV_WARE_DEFAULT_NAME_SERVICE, QV_WARE_DEFAULT_CONTEXT,
                                   serviceName, own);
    }
    catch (...)
    {
        return false;
    }
}

// Whether the CORBA manager's lookup found the hosted adapter service.
bool HasAdapterReference(const std::string& serviceName)
{
    QvORB::Adapter_var adapter = CCorbaManager::getInstance(serviceName)->getQvAdapter();
    return !CORBA::is_nil(adapter);
}

// On the ORB thread: registers the adapter service under serviceName and
// runs the ORB until it is shut down. Every object reference the thread
// holds lives in here, so none is left when the thread destroys the ORB.
void ServeAdapter(const std::string& serviceName)
{
    Qv::CorbaOrb* holder = Qv::CorbaOrb::createInstance();
    if (holder == nullptr)
        throw std::runtime_error("no ORB");
    CORBA::ORB_var orb = CORBA::ORB::_duplicate(holder->getOrb());
    SOrbHost& host = Host();
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        if (host.stopping)
            throw std::runtime_error("stopped");
        host.orb = CORBA::ORB::_duplicate(orb);
    }
    Qv::CorbaServer<QvAdapterCallback> server(serviceName, QV_WARE_DEFAULT_NAME_SERVICE, QV_WARE_DEFAULT_CONTEXT);
    QvAdapterCallback* servant = server.registerServer();
    QvORB::Adapter_var own = servant->_this();
    CCorbaManager::setOwnService(own);
    // Named only now, so that no thread it started takes the name on.
    pthread_setname_np(pthread_self(), "QvAdapterORB");
    OrbStartLines().Succeeded();
    SetHostState(SOrbHost::State::RUNNING);
    orb->run();
}

// Shuts orb down; true once the calls in progress have completed, so that
// run() has returned (also for an ORB shut down or destroyed already). A
// thread serving a call cannot wait for itself: the shutdown is then only
// asked for, to happen once the call has returned, and the answer is false.
bool ShutDown(CORBA::ORB_ptr orb)
{
    bool serving = false;
    try
    {
        orb->shutdown(true);
    }
    catch (const CORBA::BAD_INV_ORDER& error)
    {
        // Otherwise the ORB was shut down already.
        serving = error.minor() == omni::BAD_INV_ORDER_WouldDeadLock;
    }
    catch (const CORBA::OBJECT_NOT_EXIST&)
    {
        // Destroyed already.
    }
    if (serving)
        Qv::CorbaOrb::shutdownOrb(false);
    return !serving;
}

// Ends the ORB thread: shuts its ORB down, so that run() returns, and
// joins the thread, which by then has released every object reference it
// held and destroyed the ORB, so nothing of it meets omniORB's own clean-up
// at the end of the process. Asked on a thread serving a call, the thread
// ends after that call and the next start or stop joins it.
void StopOrbThread()
{
    SOrbHost& host = Host();
    std::thread thread;
    CORBA::ORB_var orb;
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        if (!host.thread.joinable())
            return;
        host.stopping = true;
        orb = CORBA::ORB::_duplicate(host.orb);
        thread.swap(host.thread);
    }
    if (!CORBA::is_nil(orb) && !ShutDown(orb))
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        host.thread.swap(thread);
        return;
    }
    thread.join();
}
} // namespace

std::shared_ptr<CQvAdapterManager> CQvAdapterManager::m_ptrQvAdapterManager;

std::shared_ptr<CQvAdapterManager> CQvAdapterManager::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_managerInstanceMutex);
    if (m_ptrQvAdapterManager == nullptr)
        m_ptrQvAdapterManager.reset(new CQvAdapterManager());
    return m_ptrQvAdapterManager;
}

void CQvAdapterManager::DeleteInstance()
{
    // Destroyed outside the lock when this was the last share.
    std::shared_ptr<CQvAdapterManager> dropped;
    std::lock_guard<std::mutex> lock(g_managerInstanceMutex);
    dropped.swap(m_ptrQvAdapterManager);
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
            // Registered once the ORB has made omniORB's globals, so it runs
            // before they go: the ORB thread has ended by then.
            std::call_once(registered, [] {
                Qv::CorbaOrb::createInstance();
                std::atexit(StopOrbThread);
            });
            // The thread before, ended by itself (a failed start) or after
            // a stop asked on a thread that served a call.
            if (host.thread.joinable())
                host.thread.join();
            host.serviceName = "QvAdapter" + std::to_string(std::uniform_int_distribution<int>(0, 99)(m_random));
            host.stopping = false;
            auto record = std::make_unique<SOrbStartRecord>(SOrbStartRecord{host.serviceName});
            host.thread = std::thread(orbRunThread, record.get());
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
    OrbStartLines().Print("QvAdapterManager::ORBThread created...");
    std::string failure;
    try
    {
        ServeAdapter(record->serviceName);
    }
    catch (const CORBA::Exception& error)
    {
        failure = error._name();
    }
    catch (const std::exception& error)
    {
        failure = error.what();
    }
    catch (...)
    {
        failure = "Unknown Exception";
    }
    if (!failure.empty())
    {
        OrbStartLines().Print("QvAdapterManager::ORBRunThread: " + failure);
        OrbStartLines().Print("CQvAdapterManager::orbRunThread : Shutting down the ORB.");
    }
    CCorbaManager::setOwnService(QvORB::Adapter::_nil());
    {
        std::lock_guard<std::mutex> lock(Host().mutex);
        Host().orb = CORBA::ORB::_nil();
    }
    // The thread holds no object reference any more.
    Qv::CorbaOrb::shutdownOrb(true);
    OrbStartLines().Print("QvAdapterManager::ORBThread exited...");
    if (!failure.empty())
        OrbStartLines().Failed();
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
        if (m_orbRunning && !HasAdapterReference(GetServiceName()))
        {
            // The lookup failed: the naming service was away, or came back
            // without the name. Looked up afresh, bound again where missing.
            if (RebindOwnService(GetServiceName()))
                PrintLine("The adapter service \"" + GetServiceName() + "\" is bound again in the naming service");
            CCorbaManager::deleteInstance();
        }
        if (m_orbRunning && CCorbaManager::getInstance(GetServiceName())->getConnectionState())
        {
            g_jobServerAway = false;
            return true;
        }
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::Login : Caught Exception.");
    }
    if (!g_jobServerAway.exchange(true))
        PrintLine("Connection to KQM has been temporary lost");
    return false;
}
