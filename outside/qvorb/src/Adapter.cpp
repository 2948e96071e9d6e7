/*
 * Implements the adapter service as a front to the job server. Operations go through Forward,
 * which gets the current reference from the link, makes the call and turns CORBA system failures
 * into ServiceException. Events take the other way: a relay subscriber, activated in the root POA
 * and given to the link, shares the relay that calls this service's own subscribers. A background
 * thread does the first lookup, with m_initMutex guarding its progress flag.
 */
#include "QvAdapter.h"

#include "ConfigStore.h"
#include "EventRelay.h"
#include "JobServerLink.h"
#include "Logger.h"

#include <chrono>

namespace Qv
{
namespace
{
// Activates the relay subscriber in the root POA (which owns it from then
// on) and returns its reference.
QvORB::Subscriber_ptr ActivateRelaySubscriber(PortableServer::POA_ptr poa, std::shared_ptr<CEventRelay> relay)
{
    // The Servant_var gives up the creator's reference at the end of this function; the POA holds
    // its own, so the servant lives on.
    const PortableServer::Servant_var<CRelaySubscriber> subscriber = new CRelaySubscriber(std::move(relay));
    PortableServer::ObjectId_var id = poa->activate_object(subscriber);
    CORBA::Object_var object = poa->id_to_reference(id);
    return QvORB::Subscriber::_narrow(object);
}

// For example "Import: job server not reachable (not found)".
QvORB::Adapter::ServiceException Unreachable(const char* operation, const char* reason)
{
    const std::string text = std::string(operation) + ": job server not reachable (" + reason + ")";
    return QvORB::Adapter::ServiceException(text.c_str());
}
} // namespace

// The relay has to exist before the subscriber that shares it, and the subscriber before the link
// that is given its reference.
Adapter::Adapter() : m_relay(std::make_shared<CEventRelay>())
{
    PortableServer::POA_var poa = _default_POA();
    QvORB::Subscriber_var relaySubscriber = ActivateRelaySubscriber(poa, m_relay);
    m_link = std::make_unique<CJobServerLink>(ConfigStore::GetCorbaJobServerName(), relaySubscriber);
}

Adapter::~Adapter()
{
    // Events end first, while the members are still whole. The lookup thread uses m_link and
    // m_initMutex, so it is joined before they are destroyed, which can take as long as its lookup
    // does.
    StopEvents();
    if (m_initThread.joinable())
        m_initThread.join();
}

void Adapter::StopEvents()
{
    m_relay->Stop();
}

void Adapter::initialize()
{
    std::lock_guard<std::mutex> lock(m_initMutex);
    if (m_initializing)
        return;
    // An ended thread must be joined before its std::thread is assigned again, or the process
    // terminates. Joining under the lock cannot deadlock: the flag was seen false, so that thread
    // has already left its own locked section.
    if (m_initThread.joinable())
        m_initThread.join();
    m_initializing = true;
    // Found afresh: the job server may have been restarted since.
    m_initThread = std::thread([this] {
        m_link->Reset();
        // The reference itself is not needed; asking for it makes the link look for the job
        // server. The flag is cleared below even when the result is nil.
        QvORB::Adapter_var jobServer = m_link->Get();
        std::lock_guard<std::mutex> done(m_initMutex);
        m_initializing = false;
        m_initDone.notify_all();
    });
}

CORBA::Boolean Adapter::waitForInitialize(CORBA::Long timeoutMs)
{
    const long bound = timeoutMs < 0 ? ConfigStore::GetCorbaCallTimeoutMs() : timeoutMs;
    std::unique_lock<std::mutex> lock(m_initMutex);
    // True means that no initialization is running, not that the job server was found; it also
    // returns true at once when none was started. A timeout of 0 just reads the state.
    return m_initDone.wait_for(lock, std::chrono::milliseconds(bound), [this] { return !m_initializing; });
}

void Adapter::subscribe(QvORB::Subscriber_ptr listener, CORBA::ULong mask, CORBA::Long, const char* name)
{
    if (CORBA::is_nil(listener))
        throw CORBA::BAD_PARAM();
    // The flags are ignored, and a null name is stored as an empty one.
    m_relay->Subscribe(listener, mask, name ? name : "");
}

void Adapter::unsubscribe(QvORB::Subscriber_ptr listener)
{
    if (!CORBA::is_nil(listener))
        m_relay->Unsubscribe(listener);
}

void Adapter::receiveSubscription(const CORBA::Any& event, CORBA::ULong type)
{
    handleSubscription(event, type);
}

void Adapter::handleSubscription(const CORBA::Any&, unsigned int)
{
}

// Runs call on the job server. A call that never reached a job server
// found before is tried once more on the job server found afresh (it may
// have been restarted); other failures forget the job server and raise
// ServiceException.
template <typename Call>
auto Adapter::Forward(const char* operation, Call&& call)
{
    // Attempt 0 may fail with COMPLETED_NO and go round again; attempt 1 raises whatever its
    // completion status. With COMPLETED_MAYBE or COMPLETED_YES the job server may have acted
    // already, so a repeat could carry out the operation twice. The return type is deduced from
    // this body, which therefore has to stand before the operations that use it.
    for (int attempt = 0;; ++attempt)
    {
        QvORB::Adapter_var jobServer = m_link->Get();
        if (CORBA::is_nil(jobServer))
            throw Unreachable(operation, "not found");
        try
        {
            return call(jobServer.in());
        }
        catch (const CORBA::SystemException& error)
        {
            // Without this the next Get could hand out the same dead reference.
            m_link->Forget(jobServer);
            Logger::Initialise()->Log(5, L"Qv::Adapter::%s : %s", operation, error._name());
            if (attempt > 0 || error.completed() != CORBA::COMPLETED_NO)
                throw Unreachable(operation, error._name());
        }
    }
}

CORBA::Short Adapter::Import(const QvORB::ModuleBase::StringPairSequence& properties,
                             const QvORB::Adapter::InkCounts& dropCounts)
{
    // Capturing by reference is sound because Forward runs the call before it returns.
    return Forward("Import", [&](QvORB::Adapter_ptr server) { return server->Import(properties, dropCounts); });
}

CORBA::Long Adapter::StagingBegun(const char* name, CORBA::UShort id, const char* workspace)
{
    return Forward("StagingBegun", [&](QvORB::Adapter_ptr server) { return server->StagingBegun(name, id, workspace); });
}

CORBA::Long Adapter::UpdatePercentageRTLDownloaded(CORBA::UShort jobId, CORBA::Double percent, CORBA::Boolean complete)
{
    return Forward("UpdatePercentageRTLDownloaded", [&](QvORB::Adapter_ptr server) {
        return server->UpdatePercentageRTLDownloaded(jobId, percent, complete);
    });
}

CORBA::Long Adapter::MoveRTLInPlace(CORBA::UShort jobId, const char* path)
{
    return Forward("MoveRTLInPlace", [&](QvORB::Adapter_ptr server) { return server->MoveRTLInPlace(jobId, path); });
}

CORBA::Short Adapter::AddNewMedia(const QvORB::PrintCap::MediaData& media)
{
    return Forward("AddNewMedia", [&](QvORB::Adapter_ptr server) { return server->AddNewMedia(media); });
}

CORBA::Long Adapter::UpdateMedia(const QvORB::PrintCap::MediaData& media)
{
    return Forward("UpdateMedia", [&](QvORB::Adapter_ptr server) { return server->UpdateMedia(media); });
}

CORBA::Long Adapter::DeleteMedia(CORBA::UShort mediaId)
{
    return Forward("DeleteMedia", [&](QvORB::Adapter_ptr server) { return server->DeleteMedia(mediaId); });
}

CORBA::Long Adapter::GetDeviceCapability(QvORB::Adapter::MarloDevice_out device)
{
    return Forward("GetDeviceCapability", [&](QvORB::Adapter_ptr server) {
        // The answer is collected locally, so a failed attempt leaves device untouched and frees
        // what it held; _retn then passes ownership to the caller.
        QvORB::Adapter::MarloDevice_var answer;
        const CORBA::Long code = server->GetDeviceCapability(answer.out());
        device = answer._retn();
        return code;
    });
}

CORBA::Boolean Adapter::IsConnected()
{
    try
    {
        return Forward("IsConnected", [](QvORB::Adapter_ptr server) { return server->IsConnected(); });
    }
    catch (const CORBA::Exception&)
    {
        // Covers the ServiceException from Forward as well as one raised by the job server.
        return false;
    }
}
} // namespace Qv
