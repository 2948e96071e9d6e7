/*
 * Passes each subscription event on to m_events, ignoring the unsigned argument.
 */
#include "QvAdapterCallback.h"

void QvAdapterCallback::handleSubscription(const CORBA::Any& event, unsigned int)
{
    m_events.HandleSubscription(event);
}
