#include "DatabaseConnection.h"

#include "DatabaseFailure.h"
#include "Logger.h"
#include "StringUtils.h"

#include <cppconn/connection.h>
#include <cppconn/driver.h>
#include <cppconn/exception.h>
#include <cppconn/prepared_statement.h>
#include <cppconn/resultset.h>
#include <cppconn/resultset_metadata.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

CDatabaseConnection* CDatabaseConnection::m_hInstance = nullptr;

namespace
{
// The connector's driver and the client library behind it are set up on
// first use, which is not safe from two threads at once: pooled
// connections are opened from many.
sql::Driver* SharedDriver()
{
    static sql::Driver* const driver = get_driver_instance();
    return driver;
}

// Errors after which the connection (and every statement prepared on it)
// is gone, while the statement itself may well run on a new one.
bool IsConnectionLost(int code)
{
    static const std::set<int> lost = {
        1243, // unknown prepared statement handler (server restarted)
        2006, // server has gone away
        2013, // lost connection during query
        2030, // statement not prepared
        2055, // lost connection (extended)
        4031, // disconnected by the server
    };
    return lost.count(code) != 0;
}

// Errors after which the statements prepared on the connection are gone,
// while the connection itself, connected again by the library, serves: the
// session the statement belongs with (its last insert id) is on it.
bool IsStatementGone(int code)
{
    return code == 1243 || code == 2030;
}

// Refusals of the server that pass: the statement may run later as it is.
bool IsPassingRefusal(int code)
{
    static const std::set<int> passing = {
        1021, // disk full
        1040, // too many connections
        1053, // server shutting down
        1114, // table full
        1203, // too many connections of the account
        1205, // lock wait timeout
        1213, // deadlock, the transaction rolled back
        1290, // read-only server
        1317, // query interrupted
        1792, // read-only transaction
        1927, // connection killed
        1969, // statement time-out
        2002, // cannot connect through the socket
        2003, // cannot connect to the host
    };
    return passing.count(code) != 0 || IsConnectionLost(code);
}

// Whether the last statement of the thread failed for a passing reason.
thread_local bool t_lastFailurePasses = false;

// Statements that may return rows; the others change rows.
bool ReturnsRows(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r\n(");
    if (start == std::string::npos)
        return false;
    for (const char* reading : {"SELECT", "SHOW", "WITH", "DESCRIBE", "EXPLAIN", "CALL"})
    {
        const size_t length = std::strlen(reading);
        if (text.size() - start >= length &&
            std::equal(reading, reading + length, text.begin() + static_cast<std::ptrdiff_t>(start),
                       [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
            return true;
    }
    return false;
}

// Prepared statements kept per connection; beyond this all are dropped.
const size_t PREPARED_STATEMENT_LIMIT = 256;

void Bind(sql::PreparedStatement& prepared, unsigned index, const CSqlValue& value)
{
    switch (value.GetKind())
    {
    case CSqlValue::SV_NULL:
        prepared.setNull(index, sql::DataType::SQLNULL);
        break;
    case CSqlValue::SV_INT:
        prepared.setInt(index, value.GetInt());
        break;
    case CSqlValue::SV_INT64:
        prepared.setInt64(index, value.GetInt64());
        break;
    case CSqlValue::SV_DOUBLE:
        prepared.setDouble(index, value.GetDouble());
        break;
    case CSqlValue::SV_TEXT:
        prepared.setString(index, value.GetText());
        break;
    case CSqlValue::SV_DATETIME:
        prepared.setDateTime(index, value.GetText());
        break;
    }
}

void ReadRows(sql::ResultSet& result, CSqlRows& rows)
{
    rows.hasResultSet = true;
    sql::ResultSetMetaData* metaData = result.getMetaData();
    const unsigned count = metaData->getColumnCount();
    for (unsigned i = 1; i <= count; ++i)
        rows.columns.push_back({std::string(metaData->getColumnName(i)), metaData->getColumnType(i)});
    while (result.next())
    {
        std::vector<std::optional<std::string>> row;
        row.reserve(count);
        for (unsigned i = 1; i <= count; ++i)
        {
            if (result.isNull(i))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(result.getString(i)));
        }
        rows.rows.push_back(std::move(row));
    }
}
} // namespace

bool DatabaseFailure::LastOnePasses()
{
    return t_lastFailurePasses;
}

CDatabaseConnection* CDatabaseConnection::GetInstance(const std::string& host, const std::string& user,
                                                      const std::string& password)
{
    if (!m_hInstance)
        m_hInstance = new CDatabaseConnection(host, user, password);
    return m_hInstance;
}

CDatabaseConnection::CDatabaseConnection(const std::string& host, const std::string& user,
                                         const std::string& password)
    : m_user(user), m_password(password), m_host(host), m_logger(Logger::Initialise())
{
    InitConnection();
}

CDatabaseConnection::~CDatabaseConnection()
{
    std::lock_guard<mutex> guard(m_lock);
    m_prepared.clear();
    m_connection.reset();
}

bool CDatabaseConnection::InitConnection()
{
    std::lock_guard<mutex> guard(m_lock);
    return ConnectLocked();
}

bool CDatabaseConnection::ConnectLocked()
{
    m_prepared.clear();
    m_connection.reset();
    m_driver = nullptr;
    try
    {
        m_driver = SharedDriver();
        sql::ConnectOptionsMap options;
        options["hostName"] = sql::SQLString(m_host);
        options["userName"] = sql::SQLString(m_user);
        options["password"] = sql::SQLString(m_password);
        options["OPT_RECONNECT"] = true;
        options["schema"] = sql::SQLString("jdfdb");
        options["OPT_CHARSET_NAME"] = sql::SQLString("utf8mb4");
        options["OPT_CONNECT_TIMEOUT"] = 5;
        m_connection.reset(m_driver->connect(options));
        m_connected = true;
    }
    catch (sql::SQLException& e)
    {
        m_logger->Log(5, L"SQLException in %s", __FILE__);
        m_logger->Log(5, L"ERROR: %s", e.what());
        m_logger->Log(5, L"MySQL error code: %d", e.getErrorCode());
        m_logger->Log(5, L"SQLState: %s", e.getSQLState());
    }
    catch (std::exception& e)
    {
        m_logger->Log(5, L" CDatabaseConnection::InitConnection:Error in %s", __FILE__);
        m_logger->Log(5, L"CDatabaseConnection::InitConnection: Error %s", e.what());
    }
    return m_connected;
}

bool CDatabaseConnection::IsUsableLocked()
{
    return m_connection != nullptr;
}

bool CDatabaseConnection::ReconnectLocked()
{
    try
    {
        m_prepared.clear();
        if (m_connection)
        {
            m_connection->close();
            m_connection.reset();
        }
    }
    catch (...)
    {
        m_connection.reset();
    }
    ConnectLocked();
    return IsUsableLocked();
}

bool CDatabaseConnection::ReEstablishConnection()
{
    std::lock_guard<mutex> guard(m_lock);
    bool usable = false;
    try
    {
        usable = ReconnectLocked();
    }
    catch (...)
    {
        m_logger->Log(5, L"CDatabaseConnection:ReEstablishConnection failed");
    }
    return usable;
}

sql::PreparedStatement* CDatabaseConnection::PrepareLocked(const std::string& text)
{
    auto found = m_prepared.find(text);
    if (found != m_prepared.end())
        return found->second.get();
    if (m_prepared.size() >= PREPARED_STATEMENT_LIMIT)
        m_prepared.clear();
    std::unique_ptr<sql::PreparedStatement> prepared(m_connection->prepareStatement(text));
    return m_prepared.emplace(text, std::move(prepared)).first->second.get();
}

bool CDatabaseConnection::RunLocked(const CSqlStatement& statement, CSqlRows* rows)
{
    sql::PreparedStatement* prepared = PrepareLocked(statement.GetText());
    const std::vector<CSqlValue>& values = statement.GetValues();
    for (size_t i = 0; i < values.size(); ++i)
        Bind(*prepared, static_cast<unsigned>(i + 1), values[i]);
    if (!ReturnsRows(statement.GetText()))
    {
        // The connector counts changed rows only for statements run as updates.
        const int changed = prepared->executeUpdate();
        if (rows)
            rows->updateCount = changed > 0 ? static_cast<uint64_t>(changed) : 0;
        return true;
    }
    if (prepared->execute())
    {
        m_logger->Log(5, L"ExecuteSqlQuery::Getting result set");
        std::unique_ptr<sql::ResultSet> result(prepared->getResultSet());
        if (rows && result)
            ReadRows(*result, *rows);
        return true;
    }
    // Reads away further results so that the statement can run again.
    while (prepared->getMoreResults())
    {
    }
    return true;
}

bool CDatabaseConnection::ExecuteSqlQuery(const CSqlStatement& statement, CSqlRows* rows)
{
    m_logger->Log(5, L"Inside CDatabaseConnection::ExecuteSqlQuery");
    std::lock_guard<mutex> guard(m_lock);
    bool ran = false;
    bool lost = false;
    // Nothing more of a transaction whose connection was lost runs: it
    // would run on its own on a new connection.
    if (!(m_inTransaction && m_transactionFailed))
        ran = ExecuteLocked(statement, rows, !m_inTransaction, &lost);
    else
        t_lastFailurePasses = true;
    if (lost && m_inTransaction)
        m_transactionFailed = true;
    m_logger->Log(5, L"Exiting CDatabaseConnection::ExecuteQuery");
    return ran;
}

bool CDatabaseConnection::ExecuteLocked(const CSqlStatement& statement, CSqlRows* rows, bool mayRunAgain, bool* lost)
{
    if (rows)
        *rows = CSqlRows();
    if (lost)
        *lost = false;
    if (!IsUsableLocked())
    {
        if (lost)
            *lost = true;
        m_logger->Log(5, L"CDatabaseConnection::ExecuteSqlQuery : Database connection is not available.");
        if (!mayRunAgain || !ReconnectLocked())
        {
            m_logger->Log(5, L"CDatabaseConnection::ExecuteSqlQuery : Database connection could not be reestablished.");
            t_lastFailurePasses = true;
            return false;
        }
    }
    bool ran = false;
    bool passes = false;
    for (int attempt = 0; attempt < 2 && !ran; ++attempt)
    {
        if (rows)
            *rows = CSqlRows();
        try
        {
            ran = RunLocked(statement, rows);
        }
        catch (sql::SQLException& e)
        {
            m_logger->Log(5, L"SQLException:");
            m_logger->Log(5, L"ERROR: %ls", e.what());
            m_logger->Log(5, L"MySQL error code: %d", e.getErrorCode());
            m_logger->Log(5, L"SQLState: %ls", e.getSQLState());
            const bool connectionLost = IsConnectionLost(e.getErrorCode());
            passes = IsPassingRefusal(e.getErrorCode());
            if (lost)
                *lost = connectionLost;
            if (!connectionLost || attempt > 0 || !mayRunAgain)
                break;
            if (IsStatementGone(e.getErrorCode()))
            {
                m_prepared.clear();
                continue;
            }
            // The server went away: connect again and run the statement once more.
            if (!ReconnectLocked())
            {
                m_logger->Log(5,
                              L"CDatabaseConnection::ExecuteSqlQuery : Database connection could not be reestablished.");
                break;
            }
        }
        catch (std::exception& e)
        {
            m_logger->Log(5, L"Exception while executing query:");
            m_logger->Log(5, L"ERROR: %ls", e.what());
            passes = false;
            break;
        }
        catch (...)
        {
            m_logger->Log(5, L"Unknown exception occured  in CDatabaseConnection::ExecuteSqlQuery");
            passes = false;
            break;
        }
    }
    t_lastFailurePasses = !ran && passes;
    return ran;
}

bool CDatabaseConnection::BeginTransaction()
{
    std::lock_guard<mutex> guard(m_lock);
    if (m_inTransaction)
        return false;
    // Started like any statement: a connection lost before it is made again.
    if (!ExecuteLocked(CSqlStatement("START TRANSACTION"), nullptr, true, nullptr))
        return false;
    m_inTransaction = true;
    m_transactionFailed = false;
    return true;
}

bool CDatabaseConnection::CommitTransaction()
{
    std::lock_guard<mutex> guard(m_lock);
    if (!m_inTransaction)
        return false;
    if (m_transactionFailed)
    {
        EndTransaction("ROLLBACK");
        // Its connection was lost.
        t_lastFailurePasses = true;
        return false;
    }
    return EndTransaction("COMMIT");
}

void CDatabaseConnection::RollbackTransaction()
{
    std::lock_guard<mutex> guard(m_lock);
    // The failure that led to the rollback stays the one to tell of.
    const bool passes = t_lastFailurePasses;
    if (m_inTransaction)
        EndTransaction("ROLLBACK");
    t_lastFailurePasses = passes;
}

bool CDatabaseConnection::EndTransaction(const char* statement)
{
    // Never run again on a new connection: that would end nothing.
    const bool ended = ExecuteLocked(CSqlStatement(statement), nullptr, false, nullptr);
    m_inTransaction = false;
    m_transactionFailed = false;
    return ended;
}
