#include "DeviceList.h"

#include "DataAccessProvider.h"

#include <list>

namespace
{
IDeviceDataProvider* DeviceProvider()
{
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    return access ? access->GetDeviceDataProvider() : nullptr;
}
} // namespace

std::vector<std::wstring> ReadAllDeviceIds()
{
    IDeviceDataProvider* devices = DeviceProvider();
    if (!devices)
        return std::vector<std::wstring>();
    const std::list<std::wstring> deviceIDs = devices->GetAllDeviceIds();
    return std::vector<std::wstring>(deviceIDs.begin(), deviceIDs.end());
}

std::wstring ReadDeviceURL(const std::wstring& deviceID)
{
    IDeviceDataProvider* devices = DeviceProvider();
    DeviceTableRecord record;
    if (!devices || !devices->GetDeviceRecord(deviceID, &record))
        return std::wstring();
    return record.m_subscriptionUrl;
}

void AppendQueueDevice(JDF::JDFQueue& queue, const std::wstring& deviceID, const std::wstring& senderID)
{
    JDF::JDFDevice device = queue.AppendDevice();
    device.SetDeviceID(deviceID);
    IDeviceDataProvider* devices = DeviceProvider();
    DeviceTableRecord row;
    if (!devices || !devices->GetDeviceRecord(deviceID, &row))
        return;
    device.SetFriendlyName(row.m_displayName);
    if (!row.m_subscriptionUrl.empty())
        device.SetJMFURL(row.m_subscriptionUrl);
    device.SetJMFSenderID(senderID);
}
