#pragma once

#include "DataProviders.h"
#include "DatabaseInterface.h"

#include <chrono>
#include <mutex>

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
    bool IsDeviceIDValid(const std::wstring& deviceId, bool* valid) override;
    bool GetDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record) override;
    bool GetDeviceRecordsConnectedToServer(int serverId, std::vector<DeviceTableRecord>& records) override;
    bool UpdateDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record) override;
    bool GetDeviceID(int serverId, int deviceIndex, std::wstring& deviceId) override;
    int GetServerId(std::wstring& deviceId) override;
    bool GetDevCaps(const std::wstring& deviceId, std::wstring& capabilities) override;
    std::list<std::wstring> GetAllDeviceIds() override;
    bool GetDeviceAddresses(std::vector<SDeviceAddress>& devices, bool fresh) override;

    // True when at least one device names the server.
    bool IsDevicePresentForServer(int serverId);

private:
    // After every write of the DEVICE table, by any provider of the process.
    static void NoteWrite();

    dl_MainInterface* m_database;
    Logger* m_logger;

    // The device addresses as last read, with the count of the process's
    // writes of the table then and the time of the read.
    std::mutex m_addressesLock;
    bool m_addressesRead = false;
    std::vector<SDeviceAddress> m_addresses;
    uint64_t m_addressesWrites = 0;
    std::chrono::steady_clock::time_point m_addressesReadAt;
};
