#pragma once

// The job server as the double plays it: answers from the scripted state,
// records every import, staging and media call, publishes through the
// publisher, lets the simulated printer follow accepted imports and keeps a
// held call waiting until it is released.

#include "AutoPrinter.h"
#include "CallHold.h"
#include "EventPublisher.h"
#include "JobServerState.h"

class CJobServerServant : public POA_QvORB::Adapter
{
public:
    CJobServerServant(CJobServerState& state, CEventPublisher& publisher, CAutoPrinter& printer, CCallHold& hold);

    // Recorded as a call without arguments.
    void initialize() override;
    CORBA::Boolean waitForInitialize(CORBA::Long) override { return true; }
    CORBA::Boolean ping() override;

    void subscribe(QvORB::Subscriber_ptr listener, CORBA::ULong mask, CORBA::Long flags, const char* name) override;
    void unsubscribe(QvORB::Subscriber_ptr listener) override;
    // The job server subscribes to nobody: what arrives here is ignored.
    void receiveSubscription(const CORBA::Any&, CORBA::ULong) override {}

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
    CORBA::Boolean IsConnected() override;

private:
    // The answer of work (the call's records and answer), or ServiceException
    // when a failure of operation was scripted; the held call gives either
    // only once released.
    template <typename Work>
    auto Answer(const char* operation, const Work& work) -> decltype(work());

    CJobServerState& m_state;
    CEventPublisher& m_publisher;
    CAutoPrinter& m_printer;
    CCallHold& m_hold;
};
