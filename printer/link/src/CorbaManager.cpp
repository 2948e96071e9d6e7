/*
 * Connects to the adapter service by name and shares one reference to it across the process. The
 * first getInstance call creates the manager, whose constructor runs the whole connection attempt,
 * and later calls return that same object. If setOwnService has registered this process's own
 * service beforehand, a different object found under the name is replaced by it. Callers take
 * duplicated references, so a reconnect does not pull the object from under a call in progress.
 */
#include "CorbaManager.h"

#include "Logger.h"
#include "QvCorbaClient.h"
#include "QvWare.h"

namespace
{
std::mutex g_instanceMutex;
std::mutex g_ownServiceMutex;
QvORB::Adapter_var g_ownService;

// Every event bit the adapter service publishes.
const CORBA::ULong ALL_EVENTS = 0x0FFFFFFF;
} // namespace

std::shared_ptr<CCorbaManager> CCorbaManager::m_instance;
std::string CCorbaManager::m_strAdapterServiceName = "QvAdapter";

std::shared_ptr<CCorbaManager> CCorbaManager::getInstance(const std::string& serviceName)
{
    // The constructor runs under this lock, so concurrent callers wait until the first connection
    // attempt ends. The name given counts only while no instance exists.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (m_instance == nullptr)
    {
        m_strAdapterServiceName = serviceName;
        m_instance.reset(new CCorbaManager());
    }
    return m_instance;
}

void CCorbaManager::deleteInstance()
{
    // Declared before the lock, so it is destroyed after the lock is released: if this was the
    // last owner, the destructor runs outside g_instanceMutex.
    std::shared_ptr<CCorbaManager> dropped;
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    dropped.swap(m_instance);
}

void CCorbaManager::setOwnService(QvORB::Adapter_ptr service)
{
    std::lock_guard<std::mutex> lock(g_ownServiceMutex);
    g_ownService = QvORB::Adapter::_duplicate(service);
}

QvORB::Adapter_ptr CCorbaManager::ownService()
{
    std::lock_guard<std::mutex> lock(g_ownServiceMutex);
    return QvORB::Adapter::_duplicate(g_ownService);
}

bool CCorbaManager::IsOwnService(QvORB::Adapter_ptr found)
{
    std::lock_guard<std::mutex> lock(g_ownServiceMutex);
    // With no own service registered there is nothing to compare with, so whatever was found is
    // accepted.
    if (CORBA::is_nil(g_ownService) || found->_is_equivalent(g_ownService))
        return true;
    m_logger->Log(0, L"CCorbaManager::createQvAdapterReference : the object bound as \"%s\" is not this process's "
                     L"adapter service; refused, this process's own is used.",
                  m_strAdapterServiceName);
    return false;
}

CCorbaManager::CCorbaManager() : m_logger(Logger::Initialise())
{
    initComponents();
}

CCorbaManager::~CCorbaManager()
{
    std::lock_guard<std::mutex> lock(m_adapterMutex);
    m_qvAdapter = QvORB::Adapter::_nil();
}

QvORB::Adapter_ptr CCorbaManager::getQvAdapter()
{
    std::lock_guard<std::mutex> lock(m_adapterMutex);
    return QvORB::Adapter::_duplicate(m_qvAdapter);
}

bool CCorbaManager::getConnectionState()
{
    // The remote call below goes through a private reference, without holding m_adapterMutex while
    // it waits for the answer.
    QvORB::Adapter_var adapter = getQvAdapter();
    if (CORBA::is_nil(adapter))
        return false;
    try
    {
        return adapter->IsConnected();
    }
    catch (...)
    {
        return false;
    }
}

void CCorbaManager::resetAdapterConnection()
{
    {
        // The inner scope frees the mutex before createQvAdapterReference locks it again;
        // std::mutex is not recursive. Until that call finishes, getQvAdapter hands out nil.
        std::lock_guard<std::mutex> lock(m_adapterMutex);
        m_qvAdapter = QvORB::Adapter::_nil();
    }
    createQvAdapterReference(false);
}

void CCorbaManager::initComponents()
{
    resetAdapterConnection();
}

void CCorbaManager::createQvAdapterReference(bool)
{
    m_logger->Log(5, L"Inside CCorbaManager::createQvAdapterReference()");
    QvORB::Adapter_var adapter;
    try
    {
        Qv::CorbaOrb::createInstance();
        Qv::CorbaClient<QvORB::Adapter> client(m_strAdapterServiceName, "NameService", QV_WARE_DEFAULT_CONTEXT);
        adapter = client.getReference();
        // Another process (one that drew the same name) bound its own
        // service over this one's: nothing goes to it.
        if (!IsOwnService(adapter))
            adapter = ownService();
        adapter->initialize();
        adapter->waitForInitialize(-1);
        QvORB::Subscriber_var subscriber = QvORB::Subscriber::_duplicate(adapter.in());
        adapter->subscribe(subscriber, ALL_EVENTS, 0, "Marlo-JDF");
    }
    catch (const Qv::Error& error)
    {
        adapter = QvORB::Adapter::_nil();
        m_logger->Log(5, L"CCorbaManager::createQvAdapterReference : Exception caught : %s: ", error.what());
    }
    catch (const CORBA::Exception&)
    {
        adapter = QvORB::Adapter::_nil();
        m_logger->Log(5, L"CCorbaManager::createQvAdapterReference : Corba exception caught.");
    }
    catch (...)
    {
        adapter = QvORB::Adapter::_nil();
        m_logger->Log(5, L"CCorbaManager::createQvAdapterReference : Unknown exception caught.");
    }
    std::lock_guard<std::mutex> lock(m_adapterMutex);
    // Reached after success and failure alike; the handlers set nil, so a partly initialized
    // adapter is not published. _retn passes ownership on without another duplicate.
    m_qvAdapter = adapter._retn();
}
