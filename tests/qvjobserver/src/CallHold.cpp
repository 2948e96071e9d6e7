/*
 * Holds one scripted call by splitting its arrival from its wait: Arrive decides under the lock
 * whether the call is the chosen one, and Wait blocks that one until Release.
 */
#include "CallHold.h"

#include "FailableOperations.h"

bool CCallHold::HoldNext(const std::string& operation, unsigned long passing)
{
    if (!IsFailableOperation(operation))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_operation = operation;
    m_passing = passing;
    return true;
}

void CCallHold::Release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_operation.clear();
    m_passing = 0;
    ++m_releases;
    m_released.notify_all();
}

CCallHold::STurn CCallHold::Arrive(const char* operation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_operation != operation)
        return STurn{};
    if (m_passing > 0)
    {
        --m_passing;
        return STurn{};
    }
    m_operation.clear();
    // The count taken here lets Wait notice a Release that came between Arrive and Wait.
    return STurn{true, m_releases};
}

void CCallHold::Wait(const STurn& turn)
{
    if (!turn.held)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released.wait(lock, [&] { return m_releases != turn.releases; });
}
