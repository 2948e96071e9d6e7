/*
 * Looks up a module by service name as soon as the object is built, initialises it over CORBA and
 * lends out the reference. CORBA and standard exceptions from connect() end in Fail(), so they
 * don't escape the constructor and show only in the connection flag. getModule() checks that flag
 * and hands out a reference only while it is set.
 */
#include "ModuleReference.h"

#include "Logger.h"
#include "QvCorbaClient.h"
#include "QvWare.h"

CModuleReference::CModuleReference(const std::string& nameServiceId, const std::string& serviceName, TYPE type)
    : CModuleReference(nameServiceId, serviceName, type, false)
{
}

CModuleReference::CModuleReference(const std::string& nameServiceId, const std::string& serviceName, TYPE type,
                                   bool reconnect)
    : m_logger(Logger::Initialise()), m_nameServiceId(nameServiceId), m_serviceName(serviceName),
      m_reconnect(reconnect), m_type(type)
{
    connect();
}

CModuleReference::~CModuleReference() = default;

bool CModuleReference::connect()
{
    m_logger->Log(5, L"CModuleReference::connect()");
    try
    {
        Qv::CorbaOrb::createInstance();
        Qv::CorbaClient<QvORB::ModuleBase> client(m_serviceName, m_nameServiceId, QV_WARE_DEFAULT_CONTEXT);
        m_module = client.getReference();
        m_connected = false;
        // A nil lookup result is no exception: connect() then returns false without an error line.
        if (!CORBA::is_nil(m_module))
        {
            m_module->initialize();
            m_connected = true;
        }
    }
    catch (const CORBA::Exception& error)
    {
        Fail(error._name());
    }
    catch (const std::exception& error)
    {
        Fail(error.what());
    }
    return m_connected;
}

void CModuleReference::Fail(const char* reason)
{
    // initialize() may have thrown after m_module was assigned, so the reference is dropped here
    // too.
    m_module = QvORB::ModuleBase::_nil();
    m_connected = false;
    m_logger->Log(5, L"%s %s", m_reconnect ? "Module reconnect error." : "Module connect error.", reason);
}

void CModuleReference::disconnect()
{
    m_module = QvORB::ModuleBase::_nil();
    m_connected = false;
}

bool CModuleReference::ping()
{
    bool alive = true;
    if (m_connected)
    {
        try
        {
            alive = m_module->ping();
        }
        catch (...)
        {
            alive = false;
        }
    }
    m_connected = alive;
    return alive;
}

// The caller owns the returned duplicate and must release it, for example by holding it in a _var.
QvORB::ModuleBase_ptr CModuleReference::getModule()
{
    return m_connected ? QvORB::ModuleBase::_duplicate(m_module) : QvORB::ModuleBase::_nil();
}
