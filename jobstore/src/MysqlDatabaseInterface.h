#pragma once

#include "DatabaseInterface.h"
#include "DatabaseSettings.h"
#include "JobStoreMutex.h"
#include "SqlStatement.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CDatabaseConnection;
class Logger;

// The SQL interface on MariaDB/MySQL: writes every statement of the job
// database with bound values, makes new ids and runs query descriptions.
class CMysqlDatabaseInterface : public dl_MainInterface
{
public:
    // The process-wide interface, built on first use from the configuration.
    static CMysqlDatabaseInterface* GetInstance();
    // Builds the process-wide interface from these settings unless there is
    // one already (tests and tools that bring their own settings).
    static CMysqlDatabaseInterface* CreateInstance(const SDatabaseSettings& settings);

    // An interface on the process-wide connection (built from settings when
    // there is none yet), or on the given one.
    explicit CMysqlDatabaseInterface(const SDatabaseSettings& settings);
    CMysqlDatabaseInterface(const SDatabaseSettings& settings, CDatabaseConnection& connection);
    CMysqlDatabaseInterface(const CMysqlDatabaseInterface&) = delete;
    CMysqlDatabaseInterface& operator=(const CMysqlDatabaseInterface&) = delete;

    void GenerateNewID(int table, void* id, int keyKind) override;
    bool AddNewTicket(int table, const void* key, int keyKind) override;
    bool DeleteParameter(int table, const void* key, int keyKind, const char* column, int kind) override;
    bool AddParameter(int table, const void* key, int keyKind, const char* column, const void* value,
                      int kind) override;
    bool GetParameter(int table, const void* key, int keyKind, const char* column, void* result, int kind) override;
    bool DeleteTicket(int table, const void* key, int keyKind) override;
    bool ExecuteQuery(dl_MultiValue& query) override;

    // Table name and key column of a table number; empty when unknown.
    std::string GetTicketType(int table);
    std::string GetPrimaryKey(int table);

private:
    void Construct(const SDatabaseSettings& settings);
    // Logs and runs one statement.
    bool Run(const CSqlStatement& statement, CSqlRows* rows = nullptr);
    // "`TABLE` WHERE `KEY` = ?" and friends: false for an unknown table, a
    // bad column name or key kind.
    bool AppendTable(CSqlStatement& statement, int table);
    bool AppendKeyCondition(CSqlStatement& statement, int table, const void* key, int keyKind);
    bool AppendColumn(CSqlStatement& statement, const char* column);
    bool RenderQuery(const dl_MultiValue& query, CSqlStatement& statement);
    bool GetMaxId(int table, int& counter);
    // The keys of the table as numbers: all of them to fill gaps, else the
    // largest (none for an empty table).
    bool ReadKeys(int table, int keyKind, std::vector<int64_t>& keys);
    void UpdateMaxId(int table, int counter);
    void LogException(const char* operation, bool unknown);

    mutex m_lock;
    CDatabaseConnection* m_connection = nullptr;
    bool m_gapFilling = false;
    Logger* m_logger;
    // Ids handed out in gap-filling mode whose rows are not inserted yet.
    std::map<int, std::set<int64_t>> m_pendingIds;

    static CMysqlDatabaseInterface* mDatabaseInterfaceP;
};

namespace utility
{
// Logs an SQL text at the level.
void LogCSqlQuery(int level, Logger* logger, const std::string& sql);
} // namespace utility
