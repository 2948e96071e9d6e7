#include "QueueController.h"

#include "DeviceList.h"

bool CQueueController::Startup()
{
    const std::vector<std::wstring> deviceIDs = ReadAllDeviceIds();
    for (auto id = deviceIDs.rbegin(); id != deviceIDs.rend(); ++id)
    {
        std::wstring deviceID = *id;
        AddQueue(deviceID);
    }
    return true;
}

bool CQueueController::AddQueue(std::wstring& deviceID)
{
    if (m_queues.count(deviceID) != 0)
        return false;
    m_queues.emplace(deviceID, std::make_unique<CQueue>(deviceID));
    return true;
}

CQueue* CQueueController::GetQueue(std::wstring& deviceID)
{
    const auto found = m_queues.find(deviceID);
    return found == m_queues.end() ? nullptr : found->second.get();
}

JDF::JDFAutoQueue::EnumStatus CQueueController::GetQueueStatus(const std::wstring& deviceID) const
{
    const auto found = m_queues.find(deviceID);
    return found == m_queues.end() ? JDF::JDFAutoQueue::Status_Running : found->second->GetStatus();
}

int CQueueController::GetQueueCount() const
{
    return static_cast<int>(m_queues.size());
}
