#pragma once

// The job database's providers, one per table, as the rest of the system
// reaches them through CDataAccessProvider. Operations return true when
// their statements ran (a write on a missing row is still true); a
// whole-row read is true only for exactly one matching row; id lists come
// back last row first.

#include "TableRecords.h"

#include <list>
#include <string>
#include <vector>

class ITicketDataProvider
{
public:
    // Fills in the record's new queue entry id; false when it already had one.
    virtual bool AddTicket(TicketTableRecord* record) = 0;
    virtual bool GetTicketRecord(const std::wstring& id, TicketTableRecord* record) = 0;
    virtual bool RemoveTicket(const std::wstring& id) = 0;
    // Writes the fields of the record that are set.
    virtual bool UpdateTicketRecord(const std::wstring& id, const TicketTableRecord& record) = 0;
    virtual bool GetJDF(const std::wstring& id, std::wstring& jdf) = 0;
    virtual bool UpdateJDF(const std::wstring& id, const std::wstring& jdf) = 0;
    virtual bool GetHoldDeviceID(const std::wstring& id, std::wstring& deviceId) = 0;
    virtual bool GetSenderID(const std::wstring& id, std::wstring& senderId) = 0;
    virtual bool GetTicketStatus(const std::wstring& id, int& status) = 0;
    virtual bool UpdateTicketStatus(const std::wstring& id, int status) = 0;
    virtual bool GetTicketStatusMsg(const std::wstring& id, std::wstring& message) = 0;
    virtual bool UpdateTicketStatusMsg(const std::wstring& id, const std::wstring& message) = 0;
    virtual bool GetQentryID(const std::wstring& jobId, const std::wstring& senderId, std::wstring& jobPartId,
                             std::wstring& id) = 0;
    virtual std::list<std::wstring> GetAllQueueEntryIds(std::wstring deviceId) = 0;
    virtual std::list<std::wstring> GetAllQueueEntryIDs() = 0;
    virtual std::list<std::wstring> GetTicketRecords(std::wstring deviceId, int state) = 0;
    // Sets STATE back to the state before the last SetJDFState.
    virtual bool RestoreState(std::wstring id) = 0;
    // Keeps the current STATE in PREVSTATE and sets the new one.
    virtual bool SetJDFState(std::wstring id, int state) = 0;
    virtual bool GetJDFState(std::wstring id, int& state) = 0;
    // True when at least one queue entry has these ids; id gets one of them.
    virtual bool IsJobPresent(const std::wstring& jobId, const std::wstring& jobPartId, const std::wstring& senderId,
                              std::wstring& id) = 0;
    // Appends the ids of the entries in the JDF send state.
    virtual bool GetRecords(std::list<std::wstring>& ids, int jdfSendState) = 0;
    virtual bool Update_JDFSendStatus(std::wstring& id, int jdfSendState) = 0;
    virtual ~ITicketDataProvider() = default;
};

class IDeviceDataProvider
{
public:
    virtual bool AddDevice(DeviceTableRecord* record) = 0;
    virtual bool DeleteDevice(const std::wstring& deviceId) = 0;
    // Writes capabilities, subscription URL, status and status message
    // where the record sets them.
    virtual bool UpdateDeviceRecord(const std::wstring& deviceId, const DeviceTableRecord& record) = 0;
    // Sets *valid to true when the device has a server; never to false.
    virtual bool IsDeviceIDValid(const std::wstring& deviceId, bool* valid) = 0;
    virtual bool GetDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record) = 0;
    // Appends the devices of the server.
    virtual bool GetDeviceRecordsConnectedToServer(int serverId, std::vector<DeviceTableRecord>& records) = 0;
    virtual bool UpdateDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record) = 0;
    virtual bool GetDeviceID(int serverId, int deviceIndex, std::wstring& deviceId) = 0;
    // -1 when the device has no row.
    virtual int GetServerId(std::wstring& deviceId) = 0;
    virtual bool GetDevCaps(const std::wstring& deviceId, std::wstring& capabilities) = 0;
    virtual std::list<std::wstring> GetAllDeviceIds() = 0;
    virtual ~IDeviceDataProvider() = default;
};

class IServerDataProvider
{
public:
    // Fills in the record's new server id.
    virtual bool AddServer(ServerTableRecord* record) = 0;
    // Refused while a device names the server.
    virtual bool DeleteServer(int serverId) = 0;
    virtual bool UpdateServerRecord(int serverId, const ServerTableRecord& record) = 0;
    virtual bool GetLoginInfo(int serverId, std::wstring& userName, std::wstring& password) = 0;
    virtual bool UpdateServerState(int serverId, int state) = 0;
    virtual bool GetServerRecord(int serverId, ServerTableRecord* record) = 0;
    // The id of the server of that name and type (last row first), or -1;
    // also stored in serverId.
    virtual int IsServerAndServerTypeExists(std::wstring computerName, int serverType, int& serverId) = 0;
    // Appends every server, last row first.
    virtual bool GetServerRecords(std::vector<ServerTableRecord>& records) = 0;
    virtual ~IServerDataProvider() = default;
};
