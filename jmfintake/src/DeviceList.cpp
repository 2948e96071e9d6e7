#include "DeviceList.h"

#include "DataAccessProvider.h"

#include <algorithm>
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

std::vector<SDeviceAddress> ReadDeviceAddresses()
{
    IDeviceDataProvider* devices = DeviceProvider();
    std::vector<SDeviceAddress> addresses;
    if (!devices || !devices->GetDeviceAddresses(addresses, false))
        addresses.clear();
    return addresses;
}

bool IsKnownDevice(const std::wstring& deviceID)
{
    IDeviceDataProvider* devices = DeviceProvider();
    if (!devices)
        return false;
    const auto names = [&deviceID](const SDeviceAddress& device) { return device.m_deviceId == deviceID; };
    std::vector<SDeviceAddress> addresses;
    for (bool fresh : {false, true})
    {
        if (devices->GetDeviceAddresses(addresses, fresh) &&
            std::any_of(addresses.begin(), addresses.end(), names))
            return true;
    }
    return false;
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
