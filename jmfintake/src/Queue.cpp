/*
 * Holds one device's queue status, Running at first, behind atomic access.
 */
#include "Queue.h"

CQueue::CQueue(std::wstring deviceID)
    : m_status(JDF::JDFAutoQueue::Status_Running), m_deviceID(std::move(deviceID))
{
}

JDF::JDFAutoQueue::EnumStatus CQueue::GetStatus() const
{
    return m_status.load();
}

void CQueue::SetStatus(JDF::JDFAutoQueue::EnumStatus status)
{
    m_status.store(status);
}

// Sets and returns the former status in one step, so no change by another thread is lost between.
JDF::JDFAutoQueue::EnumStatus CQueue::ExchangeStatus(JDF::JDFAutoQueue::EnumStatus status)
{
    return m_status.exchange(status);
}
