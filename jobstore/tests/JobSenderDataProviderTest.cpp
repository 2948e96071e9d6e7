/*
 * Checks the store of job senders, a set of query id and URL pairs held in memory and mirrored in
 * a file as two parallel arrays. Tests change the set through the provider and then read the file
 * on their own, or build a second provider on the same file as a restart would. No database takes
 * part. The later tests cover uneven or doubled file contents and writes that fail, where the set
 * in memory keeps working and the file catches up with the next change.
 */
#include "JobSenderDataProvider.h"

#include "FileWritesFail.h"
#include "LogCapture.h"
#include "ticket/TicketAccessApi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

class JobSenderSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(TEST_WORK_DIR);
        // Each test has a file named after itself, so tests cannot see one another's pairs. A file
        // from an earlier run is removed, because a provider loads what it finds.
        m_file = std::string(TEST_WORK_DIR) + "/QueryURL-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove(m_file);
    }

    // The file's arrays as element pairs.
    std::vector<std::pair<std::string, std::string>> FilePairs()
    {
        // Opens the file separately from the provider, so the result is what was really written
        // and not what the provider remembers.
        HSTICKET_ACCESS ticket = CreateTicket(m_file.c_str());
        std::vector<std::string> ids, urls;
        static_cast<const STICKET_READ*>(ticket)->GetVectorParameter("QZ/QUERYID", ids);
        static_cast<const STICKET_READ*>(ticket)->GetVectorParameter("QZ/URL", urls);
        DestroyTicket(ticket);
        std::vector<std::pair<std::string, std::string>> pairs;
        // Elements at the same index form a pair, and whatever the longer array has beyond the
        // shorter one is left out.
        for (size_t i = 0; i < ids.size() && i < urls.size(); ++i)
            pairs.emplace_back(ids[i], urls[i]);
        return pairs;
    }

    // Takes the two arrays apart, so a test can write lengths that do not match.
    void WriteFile(const std::vector<std::string>& ids, const std::vector<std::string>& urls)
    {
        HSTICKET_ACCESS ticket = CreateTicket(m_file.c_str());
        const STICKET_MODIFY& t = *static_cast<const STICKET_MODIFY*>(ticket);
        for (const std::string& id : ids)
            ASSERT_TRUE(t.AddParameter("QZ/QUERYID", id));
        for (const std::string& url : urls)
            ASSERT_TRUE(t.AddParameter("QZ/URL", url));
        DestroyTicket(ticket);
    }

    static CJobSenderData Pair(const wchar_t* id, const wchar_t* url) { return CJobSenderData(id, url); }

    std::string m_file;
};

using FilePairList = std::vector<std::pair<std::string, std::string>>;

TEST_F(JobSenderSetTest, KeepsEachPairOnceInTheSetAndTheFile)
{
    CLogCapture log;
    CJobSenderDataProvider senders(m_file);
    // A file that does not exist yet counts as an empty set.
    EXPECT_TRUE(log.Contains(L"Got 0 Records"));
    // Same URL but different ids: a pair is a duplicate only if both parts are equal, so q1 is
    // kept once and q2 beside it.
    CJobSenderData q1 = Pair(L"Q1", L"http://u"), q2 = Pair(L"Q2", L"http://u");
    senders.AddRecord(q1);
    senders.AddRecord(q1);
    senders.AddRecord(q2);
    EXPECT_EQ((FilePairList{{"Q1", "http://u"}, {"Q2", "http://u"}}), FilePairs());

    CJobSenderData found;
    EXPECT_TRUE(senders.GetRecord(L"http://u", found));
    // Two pairs have this URL, and the one with the smaller id is returned.
    EXPECT_EQ(L"Q1", found.m_queryId);
    EXPECT_FALSE(senders.GetRecord(L"http://none", found));
    // A search without a match leaves the caller's record alone.
    EXPECT_EQ(L"Q1", found.m_queryId);
}

TEST_F(JobSenderSetTest, FindsByQueryIdTheSmallestUrl)
{
    CJobSenderDataProvider senders(m_file);
    // The larger URL goes in first, so the result cannot come from the order of adding. The URL of
    // R sorts before both but belongs to another id and must not be picked.
    for (CJobSenderData pair : {Pair(L"Q", L"http://b"), Pair(L"Q", L"http://a"), Pair(L"R", L"http://0")})
        senders.AddRecord(pair);
    CJobSenderData found;
    EXPECT_TRUE(senders.GetRecordByQueryId(L"Q", found));
    EXPECT_EQ(L"http://a", found.m_url);
    EXPECT_FALSE(senders.GetRecordByQueryId(L"none", found));
}

// The pair that leaves the set is the one that leaves the file, so a
// restart finds the same set.
TEST_F(JobSenderSetTest, DeleteRemovesTheSamePairFromSetAndFile)
{
    {
        CJobSenderDataProvider senders(m_file);
        for (CJobSenderData pair : {Pair(L"Q1", L"http://u"), Pair(L"Q2", L"http://u"),
                                    Pair(L"Q3", L"http://\u00fcber/\U0001F600")})
            senders.AddRecord(pair);
        CJobSenderData given = Pair(L"Q2", L"http://u");
        EXPECT_TRUE(senders.DeleteRecord(given));
        CJobSenderData found;
        EXPECT_TRUE(senders.GetRecord(L"http://u", found));
        EXPECT_EQ(L"Q2", found.m_queryId);

        // The id alone is not enough: with a URL nobody has, the call returns false and the file
        // stays the same.
        CJobSenderData unknown = Pair(L"Q1", L"http://none");
        const FilePairList before = FilePairs();
        EXPECT_FALSE(senders.DeleteRecord(unknown));
        EXPECT_EQ(before, FilePairs());
    }
    // The file holds UTF-8. The literal is split after \xbc because the letters b and e that
    // follow would be read as further hex digits.
    EXPECT_EQ((FilePairList{{"Q2", "http://u"}, {"Q3", "http://\xc3\xbc" "ber/\xf0\x9f\x98\x80"}}), FilePairs());

    CJobSenderDataProvider restarted(m_file);
    CJobSenderData found;
    EXPECT_TRUE(restarted.GetRecord(L"http://u", found));
    EXPECT_EQ(L"Q2", found.m_queryId);
    EXPECT_FALSE(restarted.GetRecordByQueryId(L"Q1", found));
    EXPECT_TRUE(restarted.GetRecordByQueryId(L"Q3", found));
    EXPECT_EQ(L"http://\u00fcber/\U0001F600", found.m_url);
}

TEST_F(JobSenderSetTest, LoadsThePositionsBothArraysHaveAndEachPairOnce)
{
    // Four ids but three URLs: Q3 has no partner and is not loaded, and positions 0 and 2 hold the
    // same pair.
    WriteFile({"Q1", "Q2", "Q1", "Q3"}, {"http://a", "http://b", "http://a"});
    CJobSenderDataProvider senders(m_file);
    CJobSenderData found;
    EXPECT_TRUE(senders.GetRecordByQueryId(L"Q2", found));
    EXPECT_FALSE(senders.GetRecordByQueryId(L"Q3", found));

    // The doubled pair leaves the file completely.
    CJobSenderData pair = Pair(L"Q1", L"http://a");
    EXPECT_TRUE(senders.DeleteRecord(pair));
    EXPECT_EQ((FilePairList{{"Q2", "http://b"}}), FilePairs());
    // A second copy left in the file would bring the pair back at this restart.
    CJobSenderDataProvider restarted(m_file);
    EXPECT_FALSE(restarted.GetRecord(L"http://a", found));
}

TEST_F(JobSenderSetTest, AFolderThatCannotHoldTheFileLeavesTheSetInMemory)
{
    // The write cannot succeed, but AddRecord has no return value to say so, and the pair is
    // usable from memory.
    CJobSenderDataProvider senders(std::string(TEST_WORK_DIR) + "/no/such/folder/QueryURL");
    CJobSenderData pair = Pair(L"Q1", L"http://u");
    senders.AddRecord(pair);
    CJobSenderData found;
    EXPECT_TRUE(senders.GetRecord(L"http://u", found));
}

TEST_F(JobSenderSetTest, ChangesWhoseWriteFailedAreWrittenWithTheNextChange)
{
    CLogCapture log(0);
    {
        CJobSenderDataProvider senders(m_file);
        CJobSenderData kept = Pair(L"Q1", L"http://u"), gone = Pair(L"Q2", L"http://v");
        // Reaches the file before writes begin to fail, so its later removal is a change the file
        // still has to learn about.
        senders.AddRecord(gone);
        {
            // Writes fail as long as this object lives, which covers one addition and one removal.
            CFileWritesFail full;
            senders.AddRecord(kept);
            // True means the pair left the set, even though the file could not be updated.
            EXPECT_TRUE(senders.DeleteRecord(gone));
        }
        EXPECT_TRUE(log.Contains(L"could not be written"));
        CJobSenderData later = Pair(L"Q3", L"http://w");
        // This write carries the whole backlog: Q1 appears, Q2 disappears and Q3 is added.
        senders.AddRecord(later);
    }
    EXPECT_EQ((FilePairList{{"Q1", "http://u"}, {"Q3", "http://w"}}), FilePairs());
}
