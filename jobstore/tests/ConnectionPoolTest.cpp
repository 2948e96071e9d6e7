#include "JobStoreTestDatabase.h"

#include "ContentDataProvider.h"
#include "TicketDataProvider.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
// An interface on a pool of connections of its own, as the process has one.
class PooledStoreTest : public JobStoreDatabaseTest
{
protected:
    void SetUp() override
    {
        JobStoreDatabaseTest::SetUp();
        SDatabaseSettings settings = TestDatabaseSettings();
        settings.connections = 4;
        m_pooled = std::make_unique<CMysqlDatabaseInterface>(settings);
    }

    std::unique_ptr<CMysqlDatabaseInterface> m_pooled;
};

TicketTableRecord Entry(int number)
{
    TicketTableRecord record;
    record.m_jdf = L"<JDF ID=\"n1\"/>";
    record.m_holdDeviceId = L"dev1";
    record.m_senderId = L"sender";
    record.m_statusMessage = L"Waiting";
    record.m_status = 0;
    record.m_state = 2;
    record.m_jobId = L"job" + std::to_wstring(number);
    record.m_jobPartId = L"part";
    return record;
}
} // namespace

// Adds run while another thread reads every row again and again: each row
// it sees has its last column written already.
TEST_F(PooledStoreTest, AConcurrentReaderNeverSeesAHalfWrittenEntry)
{
    CTicketDataProvider writer(m_pooled.get());
    std::atomic<bool> writing{true};
    std::atomic<int> halfRows{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        CDatabaseConnection connection(TestDatabase::Host(), TestDatabase::User(), TestDatabase::Password());
        while (writing || reads == 0)
        {
            CSqlRows rows;
            ASSERT_TRUE(connection.ExecuteSqlQuery(CSqlStatement("SELECT JOBPARTID FROM JDFTICKET"), &rows));
            halfRows += static_cast<int>(std::count_if(rows.rows.begin(), rows.rows.end(),
                                                       [](const auto& row) { return !row.front(); }));
            ++reads;
        }
    });
    for (int i = 0; i < 60; ++i)
    {
        TicketTableRecord record = Entry(i);
        EXPECT_TRUE(writer.AddTicket(&record));
    }
    writing = false;
    reader.join();
    EXPECT_EQ(0, halfRows.load()) << "in " << reads << " reads";
    EXPECT_EQ("60", Value("SELECT COUNT(*) FROM JDFTICKET"));
}

// A transaction's statements go through one connection; one begun inside
// another joins it, and a rollback at any depth undoes the whole.
TEST_F(PooledStoreTest, TransactionsCommitTogetherAndNestedOnesJoinTheOuterOne)
{
    const wchar_t* const KEY = L"1";
    const int32_t state = 3;
    ASSERT_TRUE(m_pooled->BeginTransaction());
    ASSERT_TRUE(m_pooled->AddNewTicket(TT_JDFTICKET, KEY, QV_TEXT));
    ASSERT_TRUE(m_pooled->AddParameter(TT_JDFTICKET, KEY, QV_TEXT, "JDFTICKET.STATE", &state, QV_INT));
    int32_t read = -1;
    EXPECT_TRUE(m_pooled->GetParameter(TT_JDFTICKET, KEY, QV_TEXT, "JDFTICKET.STATE", &read, QV_INT));
    EXPECT_EQ(3, read) << "the transaction reads its own writes";
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM JDFTICKET")) << "others see nothing before the commit";
    ASSERT_TRUE(m_pooled->BeginTransaction());
    EXPECT_TRUE(m_pooled->CommitTransaction());
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM JDFTICKET")) << "an inner commit ends nothing";
    EXPECT_TRUE(m_pooled->CommitTransaction());
    EXPECT_EQ("3", Value("SELECT STATE FROM JDFTICKET"));

    ASSERT_TRUE(m_pooled->BeginTransaction());
    ASSERT_TRUE(m_pooled->DeleteTicket(TT_JDFTICKET, KEY, QV_TEXT));
    ASSERT_TRUE(m_pooled->BeginTransaction());
    m_pooled->RollbackTransaction();
    EXPECT_FALSE(m_pooled->AddNewTicket(TT_JDFTICKET, L"2", QV_TEXT)) << "nothing runs once rolled back";
    EXPECT_FALSE(m_pooled->CommitTransaction());
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM JDFTICKET"));
    EXPECT_FALSE(m_pooled->CommitTransaction()) << "no transaction is open";
}

// Eight threads add entries and content rows while the server is stopped
// and started again: statements fail while it is down, nothing hangs, no
// entry is left half-written, and every thread works again afterwards. An
// add whose answer the stop cut off may have stored its row all the same.
TEST_F(PooledStoreTest, ThePoolServesManyThreadsThroughADatabaseRestart)
{
    CTicketDataProvider tickets(m_pooled.get());
    CContentDataProvider contents(m_pooled.get());
    std::atomic<bool> restarted{false};
    std::atomic<int> added{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            int afterRestart = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            for (int i = 0; afterRestart < 5 && std::chrono::steady_clock::now() < deadline; ++i)
            {
                TicketTableRecord record = Entry(t * 10000 + i);
                const bool done = tickets.AddTicket(&record);
                if (!done)
                    ++refused;
                if (done)
                {
                    ++added;
                    ContentTableRecord content;
                    content.m_queueEntryId = record.m_queueEntryId;
                    content.m_runId = L"r1";
                    EXPECT_TRUE(contents.AddRecord(&content) || !restarted);
                }
                if (restarted)
                {
                    EXPECT_TRUE(done || afterRestart == 0) << "thread " << t;
                    ++afterRestart;
                }
                else if (!done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_EQ(5, afterRestart) << "thread " << t;
        });
    }
    while (added < 40)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(TestDatabase::Stop());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(TestDatabase::Start());
    restarted = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM JDFTICKET WHERE JOBPARTID IS NULL"));
    const int rows = std::stoi(Value("SELECT COUNT(*) FROM JDFTICKET"));
    EXPECT_GE(rows, added.load());
    EXPECT_LE(rows, added.load() + refused.load());
    EXPECT_EQ(Value("SELECT COUNT(DISTINCT QENTRYID) FROM JDFTICKET"), std::to_string(rows));
}

// Eight threads of two processes (each an interface with its own pool)
// take ids at once, some inserting their rows: each id is handed out once,
// none is skipped, entry ids count on past the largest key, and the
// counters end at the last ids.
TEST_F(PooledStoreTest, IdsTakenAtOnceByManyThreadsAreDistinctAndLeaveNoGap)
{
    ASSERT_TRUE(Sql("INSERT INTO JDFTICKET (QENTRYID) VALUES ('40')"));
    ASSERT_TRUE(Sql("UPDATE MAXID SET JDFTICKET = 30, CONTENT = 30"));
    SDatabaseSettings settings = TestDatabaseSettings();
    settings.connections = 4;
    CMysqlDatabaseInterface otherProcess(settings);
    const int threadCount = 8;
    const int idsPerThread = 40;
    std::vector<std::vector<std::wstring>> entryIds(threadCount);
    std::vector<std::vector<int32_t>> contentIds(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back([&, t] {
            CMysqlDatabaseInterface& database = t % 2 ? otherProcess : *m_pooled;
            for (int i = 0; i < idsPerThread; ++i)
            {
                std::wstring entryId;
                int32_t contentId = -1;
                database.GenerateNewID(TT_JDFTICKET, &entryId, QV_TEXT);
                database.GenerateNewID(TT_CONTENT, &contentId, QV_INT);
                if (i % 4 == 0)
                {
                    EXPECT_TRUE(database.AddNewTicket(TT_JDFTICKET, entryId.c_str(), QV_TEXT));
                }
                entryIds[t].push_back(entryId);
                contentIds[t].push_back(contentId);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int64_t> entries;
    std::vector<int64_t> contents;
    for (int t = 0; t < threadCount; ++t)
    {
        for (const std::wstring& id : entryIds[t])
            entries.push_back(id.empty() ? -1 : std::stoll(id));
        contents.insert(contents.end(), contentIds[t].begin(), contentIds[t].end());
    }
    std::sort(entries.begin(), entries.end());
    std::sort(contents.begin(), contents.end());
    const int64_t total = threadCount * idsPerThread;
    std::vector<int64_t> expectedEntries;
    std::vector<int64_t> expectedContents;
    for (int64_t i = 1; i <= total; ++i)
    {
        expectedEntries.push_back(40 + i);
        expectedContents.push_back(30 + i);
    }
    EXPECT_EQ(expectedEntries, entries);
    EXPECT_EQ(expectedContents, contents);
    EXPECT_EQ(std::to_string(expectedEntries.back()), Value("SELECT JDFTICKET FROM MAXID"));
    EXPECT_EQ(std::to_string(expectedContents.back()), Value("SELECT CONTENT FROM MAXID"));
}

namespace
{
// The id rule, from the table itself: counting up from the larger of the
// counter and the largest key, or the lowest free id from 1 where each key
// that is no number moves the start on by one.
std::wstring ExpectedId(bool gapFilling, const std::vector<std::string>& keys, int counter)
{
    std::vector<long long> numbers;
    for (const std::string& key : keys)
        numbers.push_back(std::strtoll(key.c_str(), nullptr, 10));
    std::sort(numbers.begin(), numbers.end());
    if (!gapFilling)
        return std::to_wstring(std::max<long long>(counter, numbers.empty() ? counter : numbers.back()) + 1);
    long long candidate = 1;
    for (long long key : numbers)
    {
        if (key == 0 || key == candidate)
            ++candidate;
        else if (key > candidate)
            break;
    }
    return std::to_wstring(candidate);
}
} // namespace

// Ids made from the keys kept in memory follow the rule on the table as it
// is, after inserts, deletes and failed inserts of any order, in both modes.
TEST_F(JobStoreDatabaseTest, NewIdsFollowTheRuleThroughInsertsAndDeletesInBothModes)
{
    for (bool gapFilling : {false, true})
    {
        SCOPED_TRACE(gapFilling ? "gap filling" : "counting");
        ASSERT_TRUE(TestDatabase::ResetTables());
        ASSERT_TRUE(Sql("INSERT INTO JDFTICKET (QENTRYID) VALUES ('x'), ('3'), ('7abc')"));
        CMysqlDatabaseInterface generator(TestDatabaseSettings(gapFilling), *m_connection);
        std::mt19937 random(gapFilling ? 5 : 6);
        std::vector<std::string> keys = {"x", "3", "7abc"};
        for (int step = 0; step < 120; ++step)
        {
            const unsigned action = random() % 10;
            if (action < 3 && !keys.empty())
            {
                const size_t victim = random() % keys.size();
                const std::wstring key(keys[victim].begin(), keys[victim].end());
                ASSERT_TRUE(generator.DeleteTicket(TT_JDFTICKET, key.c_str(), QV_TEXT));
                keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(victim));
                continue;
            }
            if (action == 3)
            {
                const std::string zero = "z" + std::to_string(step);
                const std::wstring key(zero.begin(), zero.end());
                ASSERT_TRUE(generator.AddNewTicket(TT_JDFTICKET, key.c_str(), QV_TEXT));
                keys.push_back(zero);
                continue;
            }
            const std::wstring expected =
                ExpectedId(gapFilling, keys, std::stoi(Value("SELECT JDFTICKET FROM MAXID")));
            std::wstring id;
            generator.GenerateNewID(TT_JDFTICKET, &id, QV_TEXT);
            ASSERT_EQ(expected, id) << "step " << step << " keys " << ::testing::PrintToString(keys);
            const std::string next = std::to_string(std::stoll(std::string(id.begin(), id.end())) + 1);
            if (action == 4 && std::find(keys.begin(), keys.end(), next) == keys.end())
            {
                // Another program inserts the row that could come next.
                ASSERT_TRUE(Sql("INSERT INTO JDFTICKET (QENTRYID) VALUES ('" + next + "')"));
                keys.push_back(next);
            }
            ASSERT_TRUE(generator.AddNewTicket(TT_JDFTICKET, id.c_str(), QV_TEXT));
            keys.emplace_back(id.begin(), id.end());
        }
    }
}
