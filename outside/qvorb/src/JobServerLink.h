#pragma once

// The job server an adapter service serves: found by name in the naming
// service ({QV_WARE_DEFAULT_CONTEXT, "my_context"}/{name, "Object"}),
// subscribed to with the service's relay subscriber each time it is found,
// and kept until a call to it fails.

#include "QvORB.hh"

#include <mutex>
#include <string>

namespace Qv
{
class CJobServerLink
{
public:
    CJobServerLink(std::string serverName, QvORB::Subscriber_ptr relaySubscriber);

    // The job server, found and subscribed to first when it is not known;
    // nil when it cannot be found or subscribed to.
    QvORB::Adapter_ptr Get();
    // Forgets failed when it is the job server held, so the next Get finds
    // the job server again.
    void Forget(QvORB::Adapter_ptr failed);
    // Forgets whatever is held.
    void Reset();

private:
    QvORB::Adapter_ptr Find();

    const std::string m_serverName;
    QvORB::Subscriber_var m_relaySubscriber;
    std::mutex m_mutex;
    QvORB::Adapter_var m_jobServer;
};
} // namespace Qv
