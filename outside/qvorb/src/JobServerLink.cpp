/*
 * Caches one reference to the job server behind a mutex. Get fills an empty cache through Find,
 * which resolves the name, narrows the object and subscribes the relay subscriber before the
 * reference is handed out. Forget and Reset empty the cache, so the Get after them looks up and
 * subscribes anew.
 */
#include "JobServerLink.h"

#include "Logger.h"
#include "QvCorbaOrb.h"
#include "QvWare.h"

#include <omniORB4/Naming.hh>

namespace Qv
{
namespace
{
// Every bit the job server publishes, under the name of the connector
// the service relays them to.
const CORBA::ULong ALL_EVENTS = 0x0FFFFFFF;
const char* const SUBSCRIBER_NAME = "Marlo-JDF";
} // namespace

CJobServerLink::CJobServerLink(std::string serverName, QvORB::Subscriber_ptr relaySubscriber)
    : m_serverName(std::move(serverName)), m_relaySubscriber(QvORB::Subscriber::_duplicate(relaySubscriber))
{
}

QvORB::Adapter_ptr CJobServerLink::Get()
{
    // Held through Find as well, so callers that arrive together wait for one lookup and do not
    // each subscribe the relay.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CORBA::is_nil(m_jobServer))
        m_jobServer = Find();
    // The caller gets a reference of its own, which stays usable when another thread calls Forget.
    return QvORB::Adapter::_duplicate(m_jobServer);
}

void CJobServerLink::Forget(QvORB::Adapter_ptr failed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A late failure report about a different object leaves the newer reference in place.
    if (!CORBA::is_nil(m_jobServer) && m_jobServer->_is_equivalent(failed))
        m_jobServer = QvORB::Adapter::_nil();
}

void CJobServerLink::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobServer = QvORB::Adapter::_nil();
}

QvORB::Adapter_ptr CJobServerLink::Find()
{
    CorbaOrb* holder = CorbaOrb::createInstance();
    if (holder == nullptr)
        return QvORB::Adapter::_nil();
    try
    {
        CORBA::Object_var names = holder->getOrb()->resolve_initial_references(QV_WARE_DEFAULT_NAME_SERVICE);
        CosNaming::NamingContext_var root = CosNaming::NamingContext::_narrow(names);
        if (CORBA::is_nil(root))
            return QvORB::Adapter::_nil();
        CosNaming::Name name;
        name.length(2);
        name[0].id = QV_WARE_DEFAULT_CONTEXT;
        name[0].kind = "my_context";
        name[1].id = m_serverName.c_str();
        name[1].kind = "Object";
        CORBA::Object_var object = root->resolve(name);
        QvORB::Adapter_var jobServer = QvORB::Adapter::_narrow(object);
        if (CORBA::is_nil(jobServer))
            return QvORB::Adapter::_nil();
        // Inside the try, so a failed subscription counts as not found: jobServer is released and
        // nothing is cached.
        jobServer->subscribe(m_relaySubscriber, ALL_EVENTS, 0, SUBSCRIBER_NAME);
        Logger::Initialise()->Log(5, L"Qv::Adapter : job server \"%s\" found", m_serverName);
        return jobServer._retn();
    }
    catch (const CORBA::Exception& error)
    {
        Logger::Initialise()->Log(5, L"Qv::Adapter : job server \"%s\" not reachable: %s", m_serverName,
                                  error._name());
    }
    return QvORB::Adapter::_nil();
}
} // namespace Qv
