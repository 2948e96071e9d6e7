#include "DataAccessProvider.h"

#include "ContentDataProvider.h"
#include "DeviceDataProvider.h"
#include "JobSenderDataProvider.h"
#include "ServerDataProvider.h"
#include "StatusSubDataProvider.h"
#include "TicketDataProvider.h"

#include <mutex>

namespace
{
// Guards the making and clearing of the one registry: pool threads may
// ask for it first.
std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

CDataAccessProvider* CDataAccessProvider::onlyObjectP = nullptr;

CDataAccessProvider* CDataAccessProvider::GetInstance()
{
    std::lock_guard<std::mutex> guard(InstanceLock());
    if (!onlyObjectP)
        onlyObjectP = new CDataAccessProvider();
    return onlyObjectP;
}

void CDataAccessProvider::DeleteInstance()
{
    delete onlyObjectP;
}

CDataAccessProvider::CDataAccessProvider()
{
    m_tickets = new CTicketDataProvider();
    m_devices = new CDeviceDataProvider();
    m_subscriptions = new CStatusSubDataProvider();
    m_content = new CContentDataProvider();
    m_servers = new CServerDataProvider();
    m_senders = new CJobSenderDataProvider();
}

CDataAccessProvider::~CDataAccessProvider()
{
    delete m_tickets;
    delete m_devices;
    delete m_subscriptions;
    delete m_content;
    delete m_servers;
    delete m_senders;
    // Also when the owner deletes what GetInstance gave it.
    std::lock_guard<std::mutex> guard(InstanceLock());
    if (onlyObjectP == this)
        onlyObjectP = nullptr;
}
