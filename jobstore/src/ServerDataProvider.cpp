/*
 * Stores and reads print-server rows, translating between ServerTableRecord and the SERVER
 * columns. Passwords pass through m_cipher both ways: WriteColumns seals them and OpenPassword
 * opens them. Adding and updating share WriteColumns inside a CRowTransaction, so a failure midway
 * undoes the earlier statements. An id of -1 means no server and is refused before the database is
 * touched. Queries read their rows through a Tuplist, whose cells are copied into records while
 * the query is still alive.
 */
#include "ServerDataProvider.h"

#include "DatabaseSettings.h"
#include "DeviceDataProvider.h"
#include "Logger.h"
#include "ProviderSupport.h"
#include "StringUtils.h"

#include <cassert>

namespace
{
const char* const SERVERID = "SERVER.SERVERID";
} // namespace

CServerDataProvider::CServerDataProvider()
    : CServerDataProvider(CDatabaseFactory().GetDatabaseInterface(), ReadDatabaseSettings().keyFile)
{
}

CServerDataProvider::CServerDataProvider(dl_MainInterface* database, const std::string& keyFile)
    : m_database(database), m_cipher(keyFile), m_logger(Logger::Initialise())
{
}

bool CServerDataProvider::OpenPassword(const std::wstring& stored, std::wstring& password)
{
    std::string opened;
    // On failure the caller's password is left untouched, so callers that need it empty must pass
    // it in empty.
    if (!m_cipher.Open(StringUtils::UTF8FromUni(stored), opened))
    {
        m_logger->Log(1, L"CServerDataProvider: a stored login password cannot be opened with the key file");
        return false;
    }
    password = StringUtils::UniFromUTF8(opened);
    return true;
}

ServerTableRecord CServerDataProvider::ReadRecord(const Tuplist& row)
{
    ServerTableRecord record;
    record.m_serverId = CellInt(row, SERVERID);
    record.m_computerName = CellText(row, "SERVER.COMPNAME");
    record.m_serverType = CellInt(row, "SERVER.STYPE");
    record.m_state = CellInt(row, "SERVER.STATE");
    record.m_stateMessage = CellText(row, "SERVER.STATMSG");
    record.m_loginUserName = CellText(row, "SERVER.LOGINSERNAME");
    // A failure does not spoil the rest of the record. Writing such a record back keeps the stored
    // password, because WriteColumns skips an empty one.
    OpenPassword(CellText(row, "SERVER.LOGINPWD"), record.m_loginPassword); // empty when it cannot be opened
    record.m_serialNumber = CellText(row, "SERVER.SERIALNO");
    record.m_version = CellText(row, "SERVER.VERSION");
    return record;
}

bool CServerDataProvider::WriteColumns(int serverId, const ServerTableRecord& record, bool inserted, bool writeAll)
{
    std::string sealed;
    // Sealing comes before the first column, so a cipher failure cannot leave a row with some
    // columns changed. An empty password is not sealed, and the empty text then skips its column.
    if (!record.m_loginPassword.empty() && !m_cipher.Seal(StringUtils::UTF8FromUni(record.m_loginPassword), sealed))
    {
        m_logger->Log(1, L"CServerDataProvider: the login password cannot be sealed; nothing written");
        return false;
    }
    // The writer keeps a pointer to the key, so the key needs a variable that lives until
    // Result().
    const int32_t key = serverId;
    CColumnWriter writer(m_database, TT_SERVER, &key, QV_INT,
                         writeAll ? CColumnWriter::WriteAll : CColumnWriter::StopAtFailure);
    // Only an add starts from the insert's outcome; an update ignores the inserted argument.
    if (!writeAll)
        writer.After(inserted);
    // Unset values, meaning empty texts and -1, are left out, so an update changes just what the
    // record carries. A record with only m_state = 3 writes SERVER.STATE alone. A record with
    // nothing set gives false, and the update then reports failure.
    return writer.Text("SERVER.COMPNAME", record.m_computerName)
        .Text("SERVER.LOGINPWD", StringUtils::UniFromUTF8(sealed))
        .Text("SERVER.LOGINSERNAME", record.m_loginUserName)
        .Text("SERVER.SERIALNO", record.m_serialNumber)
        .Int("SERVER.STYPE", record.m_serverType)
        .Int("SERVER.STATE", record.m_state)
        .Text("SERVER.STATMSG", record.m_stateMessage)
        .Text("SERVER.VERSION", record.m_version)
        .Result();
}

bool CServerDataProvider::AddServer(ServerTableRecord* record)
{
    if (!record)
        return false;
    int32_t id = -1;
    // The call's outcome is judged by id: if it is still -1, no id was generated.
    m_database->GenerateNewID(TT_SERVER, &id, QV_INT);
    if (id == -1)
        return false;
    // The caller's record receives the id even if the insert fails later, so the id counts only
    // when AddServer returns true.
    record->m_serverId = id;
    CRowTransaction transaction(m_database);
    const bool inserted = transaction.IsOpen() && m_database->AddNewTicket(TT_SERVER, &id, QV_INT);
    // A failed begin or insert arrives as inserted = false; the writer then writes no column, and
    // Finish rolls back whatever is open and returns false.
    return transaction.Finish(WriteColumns(id, *record, inserted, false));
}

bool CServerDataProvider::DeleteServer(int serverId)
{
    if (serverId == -1)
        return false;
    // Devices refer to their server by id, so deleting a server that still has some would leave
    // them pointing at no row.
    if (CDeviceDataProvider(m_database).IsDevicePresentForServer(serverId))
    {
        m_logger->Log(5, L"%ls",
                      L"Inside CServerDataProvider::DeleteServer() Voilation of foreign Key, Device present for the serverid");
        return false;
    }
    const int32_t key = serverId;
    return m_database->DeleteTicket(TT_SERVER, &key, QV_INT);
}

bool CServerDataProvider::UpdateServerRecord(int serverId, const ServerTableRecord& record)
{
    if (serverId == -1)
        return false;
    CRowTransaction transaction(m_database);
    // The && keeps WriteColumns from running without a transaction, where its columns would take
    // effect one by one.
    return transaction.Finish(transaction.IsOpen() && WriteColumns(serverId, record, false, true));
}

bool CServerDataProvider::GetLoginInfo(int serverId, std::wstring& userName, std::wstring& password)
{
    if (serverId == -1)
        return false;
    const int32_t key = serverId;
    std::wstring stored;
    // Both reads must succeed. The user name is already filled in when the password later fails,
    // so the outputs count only on true. An empty stored password is a valid login and leaves the
    // password argument as it was.
    if (!m_database->GetParameter(TT_SERVER, &key, QV_INT, "SERVER.LOGINSERNAME", &userName, QV_TEXT) ||
        !m_database->GetParameter(TT_SERVER, &key, QV_INT, "SERVER.LOGINPWD", &stored, QV_TEXT))
        return false;
    // A password that cannot be opened is no login.
    return stored.empty() || OpenPassword(stored, password);
}

bool CServerDataProvider::UpdateServerState(int serverId, int state)
{
    if (serverId == -1)
        return false;
    const int32_t key = serverId;
    const int32_t value = state;
    // A single statement needs no transaction. Unlike WriteColumns, this writes the state as
    // given, even -1.
    return m_database->AddParameter(TT_SERVER, &key, QV_INT, "SERVER.STATE", &value, QV_INT);
}

bool CServerDataProvider::GetServerRecord(int serverId, ServerTableRecord* record)
{
    assert(record != nullptr);
    // Repeats the assert's check because assert vanishes when NDEBUG is defined.
    if (serverId == -1 || !record)
        return false;
    const int32_t key = serverId;
    dl_MultiValue query;
    Tuplist row;
    // The caller's record is changed only after exactly one row was read.
    if (!SelectRowByKey(m_database, m_logger, query, TT_SERVER, "SERVER.*", SERVERID, QV_INT, &key,
                        L"CServerDataProvider::GetServerRecord", row))
        return false;
    *record = ReadRecord(row);
    return true;
}

int CServerDataProvider::IsServerAndServerTypeExists(std::wstring computerName, int serverType, int& serverId)
{
    // Set first, so that no match and a failed query both give -1, through the argument and the
    // return value alike.
    serverId = -1;
    dl_MultiValue query;
    query.InsertTickettype(1, TT_SERVER);
    query.InsertKeys(3, "SERVER.STYPE", "SERVER.COMPNAME", SERVERID);
    RunQuery(m_database, m_logger, query, L"CServerDataProvider::IsServerAndServerTypeExists",
             L"Inside CServerDataProvider::IsServerAndServerTypeExists");
    Tuplist row;
    // The scan runs from the last row to the first and stops at a match; among duplicates, the one
    // returned last by the query wins.
    for (int i = query.GetRecordCount() - 1; i >= 0; --i)
    {
        if (!query.GetRecord(i, row))
            continue;
        const TupElement& type = row["SERVER.STYPE"];
        const TupElement& name = row["SERVER.COMPNAME"];
        // The HasValue checks keep an empty cell from matching through a getter's fallback. Names
        // must be equal exactly, including upper and lower case.
        if (type.HasValue() && name.HasValue() && type.GetInt() == serverType && name.GetText() == computerName)
        {
            serverId = CellInt(row, SERVERID);
            break;
        }
    }
    return serverId;
}

bool CServerDataProvider::GetServerRecords(std::vector<ServerTableRecord>& records)
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_SERVER);
    query.InsertKeys(1, "SERVER.*");
    const bool ran = RunQuery(m_database, m_logger, query, L"CServerDataProvider::GetServerRecords",
                              L"Inside CServerDataProvider::GetServerRecords");
    Tuplist row;
    // Records are appended in reverse: rows 0, 1, 2 arrive as 2, 1, 0, after whatever the vector
    // already held.
    for (int i = query.GetRecordCount() - 1; i >= 0; --i)
    {
        if (query.GetRecord(i, row))
            records.push_back(ReadRecord(row));
    }
    // An empty table gives true with nothing appended, which tells it apart from a query that did
    // not run.
    return ran;
}

int CServerDataProvider::GetRecordCount()
{
    dl_MultiValue query;
    query.InsertTickettype(1, TT_SERVER);
    // One column is enough, as only the number of returned rows is used.
    query.InsertKeys(1, SERVERID);
    RunQuery(m_database, m_logger, query, L"CServerDataProvider::GetRecordCount",
             L"Inside CServerDataProvider::GetRecordCount");
    return query.GetRecordCount();
}
