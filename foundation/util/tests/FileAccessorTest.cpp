/*
 * Covers CFileAccessor with a file that is missing and with one written and read back, including
 * which writes report false.
 */
#include "FileAccessor.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
std::string WorkFile(const std::string& name)
{
    std::filesystem::create_directories(TEST_WORK_DIR);
    return std::string(TEST_WORK_DIR) + "/" + name;
}
} // namespace

TEST(FileAccessor, MissingFileDoesNotOpen)
{
    CFileAccessor accessor(WorkFile("does-not-exist"), "rb");
    EXPECT_FALSE(accessor.Open());
    EXPECT_EQ(accessor.GetFilePtr(), nullptr);
    std::string text = "x";
    EXPECT_FALSE(accessor.ReadContents(text));
    EXPECT_FALSE(accessor.WriteContents(text));
}

TEST(FileAccessor, WritesAndReadsBackLargeContents)
{
    const std::string path = WorkFile("contents.bin");
    // 12305 bytes: more than three of the 4096-byte pieces that ReadContents reads, with 17 left
    // for a short last one.
    std::string big(3 * 4096 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    {
        // The writer lives in its own block, so its destructor has closed the stream and flushed
        // the bytes before the reader opens the file. Widening the path character by character
        // holds for ASCII paths.
        CFileAccessor writer(std::wstring(path.begin(), path.end()), L"wb");
        ASSERT_TRUE(writer.Open());
        std::string empty;
        EXPECT_FALSE(writer.WriteContents(empty));
        EXPECT_TRUE(writer.WriteContents(big));
        // One written text among empty ones is enough for true.
        std::vector<std::string> pieces{"", "tail", ""};
        EXPECT_TRUE(writer.WriteContents(pieces));
        std::vector<std::string> none;
        EXPECT_FALSE(writer.WriteContents(none));
    }
    CFileAccessor reader(path, "rb");
    ASSERT_TRUE(reader.Open());
    // Old content that must be gone after the read.
    std::string read = "old";
    EXPECT_TRUE(reader.ReadContents(read));
    EXPECT_EQ(read, big + "tail");
}
