/*
 * Declares the access to the device table: rows are added, changed, deleted and looked up by
 * device id or by server id through one database interface. The list of device addresses has a
 * CKeptReads member of its own, so it can be answered from a recent result instead of a new read.
 */
#pragma once

#include "DataProviders.h"
#include "DatabaseInterface.h"
#include "KeptReads.h"

class Logger;

// The DEVICE table: one row per printer device, keyed by its given id.
class CDeviceDataProvider : public IDeviceDataProvider
{
public:
    CDeviceDataProvider();
    explicit CDeviceDataProvider(dl_MainInterface* database);

    bool AddDevice(DeviceTableRecord* record) override;
    bool DeleteDevice(const std::wstring& deviceId) override;
    bool UpdateDeviceRecord(const std::wstring& deviceId, const DeviceTableRecord& record) override;
    bool UpdateDeviceState(const std::wstring& deviceId, const DeviceTableRecord& record) override;
    bool IsDeviceIDValid(const std::wstring& deviceId, bool* valid) override;
    bool GetDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record) override;
    bool GetDeviceRecordsConnectedToServer(int serverId, std::vector<DeviceTableRecord>& records) override;
    // Differs from the const reference overload above in the pointer alone, so an ampersand at the
    // call chooses between them.
    bool UpdateDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record) override;
    bool GetDeviceID(int serverId, int deviceIndex, std::wstring& deviceId) override;
    int GetServerId(std::wstring& deviceId) override;
    bool GetDevCaps(const std::wstring& deviceId, std::wstring& capabilities) override;
    std::list<std::wstring> GetAllDeviceIds() override;
    bool GetDeviceAddresses(std::vector<SDeviceAddress>& devices, bool fresh) override;

    // True when at least one device names the server.
    bool IsDevicePresentForServer(int serverId);

private:
    dl_MainInterface* m_database;
    Logger* m_logger;
    // Has no default constructor, and its lock makes it, and so the whole provider, impossible to
    // copy.
    CKeptReads<std::vector<SDeviceAddress>> m_addresses;
};
