#pragma once

// A holder for a reference to any module of the printer's job server that
// offers the module-base interface, found by name in the naming service
// under QV_WARE_DEFAULT_CONTEXT. Nothing in the connector makes one: the
// adapter reference (CCorbaManager) serves all its needs. One holder
// serves one thread; no exception leaves it.

#include "QvORB.hh"

#include <string>

class Logger;

class CModuleReference
{
public:
    // What kind of module is held; stored, never read.
    enum TYPE
    {
        TYPE_MODULE,
        TYPE_ADAPTER,
    };

    // Both end by calling connect; reconnect only changes its log line.
    CModuleReference(const std::string& nameServiceId, const std::string& serviceName, TYPE type);
    CModuleReference(const std::string& nameServiceId, const std::string& serviceName, TYPE type, bool reconnect);
    virtual ~CModuleReference();
    CModuleReference(const CModuleReference&) = delete;
    CModuleReference& operator=(const CModuleReference&) = delete;

    // Looks the service up (making the process ORB first when there is
    // none) and initialises it; true when connected. A failed lookup or
    // call logs "Module connect error." ("Module reconnect error." for a
    // reconnecting holder) and its reason at level 5, and leaves the
    // holder unconnected.
    bool connect();
    // Drops the reference.
    void disconnect();
    // While connected, the module's own answer, false when it cannot be
    // reached; true while not connected. The answer becomes the connected
    // state.
    bool ping();
    // A new reference to the module while connected, else nil.
    QvORB::ModuleBase_ptr getModule();

private:
    void Fail(const char* reason);

    Logger* m_logger;
    QvORB::ModuleBase_var m_module;
    const std::string m_nameServiceId;
    const std::string m_serviceName;
    bool m_connected = false;
    const bool m_reconnect;
    [[maybe_unused]] const TYPE m_type;
};
