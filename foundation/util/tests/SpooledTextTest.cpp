#include "SpooledText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace
{
class SpooledTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "spooled-text.XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        if (m_folder.filename().string().rfind("spooled-text.", 0) == 0)
            fs::remove_all(m_folder);
    }

    size_t NamesInFolder() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
    }

    fs::path m_folder;
};

std::string Pieces(const CSpooledText& text)
{
    std::string whole;
    EXPECT_TRUE(text.ReadPieces([&](std::string_view piece) {
        EXPECT_LE(piece.size(), CSpooledText::READ_PIECE);
        whole.append(piece);
        return true;
    }));
    return whole;
}
} // namespace

TEST_F(SpooledTextTest, TextReadsBackAsWrittenInMemoryAndBeyondTheLimitFromAFileWithoutAName)
{
    CSpooledText text(m_folder.string(), 1000);
    std::string expected;
    for (int i = 0; i < 40; ++i)
    {
        const std::string line = "<QueueEntry QueueEntryID=\"" + std::to_string(i) + "\"/>\n";
        ASSERT_TRUE(text.Append(line));
        expected += line;
        EXPECT_EQ(text.IsSpooled(), expected.size() > 1000) << i;
    }
    ASSERT_TRUE(text.Append(std::string(3 * CSpooledText::READ_PIECE + 7, 'x')));
    expected += std::string(3 * CSpooledText::READ_PIECE + 7, 'x');
    EXPECT_EQ(text.Size(), expected.size());
    EXPECT_EQ(NamesInFolder(), 0u) << "the file has no name";
    EXPECT_EQ(Pieces(text), expected);
    EXPECT_EQ(text.ToString(), expected);

    std::string piece;
    ASSERT_TRUE(text.ReadAt(990, 20, piece));
    EXPECT_EQ(piece, expected.substr(990, 20));
    ASSERT_TRUE(text.ReadAt(expected.size() - 3, 100, piece));
    EXPECT_EQ(piece, expected.substr(expected.size() - 3)) << "fewer only at the end";
    EXPECT_TRUE(text.ReadAt(expected.size(), 10, piece));
    EXPECT_TRUE(piece.empty());
    EXPECT_FALSE(text.ReadAt(expected.size() + 1, 10, piece));

    text.Clear();
    EXPECT_EQ(text.Size(), 0u);
    EXPECT_FALSE(text.IsSpooled());
    EXPECT_EQ(Pieces(text), "");
}

TEST_F(SpooledTextTest, AFileThatCannotBeMadeFailsTheTextUntilCleared)
{
    CSpooledText text((m_folder / "missing").string(), 8);
    EXPECT_TRUE(text.Append("12345678"));
    EXPECT_FALSE(text.IsSpooled());
    EXPECT_FALSE(text.Append("9"));
    EXPECT_TRUE(text.IsFailed());
    EXPECT_FALSE(text.Append("")) << "failed stays failed";
    text.Clear();
    EXPECT_FALSE(text.IsFailed());
    EXPECT_TRUE(text.Append("short"));
    EXPECT_EQ(text.ToString(), "short");
}
