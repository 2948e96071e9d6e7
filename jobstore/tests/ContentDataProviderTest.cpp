/*
 * Tests the content provider against a real database table: each test stores rows through
 * AddRecord, then checks what the provider's reads, searches, updates and deletes make of them.
 * Some results are also checked from outside, by plain SQL or by the columns captured in the log.
 * Expected paths differ from the given ones because adding a row turns backslashes into forward
 * slashes. Output vectors often start with one element, to show that results are appended rather
 * than replacing what is there.
 */
#include "JobStoreTestDatabase.h"

#include "ContentDataProvider.h"

#include <algorithm>
#include <set>

class ContentProviderTest : public JobStoreDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the provider is built on its
        // m_interface.
        JobStoreDatabaseTest::SetUp();
        m_provider = std::make_unique<CContentDataProvider>(m_interface.get());
    }

    // Sets the fields a caller supplies and leaves m_contentId to AddRecord. The backslashes in
    // both paths make the slash conversion visible, and the accented letter in the display name
    // shows whether text survives the round trip.
    static ContentTableRecord Full(const std::wstring& queueEntry, const std::wstring& run)
    {
        ContentTableRecord record;
        record.m_runId = run;
        record.m_queueEntryId = queueEntry;
        record.m_remoteUrl = L"cid:part1@example";
        record.m_cachedFilePath = L"C:\\spool\\a.pdf";
        record.m_cacheState = 1;
        record.m_displayName = L"a \u00e9.pdf";
        record.m_pageCount = 3;
        record.m_fileType = L"application/pdf";
        record.m_cacheDate = TimeStamp(2026, 12, 1, 1, 2, 3);
        record.m_lastModificationDate = TimeStamp(2026, 11, 30, 4, 5, 6);
        record.m_previewRemoteUrl = L"http://front/p.png";
        record.m_previewCachedFilePath = L"\\\\share\\p.png";
        return record;
    }

    std::unique_ptr<CContentDataProvider> m_provider;
};

TEST_F(ContentProviderTest, AddRecordStoresPathsWithForwardSlashesAndReadsTheRowBack)
{
    ContentTableRecord record = Full(L"12", L"r1");
    CLogCapture log;
    ASSERT_TRUE(m_provider->AddRecord(&record));
    EXPECT_EQ(1, record.m_contentId);
    EXPECT_EQ(L"C:\\spool\\a.pdf", record.m_cachedFilePath); // the record stays as given
    // The order of the columns is compared too. The content id is not among them, although the row
    // gets one.
    EXPECT_EQ((std::vector<std::string>{"QENTRYID", "RUN_ID", "REMOTEURL", "CACFILEPATH", "PREVIEWREMOTEURL",
                                        "PREVIEWCACFILEPATH", "CACHESTAT", "DISPLAYNAME", "NPAGES", "FILETYPE",
                                        "CACHEDATE", "LASTMODDATE"}),
              WrittenColumns(log, "CONTENT"));

    ContentTableRecord read;
    ASSERT_TRUE(m_provider->GetRecord(1, &read));
    EXPECT_EQ(L"C:/spool/a.pdf", read.m_cachedFilePath);
    EXPECT_EQ(L"//share/p.png", read.m_previewCachedFilePath);
    EXPECT_EQ(1, read.m_contentId);
    EXPECT_EQ(L"r1", read.m_runId);
    EXPECT_EQ(L"12", read.m_queueEntryId);
    EXPECT_EQ(record.m_remoteUrl, read.m_remoteUrl);
    EXPECT_EQ(1, read.m_cacheState);
    EXPECT_TRUE(record.m_displayName == read.m_displayName);
    EXPECT_EQ(3, read.m_pageCount);
    EXPECT_EQ(record.m_fileType, read.m_fileType);
    EXPECT_EQ(record.m_cacheDate, read.m_cacheDate);
    EXPECT_EQ(record.m_lastModificationDate, read.m_lastModificationDate);
    EXPECT_EQ(record.m_previewRemoteUrl, read.m_previewRemoteUrl);

    // An update writes the paths as they are.
    EXPECT_TRUE(m_provider->UpdateRecord(1, record));
    ASSERT_TRUE(m_provider->GetRecord(1, &read));
    EXPECT_EQ(L"C:\\spool\\a.pdf", read.m_cachedFilePath);
}

// A field left at its unset value must not reach the table, and a column without a value must not
// overwrite the field it is read into.
TEST_F(ContentProviderTest, OnlySetFieldsAreWritten)
{
    ContentTableRecord record;
    record.m_queueEntryId = L"12";
    CLogCapture log;
    ASSERT_TRUE(m_provider->AddRecord(&record));
    EXPECT_EQ(std::vector<std::string>{"QENTRYID"}, WrittenColumns(log, "CONTENT"));
    EXPECT_EQ(1, record.m_contentId);

    ContentTableRecord read;
    // The row has no RUN_ID, so this text must survive the read; the page count and cache state
    // likewise keep their -1.
    read.m_runId = L"kept";
    ASSERT_TRUE(m_provider->GetRecord(record.m_contentId, &read));
    EXPECT_EQ(L"kept", read.m_runId);
    EXPECT_EQ(-1, read.m_pageCount);
    EXPECT_EQ(-1, read.m_cacheState);
    EXPECT_TRUE(read.m_cacheDate.IsZero());

    ContentTableRecord nothing;
    // Forgets the columns logged by the insert, so that the later check sees those of the updates
    // alone. The two refused updates before it must therefore write none.
    log.Clear();
    EXPECT_FALSE(m_provider->UpdateRecord(record.m_contentId, nothing));
    EXPECT_FALSE(m_provider->UpdateRecord(-1, record));
    ContentTableRecord pages;
    pages.m_pageCount = 3;
    EXPECT_TRUE(m_provider->UpdateRecord(record.m_contentId, pages));
    EXPECT_EQ(std::vector<std::string>{"NPAGES"}, WrittenColumns(log, "CONTENT"));
}

TEST_F(ContentProviderTest, ListsFindsAndDeletesTheRowsOfAQueueEntry)
{
    // Entry 12 gets three rows, two of them with the same run r2, which makes a search by entry
    // and run ambiguous.
    ContentTableRecord a = Full(L"12", L"r1"), b = Full(L"12", L"r2"), c = Full(L"13", L"r1"), d = Full(L"12", L"r2");
    for (ContentTableRecord* record : {&a, &b, &c, &d})
        ASSERT_TRUE(m_provider->AddRecord(record));

    std::vector<ContentTableRecord> records(1);
    EXPECT_TRUE(m_provider->GetRecords(L"12", records));
    // One element was there before and three rows were appended, 1 + 3 = 4; the rows come in the
    // order they were added.
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ((std::vector<int>{a.m_contentId, b.m_contentId, d.m_contentId}),
              (std::vector<int>{records[1].m_contentId, records[2].m_contentId, records[3].m_contentId}));
    // An entry without rows is a success that appends nothing, whereas an empty entry id is
    // refused with a log line.
    EXPECT_TRUE(m_provider->GetRecords(L"99", records));
    EXPECT_EQ(4u, records.size());
    CLogCapture log;
    EXPECT_FALSE(m_provider->GetRecords(L"", records));
    EXPECT_TRUE(log.Contains(L"CContentDataProvider::GetRecords()-> Empty QueuEntry"));

    EXPECT_EQ(c.m_contentId, m_provider->GetContentId(L"13", L"r1"));
    EXPECT_EQ(-1, m_provider->GetContentId(L"12", L"r2")); // two rows
    EXPECT_EQ(-1, m_provider->GetContentId(L"12", L"r9"));

    // A failed search returns -1, which DeleteRecord refuses, so the two calls can be chained
    // without a check between them.
    EXPECT_FALSE(m_provider->DeleteRecord(m_provider->GetContentId(L"12", L"r9")));
    EXPECT_TRUE(log.Contains(L"CContentDataProvider::DeleteRecord() Failed since contentID == -1"));
    EXPECT_TRUE(m_provider->DeleteRecord(m_provider->GetContentId(L"12", L"r1")));
    ContentTableRecord read;
    EXPECT_FALSE(m_provider->GetRecord(a.m_contentId, &read));
    EXPECT_FALSE(m_provider->GetRecord(-1, &read));
    EXPECT_EQ("3", Value("SELECT COUNT(*) FROM CONTENT"));
}

// Paths (or names) that no row names, with those asked for among them,
// enough of them for several queries.
std::vector<std::wstring> Among(const std::vector<std::wstring>& asked, const std::wstring& prefix)
{
    std::vector<std::wstring> texts;
    for (int n = 0; n < 450; ++n)
        texts.push_back(prefix + std::to_wstring(n) + L"_0.pdf");
    // Puts one asked text near the front and the rest at the very end, so hits must be found in
    // the first and the last query alike. The list of asked texts must not be empty. Seven asked
    // texts give 450 + 7 = 457.
    texts.insert(texts.begin() + 1, asked.front());
    texts.insert(texts.end(), asked.begin() + 1, asked.end());
    return texts;
}

// Asked paths are compared after their backslashes are turned, and found ones are reported in the
// stored form, so C:\cache\5_1.pdf comes back as C:/cache/5_1.pdf. Different case, a doubled slash
// and a percent sign must not match.
TEST_F(ContentProviderTest, StoredCachedFilesAreThoseARowNamesByTheWholePath)
{
    ContentTableRecord record = Full(L"12", L"r1");
    record.m_cachedFilePath = L"/var/cache/17_3.pdf";
    ASSERT_TRUE(m_provider->AddRecord(&record));
    ContentTableRecord other = Full(L"13", L"r1");
    other.m_cachedFilePath = L"C:\\cache\\5_1.pdf";
    ASSERT_TRUE(m_provider->AddRecord(&other));

    std::set<std::wstring> stored;
    EXPECT_TRUE(m_provider->GetStoredCachedFiles(
        Among({L"/var/cache/17_3.pdf", L"C:\\cache\\5_1.pdf", L"/var/cache/17_3.PDF", L"/var/cache/%", L"",
               L"/var/cache//17_3.pdf", L"\\share\\p.png"},
              L"/var/cache/"),
        stored));
    EXPECT_EQ((std::set<std::wstring>{L"/var/cache/17_3.pdf", L"C:/cache/5_1.pdf"}), stored);

    // Once its row is gone, the path must no longer be reported, even though it was found a moment
    // ago.
    ASSERT_TRUE(m_provider->DeleteRecord(record.m_contentId));
    stored.clear();
    EXPECT_TRUE(m_provider->GetStoredCachedFiles({L"/var/cache/17_3.pdf"}, stored));
    EXPECT_TRUE(stored.empty());
}

// A name counts as stored when it is the whole last part of either path, whatever the folder.
// 9_9.pdf is found through a preview path and 8_8.pdf through a path with no folder at all.
TEST_F(ContentProviderTest, StoredFileNamesAreThoseThatEndARowsCachedOrPreviewPathInAnyFolder)
{
    const struct
    {
        const wchar_t* cached;
        const wchar_t* preview;
    } rows[] = {{L"/old/cache/17_3.pdf", L""},
                {L"/x/files/a.pdf", L"cache//9_9.pdf"},
                {L"/x/117_4.pdf", L"/x/1725.pdf"},
                {L"8_8.pdf", L""}};
    int run = 0;
    for (const auto& row : rows)
    {
        // Overwrites both paths of the full record, so that no other path can produce a match.
        ContentTableRecord record = Full(L"12", L"r" + std::to_wstring(++run));
        record.m_cachedFilePath = row.cached;
        record.m_previewCachedFilePath = row.preview;
        ASSERT_TRUE(m_provider->AddRecord(&record));
    }
    // More rows than one page holds, the last of them naming a file.
    ASSERT_TRUE(Sql("SET STATEMENT max_recursive_iterations = 100000 FOR "
                    "INSERT INTO CONTENT (CONTENTID, CACFILEPATH) SELECT i, CONCAT('/far/', i, '.pdf') FROM "
                    "(WITH RECURSIVE n (i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 20100) "
                    "SELECT i FROM n) AS numbers"));
    // "17_4.pdf" ends a path, but not after its folder; "17_5.pdf" matches
    // "1725.pdf" only as a pattern, "%" every path.
    const std::vector<std::wstring> asked = {L"17_3.pdf", L"9_9.pdf", L"8_8.pdf", L"20100.pdf", L"17_4.pdf",
                                             L"17_5.pdf", L"%",       L"",        L"a"};
    // A few names are looked for in one statement, many by reading every row.
    for (const std::vector<std::wstring>& names : {asked, Among(asked, L"x")})
    {
        // A fresh set for each round, so hits from the short list cannot hide misses in the long
        // one. Both ways of searching must give the same four names.
        std::set<std::wstring> stored;
        EXPECT_TRUE(m_provider->GetStoredFileNames(names, stored));
        EXPECT_EQ((std::set<std::wstring>{L"17_3.pdf", L"9_9.pdf", L"8_8.pdf", L"20100.pdf"}), stored)
            << names.size();
    }
}

// Only a stored 0 counts as uncached; a row whose state was never written must be left out, as
// must states 1 and 2. Of the five cases, the first row of entry 1 and the row of entry 3 remain.
TEST_F(ContentProviderTest, UncachedRecordsAreTheRowsWithCacheStateZeroOfEveryEntry)
{
    struct SCase
    {
        const wchar_t* queueEntry;
        int cacheState; // -1: none stored
        bool listed;
    };
    const SCase cases[] = {{L"1", 0, true}, {L"1", 1, false}, {L"2", -1, false}, {L"3", 0, true}, {L"4", 2, false}};
    std::vector<std::pair<int, std::wstring>> expected;
    for (const SCase& test : cases)
    {
        ContentTableRecord record = Full(test.queueEntry, L"r");
        record.m_cacheState = test.cacheState;
        ASSERT_TRUE(m_provider->AddRecord(&record));
        // The id is known only after AddRecord has filled it in, so the expected pair is built
        // here and not in the table of cases.
        if (test.listed)
            expected.emplace_back(record.m_contentId, test.queueEntry);
    }
    std::vector<ContentTableRecord> rows(1);
    ASSERT_TRUE(m_provider->GetUncachedRecords(rows));
    ASSERT_EQ(expected.size() + 1, rows.size()); // appended
    std::vector<std::pair<int, std::wstring>> listed;
    // Starts at 1 to pass over the element that was in the vector before the call.
    for (size_t i = 1; i < rows.size(); ++i)
    {
        EXPECT_EQ(0, rows[i].m_cacheState);
        EXPECT_EQ(L"C:/spool/a.pdf", rows[i].m_cachedFilePath);
        listed.emplace_back(rows[i].m_contentId, rows[i].m_queueEntryId);
    }
    // The test does not depend on the order of the returned rows. The expected pairs need no
    // sorting, as ids grow with each row added.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(expected, listed);
}
