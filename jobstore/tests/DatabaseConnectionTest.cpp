/*
 * Runs statements over real connections to a private MySQL server and fixes what callers may rely
 * on: how failure differs from an empty result, which failures are worth another try, how values
 * and nulls travel, and how a lost connection is restored. The fixture tests share one connection,
 * reached directly or through short helpers, and judge it by return values, result rows, the
 * captured log and the last recorded failure. Some tests stop the server or make it read-only,
 * which affects every connection, so they have to put it back before going on. The last two tests
 * work without the fixture and cover the shared instance and simultaneous first connections.
 */
#include "JobStoreTestDatabase.h"

#include "DatabaseFailure.h"
#include "LogCapture.h"

#include <atomic>
#include <thread>
#include <vector>

using ConnectionTest = JobStoreDatabaseTest;

// Three outcomes must stay distinct: false for a statement that did not run, true without a result
// set for an UPDATE, and true with an empty result set for a SELECT that matched nothing.
TEST_F(ConnectionTest, TellsAStatementThatCouldNotRunFromOneWithoutRows)
{
    CSqlRows rows;
    // Matching no row is still success for an UPDATE.
    EXPECT_TRUE(Sql("UPDATE JDFTICKET SET STATE = 1 WHERE QENTRYID = 'none'", &rows));
    EXPECT_FALSE(rows.hasResultSet);
    EXPECT_TRUE(Sql("SELECT QENTRYID FROM JDFTICKET", &rows));
    EXPECT_TRUE(rows.hasResultSet);
    EXPECT_TRUE(rows.rows.empty());
}

TEST_F(ConnectionTest, AStatementErrorIsLoggedAndLeavesTheConnectionUsable)
{
    // Has to exist before the failing statement, or its log lines would be missed.
    CLogCapture log;
    CSqlRows rows;
    EXPECT_FALSE(Sql("SELEC nothing", &rows));
    EXPECT_FALSE(rows.hasResultSet);
    EXPECT_TRUE(log.Contains(L"SQLException:"));
    // 1064 is MySQL's parse error, and 42000 is the SQLState that goes with it.
    EXPECT_TRUE(log.Contains(L"MySQL error code: 1064"));
    EXPECT_TRUE(log.Contains(L"SQLState: 42000"));
    EXPECT_EQ("1", Value("SELECT 1"));
}

// A failure tells whether the same statement may be taken later: a lock
// wait that timed out (also once its transaction is rolled back) or a
// read-only server pass; a statement the server cannot understand, or a
// value it refuses, does not.
TEST_F(ConnectionTest, TellsAFailureThatPassesFromOneThatWouldBeRefusedAgain)
{
    // A failed ASSERT returns from the test at once. The destructor then still lifts the global
    // read-only mode, which would otherwise outlast this test's connections and refuse later
    // writes.
    struct SWritable
    {
        ~SWritable() { TestDatabase::RunSql("SET GLOBAL read_only = 0"); }
    } writable;
    // This row serves twice: as the existing key for the duplicate insert and as the row that gets
    // locked.
    ASSERT_TRUE(Sql("INSERT INTO SERVER (SERVERID) VALUES (1)"));
    EXPECT_FALSE(Sql("SELEC nothing"));
    EXPECT_FALSE(DatabaseFailure::LastOnePasses()) << "a syntax error";
    EXPECT_FALSE(Sql("UPDATE SERVER SET NOSUCHCOLUMN = 1 WHERE SERVERID = 1"));
    EXPECT_FALSE(DatabaseFailure::LastOnePasses()) << "an unknown column";
    EXPECT_FALSE(Sql("INSERT INTO SERVER (SERVERID) VALUES (1)"));
    EXPECT_FALSE(DatabaseFailure::LastOnePasses()) << "a duplicate key";

    // A second connection is needed, because a transaction never waits for its own row locks.
    CDatabaseConnection holder(TestDatabase::Host(), TestDatabase::User(), TestDatabase::Password());
    ASSERT_TRUE(holder.BeginTransaction());
    // The row lock lasts until the holder's transaction ends. Without BeginTransaction, autocommit
    // would release it as soon as the SELECT finished.
    ASSERT_TRUE(holder.ExecuteSqlQuery(CSqlStatement("SELECT SERVERID FROM SERVER WHERE SERVERID = 1 FOR UPDATE"),
                                       nullptr));
    // Shortens the wait to one second; MySQL's default is 50.
    ASSERT_TRUE(Sql("SET SESSION innodb_lock_wait_timeout = 1"));
    EXPECT_FALSE(Sql("UPDATE SERVER SET COMPNAME = 'x' WHERE SERVERID = 1"));
    EXPECT_TRUE(DatabaseFailure::LastOnePasses()) << "a lock wait timed out";
    // A statement that succeeds also clears the remembered failure, so the answer always concerns
    // the latest statement.
    EXPECT_TRUE(Sql("SELECT 1"));
    EXPECT_FALSE(DatabaseFailure::LastOnePasses()) << "a statement that ran";
    ASSERT_TRUE(m_connection->BeginTransaction());
    EXPECT_FALSE(Sql("UPDATE SERVER SET COMPNAME = 'x' WHERE SERVERID = 1"));
    // The rollback runs after the failed update and must not overwrite what was remembered about
    // it, since a caller asks only once its transaction is undone.
    m_connection->RollbackTransaction();
    EXPECT_TRUE(DatabaseFailure::LastOnePasses()) << "a lock wait timed out, its transaction rolled back";
    // Frees the row before the read-only part; the final UPDATE would otherwise time out on the
    // lock instead of succeeding.
    holder.RollbackTransaction();

    // MySQL lets specially privileged accounts write even in this mode, so the refusal below
    // requires a test user without such a privilege.
    ASSERT_TRUE(TestDatabase::RunSql("SET GLOBAL read_only = 1"));
    EXPECT_FALSE(Sql("UPDATE SERVER SET COMPNAME = 'x' WHERE SERVERID = 1"));
    EXPECT_TRUE(DatabaseFailure::LastOnePasses()) << "a read-only server";
    ASSERT_TRUE(TestDatabase::RunSql("SET GLOBAL read_only = 0"));
    EXPECT_TRUE(Sql("UPDATE SERVER SET COMPNAME = 'x' WHERE SERVERID = 1"));
    EXPECT_FALSE(DatabaseFailure::LastOnePasses());
}

TEST_F(ConnectionTest, BindsValuesAndReadsNullsApart)
{
    CSqlStatement insert("INSERT INTO DEVICE (DEVICEID, SERVERID, STATUSMSG) VALUES (");
    // The quote would end a string literal if the value were pasted into the SQL text; as a bound
    // value it comes back unchanged.
    insert.Bind(CSqlValue::Text("dev'1")) << ", ";
    insert.Bind(CSqlValue::Int(7)) << ", ";
    insert.Bind(CSqlValue::Null()) << ")";
    ASSERT_TRUE(m_connection->ExecuteSqlQuery(insert, nullptr));
    CSqlRows rows;
    ASSERT_TRUE(Sql("SELECT DEVICEID, SERVERID, STATUSMSG FROM DEVICE", &rows));
    ASSERT_EQ(1u, rows.rows.size());
    EXPECT_EQ("dev'1", rows.rows[0][0].value());
    // Values are returned as text whatever the column type, so the integer 7 reads as "7".
    EXPECT_EQ("7", rows.rows[0][1].value());
    // A NULL is an optional without a value, which keeps it apart from an empty string.
    EXPECT_FALSE(rows.rows[0][2].has_value());
    EXPECT_EQ("DEVICEID", rows.columns[0].name);
}

TEST_F(ConnectionTest, TwoThreadsRunTheirStatementsOneAfterTheOther)
{
    // The ranges 1 to 50 and 1001 to 1050 do not overlap, so no insert can fail on a duplicate
    // key. Both threads use the same connection, and 50 + 50 rows must arrive.
    auto insertMany = [this](int first) {
        for (int i = first; i < first + 50; ++i)
        {
            CSqlStatement insert("INSERT INTO SERVER (SERVERID) VALUES (");
            insert.Bind(CSqlValue::Int(i)) << ")";
            EXPECT_TRUE(m_connection->ExecuteSqlQuery(insert, nullptr));
        }
    };
    std::thread one(insertMany, 1);
    std::thread two(insertMany, 1001);
    one.join();
    two.join();
    EXPECT_EQ("100", Value("SELECT COUNT(*) FROM SERVER"));
}

// Stops the private server: the running connection breaks, a new one cannot
// be made; once the server is back the next statement connects and runs.
TEST_F(ConnectionTest, ReconnectsAfterTheServerWasRestartedOrDown)
{
    ASSERT_TRUE(Sql("INSERT INTO SERVER (SERVERID) VALUES (1)"));
    // A prepared statement that the restart makes stale.
    CSqlStatement select("SELECT SERVERID FROM SERVER WHERE SERVERID = ");
    select.Bind(CSqlValue::Int(1));
    CSqlRows rows;
    // Runs once on the healthy connection, so the same statement object is used before and after
    // each restart.
    ASSERT_TRUE(m_connection->ExecuteSqlQuery(select, &rows));

    ASSERT_TRUE(TestDatabase::Stop());
    {
        CLogCapture log;
        // The rows still hold the earlier result, so this also shows that a failed call resets
        // them.
        EXPECT_FALSE(m_connection->ExecuteSqlQuery(select, &rows));
        EXPECT_FALSE(rows.hasResultSet);
        // Built while the server is down: exists, without a connection.
        CDatabaseConnection late(TestDatabase::Host(), TestDatabase::User(), TestDatabase::Password());
        EXPECT_FALSE(late.InitConnection());
        // The client reports 2002 for a local socket and 2003 for TCP, so either is accepted.
        EXPECT_TRUE(log.Contains(L"MySQL error code: 2002") || log.Contains(L"MySQL error code: 2003"));
        EXPECT_FALSE(late.ExecuteSqlQuery(select, &rows));
        EXPECT_TRUE(log.Contains(L"CDatabaseConnection::ExecuteSqlQuery : Database connection is not available."));
        EXPECT_TRUE(
            log.Contains(L"CDatabaseConnection::ExecuteSqlQuery : Database connection could not be reestablished."));
        ASSERT_TRUE(TestDatabase::Start());
        // The object that never had a connection makes its first one here, without being built
        // anew.
        EXPECT_TRUE(late.ExecuteSqlQuery(select, &rows));
        EXPECT_EQ(1u, rows.rows.size());
    }
    // The connection that already failed once recovers by itself as well.
    ASSERT_TRUE(m_connection->ExecuteSqlQuery(select, &rows));
    EXPECT_EQ(1u, rows.rows.size());

    // A restart between two statements is invisible to the caller.
    ASSERT_TRUE(TestDatabase::Stop());
    ASSERT_TRUE(TestDatabase::Start());
    // No statement ran during the outage, so the dead connection is only noticed here.
    // Reconnecting, preparing again and running must all happen within this one call.
    ASSERT_TRUE(m_connection->ExecuteSqlQuery(select, &rows));
    EXPECT_EQ(1u, rows.rows.size());
}

TEST(ConnectionSingleton, LaterCallsKeepTheFirstInstance)
{
    CDatabaseConnection* first =
        CDatabaseConnection::GetInstance(TestDatabase::Host(), TestDatabase::User(), TestDatabase::Password());
    // These arguments would lead to another server and user. They are ignored because the instance
    // exists already, and the SELECT below succeeds with the first settings.
    CDatabaseConnection* second = CDatabaseConnection::GetInstance("tcp://127.0.0.1:1", "other", "other");
    EXPECT_EQ(first, second);
    CSqlRows rows;
    EXPECT_TRUE(second->ExecuteSqlQuery(CSqlStatement("SELECT 1"), &rows));
}

// The first connections of a process, opened from several threads at once,
// as pooled connections are when the connector starts.
TEST(ConnectionFirstUse, ManyThreadsOpeningTheFirstConnectionsAtOnceAllConnect)
{
    constexpr int threads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> connected{0};
    std::vector<std::thread> openers;
    for (int i = 0; i < threads; ++i)
        openers.emplace_back([&] {
            ++ready;
            // Holds each thread until all eight have arrived, so the connections open as close
            // together as possible; opened one by one they would not test the first use under
            // contention.
            while (ready < threads)
                std::this_thread::yield();
            CDatabaseConnection connection(TestDatabase::Host(), TestDatabase::User(), TestDatabase::Password());
            CSqlRows rows;
            if (connection.ExecuteSqlQuery(CSqlStatement("SELECT 1"), &rows))
                ++connected;
        });
    for (std::thread& opener : openers)
        opener.join();
    // Read after the joins, when no thread can still raise the count.
    EXPECT_EQ(threads, connected);
}
