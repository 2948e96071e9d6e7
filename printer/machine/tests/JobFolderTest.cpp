// Removing a job's download folder: only the queue entry's own folder
// inside the download folder, never through a shell.

#include "LogCapture.h"
#include "MarloMachine.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// Builds a fresh tree before each test: "jobs" is the download folder, "jobs5" a neighbour whose
// path merely starts with the same text, and "jobs/a/b" a nested folder. A print.rtl in each of
// them means a removal has to take a folder that is not empty.
class JobFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        downloads = scratch.Path() / "jobs";
        for (const char* folder : {"jobs/5", "jobs5", "jobs/a", "jobs/a/b"})
        {
            std::filesystem::create_directories(scratch.Path() / folder);
            std::ofstream(scratch.Path() / folder / "print.rtl") << "RTL";
        }
    }

    // Keeps in printed what RemoveRTLFolder wrote to standard output, replacing the text of the
    // previous call, so a test checks it before calling Remove again.
    int Remove(const std::wstring& folder, const std::wstring& entry)
    {
        testing::internal::CaptureStdout();
        const int status = CMarloMachine::RemoveRTLFolder(folder, entry);
        printed = testing::internal::GetCapturedStdout();
        return status;
    }

    CScratchFolder scratch;
    std::filesystem::path downloads;
    std::string printed;
};
} // namespace

TEST_F(JobFolderTest, TheEntrysFolderInsideTheDownloadFolderGoesAndNothingBeside)
{
    EXPECT_EQ(Remove(downloads.wstring(), L"5"), 0);
    EXPECT_FALSE(std::filesystem::exists(downloads / "5"));
    EXPECT_TRUE(std::filesystem::exists(scratch.Path() / "jobs5" / "print.rtl")) << "not the sibling \"jobs5\"";
    EXPECT_TRUE(std::filesystem::exists(downloads / "a" / "b"));
    EXPECT_NE(printed.find("Removing RTL Folder : " + (downloads / "5").string() +
                           " Success : (Zero - true, nonZeero- false) :0"),
              std::string::npos)
        << printed;

    EXPECT_EQ(Remove(downloads.wstring(), L"6"), 0) << "nothing to remove";
}

TEST_F(JobFolderTest, HostileIdsAndAnEmptyDownloadFolderRemoveNothing)
{
    // The last id is built with an explicit length of 3, since the literal alone would end at its
    // null character and test plain "a".
    const std::wstring hostile[] = {L"", L".", L"..", L"a/b", L"../jobs5", L"/", L"a\\b", std::wstring(L"a\0b", 3)};
    for (const std::wstring& entry : hostile)
    {
        // A new capture for each id, so that the refusal of an earlier one cannot satisfy the
        // check.
        CLogCapture log;
        EXPECT_EQ(Remove(downloads.wstring(), entry), -1);
        EXPECT_TRUE(log.Contains(L"refused to remove the job folder"));
    }
    EXPECT_EQ(Remove(L"", L"5"), -1);
    for (const char* kept : {"jobs/5/print.rtl", "jobs5/print.rtl", "jobs/a/print.rtl", "jobs/a/b/print.rtl"})
        EXPECT_TRUE(std::filesystem::exists(scratch.Path() / kept)) << kept;
}
