#include "JobStoreTestDatabase.h"

#include "ContentDataProvider.h"

#include <algorithm>

class ContentProviderTest : public JobStoreDatabaseTest
{
protected:
    void SetUp() override
    {
        JobStoreDatabaseTest::SetUp();
        m_provider = std::make_unique<CContentDataProvider>(m_interface.get());
    }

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

TEST_F(ContentProviderTest, OnlySetFieldsAreWritten)
{
    ContentTableRecord record;
    record.m_queueEntryId = L"12";
    CLogCapture log;
    ASSERT_TRUE(m_provider->AddRecord(&record));
    EXPECT_EQ(std::vector<std::string>{"QENTRYID"}, WrittenColumns(log, "CONTENT"));
    EXPECT_EQ(1, record.m_contentId);

    ContentTableRecord read;
    read.m_runId = L"kept";
    ASSERT_TRUE(m_provider->GetRecord(record.m_contentId, &read));
    EXPECT_EQ(L"kept", read.m_runId);
    EXPECT_EQ(-1, read.m_pageCount);
    EXPECT_EQ(-1, read.m_cacheState);
    EXPECT_TRUE(read.m_cacheDate.IsZero());

    ContentTableRecord nothing;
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
    ContentTableRecord a = Full(L"12", L"r1"), b = Full(L"12", L"r2"), c = Full(L"13", L"r1"), d = Full(L"12", L"r2");
    for (ContentTableRecord* record : {&a, &b, &c, &d})
        ASSERT_TRUE(m_provider->AddRecord(record));

    std::vector<ContentTableRecord> records(1);
    EXPECT_TRUE(m_provider->GetRecords(L"12", records));
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ((std::vector<int>{a.m_contentId, b.m_contentId, d.m_contentId}),
              (std::vector<int>{records[1].m_contentId, records[2].m_contentId, records[3].m_contentId}));
    EXPECT_TRUE(m_provider->GetRecords(L"99", records));
    EXPECT_EQ(4u, records.size());
    CLogCapture log;
    EXPECT_FALSE(m_provider->GetRecords(L"", records));
    EXPECT_TRUE(log.Contains(L"CContentDataProvider::GetRecords()-> Empty QueuEntry"));

    EXPECT_EQ(c.m_contentId, m_provider->GetContentId(L"13", L"r1"));
    EXPECT_EQ(-1, m_provider->GetContentId(L"12", L"r2")); // two rows
    EXPECT_EQ(-1, m_provider->GetContentId(L"12", L"r9"));

    EXPECT_FALSE(m_provider->DeleteRecord(m_provider->GetContentId(L"12", L"r9")));
    EXPECT_TRUE(log.Contains(L"CContentDataProvider::DeleteRecord() Failed since contentID == -1"));
    EXPECT_TRUE(m_provider->DeleteRecord(m_provider->GetContentId(L"12", L"r1")));
    ContentTableRecord read;
    EXPECT_FALSE(m_provider->GetRecord(a.m_contentId, &read));
    EXPECT_FALSE(m_provider->GetRecord(-1, &read));
    EXPECT_EQ("3", Value("SELECT COUNT(*) FROM CONTENT"));
}

TEST_F(ContentProviderTest, TellsWhetherARowNamesACachedFile)
{
    ContentTableRecord record = Full(L"12", L"r1");
    record.m_cachedFilePath = L"/var/cache/17_3.pdf";
    ASSERT_TRUE(m_provider->AddRecord(&record));
    const std::pair<std::wstring, bool> cases[] = {
        {L"/var/cache/17_3.pdf", true},
        {L"/var/cache/17_4.pdf", false},
        {L"/var/cache/17_3.PDF", false},
        {L"/var/cache/%", false},
        {L"", false},
    };
    for (const auto& [path, expected] : cases)
    {
        bool stored = !expected;
        EXPECT_TRUE(m_provider->IsCachedFileStored(path, stored)) << path;
        EXPECT_EQ(expected, stored) << path;
    }
    ASSERT_TRUE(m_provider->DeleteRecord(record.m_contentId));
    bool stored = true;
    EXPECT_TRUE(m_provider->IsCachedFileStored(L"/var/cache/17_3.pdf", stored));
    EXPECT_FALSE(stored);
}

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
        if (test.listed)
            expected.emplace_back(record.m_contentId, test.queueEntry);
    }
    std::vector<ContentTableRecord> rows(1);
    ASSERT_TRUE(m_provider->GetUncachedRecords(rows));
    ASSERT_EQ(expected.size() + 1, rows.size()); // appended
    std::vector<std::pair<int, std::wstring>> listed;
    for (size_t i = 1; i < rows.size(); ++i)
    {
        EXPECT_EQ(0, rows[i].m_cacheState);
        EXPECT_EQ(L"C:/spool/a.pdf", rows[i].m_cachedFilePath);
        listed.emplace_back(rows[i].m_contentId, rows[i].m_queueEntryId);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(expected, listed);
}
