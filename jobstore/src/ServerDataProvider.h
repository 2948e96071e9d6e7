#pragma once

#include "DataProviders.h"
#include "DatabaseInterface.h"
#include "PasswordCipher.h"

class Logger;

// The SERVER table: one row per print server. Login passwords are stored
// sealed (CPasswordCipher).
class CServerDataProvider : public IServerDataProvider
{
public:
    CServerDataProvider();
    CServerDataProvider(dl_MainInterface* database, const std::string& keyFile);

    bool AddServer(ServerTableRecord* record) override;
    bool DeleteServer(int serverId) override;
    bool UpdateServerRecord(int serverId, const ServerTableRecord& record) override;
    bool GetLoginInfo(int serverId, std::wstring& userName, std::wstring& password) override;
    bool UpdateServerState(int serverId, int state) override;
    bool GetServerRecord(int serverId, ServerTableRecord* record) override;
    int IsServerAndServerTypeExists(std::wstring computerName, int serverType, int& serverId) override;
    bool GetServerRecords(std::vector<ServerTableRecord>& records) override;

    int GetRecordCount();

private:
    // The record's columns in their order; false when a password cannot be
    // sealed.
    bool WriteColumns(int serverId, const ServerTableRecord& record, bool inserted, bool writeAll);
    ServerTableRecord ReadRecord(const Tuplist& row);
    // A stored password (sealed, or clear from an older database) as the
    // login takes it; false, logged, when it cannot be opened.
    bool OpenPassword(const std::wstring& stored, std::wstring& password);

    dl_MainInterface* m_database;
    CPasswordCipher m_cipher;
    Logger* m_logger;
};
