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
