#pragma once

// The adapter service the adapter manager's ORB thread hosts and the
// adapter reference subscribes to itself. It takes every event the service
// relays; until printer events are handled here it only writes the trace
// line of each.

#include "QvAdapter.h"

class Logger;

class QvAdapterCallback : public Qv::Adapter
{
public:
    QvAdapterCallback();
    ~QvAdapterCallback() override = default;

    void handleSubscription(const CORBA::Any& event, unsigned int type) override;

private:
    Logger* m_logger;
};
