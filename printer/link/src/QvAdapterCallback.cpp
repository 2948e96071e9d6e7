#include "QvAdapterCallback.h"

#include "Logger.h"

QvAdapterCallback::QvAdapterCallback() : m_logger(Logger::Initialise())
{
}

void QvAdapterCallback::handleSubscription(const CORBA::Any&, unsigned int)
{
    m_logger->Log(5, L"Inside QvAdapterCallback::handleSubscription()");
}
