#include "PartialFile.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::mutex g_syncedMutex;
std::vector<std::string> g_syncedFolders;
} // namespace

// Every fsync of this process passes here, so that a test sees which
// folders were flushed.
extern "C" int fsync(int fd)
{
    static const auto flush = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
    {
        char path[4096];
        const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
        std::lock_guard<std::mutex> lock(g_syncedMutex);
        g_syncedFolders.emplace_back(path, length > 0 ? static_cast<size_t>(length) : 0);
    }
    return flush(fd);
}

namespace
{
std::vector<std::string> TakeSyncedFolders()
{
    std::lock_guard<std::mutex> lock(g_syncedMutex);
    return std::move(g_syncedFolders);
}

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
        EXPECT_EQ(Contents(target), "old");
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Contents(target), "new");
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
    CPartialFile file((Folder() / "missing" / "job.jdf").string());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
}

TEST_F(PartialFileTest, CommitFlushesTheFolderSoThatTheNewFileOutlastsAPowerCut)
{
    const fs::path target = Folder() / "book.xml";
    TakeSyncedFolders();
    {
        CPartialFile file(target.string());
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_TRUE(TakeSyncedFolders().empty());
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(TakeSyncedFolders(), std::vector<std::string>{fs::canonical(Folder()).string()});
}
