/*
 * Tests the status subscription provider against the STATSSUBS table of a test database. The
 * fixture makes one provider on the interface its base class supplies, and the tests add rows
 * through it, call one operation and check the outcome by reading back ids, records or raw SQL
 * values. Where the way of writing matters, a log capture opened just before the call shows the
 * columns written or the queries run. One test expects the id 1 for its first row, so it needs a
 * table that starts empty with a fresh id counter.
 */
#include "JobStoreTestDatabase.h"

#include "StatusSubDataProvider.h"

#include <algorithm>

class StatusSubProviderTest : public JobStoreDatabaseTest
{
protected:
    // The base SetUp has to come first, because the provider is built on m_interface, which
    // belongs to the base fixture.
    void SetUp() override
    {
        JobStoreDatabaseTest::SetUp();
        m_provider = std::make_unique<CStatusSubDataProvider>(m_interface.get());
    }

    // Returns the id that AddRecord puts into the record it is given by pointer. Tests keep these
    // ids and compare them with what a lookup finds. A failed add is only an EXPECT, so the test
    // carries on with whatever id the record then holds.
    int Add(const std::wstring& device, const std::wstring& queueEntry, const std::wstring& sender,
            const std::wstring& job = L"", const std::wstring& part = L"", const std::wstring& jobDetail = L"",
            const std::wstring& url = L"http://sub/1")
    {
        StatusSubTableRecord record;
        record.m_deviceId = device;
        record.m_queueEntryId = queueEntry;
        record.m_senderId = sender;
        record.m_jobId = job;
        record.m_jobPartId = part;
        record.m_jobDetailLevel = jobDetail;
        record.m_url = url;
        EXPECT_TRUE(m_provider->AddRecord(&record));
        return record.m_id;
    }

    // A record that sets every field, of the sender "sender".
    static StatusSubTableRecord Full(const std::wstring& device, const std::wstring& queueEntry,
                                     const std::wstring& job, const std::wstring& part, const std::wstring& url)
    {
        StatusSubTableRecord record;
        record.m_referenceId = L"Q1";
        record.m_url = url;
        record.m_subscription = L"<Subscription RepeatTime=\"10\"/>";
        record.m_lastSignal = L"<Signal/>";
        record.m_lastUpdate = TimeStamp(2026, 1, 1, 0, 0, 0);
        record.m_deviceDetailLevel = L"Brief";
        record.m_jobDetailLevel = L"Full";
        record.m_queueInfo = 1;
        // Zero is a value like any other here: the column is expected among the written ones and
        // reads back as 0. An unset field must therefore be something other than 0.
        record.m_employeeInfo = 0;
        record.m_deviceId = device;
        record.m_queueEntryId = queueEntry;
        record.m_jobId = job;
        record.m_jobPartId = part;
        // Step and time differ, 5 and 10, so two swapped columns would show when the record is
        // read back.
        record.m_repeatStep = 5;
        record.m_repeatTime = 10;
        record.m_response = L"<Response/>";
        record.m_senderId = L"sender";
        return record;
    }

    // Sorted, so that a comparison does not depend on the order in which a lookup returns its
    // rows. The expected lists must be written in ascending id order, which is the order of the
    // Add calls.
    static std::vector<int> Ids(const std::vector<StatusSubTableRecord>& records)
    {
        std::vector<int> ids;
        for (const StatusSubTableRecord& record : records)
            ids.push_back(record.m_id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The test framework builds a new fixture object for each test, so no provider is carried over
    // from one test to the next.
    std::unique_ptr<CStatusSubDataProvider> m_provider;
};

// The column list is compared as a vector, so its order counts too: the insert has to name the
// columns alphabetically, from DEVDETLEVEL to URL. A column added to the table's record has to
// take its alphabetical place in this list.
TEST_F(StatusSubProviderTest, AddRecordWritesEverySetColumnInOrderAndReadsItBack)
{
    // The apostrophe in the URL checks that such text passes through the statement and comes back
    // unchanged.
    StatusSubTableRecord record = Full(L"dev", L"12", L"job", L"part", L"http://sub/'1");
    CLogCapture log;
    ASSERT_TRUE(m_provider->AddRecord(&record));
    EXPECT_EQ(1, record.m_id);
    EXPECT_EQ((std::vector<std::string>{"DEVDETLEVEL", "DEVICEID", "EMPLOYEINFO", "JOBDETAIL", "JOBID", "JOBPARTID",
                                        "LASTSIG", "LASTUPDATE", "QENTRYID", "QUEUEINFO", "REFID", "REPEATSTEP",
                                        "REPEATTIME", "RESPONSE", "SENDERID", "STATSUBS", "URL"}),
              WrittenColumns(log, "STATSSUBS"));

    StatusSubTableRecord read;
    // The record is looked up by device and sender, not by its id, so the id check that follows
    // shows that the right row was found.
    ASSERT_TRUE(m_provider->GetRecord(read, L"dev", L"sender"));
    EXPECT_EQ(1, read.m_id);
    EXPECT_EQ(record.m_referenceId, read.m_referenceId);
    EXPECT_EQ(record.m_url, read.m_url);
    EXPECT_EQ(record.m_subscription, read.m_subscription);
    EXPECT_EQ(record.m_lastSignal, read.m_lastSignal);
    EXPECT_EQ(record.m_lastUpdate, read.m_lastUpdate);
    EXPECT_EQ(record.m_deviceDetailLevel, read.m_deviceDetailLevel);
    EXPECT_EQ(record.m_jobDetailLevel, read.m_jobDetailLevel);
    EXPECT_EQ(1, read.m_queueInfo);
    EXPECT_EQ(0, read.m_employeeInfo);
    EXPECT_EQ(record.m_queueEntryId, read.m_queueEntryId);
    EXPECT_EQ(record.m_jobId, read.m_jobId);
    EXPECT_EQ(record.m_jobPartId, read.m_jobPartId);
    EXPECT_EQ(5, read.m_repeatStep);
    EXPECT_EQ(10, read.m_repeatTime);
    EXPECT_EQ(record.m_response, read.m_response);

    // Drops the insert from the capture, so that the next check sees the columns of the update
    // alone.
    log.Clear();
    StatusSubTableRecord onlySender;
    onlySender.m_senderId = L"other";
    EXPECT_TRUE(m_provider->UpdateRecord(1, onlySender));
    EXPECT_EQ(std::vector<std::string>{"SENDERID"}, WrittenColumns(log, "STATSSUBS"));
    // An update with no field set has nothing to write and is refused. So is the id -1, which a
    // record holds before it is stored.
    EXPECT_FALSE(m_provider->UpdateRecord(1, StatusSubTableRecord()));
    EXPECT_FALSE(m_provider->UpdateRecord(-1, onlySender));
    // The update changed the sender of row 1 to "other", so the lookup that succeeded above now
    // finds nothing. This shows that the write reached the row and was not merely logged.
    EXPECT_FALSE(m_provider->GetRecord(read, L"dev", L"sender"));
}

TEST_F(StatusSubProviderTest, SignalStateUpdates)
{
    const int id = Add(L"dev", L"12", L"s");
    // An empty signal is refused here, whereas UpdatePostedSignal below accepts one and leaves the
    // stored signal as it is.
    EXPECT_FALSE(m_provider->UpdateLastStatusSignal(id, L""));
    EXPECT_FALSE(m_provider->UpdateLastStatusSignal(-1, L"<Signal/>"));
    EXPECT_TRUE(m_provider->UpdateLastStatusSignal(id, L"<Signal/>"));
    EXPECT_FALSE(m_provider->UpdatePostedSignal(-1, L"<Signal/>", true, L"<Response/>"));
    EXPECT_TRUE(m_provider->UpdatePostedSignal(id, L"", false, L"<Response/>"));
    // The post was reported as not delivered, and false is stored as 0.
    EXPECT_EQ("0", Value("SELECT LASTSIGSENDSTATUS FROM STATSSUBS"));
    std::vector<StatusSubTableRecord> records;
    // The flag picks rows by their stored send status. This row has 0, so it is absent from the
    // list for true and present in the one for false. An empty list still counts as a successful
    // read.
    EXPECT_TRUE(m_provider->GetRecords(true, records));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(m_provider->GetRecords(false, records));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(L"<Signal/>", records[0].m_lastSignal);
    EXPECT_EQ(L"<Response/>", records[0].m_response);
}

TEST_F(StatusSubProviderTest, APostedSignalIsStoredInOneStatementOnItsRowOnly)
{
    const int id = Add(L"dev", L"12", L"s");
    // Both rows have the same device, entry and sender, so only the row id tells them apart. An
    // update with too wide a condition would change this one as well.
    const int other = Add(L"dev", L"12", L"s");
    ASSERT_TRUE(m_provider->UpdatePostedSignal(other, L"<Other/>", true, L"<OtherResponse/>"));
    // Each case writes the row the case before left.
    struct Case
    {
        const char* name;
        const wchar_t* signal;
        bool delivered;
        const wchar_t* response;
        const char* stored; // LASTSIG | LASTSIGSENDSTATUS | RESPONSE afterwards
    };
    // The order of the cases matters, since each expected text includes what earlier ones stored.
    // In the last case the signal stays at n='3' from the failed post while the send status goes
    // from 0 to 1, so the status is written even when the signal is empty.
    const Case cases[] = {
        {"a delivered post with an answer", L"<S n='1'/>", true, L"<R n='1'/>", "<S n='1'/>|1|<R n='1'/>"},
        {"an empty answer keeps the stored one", L"<S n='2'/>", true, L"", "<S n='2'/>|1|<R n='1'/>"},
        {"a failed post", L"<S n='3'/>", false, L"", "<S n='3'/>|0|<R n='1'/>"},
        {"an empty signal keeps the stored one", L"", true, L"<R n='4'/>", "<S n='3'/>|1|<R n='4'/>"},
    };
    // CONCAT_WS leaves out NULL columns, so a missing value shortens the text and the comparison
    // fails.
    const auto stored = [this](int row) {
        return Value("SELECT CONCAT_WS('|', LASTSIG, LASTSIGSENDSTATUS, RESPONSE) FROM STATSSUBS WHERE ID = " +
                     std::to_string(row));
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CLogCapture log;
        EXPECT_TRUE(m_provider->UpdatePostedSignal(id, test.signal, test.delivered, test.response));
        // The list has one entry although the call sets several columns, so it serves here as a
        // count of the UPDATE statements. The capture is new in each round and sees no earlier
        // writes.
        EXPECT_EQ(1u, WrittenColumns(log, "STATSSUBS").size()) << "one UPDATE";
        EXPECT_EQ(test.stored, stored(id));
        EXPECT_EQ("<Other/>|1|<OtherResponse/>", stored(other));
    }
}

TEST_F(StatusSubProviderTest, GetRecordsMatchesAllOrAnyOfTheGivenIds)
{
    // The rows overlap on purpose: a and b share sender and job, a and c share entry and part. A
    // lookup by two ids thus gives different results for "all" and for "any".
    const int a = Add(L"dev", L"12", L"s1", L"job", L"p1");
    const int b = Add(L"dev", L"13", L"s1", L"job", L"p2");
    const int c = Add(L"dev", L"12", L"s2", L"other", L"p1");
    const int d = Add(L"dev", L"14", L"s3", L"other", L"");
    struct Case
    {
        const wchar_t* queueEntry;
        const wchar_t* sender;
        const wchar_t* job;
        const wchar_t* part;
        bool matchAll;
        std::vector<int> ids;
    };
    // With entry 12 and sender s1, row a matches both, b only the sender and c only the entry:
    // matching all gives {a}, matching any gives {a, b, c}. Empty ids take no part in the
    // condition, so four empty ones list the whole table. A value found nowhere gives an empty
    // list, not a failure.
    const Case cases[] = {
        {L"", L"s1", L"", L"", true, {a, b}},
        {L"12", L"s1", L"", L"", true, {a}},
        {L"12", L"s1", L"", L"", false, {a, b, c}},
        {L"", L"", L"job", L"p1", true, {a}},
        {L"", L"", L"", L"", true, {a, b, c, d}},
        {L"99", L"", L"", L"", false, {}},
    };
    for (const Case& k : cases)
    {
        std::vector<StatusSubTableRecord> records;
        EXPECT_TRUE(m_provider->GetRecords(k.queueEntry, k.sender, k.job, k.part, k.matchAll, records));
        EXPECT_EQ(k.ids, Ids(records)) << k.queueEntry << "/" << k.sender << "/" << k.job << "/" << k.matchAll;
    }
    std::vector<StatusSubTableRecord> records;
    EXPECT_TRUE(m_provider->GetRecords(L"dev", L"12", records));
    EXPECT_EQ((std::vector<int>{a, c}), Ids(records));
    // The start value -1 cannot be a count, so a call that writes nothing is noticed.
    int count = -1;
    EXPECT_TRUE(m_provider->GetRecordsCount(count));
    EXPECT_EQ(4, count);
}

TEST_F(StatusSubProviderTest, DueTimedSubscriptionsHaveARepeatTimeAndAPastUpdate)
{
    // Only row 1 meets both conditions. Row 2 has no repeat time, row 3 an update far in the
    // future and row 4 no update at all. The distant years keep the result independent of the day
    // the test runs.
    ASSERT_TRUE(Sql("INSERT INTO STATSSUBS (ID, REPEATTIME, LASTUPDATE) VALUES (1, 10, '2000-01-01 00:00:00'),"
                    " (2, NULL, '2000-01-01 00:00:00'), (3, 10, '2999-01-01 00:00:00'), (4, 10, NULL)"));
    std::vector<StatusSubTableRecord> records;
    EXPECT_TRUE(m_provider->GetRecords(records));
    EXPECT_EQ(std::vector<int>{1}, Ids(records));
}

TEST_F(StatusSubProviderTest, NeedStatusSubscriptionForJobsAndDevices)
{
    int count = -1;
    EXPECT_TRUE(m_provider->GetRecordsCount(count));
    EXPECT_EQ(0, count);
    Add(L"dev", L"12", L"s", L"job", L"anypart");
    const int globalBrief = Add(L"agent", L"-1", L"s1");
    const int globalFull = Add(L"agent", L"-1", L"s2", L"", L"", L"Full");

    CLogCapture log;
    // Without a job the answer is no at once. The log check after it shows that no query was run
    // for it.
    EXPECT_FALSE(m_provider->NeedStatusSubscription(L"12", L"", L"", L"s"));
    EXPECT_FALSE(log.Contains(L"Before ExecuteQuery()"));
    EXPECT_FALSE(m_provider->NeedStatusSubscription(L"12", L"job", L"", L"s"));
    EXPECT_FALSE(m_provider->NeedStatusSubscription(L"12", L"job", L"anypart", L"s"));
    // The stored row has the part "anypart". An empty part matches it, but a different part does
    // not, so a subscription is still needed. An empty queue entry, in the next call, does not
    // match the stored entry 12 either.
    EXPECT_TRUE(m_provider->NeedStatusSubscription(L"12", L"job", L"otherpart", L"s"));
    EXPECT_TRUE(m_provider->NeedStatusSubscription(L"", L"job", L"", L"s"));

    struct Case
    {
        const wchar_t* device;
        const wchar_t* sender;
        const wchar_t* job;
        // Mode 0 looks for the job's own subscription, 1 for a global one without a job detail
        // level and 2 for a global one with the level Full.
        int mode;
        bool need;
        int id;
    };
    // Sender s1 has only the plain global row, so mode 1 finds it and mode 2 still needs one. For
    // s2 it is the other way round, and s9 has neither.
    const Case cases[] = {
        {L"dev", L"s", L"job", 0, false, -1}, {L"dev", L"t", L"job", 0, true, -1},
        {L"agent", L"s1", L"", 1, false, globalBrief}, {L"agent", L"s2", L"", 1, true, -1},
        {L"agent", L"s2", L"", 2, false, globalFull}, {L"agent", L"s1", L"", 2, true, -1},
        {L"agent", L"s9", L"", 1, true, -1},
    };
    for (const Case& k : cases)
    {
        StatusSubTableRecord record;
        record.m_deviceId = k.device;
        record.m_queueEntryId = L"12";
        record.m_senderId = k.sender;
        record.m_jobId = k.job;
        EXPECT_EQ(k.need, m_provider->NeedStatusSubscription(record, k.mode)) << k.sender << k.mode;
        // When a global row already serves the request, its id is put into the record. In the
        // other cases, mode 0 included, the id stays -1.
        EXPECT_EQ(k.id, record.m_id);
    }

    Add(L"other", L"-1", L"s3");
    std::vector<StatusSubTableRecord> records;
    // An empty device stands for all devices. The flag true picks the global rows without job
    // details, here those of s1 and s3, and false picks the one with Full.
    EXPECT_TRUE(m_provider->GetGlobalSubscriptionRecords(L"", L"-1", records, true, L""));
    EXPECT_EQ(2u, records.size());
    records.clear();
    EXPECT_TRUE(m_provider->GetGlobalSubscriptionRecords(L"agent", L"-1", records, false, L""));
    EXPECT_EQ(std::vector<int>{globalFull}, Ids(records));
}

// A job signal's subscriptions come in one read and are those the two
// lookups (the sender's global ones with job details, else the entry's)
// would find; an entry without sender reaches no other front end's global
// ones.
TEST_F(StatusSubProviderTest, JobSignalRecordsAreTheGlobalOnesElseTheEntrysInOneRead)
{
    const int globalFull = Add(L"agent", L"-1", L"s1", L"", L"", L"Full");
    const int anonymousFull = Add(L"agent", L"-1", L"", L"", L"", L"Full");
    Add(L"agent", L"-1", L"s1");
    const int globalBrief = Add(L"agent", L"-1", L"s2");
    Add(L"other", L"-1", L"s3", L"", L"", L"Full");
    const int part1 = Add(L"dev", L"12", L"s2", L"j", L"p1");
    const int part2 = Add(L"dev", L"12", L"s2", L"j", L"p2");
    // The trailing space makes this a different text, yet the cases below expect the row for entry
    // 12: the lookup by entry treats "12 " and "12" as equal.
    const int padded = Add(L"dev", L"12 ", L"s2", L"j", L"p1");
    Add(L"dev", L"13", L"s2", L"j", L"p1");
    struct Case
    {
        const wchar_t* queueEntry;
        const wchar_t* sender;
        const wchar_t* job;
        const wchar_t* part;
        std::vector<int> ids;
    };
    // Sender s1 has a global row with details, which hides the entry's own rows. Sender s2 has
    // only a plain global row, so its entry's rows are used: part1 and padded for p1, and part2 as
    // well when no part is given. For s9 neither lookup finds a row.
    const Case cases[] = {
        {L"12", L"s1", L"j", L"p1", {globalFull}},
        {L"12", L"s2", L"j", L"p1", {part1, padded}},
        {L"12", L"s2", L"j", L"", {part1, part2, padded}},
        {L"12", L"", L"j", L"p1", {anonymousFull}},
        {L"13", L"s9", L"", L"", {}},
        {L"-1", L"s2", L"", L"", {globalBrief}},
    };
    for (const Case& k : cases)
    {
        TicketTableRecord entry;
        entry.m_queueEntryId = k.queueEntry;
        entry.m_senderId = k.sender;
        entry.m_jobId = k.job;
        entry.m_jobPartId = k.part;
        std::vector<StatusSubTableRecord> twoReads;
        // Builds the reference answer with two separate lookups, the entry's own rows being read
        // only when there is no global one. This happens before the log capture is opened, so
        // these reads are not counted below.
        m_provider->GetGlobalSubscriptionRecords(L"agent", L"-1", twoReads, false, k.sender);
        if (twoReads.empty())
            m_provider->GetRecords(k.queueEntry, k.sender, k.job, k.part, true, twoReads);

        CLogCapture log;
        std::vector<StatusSubTableRecord> records;
        EXPECT_TRUE(m_provider->GetJobSignalRecords(L"agent", L"-1", entry, records));
        const std::vector<std::wstring> lines = log.Messages();
        // One such line is logged for each query, so counting them gives the number of reads.
        const auto reads = std::count_if(lines.begin(), lines.end(), [](const std::wstring& line) {
            return line.find(L"Before ExecuteQuery()") != std::wstring::npos;
        });
        EXPECT_EQ(1, reads);
        EXPECT_EQ(k.ids, Ids(records)) << k.queueEntry << "/" << k.sender << "/" << k.part;
        // Without a sender the global read would take every sender's.
        if (*k.sender)
        {
            EXPECT_EQ(Ids(twoReads), Ids(records)) << k.queueEntry << "/" << k.sender << "/" << k.part;
        }
    }

    // Without the entry's id the lookup would reach every job's subscribers.
    std::vector<StatusSubTableRecord> records;
    EXPECT_FALSE(m_provider->GetJobSignalRecords(L"agent", L"-1", TicketTableRecord(), records));
    EXPECT_TRUE(records.empty());
}

// What the signal makers and the posting read of a job signal's
// subscriptions comes back as stored, for a global and an own row.
TEST_F(StatusSubProviderTest, JobSignalRecordsCarryEveryFieldASignalReads)
{
    using Text = std::wstring StatusSubTableRecord::*;
    // Pointers to members let one loop compare all these fields. The column name serves only to
    // label a failure.
    const std::pair<const char*, Text> read[] = {
        {"URL", &StatusSubTableRecord::m_url},
        {"STATSUBS", &StatusSubTableRecord::m_subscription},
        {"DEVICEID", &StatusSubTableRecord::m_deviceId},
        {"QENTRYID", &StatusSubTableRecord::m_queueEntryId},
        {"JOBID", &StatusSubTableRecord::m_jobId},
        {"JOBPARTID", &StatusSubTableRecord::m_jobPartId},
        {"JOBDETAIL", &StatusSubTableRecord::m_jobDetailLevel},
        {"SENDERID", &StatusSubTableRecord::m_senderId},
    };
    TicketTableRecord entry;
    entry.m_queueEntryId = L"12";
    entry.m_senderId = L"sender";
    entry.m_jobId = L"j";
    entry.m_jobPartId = L"p";
    // The entry's own row, then a global one, which takes over.
    for (const bool global : {false, true})
    {
        // In the second round both rows are in the table, yet exactly one record is expected, the
        // global one. Full sets the job detail level, without which the global row would not take
        // precedence.
        StatusSubTableRecord stored = global ? Full(L"agent", L"-1", L"", L"", L"http://global/")
                                             : Full(L"dev", L"12", L"j", L"p", L"http://own/");
        ASSERT_TRUE(m_provider->AddRecord(&stored));
        std::vector<StatusSubTableRecord> records;
        EXPECT_TRUE(m_provider->GetJobSignalRecords(L"agent", L"-1", entry, records));
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(stored.m_id, records[0].m_id);
        for (const auto& [column, field] : read)
            EXPECT_EQ(stored.*field, records[0].*field) << column << " of " << stored.m_url;
    }
}

TEST_F(StatusSubProviderTest, RemoveRecordsDeletesTheRowsOfTheUrlMatchingTheSetIds)
{
    // Two rows must survive, each failing one condition: this one has the URL but another sender,
    // and otherUrl has the sender but another URL.
    const int keep = Add(L"dev", L"12", L"s1", L"job", L"", L"", L"http://a");
    Add(L"dev", L"13", L"s2", L"job", L"", L"", L"http://a");
    Add(L"dev", L"14", L"s2", L"job", L"", L"", L"http://a");
    const int otherUrl = Add(L"dev", L"15", L"s2", L"job", L"", L"", L"http://b");

    StatusSubTableRecord stop;
    // A record with nothing set is refused; it would give no condition to limit the delete.
    EXPECT_FALSE(m_provider->RemoveRecords(stop));
    stop.m_url = L"http://a";
    stop.m_senderId = L"s2";
    EXPECT_TRUE(m_provider->RemoveRecords(stop));
    // The second call finds nothing left to delete and still succeeds, so the result does not tell
    // whether rows were removed.
    EXPECT_TRUE(m_provider->RemoveRecords(stop));
    std::vector<StatusSubTableRecord> records;
    m_provider->GetRecords(L"", L"", L"", L"", true, records);
    EXPECT_EQ((std::vector<int>{keep, otherUrl}), Ids(records));
    EXPECT_TRUE(m_provider->DeleteRecord(keep));
    EXPECT_FALSE(m_provider->DeleteRecord(-1));
}

TEST_F(StatusSubProviderTest, IsSubscribedWhileTheRowSendsToTheUrl)
{
    const int id = Add(L"dev", L"12", L"s1", L"job", L"", L"", L"http://a/x");
    // This row had the same URL as the other, so a "not subscribed" for it can only come from its
    // deletion.
    const int removed = Add(L"dev", L"13", L"s1", L"job", L"", L"", L"http://a/x");
    EXPECT_TRUE(m_provider->DeleteRecord(removed));
    const struct
    {
        int id;
        const wchar_t* url;
        bool subscribed;
    } cases[] = {
        {id, L"http://a/x", true}, {id, L"http://a/X", false}, {id, L"", false}, {removed, L"http://a/x", false}};
    for (const auto& test : cases)
    {
        // Starts as the opposite of the expected answer, so a call that leaves it untouched fails
        // the check.
        bool subscribed = !test.subscribed;
        // The return value says that the lookup worked, and the answer is in the last argument: a
        // deleted row gives true with subscribed set to false. The URL is compared with case, so
        // a/X does not match a/x.
        EXPECT_TRUE(m_provider->IsSubscribed(test.id, test.url, subscribed));
        EXPECT_EQ(subscribed, test.subscribed) << test.id << " " << test.url;
    }
}
