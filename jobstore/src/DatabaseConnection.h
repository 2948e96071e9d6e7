#pragma once

#include "JobStoreMutex.h"
#include "SqlStatement.h"

#include <map>
#include <memory>
#include <string>

class Logger;
namespace sql
{
class Connection;
class Driver;
class PreparedStatement;
} // namespace sql

// One connection to the job database "jdfdb". Runs one statement at a
// time as a prepared statement with bound values, and connects again when
// the connection was lost. Statements run on their own (each commits at
// once) or between BeginTransaction and CommitTransaction or
// RollbackTransaction, where they take effect together or not at all.
class CDatabaseConnection
{
public:
    // The process-wide connection, built by the first call; later calls
    // ignore their arguments.
    static CDatabaseConnection* GetInstance(const std::string& host, const std::string& user,
                                            const std::string& password);

    // Connects at once; a failed connect leaves an object without a
    // connection that tries again on the next statement.
    CDatabaseConnection(const std::string& host, const std::string& user, const std::string& password);
    ~CDatabaseConnection();
    CDatabaseConnection(const CDatabaseConnection&) = delete;
    CDatabaseConnection& operator=(const CDatabaseConnection&) = delete;

    // True once any connect of this object has succeeded.
    bool InitConnection();

    // Runs one statement. False when it could not run (no connection, an
    // error from the server); rows (may be null) then has no result set.
    // True when it ran; rows->hasResultSet tells whether it returned rows.
    // Outside a transaction, a statement that met a lost connection runs
    // once more on a new one; inside, it fails, and so does every later
    // statement of the transaction (the server has dropped it with the
    // connection).
    bool ExecuteSqlQuery(const CSqlStatement& statement, CSqlRows* rows);

    // Starts a transaction; false when none could be started.
    bool BeginTransaction();
    // Ends the transaction, keeping its statements (those that ran); false
    // when they are lost (the connection was lost, or the commit failed).
    bool CommitTransaction();
    // Ends the transaction, undoing its statements.
    void RollbackTransaction();

    // Drops the connection and connects again; true when usable afterwards.
    bool ReEstablishConnection();

private:
    bool ConnectLocked();
    bool ReconnectLocked();
    bool IsUsableLocked();
    bool RunLocked(const CSqlStatement& statement, CSqlRows* rows);
    // mayRunAgain: a statement that met a lost connection runs once more
    // on a new one; lost (may be null): it failed for a lost connection.
    bool ExecuteLocked(const CSqlStatement& statement, CSqlRows* rows, bool mayRunAgain, bool* lost);
    // Ends the open transaction with COMMIT or ROLLBACK.
    bool EndTransaction(const char* statement);
    sql::PreparedStatement* PrepareLocked(const std::string& text);

    mutex m_lock;
    std::string m_user;
    std::string m_password;
    std::string m_host;
    std::unique_ptr<sql::Connection> m_connection;
    sql::Driver* m_driver = nullptr;
    bool m_connected = false;
    bool m_inTransaction = false;
    // The open transaction's connection was lost: it cannot commit.
    bool m_transactionFailed = false;
    Logger* m_logger;
    // Prepared statements by SQL text, valid for the current connection.
    std::map<std::string, std::unique_ptr<sql::PreparedStatement>> m_prepared;

    static CDatabaseConnection* m_hInstance;
};
