#pragma once

// The adapter service a process hosts between its clients and the printer
// job server bound under "Corba/JobServerName" in the naming service. It
// forwards the job, staging, media and capability operations, keeps its
// own subscribers and relays the job server's events to them on one
// thread, in arrival order. Events that reach its own subscriber facet
// (receiveSubscription) go to the virtual handleSubscription.
// Built with new and activated in the root POA; the process ORB
// (Qv::CorbaOrb) must exist.

#include "QvORB.hh"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Qv
{
class CEventRelay;
class CJobServerLink;

class Adapter : public POA_QvORB::Adapter
{
public:
    Adapter();
    ~Adapter() override;
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // ModuleBase. initialize starts finding the job server and subscribing
    // to it and returns at once; an absent job server leaves the service
    // not connected until a later use finds it. waitForInitialize returns
    // once that has finished or failed (true) or after timeoutMs, a
    // negative one meaning "Corba/CallTimeoutMs" (false).
    void initialize() override;
    CORBA::Boolean waitForInitialize(CORBA::Long timeoutMs) override;
    CORBA::Boolean ping() override { return true; }

    // Publisher: the same subscriber again replaces its entry.
    void subscribe(QvORB::Subscriber_ptr listener, CORBA::ULong mask, CORBA::Long flags, const char* name) override;
    void unsubscribe(QvORB::Subscriber_ptr listener) override;

    // The service's own subscriber facet: hands the event to
    // handleSubscription.
    void receiveSubscription(const CORBA::Any& event, CORBA::ULong type) override;
    virtual void handleSubscription(const CORBA::Any& event, unsigned int type);

    // Forwarded to the job server unchanged; its ServiceExceptions reach
    // the caller as they are. Without a reachable job server these raise
    // QvORB::Adapter::ServiceException.
    CORBA::Short Import(const QvORB::ModuleBase::StringPairSequence& properties,
                        const QvORB::Adapter::InkCounts& dropCounts) override;
    CORBA::Long StagingBegun(const char* name, CORBA::UShort id, const char* workspace) override;
    CORBA::Long UpdatePercentageRTLDownloaded(CORBA::UShort jobId, CORBA::Double percent,
                                              CORBA::Boolean complete) override;
    CORBA::Long MoveRTLInPlace(CORBA::UShort jobId, const char* path) override;
    CORBA::Short AddNewMedia(const QvORB::PrintCap::MediaData& media) override;
    CORBA::Long UpdateMedia(const QvORB::PrintCap::MediaData& media) override;
    CORBA::Long DeleteMedia(CORBA::UShort mediaId) override;
    CORBA::Long GetDeviceCapability(QvORB::Adapter::MarloDevice_out device) override;

    // True when the job server is found (again, when it was lost) and
    // answers that it is connected; false on any failure.
    CORBA::Boolean IsConnected() override;

protected:
    // Ends the relaying of events: once it has returned no subscriber is
    // called again and handleSubscription is not entered again (asked on
    // the relay thread, after the call that thread is in). A subclass whose
    // handleSubscription uses its own members calls it first in its
    // destructor; the destructor here calls it too.
    void StopEvents();

private:
    template <typename Call>
    auto Forward(const char* operation, Call&& call);

    std::shared_ptr<CEventRelay> m_relay;
    std::unique_ptr<CJobServerLink> m_link;

    std::mutex m_initMutex;
    std::condition_variable m_initDone;
    bool m_initializing = false;
    std::thread m_initThread;
};
} // namespace Qv
