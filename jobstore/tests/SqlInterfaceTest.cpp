#include "JobStoreTestDatabase.h"

#include "LogCapture.h"
#include "StringUtils.h"

#include <functional>
#include <thread>

using SqlInterfaceTest = JobStoreDatabaseTest;

namespace
{
const wchar_t* const QENTRY = L"12";
}

TEST_F(SqlInterfaceTest, InsertsUpdatesReadsAndDeletesByKey)
{
    ASSERT_TRUE(m_interface->AddNewTicket(TT_JDFTICKET, QENTRY, QV_TEXT));
    const int32_t state = 3;
    ASSERT_TRUE(m_interface->AddParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATE", &state, QV_INT));
    ASSERT_TRUE(m_interface->AddParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.JDF", L"<JDF/>", QV_LONG_TEXT));

    int32_t readState = -1;
    EXPECT_TRUE(m_interface->GetParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATE", &readState, QV_INT));
    EXPECT_EQ(3, readState);
    _BLOB jdf;
    EXPECT_TRUE(m_interface->GetParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.JDF", &jdf, QV_LONG_TEXT));
    EXPECT_EQ(L"<JDF/>", jdf.GetText());

    // A column without a value and a row that is not there leave the target.
    std::wstring message = L"unchanged";
    EXPECT_TRUE(m_interface->GetParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATUSMSG", &message, QV_TEXT));
    EXPECT_TRUE(m_interface->GetParameter(TT_JDFTICKET, L"99", QV_TEXT, "JDFTICKET.STATUSMSG", &message, QV_TEXT));
    EXPECT_EQ(L"unchanged", message);

    // DeleteParameter empties one column.
    EXPECT_TRUE(m_interface->DeleteParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATE", QV_INT));
    EXPECT_EQ("NULL", Value("SELECT STATE FROM JDFTICKET"));

    // Writing or deleting a row that is not there is no failure.
    EXPECT_TRUE(m_interface->AddParameter(TT_JDFTICKET, L"99", QV_TEXT, "JDFTICKET.STATE", &state, QV_INT));
    EXPECT_TRUE(m_interface->DeleteTicket(TT_JDFTICKET, L"99", QV_TEXT));
    EXPECT_TRUE(m_interface->DeleteTicket(TT_JDFTICKET, QENTRY, QV_TEXT));
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM JDFTICKET"));

    // Integer keys.
    const int32_t server = 5;
    ASSERT_TRUE(m_interface->AddNewTicket(TT_SERVER, &server, QV_INT));
    ASSERT_TRUE(m_interface->AddParameter(TT_SERVER, &server, QV_INT, "SERVER.COMPNAME", L"host", QV_TEXT));
    EXPECT_EQ("host", Value("SELECT COMPNAME FROM SERVER WHERE SERVERID = 5"));
}

TEST_F(SqlInterfaceTest, WritesThatCouldNotRunReportFalse)
{
    ASSERT_TRUE(m_interface->AddNewTicket(TT_JDFTICKET, QENTRY, QV_TEXT));
    CLogCapture log;
    const int32_t state = 1;
    EXPECT_FALSE(m_interface->AddNewTicket(TT_JDFTICKET, QENTRY, QV_TEXT)); // duplicate key
    EXPECT_FALSE(m_interface->AddParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.NOSUCH", &state, QV_INT));
    EXPECT_FALSE(m_interface->AddParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATE", &state, 42));
    EXPECT_TRUE(log.Contains(L"Unknown and UnHandled Type send to database"));
    int32_t read = -1;
    EXPECT_FALSE(m_interface->GetParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.NOSUCH", &read, QV_INT));
    EXPECT_EQ(-1, read);
    // An unknown table sends nothing.
    EXPECT_FALSE(m_interface->DeleteTicket(99, QENTRY, QV_TEXT));
    EXPECT_TRUE(log.Contains(L"CMysqlDatabaseInterface::GetTicketType() : TICKET_TYPE_QV:UNKNOWN"));
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM JDFTICKET"));
}

// Readers that keep what they read rely on the count: a write counts once
// it ran, also when it failed; a transaction's writes count for others when
// it ends, however it ends, and inside it there is no count.
TEST_F(SqlInterfaceTest, EveryWriteCountsAsAChangeOfItsTableOnceOthersSeeIt)
{
    const auto count = [this](int table) {
        uint64_t changes = 0;
        EXPECT_TRUE(m_interface->GetChangeCount(table, changes));
        return changes;
    };
    const int32_t state = 3;
    struct Case
    {
        const char* what;
        int table;
        std::function<void()> write;
    };
    const Case writes[] = {
        {"insert", TT_JDFTICKET, [&] { m_interface->AddNewTicket(TT_JDFTICKET, QENTRY, QV_TEXT); }},
        {"insert that fails", TT_JDFTICKET, [&] { m_interface->AddNewTicket(TT_JDFTICKET, QENTRY, QV_TEXT); }},
        {"column written", TT_JDFTICKET,
         [&] { m_interface->AddParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATE", &state, QV_INT); }},
        {"column emptied", TT_JDFTICKET,
         [&] { m_interface->DeleteParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATE", QV_INT); }},
        {"row deleted", TT_JDFTICKET, [&] { m_interface->DeleteTicket(TT_JDFTICKET, QENTRY, QV_TEXT); }},
        {"row with columns", TT_DEVICE,
         [&] { m_interface->AddNewRow(TT_DEVICE, L"dev", QV_TEXT, {{"DEVICE.SERVERID", &state, QV_INT}}); }},
    };
    for (const Case& c : writes)
    {
        const uint64_t before = count(c.table);
        const uint64_t untouched = count(TT_CONTENT);
        c.write();
        EXPECT_GT(count(c.table), before) << c.what;
        EXPECT_EQ(count(TT_CONTENT), untouched) << c.what;
    }
    const uint64_t beforeRead = count(TT_JDFTICKET);
    int32_t read = -1;
    m_interface->GetParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATE", &read, QV_INT);
    dl_MultiValue query;
    query.InsertTickettype(1, TT_JDFTICKET);
    query.InsertKeys(1, "JDFTICKET.STATE");
    m_interface->ExecuteQuery(query);
    EXPECT_EQ(count(TT_JDFTICKET), beforeRead) << "reads";

    ASSERT_TRUE(m_interface->AddNewTicket(TT_JDFTICKET, QENTRY, QV_TEXT));
    for (bool commit : {true, false})
    {
        const uint64_t before = count(TT_JDFTICKET);
        ASSERT_TRUE(m_interface->BeginTransaction());
        m_interface->AddParameter(TT_JDFTICKET, QENTRY, QV_TEXT, "JDFTICKET.STATE", &state, QV_INT);
        uint64_t inside = 0;
        EXPECT_FALSE(m_interface->GetChangeCount(TT_JDFTICKET, inside));
        uint64_t seenByOthers = 0;
        std::thread([&] { m_interface->GetChangeCount(TT_JDFTICKET, seenByOthers); }).join();
        EXPECT_EQ(before, seenByOthers) << "not yet committed";
        if (commit)
            EXPECT_TRUE(m_interface->CommitTransaction());
        else
            m_interface->RollbackTransaction();
        EXPECT_GT(count(TT_JDFTICKET), before) << (commit ? "committed" : "rolled back");
    }
}

// Texts are stored as UTF-8 exactly as given and come back the same, in a
// key, a column and a query condition.
TEST_F(SqlInterfaceTest, TextsRoundTripByteForByte)
{
    const std::wstring bigJdf = L"<JDF ID='x'>" + std::wstring(200000, L'\u00e9') + L"</JDF>";
    const std::wstring texts[] = {
        L"it's",
        L"C:\\spool\\a.pdf",
        L"back\\",
        L"d\u00e9j\u00e0 vu \u65e5\u672c",
        L"emoji \U0001F600 \U00010348",
        L"x'); DELETE FROM JDFTICKET; --",
        L"%_*?",
        bigJdf,
    };
    int row = 0;
    for (const std::wstring& text : texts)
    {
        SCOPED_TRACE(row);
        const std::wstring key = L"k" + std::to_wstring(row++) + text.substr(0, 40);
        ASSERT_TRUE(m_interface->AddNewTicket(TT_JDFTICKET, key.c_str(), QV_TEXT));
        ASSERT_TRUE(
            m_interface->AddParameter(TT_JDFTICKET, key.c_str(), QV_TEXT, "JDFTICKET.JDF", text.c_str(), QV_LONG_TEXT));
        const std::wstring shortText = text.substr(0, 1000); // STATUSMSG holds 64 KB
        ASSERT_TRUE(m_interface->AddParameter(TT_JDFTICKET, key.c_str(), QV_TEXT, "JDFTICKET.STATUSMSG",
                                              shortText.c_str(), QV_TEXT));

        CSqlStatement select("SELECT JDF, QENTRYID FROM JDFTICKET WHERE QENTRYID = ");
        select.Bind(CSqlValue::Text(StringUtils::UTF8FromUni(key)));
        CSqlRows rows;
        ASSERT_TRUE(m_connection->ExecuteSqlQuery(select, &rows));
        ASSERT_EQ(1u, rows.rows.size());
        EXPECT_EQ(StringUtils::UTF8FromUni(text), rows.rows[0][0].value());
        EXPECT_EQ(StringUtils::UTF8FromUni(key), rows.rows[0][1].value());

        _BLOB jdf;
        std::wstring message;
        EXPECT_TRUE(m_interface->GetParameter(TT_JDFTICKET, key.c_str(), QV_TEXT, "JDFTICKET.JDF", &jdf, QV_LONG_TEXT));
        EXPECT_TRUE(
            m_interface->GetParameter(TT_JDFTICKET, key.c_str(), QV_TEXT, "JDFTICKET.STATUSMSG", &message, QV_TEXT));
        EXPECT_TRUE(jdf.GetText() == text);
        EXPECT_TRUE(message == shortText);

        dl_MultiValue query;
        query.InsertTickettype(1, TT_JDFTICKET);
        query.InsertKeys(1, "JDFTICKET.*");
        query.m_conditions.PushTerm("JDFTICKET.STATUSMSG", QV_TEXT, shortText.c_str());
        ASSERT_TRUE(m_interface->ExecuteQuery(query));
        ASSERT_EQ(1, query.GetRecordCount());
        Tuplist cells;
        ASSERT_TRUE(query.GetRecord(0, cells));
        EXPECT_TRUE(cells["JDFTICKET.QENTRYID"].GetText() == key);
    }
    EXPECT_EQ(std::to_string(row), Value("SELECT COUNT(*) FROM JDFTICKET"));
}

TEST_F(SqlInterfaceTest, AnInjectedKeyStaysAValue)
{
    for (const wchar_t* key : {L"1", L"2"})
        ASSERT_TRUE(m_interface->AddNewTicket(TT_JDFTICKET, key, QV_TEXT));
    EXPECT_TRUE(m_interface->DeleteTicket(TT_JDFTICKET, L"1' OR '1'='1", QV_TEXT));
    const int32_t state = 8;
    EXPECT_TRUE(m_interface->AddParameter(TT_JDFTICKET, L"x' OR 1=1 -- ", QV_TEXT, "JDFTICKET.STATE", &state, QV_INT));
    EXPECT_EQ("2", Value("SELECT COUNT(*) FROM JDFTICKET"));
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM JDFTICKET WHERE STATE = 8"));
}

TEST_F(SqlInterfaceTest, QueriesNamingUnknownTablesColumnsOrOperatorsAreRefused)
{
    struct Case
    {
        const char* key;
        int kind;
        const char* token;
    };
    const Case cases[] = {
        {"JDFTICKET.QENTRYID; DROP TABLE JDFTICKET", CE_COLUMN, "JDFTICKET.QENTRYID"},
        {"NOTABLE.QENTRYID", CE_COLUMN, "JDFTICKET.QENTRYID"},
        {"JDFTICKET.QENTRYID", CE_COLUMN, "JDFTICKET.QENTRYID`"},
        {"JDFTICKET.QENTRYID", CE_COLUMN, "1=1"},
        {"JDFTICKET.QENTRYID", CE_OPERATOR, "= 1 OR 1 ="},
        {"JDFTICKET.QENTRYID", CE_PUNCTUATION, "1);"},
    };
    ASSERT_TRUE(m_interface->AddNewTicket(TT_JDFTICKET, QENTRY, QV_TEXT));
    for (const Case& c : cases)
    {
        dl_MultiValue query;
        query.InsertTickettype(1, TT_JDFTICKET);
        query.InsertKeys(1, c.key);
        query.m_conditions.push_back(c.kind, c.token);
        EXPECT_FALSE(m_interface->ExecuteQuery(query)) << c.key << " " << c.token;
        EXPECT_EQ(0, query.GetRecordCount());
    }
    dl_MultiValue noKeys;
    noKeys.InsertTickettype(1, TT_JDFTICKET);
    EXPECT_FALSE(m_interface->ExecuteQuery(noKeys));
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM JDFTICKET"));
}

// Rows come back in the server's order with cells typed by column type; a
// NULL column gives a cell without a value.
TEST_F(SqlInterfaceTest, QueryRowsCarryTypedCells)
{
    ASSERT_TRUE(Sql("INSERT INTO DEVICE (DEVICEID, SERVERID, SUBURL, DEVCAPS, DISPLAYNAME, `CONDITION`, LASTUPDATETIME)"
                    " VALUES ('B', 1, 'http://b', 'caps', 'Bee', 4, '2026-01-02 03:04:05'), ('A', 1, NULL, NULL, NULL,"
                    " NULL, NULL), ('C', 2, NULL, NULL, NULL, NULL, NULL)"));
    dl_MultiValue query;
    query.InsertTickettype(1, TT_DEVICE);
    query.InsertKeys(1, "DEVICE.*");
    const int32_t server = 1;
    query.m_conditions.PushTerm("DEVICE.SERVERID", QV_INT, &server);
    ASSERT_TRUE(m_interface->ExecuteQuery(query));
    ASSERT_EQ(2, query.GetRecordCount());

    Tuplist first, second;
    ASSERT_TRUE(query.GetRecord(0, first));
    ASSERT_TRUE(query.GetRecord(1, second));
    EXPECT_EQ(L"A", first["DEVICE.DEVICEID"].GetText()); // primary key order
    EXPECT_EQ(13u, first.m_cells.size());

    EXPECT_EQ(QV_INT, second["DEVICE.SERVERID"].GetType());
    EXPECT_EQ(1, second["DEVICE.SERVERID"].GetInt());
    EXPECT_EQ(QV_INT, second["DEVICE.CONDITION"].GetType());
    EXPECT_EQ(4, second["DEVICE.CONDITION"].GetInt());
    EXPECT_EQ(QV_TEXT, second["DEVICE.SUBURL"].GetType());
    EXPECT_EQ(L"http://b", second["DEVICE.SUBURL"].GetText());
    EXPECT_EQ(QV_TEXT, second["DEVICE.DEVCAPS"].GetType());
    EXPECT_EQ(L"caps", second["DEVICE.DEVCAPS"].GetText());
    EXPECT_EQ(QV_TEXT, second["DEVICE.DISPLAYNAME"].GetType());
    EXPECT_EQ(QV_TIMESTAMP, second["DEVICE.LASTUPDATETIME"].GetType());
    EXPECT_EQ(TimeStamp(2026, 1, 2, 3, 4, 5), second["DEVICE.LASTUPDATETIME"].GetTimeStamp());

    for (const char* column : {"DEVICE.SUBURL", "DEVICE.DEVCAPS", "DEVICE.CONDITION", "DEVICE.LASTUPDATETIME"})
        EXPECT_FALSE(first[column].HasValue()) << column;
}

TEST_F(SqlInterfaceTest, QueryConditionsCombineWithOperatorsAndColumnTokens)
{
    ASSERT_TRUE(Sql("INSERT INTO STATSSUBS (ID, URL, REPEATTIME, LASTUPDATE) VALUES (1, 'u', 10, '2000-01-01 00:00:00'),"
                    " (2, 'u', NULL, '2000-01-01 00:00:00'), (3, 'u', 10, '2999-01-01 00:00:00')"));
    dl_MultiValue query;
    query.InsertTickettype(1, TT_STATSSUBS);
    query.InsertKeys(2, "STATSSUBS.ID", "STATSSUBS.URL");
    CondList& c = query.m_conditions;
    c.push_back(CE_PUNCTUATION, "(");
    c.push_back(CE_COLUMN, "STATSSUBS.REPEATTIME");
    c.push_back(CE_OPERATOR, "IS NOT NULL");
    c.push_back(CE_PUNCTUATION, ")");
    c.push_back(CE_OPERATOR, "AND");
    c.push_back(CE_PUNCTUATION, "(");
    c.push_back(CE_COLUMN, "CURRENT_TIMESTAMP");
    c.push_back(CE_OPERATOR, ">=");
    c.push_back(CE_COLUMN, "STATSSUBS.LASTUPDATE");
    c.push_back(CE_PUNCTUATION, ")");
    ASSERT_TRUE(m_interface->ExecuteQuery(query));
    ASSERT_EQ(1, query.GetRecordCount());
    Tuplist row;
    query.GetRecord(0, row);
    EXPECT_EQ(1, row["STATSSUBS.ID"].GetInt());
    EXPECT_EQ(2u, row.m_cells.size());
}

TEST_F(SqlInterfaceTest, TimeStampsAreWrittenAsDateTimeAndTheZeroStampAsNull)
{
    const int32_t id = 1;
    ASSERT_TRUE(m_interface->AddNewTicket(TT_CONTENT, &id, QV_INT));
    const TimeStamp stamp(2026, 12, 14, 10, 11, 12);
    ASSERT_TRUE(m_interface->AddParameter(TT_CONTENT, &id, QV_INT, "CONTENT.CACHEDATE", &stamp, QV_TIMESTAMP));
    EXPECT_EQ("2026-12-14 10:11:12", Value("SELECT CACHEDATE FROM CONTENT"));
    TimeStamp read;
    EXPECT_TRUE(m_interface->GetParameter(TT_CONTENT, &id, QV_INT, "CONTENT.CACHEDATE", &read, QV_TIMESTAMP));
    EXPECT_EQ(stamp, read);

    const TimeStamp zero(0);
    ASSERT_TRUE(m_interface->AddParameter(TT_CONTENT, &id, QV_INT, "CONTENT.CACHEDATE", &zero, QV_TIMESTAMP));
    EXPECT_EQ("NULL", Value("SELECT CACHEDATE FROM CONTENT"));
}

TEST_F(SqlInterfaceTest, TheTraceShowsPlaceholdersAndValuesButNoPassword)
{
    const int32_t server = 1;
    ASSERT_TRUE(m_interface->AddNewTicket(TT_SERVER, &server, QV_INT));
    CLogCapture log;
    ASSERT_TRUE(m_interface->AddParameter(TT_SERVER, &server, QV_INT, "SERVER.LOGINPWD", L"s3cret!", QV_TEXT));
    ASSERT_TRUE(m_interface->AddParameter(TT_SERVER, &server, QV_INT, "SERVER.COMPNAME", L"printhost", QV_TEXT));
    dl_MultiValue query;
    query.InsertTickettype(1, TT_SERVER);
    query.InsertKeys(1, "SERVER.SERVERID");
    TupElement value;
    value.InsertTupValue(QV_TEXT, "SERVER.LOGINPWD", L"s3cret!");
    query.m_conditions.push_back(CE_COLUMN, "SERVER.LOGINPWD");
    query.m_conditions.push_back(CE_OPERATOR, "=");
    query.m_conditions.push_back(CE_VALUE, &value);
    ASSERT_TRUE(m_interface->ExecuteQuery(query));
    EXPECT_EQ(1, query.GetRecordCount());

    EXPECT_TRUE(log.Contains(L"UPDATE `SERVER` SET `COMPNAME` = ? WHERE `SERVERID` = ? -- 1='printhost', 2=1"));
    EXPECT_TRUE(log.Contains(L"UPDATE `SERVER` SET `LOGINPWD` = ? WHERE `SERVERID` = ? -- 1=***, 2=1"));
    EXPECT_TRUE(log.Contains(L"SELECT `SERVER`.`SERVERID` FROM `SERVER` WHERE `SERVER`.`LOGINPWD` = ? -- 1=***"));
    EXPECT_FALSE(log.Contains(L"s3cret"));
}

// A new row with its columns is one INSERT: bound values, a zero time
// stamp as NULL, a content URL hidden in the trace; a bad column name or
// value kind runs nothing.
TEST_F(SqlInterfaceTest, AddNewRowInsertsTheRowWithItsColumnsInOneStatement)
{
    const int32_t id = 7;
    const int32_t pages = 3;
    const TimeStamp zero(0);
    CLogCapture log;
    ASSERT_TRUE(m_interface->AddNewRow(TT_CONTENT, &id, QV_INT,
                                       {{"CONTENT.REMOTEURL", L"ftp://user:s3cret@host/a.pdf", QV_TEXT},
                                        {"CONTENT.NPAGES", &pages, QV_INT},
                                        {"CONTENT.CACHEDATE", &zero, QV_TIMESTAMP}}));
    EXPECT_TRUE(log.Contains(L"INSERT INTO `CONTENT` (`CONTENTID`, `REMOTEURL`, `NPAGES`, `CACHEDATE`) "
                             L"VALUES (?, ?, ?, ?) -- 1=7, 2=***, 3=3, 4=NULL"));
    EXPECT_FALSE(log.Contains(L"s3cret"));
    EXPECT_EQ("ftp://user:s3cret@host/a.pdf 3 NULL",
              Value("SELECT CONCAT_WS(' ', REMOTEURL, NPAGES, IFNULL(CACHEDATE, 'NULL')) FROM CONTENT"));

    const int32_t other = 8;
    EXPECT_FALSE(m_interface->AddNewRow(TT_CONTENT, &other, QV_INT, {{"CONTENT.NPAGES`=1; --", &pages, QV_INT}}));
    EXPECT_FALSE(m_interface->AddNewRow(TT_CONTENT, &other, QV_INT, {{"CONTENT.NPAGES", &pages, 999}}));
    EXPECT_FALSE(m_interface->AddNewRow(TT_CONTENT, &id, QV_INT, {})) << "the key is taken";
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM CONTENT"));
}

// A subscriber's or return URL is traced without its user name and
// password, and stored as it came.
TEST_F(SqlInterfaceTest, TracesShowNoUserInformationOfAUrl)
{
    const int32_t id = 9;
    CLogCapture log;
    ASSERT_TRUE(m_interface->AddNewRow(TT_STATSSUBS, &id, QV_INT,
                                       {{"STATSSUBS.URL", L"http://fe:s3cret@127.0.0.1:9/signals?channel=2", QV_TEXT}}));
    EXPECT_TRUE(log.Contains(L"INSERT INTO `STATSSUBS` (`ID`, `URL`) VALUES (?, ?) -- 1=9, "
                             L"2='http://127.0.0.1:9/signals?channel=2'"));
    EXPECT_FALSE(log.Contains(L"s3cret"));
    EXPECT_EQ("http://fe:s3cret@127.0.0.1:9/signals?channel=2", Value("SELECT URL FROM STATSSUBS WHERE ID=9"));
}

namespace
{
struct IdCase
{
    const char* name;
    bool gapFilling;
    std::vector<const char*> keys;
    int counter;
    const wchar_t* newId;
    int counterAfter;
};

const IdCase ID_CASES[] = {
    {"counting after 1 2 3", false, {"1", "2", "3"}, 3, L"4", 4},
    {"counting from a larger counter", false, {"1", "2", "3"}, 10, L"11", 11},
    {"counting on an empty table", false, {}, 0, L"1", 1},
    {"counting past the largest key", false, {"7"}, 2, L"8", 8},
    {"counting past keys that are no numbers", false, {"x", "7", "12abc"}, 0, L"13", 13},
    {"gap filling the lowest gap", true, {"1", "2", "4", "5"}, 5, L"3", 5},
    {"gap filling raises the counter", true, {"1", "2", "4", "5"}, 1, L"3", 3},
    {"gap filling after 1 2 3", true, {"1", "2", "3"}, 0, L"4", 4},
    {"gap filling on an empty table", true, {}, 0, L"1", 1},
    {"gap filling past keys that are no numbers", true, {"0", "x", "5"}, 9, L"3", 9},
    {"gap filling never repeats a key", true, {"0", "1", "2"}, 9, L"3", 9},
};
} // namespace

TEST_F(SqlInterfaceTest, NewIdsCountUpOrFillTheLowestGap)
{
    for (const IdCase& c : ID_CASES)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestDatabase::ResetTables());
        for (const char* key : c.keys)
            ASSERT_TRUE(Sql(std::string("INSERT INTO JDFTICKET (QENTRYID) VALUES ('") + key + "')"));
        ASSERT_TRUE(Sql("UPDATE MAXID SET JDFTICKET = " + std::to_string(c.counter)));

        CMysqlDatabaseInterface generator(TestDatabaseSettings(c.gapFilling), *m_connection);
        std::wstring id;
        generator.GenerateNewID(TT_JDFTICKET, &id, QV_TEXT);
        EXPECT_EQ(c.newId, id);
        EXPECT_EQ(std::to_string(c.counterAfter), Value("SELECT JDFTICKET FROM MAXID"));
    }
}

TEST_F(SqlInterfaceTest, IntegerIdsAndIdsNotYetInsertedAreNeverHandedOutTwice)
{
    for (bool gapFilling : {false, true})
    {
        SCOPED_TRACE(gapFilling);
        ASSERT_TRUE(TestDatabase::ResetTables());
        ASSERT_TRUE(Sql("INSERT INTO SERVER (SERVERID) VALUES (2)"));
        CMysqlDatabaseInterface generator(TestDatabaseSettings(gapFilling), *m_connection);
        int32_t first = -1, second = -1, third = -1;
        generator.GenerateNewID(TT_SERVER, &first, QV_INT);
        generator.GenerateNewID(TT_SERVER, &second, QV_INT);
        EXPECT_NE(first, second);
        ASSERT_TRUE(generator.AddNewTicket(TT_SERVER, &first, QV_INT));
        ASSERT_TRUE(generator.AddNewTicket(TT_SERVER, &second, QV_INT));
        generator.GenerateNewID(TT_SERVER, &third, QV_INT);
        EXPECT_NE(third, first);
        EXPECT_NE(third, second);
        EXPECT_NE(2, third);
        if (gapFilling)
            EXPECT_EQ((std::vector<int32_t>{1, 3, 4}), (std::vector<int32_t>{first, second, third}));
        else
            EXPECT_EQ((std::vector<int32_t>{3, 4, 5}), (std::vector<int32_t>{first, second, third}));
    }
}

TEST_F(SqlInterfaceTest, WithoutACounterRowIdsCountOnFromTheKeys)
{
    ASSERT_TRUE(Sql("INSERT INTO JDFTICKET (QENTRYID) VALUES ('5')"));
    ASSERT_TRUE(Sql("DELETE FROM MAXID"));
    std::wstring first;
    std::wstring second;
    m_interface->GenerateNewID(TT_JDFTICKET, &first, QV_TEXT);
    m_interface->GenerateNewID(TT_JDFTICKET, &second, QV_TEXT);
    const std::string counterRows = Value("SELECT COUNT(*) FROM MAXID");
    ASSERT_TRUE(Sql("INSERT INTO MAXID (JDFTICKET, CONTENT, STATSSUBS, SERVER) VALUES (0, 0, 0, 0)"));
    EXPECT_EQ(L"6", first);
    EXPECT_EQ(L"7", second);
    EXPECT_EQ("0", counterRows);
}

// The restart leaves the statements prepared for the connection stale,
// while the library connects again for a statement prepared afresh: the
// first id of another table after the restart.
TEST_F(SqlInterfaceTest, IdsCountOnRightAfterTheServerRestarted)
{
    int32_t content = -1;
    m_interface->GenerateNewID(TT_CONTENT, &content, QV_INT);
    ASSERT_TRUE(TestDatabase::Stop());
    ASSERT_TRUE(TestDatabase::Start());
    std::wstring entry;
    m_interface->GenerateNewID(TT_JDFTICKET, &entry, QV_TEXT);
    int32_t nextContent = -1;
    m_interface->GenerateNewID(TT_CONTENT, &nextContent, QV_INT);
    EXPECT_EQ(1, content);
    EXPECT_EQ(L"1", entry);
    EXPECT_EQ(2, nextContent);
}

TEST_F(SqlInterfaceTest, NoIdWhenTheCountersCannotBeRead)
{
    ASSERT_TRUE(TestDatabase::RunSql("RENAME TABLE MAXID TO MAXID_AWAY"));
    std::wstring id = L"";
    int32_t number = -1;
    m_interface->GenerateNewID(TT_JDFTICKET, &id, QV_TEXT);
    m_interface->GenerateNewID(TT_SERVER, &number, QV_INT);
    ASSERT_TRUE(TestDatabase::RunSql("RENAME TABLE MAXID_AWAY TO MAXID"));
    EXPECT_EQ(L"", id);
    EXPECT_EQ(-1, number);
}
