/*
 * Stores and reads the DEVICE rows, keyed by the text of the device id. Writes of several columns
 * go through a CColumnWriter inside a CRowTransaction, while reads either fetch one column with
 * GetParameter or run a dl_MultiValue query and take its records apart by column name. Lookups by
 * server share SelectByServer, and whole rows become records in ReadDeviceRecord. The list of
 * device addresses goes through m_addresses, which is given a loader to read the table.
 */
#include "DeviceDataProvider.h"

#include "Logger.h"
#include "ProviderSupport.h"

#include <cassert>

namespace
{
const char* const DEVICEID = "DEVICE.DEVICEID";

// Expects a row selected with "DEVICE.*", as both callers do; a query naming fewer columns would
// not supply the cells read here.
DeviceTableRecord ReadDeviceRecord(const Tuplist& row)
{
    DeviceTableRecord record;
    record.m_deviceId = CellText(row, DEVICEID);
    record.m_serverId = CellInt(row, "DEVICE.SERVERID");
    record.m_subscriptionUrl = CellText(row, "DEVICE.SUBURL");
    record.m_capabilities = CellText(row, "DEVICE.DEVCAPS");
    record.m_deviceIndex = CellInt(row, "DEVICE.DEVINDEX");
    record.m_internalName = CellText(row, "DEVICE.INTERNAME");
    record.m_displayName = CellText(row, "DEVICE.DISPLAYNAME");
    record.m_status = CellInt(row, "DEVICE.STATUS");
    record.m_statusMessage = CellText(row, "DEVICE.STATUSMSG");
    record.m_conditionText = CellText(row, "DEVICE.DEVCONDITION");
    record.m_condition = CellInt(row, "DEVICE.CONDITION", 0);
    record.m_operationMode = CellInt(row, "DEVICE.DEVICEOPMODE", 0);
    record.m_lastUpdateTime = CellStamp(row, "DEVICE.LASTUPDATETIME");
    return record;
}

// The id comes by reference because its address goes into the condition: that is the caller's own
// variable, which lives until the query has run, while a by-value parameter would end with this
// call.
void SelectByServer(dl_MultiValue& query, const char* key, const int32_t& serverId)
{
    query.InsertTickettype(1, TT_DEVICE);
    query.InsertKeys(1, key);
    query.m_conditions.PushTerm("DEVICE.SERVERID", QV_INT, &serverId);
}
} // namespace

// The factory is a temporary that ends with this constructor's delegation, while the interface
// pointer is kept, so the interface has to outlive the factory object.
CDeviceDataProvider::CDeviceDataProvider() : CDeviceDataProvider(CDatabaseFactory().GetDatabaseInterface()) {}

CDeviceDataProvider::CDeviceDataProvider(dl_MainInterface* database)
    : m_database(database), m_logger(Logger::Initialise()), m_addresses(database, TT_DEVICE)
{
}

bool CDeviceDataProvider::AddDevice(DeviceTableRecord* record)
{
    if (!record || record->m_deviceId.empty())
        return false;
    const void* key = TextKey(record->m_deviceId);
    // Opened before the insert, so that the new row and its column writes belong to one
    // transaction, whose outcome Finish learns from the writer's Result.
    CRowTransaction transaction(m_database);
    if (!transaction.IsOpen())
        return false;
    // A device that is there already is overwritten: the DEVICEID write
    // decides, not the insert.
    m_database->AddNewTicket(TT_DEVICE, key, QV_TEXT);
    return transaction.Finish(CColumnWriter(m_database, TT_DEVICE, key, QV_TEXT, CColumnWriter::StopAtFailure)
        .Text(DEVICEID, record->m_deviceId)
        .Int("DEVICE.SERVERID", record->m_serverId)
        .Text("DEVICE.SUBURL", record->m_subscriptionUrl)
        .Text("DEVICE.DEVCAPS", record->m_capabilities, QV_LONG_TEXT)
        .Int("DEVICE.DEVINDEX", record->m_deviceIndex)
        .Text("DEVICE.INTERNAME", record->m_internalName)
        .Text("DEVICE.DISPLAYNAME", record->m_displayName)
        .Int("DEVICE.STATUS", record->m_status)
        .Text("DEVICE.STATUSMSG", record->m_statusMessage)
        .Text("DEVICE.DEVCONDITION", record->m_conditionText)
        .Int("DEVICE.CONDITION", record->m_condition, record->m_condition >= 0)
        .Int("DEVICE.DEVICEOPMODE", record->m_operationMode, record->m_operationMode >= 0)
        .Stamp("DEVICE.LASTUPDATETIME", record->m_lastUpdateTime)
        .Result());
}

bool CDeviceDataProvider::DeleteDevice(const std::wstring& deviceId)
{
    if (deviceId.empty())
        return false;
    return m_database->DeleteTicket(TT_DEVICE, TextKey(deviceId), QV_TEXT);
}

// Writes just four columns: capabilities, subscription URL, status and status message. Other
// changes in the record, such as a new display name or server id, are not stored by this call.
// When the transaction is not open, the && skips the writer and Finish receives false.
bool CDeviceDataProvider::UpdateDeviceRecord(const std::wstring& deviceId, const DeviceTableRecord& record)
{
    if (deviceId.empty())
        return false;
    CRowTransaction transaction(m_database);
    return transaction.Finish(
        transaction.IsOpen() &&
        CColumnWriter(m_database, TT_DEVICE, TextKey(deviceId), QV_TEXT, CColumnWriter::WriteAll)
            .After(true)
            .Text("DEVICE.DEVCAPS", record.m_capabilities, QV_LONG_TEXT)
            .Text("DEVICE.SUBURL", record.m_subscriptionUrl)
            .Int("DEVICE.STATUS", record.m_status)
            .Text("DEVICE.STATUSMSG", record.m_statusMessage)
            .Result());
}

// Stores the status message, condition and operation mode, and leaves the numeric status and its
// other fields to UpdateDeviceRecord. The message is written directly with AddParameter, and its
// result is handed to After ahead of the two numbers. These come with a test for zero or more: a
// condition of 0 passes it, -1 does not.
bool CDeviceDataProvider::UpdateDeviceState(const std::wstring& deviceId, const DeviceTableRecord& record)
{
    if (deviceId.empty())
        return false;
    const void* key = TextKey(deviceId);
    CRowTransaction transaction(m_database);
    // The status message is written also when it is empty.
    return transaction.Finish(
        transaction.IsOpen() &&
        CColumnWriter(m_database, TT_DEVICE, key, QV_TEXT, CColumnWriter::StopAtFailure)
            .After(m_database->AddParameter(TT_DEVICE, key, QV_TEXT, "DEVICE.STATUSMSG",
                                            record.m_statusMessage.c_str(), QV_TEXT))
            .Int("DEVICE.CONDITION", record.m_condition, record.m_condition >= 0)
            .Int("DEVICE.DEVICEOPMODE", record.m_operationMode, record.m_operationMode >= 0)
            .Result());
}

// Dereferencing selects the overload that takes a const reference, so this does not call itself; a
// null record gives false.
bool CDeviceDataProvider::UpdateDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record)
{
    return record && UpdateDeviceRecord(deviceId, *record);
}

// The return value tells whether the read was done, not whether the device is valid. *valid is
// only ever set to true, so the caller must set it to false beforehand. If the read succeeds but
// serverId is still -1, the result is true and *valid stays as it was.
bool CDeviceDataProvider::IsDeviceIDValid(const std::wstring& deviceId, bool* valid)
{
    int32_t serverId = -1;
    const bool done =
        m_database->GetParameter(TT_DEVICE, TextKey(deviceId), QV_TEXT, "DEVICE.SERVERID", &serverId, QV_INT);
    if (done && serverId != -1 && valid)
        *valid = true;
    return done;
}

bool CDeviceDataProvider::GetDeviceRecord(const std::wstring& deviceId, DeviceTableRecord* record)
{
    if (deviceId.empty())
        return false;
    assert(record != nullptr);
    // Where assertions are compiled out, a null record ends here as a plain failure.
    if (!record)
        return false;
    dl_MultiValue query;
    Tuplist row;
    if (!SelectRowByKey(m_database, m_logger, query, TT_DEVICE, "DEVICE.*", DEVICEID, QV_TEXT, deviceId.c_str(),
                        L"CDeviceDataProvider::GetDeviceRecord", row))
        return false;
    *record = ReadDeviceRecord(row);
    return true;
}

// Appends to records without clearing them, so a caller that reuses the vector keeps its earlier
// entries. The result reflects the query alone: true with nothing appended means that the server
// has no devices, and a record that cannot be fetched ends the loop without changing the result.
bool CDeviceDataProvider::GetDeviceRecordsConnectedToServer(int serverId, std::vector<DeviceTableRecord>& records)
{
    if (serverId == -1)
        return false;
    const int32_t server = serverId;
    dl_MultiValue query;
    SelectByServer(query, "DEVICE.*", server);
    const bool ran = RunQuery(m_database, m_logger, query, L"CDeviceDataProvider::GetDeviceRecordsConnectedToServer",
                              L"Inside CDeviceDataProvider::GetDeviceRecordsConnectedToServer");
    Tuplist row;
    for (int i = 0; i < query.GetRecordCount() && query.GetRecord(i, row); ++i)
        records.push_back(ReadDeviceRecord(row));
    return ran;
}

bool CDeviceDataProvider::IsDevicePresentForServer(int serverId)
{
    if (serverId == -1)
        return false;
    const int32_t server = serverId;
    dl_MultiValue query;
    SelectByServer(query, DEVICEID, server);
    // The query's result is not looked at: a failure that leaves no records gives the same false
    // as a server without devices.
    RunQuery(m_database, m_logger, query, L"CDeviceDataProvider::IsDevicePresentForServer",
             L"Inside CDeviceDataProvider::IsDevicePresentForServer");
    return query.GetRecordCount() > 0;
}

bool CDeviceDataProvider::GetDeviceID(int serverId, int deviceIndex, std::wstring& deviceId)
{
    // Cleared before the checks, so the early returns never leave an id from a previous call.
    deviceId.clear();
    // Stricter than the other lookups by server, which refuse only -1: server 0 is refused here
    // too, and indexes count from 1.
    if (serverId <= 0 || deviceIndex <= 0)
        return false;
    const int32_t server = serverId;
    const int32_t index = deviceIndex;
    dl_MultiValue query;
    SelectByServer(query, DEVICEID, server);
    // The operator has to stand between the two terms: SelectByServer has pushed the server term,
    // and the index term follows.
    query.m_conditions.push_back(CE_OPERATOR, "AND");
    query.m_conditions.PushTerm("DEVICE.DEVINDEX", QV_INT, &index);
    Tuplist row;
    if (!RunSingleRowQuery(m_database, m_logger, query, L"CDeviceDataProvider::GetDeviceID", row))
        return false;
    deviceId = CellText(row, DEVICEID);
    return !deviceId.empty();
}

// Returns -1 both when the read fails and when it leaves the initial value in place, so callers
// cannot tell the two apart.
int CDeviceDataProvider::GetServerId(std::wstring& deviceId)
{
    int32_t serverId = -1;
    if (!m_database->GetParameter(TT_DEVICE, TextKey(deviceId), QV_TEXT, "DEVICE.SERVERID", &serverId, QV_INT))
        return -1;
    return serverId;
}

bool CDeviceDataProvider::GetDevCaps(const std::wstring& deviceId, std::wstring& capabilities)
{
    _BLOB text;
    const bool done =
        m_database->GetParameter(TT_DEVICE, TextKey(deviceId), QV_TEXT, "DEVICE.DEVCAPS", &text, QV_LONG_TEXT);
    // A successful read without text returns true and leaves capabilities unchanged, so the caller
    // should pass in an empty string to recognise that case.
    if (done && text.HasText())
        capabilities = text.GetText();
    return done;
}

std::list<std::wstring> CDeviceDataProvider::GetAllDeviceIds()
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_DEVICE);
    query.InsertKeys(1, DEVICEID);
    RunQuery(m_database, m_logger, query, L"CDeviceDataProvider::GetAllDeviceIds",
             L"Inside CDeviceDataProvider::GetAllDeviceIds");
    std::list<std::wstring> ids;
    Tuplist row;
    // Walks from the last record to the first, so the ids come out in reverse of the query's
    // order: three records are read as 2, 1, 0. A record that cannot be fetched is skipped and the
    // rest are still read.
    for (int i = query.GetRecordCount() - 1; i >= 0; --i)
    {
        if (query.GetRecord(i, row))
            ids.push_back(CellText(row, DEVICEID));
    }
    return ids;
}

bool CDeviceDataProvider::GetDeviceAddresses(std::vector<SDeviceAddress>& devices, bool fresh)
{
    // The loader returns false when its query fails, which keeps a failure apart from a table
    // without devices; that case returns true with an empty list.
    const auto read = m_addresses.Get(std::wstring(), fresh, [this](std::vector<SDeviceAddress>& addresses) {
        dl_MultiValue query;
        query.InsertTickettype(1, TT_DEVICE);
        // The leading 3 is the number of keys that follow and must change together with them.
        query.InsertKeys(3, DEVICEID, "DEVICE.SUBURL", "DEVICE.DISPLAYNAME");
        if (!RunQuery(m_database, m_logger, query, L"CDeviceDataProvider::GetDeviceAddresses",
                      L"Inside CDeviceDataProvider::GetDeviceAddresses"))
            return false;
        Tuplist row;
        for (int i = 0; i < query.GetRecordCount() && query.GetRecord(i, row); ++i)
            addresses.push_back({CellText(row, DEVICEID), CellText(row, "DEVICE.SUBURL"),
                                 CellText(row, "DEVICE.DISPLAYNAME")});
        return true;
    });
    if (!read)
        return false;
    // Replaces the caller's list with a copy, so changing it does not touch the list that was
    // read; after a failure the caller's list is left as it was.
    devices = *read;
    return true;
}
