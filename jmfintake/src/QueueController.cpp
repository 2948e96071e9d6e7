/*
 * Keeps one CQueue per device id and answers for a single device or for the connector as a whole.
 * Startup fills the map from the device list; the connector's own status is not stored but worked
 * out from the queues.
 */
#include "QueueController.h"

#include "DeviceList.h"

bool CQueueController::Startup()
{
    const std::vector<std::wstring> deviceIDs = ReadAllDeviceIds().value_or(std::vector<std::wstring>());
    for (auto id = deviceIDs.rbegin(); id != deviceIDs.rend(); ++id)
    {
        // AddQueue takes a non-const reference, so it gets a copy.
        std::wstring deviceID = *id;
        AddQueue(deviceID);
    }
    return true;
}

bool CQueueController::AddQueue(std::wstring& deviceID)
{
    // A second add keeps the existing queue and its status.
    if (m_queues.count(deviceID) != 0)
        return false;
    m_queues.emplace(deviceID, std::make_unique<CQueue>(deviceID));
    return true;
}

// The map owns the queue; an unknown id gives null.
CQueue* CQueueController::GetQueue(std::wstring& deviceID)
{
    const auto found = m_queues.find(deviceID);
    return found == m_queues.end() ? nullptr : found->second.get();
}

JDF::JDFAutoQueue::EnumStatus CQueueController::GetQueueStatus(const std::wstring& deviceID) const
{
    // The connector is Held only while all its queues are; an unknown device counts as Running.
    if (IsConnectorItself(deviceID))
        return HeldBut(nullptr) ? JDF::JDFAutoQueue::Status_Held : JDF::JDFAutoQueue::Status_Running;
    const auto found = m_queues.find(deviceID);
    return found == m_queues.end() ? JDF::JDFAutoQueue::Status_Running : found->second->GetStatus();
}

std::vector<CQueue*> CQueueController::QueuesOf(const std::wstring& deviceID)
{
    std::vector<CQueue*> queues;
    for (const auto& [id, queue] : m_queues)
    {
        if (IsConnectorItself(deviceID) || id == deviceID)
            queues.push_back(queue.get());
    }
    return queues;
}

bool CQueueController::OthersHeld(const CQueue& queue) const
{
    return HeldBut(&queue);
}

// With A Held and B Running, leaving out B gives true and leaving out nothing gives false. Without
// queues the answer is false, so an empty connector is Running.
bool CQueueController::HeldBut(const CQueue* except) const
{
    if (m_queues.empty())
        return false;
    for (const auto& entry : m_queues)
    {
        if (entry.second.get() != except && entry.second->GetStatus() != JDF::JDFAutoQueue::Status_Held)
            return false;
    }
    return true;
}

int CQueueController::GetQueueCount() const
{
    return static_cast<int>(m_queues.size());
}
