#pragma once

// The adapter service the adapter manager's ORB thread hosts and the
// adapter reference subscribes to itself: every event the service relays
// arrives at handleSubscription and becomes a printer event record for the
// machine object (CAdapterEventHandler).

#include "AdapterEventHandler.h"
#include "QvAdapter.h"

class QvAdapterCallback : public Qv::Adapter
{
public:
    QvAdapterCallback() = default;
    // No event reaches the handler once it goes.
    ~QvAdapterCallback() override { StopEvents(); }

    // Never throws; the type is not read.
    void handleSubscription(const CORBA::Any& event, unsigned int type) override;

private:
    // The service's events come one after another on one thread: each
    // returns without waiting for the printer job book's file, so that
    // events coming meanwhile share its next write.
    CAdapterEventHandler m_events{std::cout, false};
};
