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

// The one connection of the process to the job database "jdfdb". Runs one
// statement at a time as a prepared statement with bound values, and
// connects again when the connection was lost.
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
    bool ExecuteSqlQuery(const CSqlStatement& statement, CSqlRows* rows);

    // Drops the connection and connects again; true when usable afterwards.
    bool ReEstablishConnection();

private:
    bool ConnectLocked();
    bool ReconnectLocked();
    bool IsUsableLocked();
    bool RunLocked(const CSqlStatement& statement, CSqlRows* rows);
    sql::PreparedStatement* PrepareLocked(const std::string& text);

    mutex m_lock;
    std::string m_user;
    std::string m_password;
    std::string m_host;
    std::unique_ptr<sql::Connection> m_connection;
    sql::Driver* m_driver = nullptr;
    bool m_connected = false;
    Logger* m_logger;
    // Prepared statements by SQL text, valid for the current connection.
    std::map<std::string, std::unique_ptr<sql::PreparedStatement>> m_prepared;

    static CDatabaseConnection* m_hInstance;
};
