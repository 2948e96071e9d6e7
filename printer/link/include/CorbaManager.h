#pragma once

// The client side of the adapter service this process hosts: looks it up
// by name, starts and awaits its initialisation and subscribes the
// service's own subscriber facet to its events, once per manager. The one
// manager of the process is made by the first getInstance and handed out
// as a share: deleteInstance drops the process's own share, and a caller
// still holding one keeps using that manager until it lets go.

#include "QvORB.hh"

#include <memory>
#include <mutex>
#include <string>

class Logger;

class CCorbaManager
{
public:
    // The manager; the first call (and the first after deleteInstance)
    // creates it for serviceName, later calls ignore the name.
    static std::shared_ptr<CCorbaManager> getInstance(const std::string& serviceName);
    // The next getInstance makes a new manager.
    static void deleteInstance();
    // This process's own adapter service: once set, a lookup that finds
    // any other object under the service name is refused (level 0) and
    // the own service is used instead, so nothing is sent to an object
    // another process bound under that name and this one still reaches
    // its job server.
    static void setOwnService(QvORB::Adapter_ptr service);
    // A new reference to this process's own adapter service; nil when none runs.
    static QvORB::Adapter_ptr ownService();
    ~CCorbaManager();
    CCorbaManager(const CCorbaManager&) = delete;
    CCorbaManager& operator=(const CCorbaManager&) = delete;

    // A new reference to the adapter service; nil when the lookup failed.
    QvORB::Adapter_ptr getQvAdapter();
    // True when the adapter service answers that the job server is
    // connected; false for no reference or any failure (not logged).
    bool getConnectionState();
    void resetAdapterConnection();
    void initComponents();
    // Looks the service up, initialises it and subscribes it to itself;
    // failures are logged and leave the reference nil. The flag is unused.
    void createQvAdapterReference(bool reconnect);

private:
    CCorbaManager();

    Logger* m_logger;
    std::mutex m_adapterMutex;
    QvORB::Adapter_var m_qvAdapter;

    bool IsOwnService(QvORB::Adapter_ptr found);

    static std::shared_ptr<CCorbaManager> m_instance;
    static std::string m_strAdapterServiceName;
};
