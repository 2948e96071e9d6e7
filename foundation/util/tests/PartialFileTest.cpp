/*
 * Checks that CPartialFile leaves the old target alone until Commit, replaces it then, and leaves
 * no temporary file behind either way. The tests look at the folder from outside: the contents of
 * the target, the number of files, the mode bits and the paths that were flushed.
 */
#include "FsyncRecorder.h"
#include "PartialFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
// One folder per test: CTest runs the tests of this file side by side.
fs::path Folder()
{
    return fs::path(TEST_WORK_DIR) /
           ("partial-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
}

std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t FilesInFolder() { return std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()); }

class PartialFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removes what an earlier run left, since the tests count the files in the folder.
        fs::remove_all(Folder());
        fs::create_directories(Folder());
    }
};
} // namespace

TEST_F(PartialFileTest, CommitReplacesTheTargetReadableByAll)
{
    const fs::path target = Folder() / "job.jdf";
    std::ofstream(target) << "old";
    {
        CPartialFile file(target.string());
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("new", 3));
        // The new bytes are still in the temporary file or its stream buffer, so the target reads
        // as before.
        EXPECT_EQ(Contents(target), "old");
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Contents(target), "new");
    // One file means that the temporary took the name of the target and did not stay beside it.
    EXPECT_EQ(FilesInFolder(), 1u);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(PartialFileTest, WithoutCommitNothingStaysAndTheOldTargetIsKept)
{
    const fs::path target = Folder() / "job.jdf";
    std::ofstream(target) << "old";
    {
        CPartialFile file(target.string());
        ASSERT_TRUE(file.Write("half", 4));
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(PartialFileTest, ATargetInAMissingFolderCannotBeWritten)
{
    // The temporary is made next to the target, so a missing folder already fails the constructor,
    // and the later calls return false.
    CPartialFile file((Folder() / "missing" / "job.jdf").string());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
}

TEST_F(PartialFileTest, CommitFlushesTheFolderSoThatTheNewFileOutlastsAPowerCut)
{
    const fs::path target = Folder() / "book.xml";
    // The result is dropped, so that flushes made before this point do not count below.
    TakeFsyncedPaths();
    {
        CPartialFile file(target.string());
        ASSERT_TRUE(file.Write("new", 3));
        // Write only fills the stream; flushing to disk is left to Commit.
        EXPECT_TRUE(TakeFsyncedPaths().empty());
        ASSERT_TRUE(file.Commit());
    }
    const std::vector<std::string> flushed = TakeFsyncedPaths();
    // Commit flushes the file as well, so the entries for the folder alone are counted.
    EXPECT_EQ(std::count(flushed.begin(), flushed.end(), fs::canonical(Folder()).string()), 1);
}
