#pragma once

#include "DatabaseConnectionPool.h"
#include "DatabaseInterface.h"
#include "DatabaseSettings.h"
#include "JobStoreMutex.h"
#include "SqlStatement.h"
#include "TableKeys.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Logger;

// The SQL interface on MariaDB/MySQL: writes every statement of the job
// database with bound values, makes new ids and runs query descriptions.
// Statements run on a pool of connections, each on whichever is free, so
// threads do not wait for each other; a transaction keeps one connection
// for its thread until it ends. Counted ids are made side by side, each
// taken from the counter in one statement; gap-filling ids one at a time.
class CMysqlDatabaseInterface : public dl_MainInterface
{
public:
    // The process-wide interface, built on first use from the configuration.
    static CMysqlDatabaseInterface* GetInstance();
    // Builds the process-wide interface from these settings unless there is
    // one already (tests and tools that bring their own settings).
    static CMysqlDatabaseInterface* CreateInstance(const SDatabaseSettings& settings);

    // An interface on a pool of settings.connections connections, or on
    // the given connection alone.
    explicit CMysqlDatabaseInterface(const SDatabaseSettings& settings);
    CMysqlDatabaseInterface(const SDatabaseSettings& settings, CDatabaseConnection& connection);
    ~CMysqlDatabaseInterface() override;
    CMysqlDatabaseInterface(const CMysqlDatabaseInterface&) = delete;
    CMysqlDatabaseInterface& operator=(const CMysqlDatabaseInterface&) = delete;

    void GenerateNewID(int table, void* id, int keyKind) override;
    bool AddNewTicket(int table, const void* key, int keyKind) override;
    bool AddNewRow(int table, const void* key, int keyKind, const std::vector<SColumnValue>& columns) override;
    bool DeleteParameter(int table, const void* key, int keyKind, const char* column, int kind) override;
    bool AddParameter(int table, const void* key, int keyKind, const char* column, const void* value,
                      int kind) override;
    bool GetParameter(int table, const void* key, int keyKind, const char* column, void* result, int kind) override;
    bool DeleteTicket(int table, const void* key, int keyKind) override;
    bool LockRow(int table, const void* key, int keyKind, bool& found) override;
    bool ChangeIntsIf(int table, const void* key, int keyKind, const std::vector<SIntChange>& changes,
                      const char* testColumn, int32_t expected, bool& changed) override;
    bool ChangeColumnsUnless(int table, const void* key, int keyKind, const std::vector<SColumnChange>& changes,
                             const char* testColumn, const std::vector<int32_t>& refused, bool& matched) override;
    bool ChangeColumnsIfText(int table, const void* key, int keyKind, const std::vector<SColumnChange>& changes,
                             const char* testColumn, const std::wstring& expected, const SIntOneOf* oneOf,
                             bool& changed) override;
    bool ExecuteQuery(dl_MultiValue& query) override;
    bool BeginTransaction() override;
    bool CommitTransaction() override;
    void RollbackTransaction() override;
    bool GetChangeCount(int table, uint64_t& count) override;

    // Table name and key column of a table number; empty when unknown.
    std::string GetTicketType(int table);
    std::string GetPrimaryKey(int table);

private:
    struct STransaction;
    // A change of a table's keys, applied to the kept keys once it is
    // committed.
    struct SKeyChange
    {
        enum Kind { INSERTED, DELETED, SETTLED };
        int table;
        CTableKeys::SKey key;
        Kind kind;
    };

    void Construct(const SDatabaseSettings& settings);
    // This thread's open transaction on this interface, or null.
    STransaction* OpenTransaction() const;
    void EndTransaction(STransaction& transaction, bool commit);
    // Logs and runs one statement: on the thread's transaction, or on a
    // free connection.
    bool Run(const CSqlStatement& statement, CSqlRows* rows = nullptr);
    // A statement and where its rows go (may be null).
    struct SStatementRun
    {
        const CSqlStatement* statement;
        CSqlRows* rows;
    };
    // Runs statements in order on one connection, as Run does, up to the
    // first that fails.
    bool RunTogether(const std::vector<SStatementRun>& statements);
    // Counts a change of the tables now, or when the thread's transaction
    // (when open) ends.
    void NoteTableChanges(STransaction* transaction, const std::vector<int>& tables);
    // "`TABLE` WHERE `KEY` = ?" and friends: false for an unknown table, a
    // bad column name or key kind.
    bool AppendTable(CSqlStatement& statement, int table);
    bool AppendKeyCondition(CSqlStatement& statement, int table, const void* key, int keyKind);
    bool AppendColumn(CSqlStatement& statement, const char* column);
    // "UPDATE `TABLE` SET `COLUMN` = ?, ..." of the changes; false as above
    // or for a value of an unknown kind.
    bool AppendChanges(CSqlStatement& statement, int table, const std::vector<SColumnChange>& changes);
    bool RenderQuery(const dl_MultiValue& query, CSqlStatement& statement);
    // The query's WHERE clause.
    bool RenderConditions(const dl_MultiValue& query, CSqlStatement& statement);
    bool GetMaxId(int table, int& counter);
    // Every key of the table.
    bool ReadKeys(int table, std::vector<CTableKeys::SKey>& keys);
    // Whether the table holds a row with the key; false when that could
    // not be read.
    bool KeyIsFree(int table, int64_t id, bool integerKey, bool& free);
    // The next id of the table by the id rule; false when it could not be
    // made. Under the id lock.
    bool ChooseId(int table, bool integerKey, int counter, int64_t& id);
    // Reads the table's keys unless they are kept already. Under the id lock.
    bool LoadKeys(int table, bool integerKey);
    // "UPDATE MAXID" setting the table's counter to the larger of itself
    // plus step and atLeast; keepValue: the value set is kept for
    // LAST_INSERT_ID() on the connection.
    CSqlStatement RaiseCounter(int table, int step, int64_t atLeast, bool keepValue);
    // Raises the counter to at least counter, never lowering it.
    void UpdateMaxId(int table, int counter);
    // "SELECT" of the value the connection's last RaiseCounter kept and of
    // whether a row of the table holds it as its key.
    CSqlStatement TakenCounterValue(int table, bool integerKey);
    // Raises the counter past itself and past largest at once and gives the
    // value it took and whether no row holds it as its key; counted is
    // false when MAXID holds no row to raise.
    bool StepCounter(int table, bool integerKey, int64_t largest, int64_t& id, bool& counted, bool& free);
    // A counted id past every kept key, that no row holds; counted as above.
    bool CountId(int table, bool integerKey, int64_t& id, bool& counted);
    // A new id by the id rule, promised until its row is inserted.
    bool MakeId(int table, bool integerKey, int64_t& id);
    // Runs the INSERT of a new row and notes its key as inserted (when it
    // ran) and no longer only promised.
    bool RunInsert(const CSqlStatement& statement, int table, const CSqlValue& key);
    // Applies a change of keys now, or at the commit of the thread's transaction.
    void NoteKeyChange(const SKeyChange& change);
    void ApplyKeyChanges(const std::vector<SKeyChange>& changes, bool committed);
    void LogException(const char* operation, bool unknown);

    std::unique_ptr<CDatabaseConnectionPool> m_pool;
    bool m_gapFilling = false;
    Logger* m_logger;
    // Guards the kept keys; gap-filling ids are made under it.
    mutex m_idLock;
    std::map<int, CTableKeys> m_keys;

    static CMysqlDatabaseInterface* mDatabaseInterfaceP;
    static thread_local STransaction* t_transaction;
};

namespace utility
{
// Logs an SQL text at the level.
void LogCSqlQuery(int level, Logger* logger, const std::string& sql);
} // namespace utility
