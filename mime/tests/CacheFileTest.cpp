/*
 * Tests how cache files get their names and how they come into being on disk. The counter is
 * tested by itself and under threads, then as a piece of the names made from it, and those names
 * are fed back to the recogniser. The tests on real files work in a folder of their own and read
 * mode and content back from disk.
 */
#include "CacheFile.h"
#include "CacheFileNames.h"
#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace
{
TEST(CacheFileCounter, RunsToSixtyThousandThenStartsAgainAtZero)
{
    CCacheFileCounter counter;
    // Both ends are included, so this takes 60001 values, 0 to 60000.
    for (int expected = 0; expected <= CCacheFileCounter::MAX_VALUE; ++expected)
        ASSERT_EQ(expected, counter.Next());
    EXPECT_EQ(0, counter.Next());
    EXPECT_EQ(1, counter.Next());
}

TEST(CacheFileCounter, ThreadsTakingNamesTogetherNeverShareAValue)
{
    CCacheFileCounter counter;
    std::vector<std::vector<std::wstring>> names(4);
    std::vector<std::thread> threads;
    // Each thread appends to a list of its own, so the counter is the one thing they share.
    for (auto& list : names)
        threads.emplace_back([&counter, &list] {
            for (int i = 0; i < 5000; ++i)
                list.push_back(MakeCacheFileName(L"/cache/", counter));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::wstring> distinct;
    for (const auto& list : names)
        distinct.insert(list.begin(), list.end());
    // 4 threads times 5000 names. That is below the counter's 60001 values, so it does not wrap,
    // and a value handed out twice in the same millisecond would leave the set smaller.
    EXPECT_EQ(20000u, distinct.size());
}

TEST(CacheFileName, IsFolderMillisecondsCounterAndPdf)
{
    CCacheFileCounter counter;
    const std::wregex rule(L"/cache/folder/([0-9]{1,10})_([0-9]+)\\.pdf");
    std::wsmatch match;
    for (int expected : {0, 1, 2})
    {
        const std::wstring name = MakeCacheFileName(L"/cache/folder/", counter);
        ASSERT_TRUE(std::regex_match(name, match, rule)) << name;
        // Ten digits could also spell 9999999999; the number must fit in 32 bits, up to
        // 4294967295.
        EXPECT_LE(std::stoull(match[1].str()), 0xFFFFFFFFull);
        EXPECT_EQ(std::to_wstring(expected), match[2].str());
    }
}

TEST(CacheFileName, TheFormOfTheNamesMadeIsRecognisedAndNothingElse)
{
    CCacheFileCounter counter;
    for (int i = 0; i < 3; ++i)
    {
        const std::wstring name = MakeCacheFileName(CacheFileNames::Folder(L"/cache"), counter);
        ASSERT_EQ(0u, name.rfind(L"/cache/", 0)) << name;
        // The folder "/cache/" is 7 characters long; the recogniser takes the bare file name.
        EXPECT_TRUE(CacheFileNames::IsCacheFileName(name.substr(7))) << name;
    }
    for (const wchar_t* name : {L"0_0.pdf", L"4294967295_60000.pdf"})
        EXPECT_TRUE(CacheFileNames::IsCacheFileName(name)) << name;
    // Among these, 12345678901 has eleven digits where ten are allowed, and 123456 has six where
    // 60000 needs five.
    for (const wchar_t* name : {L"", L".pdf", L"_0.pdf", L"1_.pdf", L"1_2.PDF", L"1_2.pdf.part", L"a1_2.pdf",
                                L"1_2_3.pdf", L"12345678901_2.pdf", L"1_123456.pdf", L"1_2.jdf", L"../1_2.pdf",
                                L"1 _2.pdf", L"page.pdf"})
        EXPECT_FALSE(CacheFileNames::IsCacheFileName(name)) << name;
    EXPECT_EQ(L"/cache/", CacheFileNames::Folder(L"/cache/"));
    EXPECT_EQ(L"cache/", CacheFileNames::Folder(L"cache"));
}

TEST(CacheFolder, TheRootIsRecognisedHoweverItIsWritten)
{
    const std::string folder = mimetest::TestFolder();
    // An empty folder counts as the root too, and "/tmp/.." shows that the path is resolved, not
    // compared as text.
    for (const wchar_t* root : {L"", L"/", L"//", L"/tmp/..", L"/./"})
        EXPECT_TRUE(CacheFileNames::IsRootFolder(root)) << root;
    for (const std::wstring& other : {std::wstring(L"/tmp/"), std::wstring(L"relative/"),
                                     std::wstring(folder.begin(), folder.end()), std::wstring(L"/no/such/folder/")})
        EXPECT_FALSE(CacheFileNames::IsRootFolder(other)) << other;
}

TEST(CacheFileOutputStream, CreatesMode0640WhateverTheUmaskAndNeverReplacesAFile)
{
    const std::string folder = mimetest::TestFolder();
    const std::wstring name = std::wstring(folder.begin(), folder.end()) + L"a.pdf";
    // Under this umask a mode given at creation alone would end as 0640 & ~077 = 0600. The umask
    // belongs to the whole process, so it is put back before the first assertion can leave the
    // test.
    const mode_t previous = ::umask(077);
    auto stream = CCacheFileOutputStream::Create(name);
    ::umask(previous);
    ASSERT_TRUE(stream);
    stream->write("abc", 3);
    stream->close();
    struct stat status = {};
    ASSERT_EQ(0, ::stat((folder + "a.pdf").c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);
    EXPECT_EQ("abc", mimetest::ReadFile(folder + "a.pdf"));

    // An existing file makes Create return null, and its content stays as it was.
    EXPECT_FALSE(CCacheFileOutputStream::Create(name));
    EXPECT_EQ("abc", mimetest::ReadFile(folder + "a.pdf"));
    // A link planted under a name is not followed.
    ASSERT_EQ(0, ::symlink((folder + "target").c_str(), (folder + "link.pdf").c_str()));
    EXPECT_FALSE(CCacheFileOutputStream::Create(std::wstring(folder.begin(), folder.end()) + L"link.pdf"));
    // The target did not exist before, so it would be there now if opening the link had created
    // it.
    EXPECT_FALSE(std::ifstream(folder + "target").good());
}
} // namespace
