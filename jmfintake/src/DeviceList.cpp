/*
 * Looks devices up for the processors that answer queue and device requests. A lookup goes through
 * the device provider, first in its memory and, for a device not found there, in the table. The
 * optional results keep "not there" apart from "could not be read", so callers can refuse a
 * request instead of answering with an empty list.
 */
#include "DeviceList.h"

#include "DataAccessProvider.h"

#include <algorithm>

namespace
{
IDeviceDataProvider* DeviceProvider()
{
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    return access ? access->GetDeviceDataProvider() : nullptr;
}

// The device's row as the device provider keeps it in memory, or as the
// table has it when memory does not know the device (one added by another
// program). Whether it was found; nothing when the table, asked, could not
// be read.
std::optional<bool> FindDevice(const std::wstring& deviceID, SDeviceAddress& found)
{
    IDeviceDataProvider* devices = DeviceProvider();
    if (!devices)
        return false;
    std::vector<SDeviceAddress> addresses;
    const auto findIn = [&]() {
        const auto device = std::find_if(addresses.begin(), addresses.end(),
                                         [&deviceID](const SDeviceAddress& d) { return d.m_deviceId == deviceID; });
        if (device == addresses.end())
            return false;
        found = *device;
        return true;
    };
    // A failed read from memory is treated like a miss, so the table still gets its turn.
    if (devices->GetDeviceAddresses(addresses, false) && findIn())
        return true;
    if (!devices->GetDeviceAddresses(addresses, true))
        return std::nullopt;
    return findIn();
}
} // namespace

bool IsConnectorItself(const std::wstring& deviceID)
{
    return deviceID.empty() || deviceID == CONNECTOR_DEVICE_ID;
}

std::optional<std::vector<std::wstring>> ReadAllDeviceIds()
{
    IDeviceDataProvider* devices = DeviceProvider();
    if (!devices)
        return std::vector<std::wstring>();
    std::vector<SDeviceAddress> addresses;
    if (!devices->GetDeviceAddresses(addresses, true))
        return std::nullopt;
    std::vector<std::wstring> deviceIDs;
    // CGetQueueStatusProcessor walks this list backwards again: rows A, B, C leave here as C, B, A
    // and are answered as A, B, C. Changing the order in one place alone turns the answer round.
    for (auto device = addresses.rbegin(); device != addresses.rend(); ++device)
        deviceIDs.push_back(device->m_deviceId);
    return deviceIDs;
}

std::vector<SDeviceAddress> ReadDeviceAddresses()
{
    IDeviceDataProvider* devices = DeviceProvider();
    std::vector<SDeviceAddress> addresses;
    if (!devices || !devices->GetDeviceAddresses(addresses, false))
        addresses.clear();
    return addresses;
}

std::optional<bool> IsKnownDevice(const std::wstring& deviceID)
{
    SDeviceAddress device;
    return FindDevice(deviceID, device);
}

void AppendQueueDevice(JDF::JDFQueue& queue, const std::wstring& deviceID, const std::wstring& senderID)
{
    JDF::JDFDevice device = queue.AppendDevice();
    device.SetDeviceID(deviceID);
    SDeviceAddress row;
    // An unreadable table counts as an unknown device here: the Device element stays in the queue
    // with its DeviceID alone.
    if (!FindDevice(deviceID, row).value_or(false))
        return;
    device.SetFriendlyName(row.m_displayName);
    if (!row.m_url.empty())
        device.SetJMFURL(row.m_url);
    device.SetJMFSenderID(senderID);
}
