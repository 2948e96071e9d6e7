/*
 * Tests the character set helpers, the bounded string copy and the file helpers of SysLib. The
 * string tests work in memory; the file tests create real files, two of them in TEST_WORK_DIR
 * under different names and one in a ScratchFiles folder. No test depends on another having run.
 */
#include "CharSets.h"
#include "ScratchFiles.h"
#include "SysLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

TEST(CharSets, Utf8DetectionNeedsAWellFormedMultiByteSequence)
{
    struct Case
    {
        const char* text;
        bool coded;
    };
    // Only a complete multi-byte sequence counts: a lead byte cut short by the end of the text, as
    // in "\xE2\x82", or continuation bytes without a lead give false, and so does pure ASCII.
    const Case cases[] = {
        {"plain ascii", false},
        {"", false},
        {"end \xC3", false},
        {"caf\xC3\xA9", true},
        {"\xC3\xA9 first", true},
        {"\xF1\x80\x80\x80", true},
        {"\xF1\x80\x80", false},
        {"\xE2\x82", false},
        {"\xE2\x82\xAC", true},
        {"\x80\x80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharSets::IsUtf8Coded(c.text), c.coded) << c.text;
    EXPECT_FALSE(CharSets::IsUtf8Coded(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(CharSets::IsUtf8Coded(std::string("a\xC3\xA9")));
}

TEST(CharSets, ConvertersCopyAndDuplicate)
{
    // Bytes are expected to stay as they are: \xE9 remains one byte, though its UTF-8 form would
    // take two.
    EXPECT_FALSE(CharSets::NeedsConversion("\xC3\xA9"));
    EXPECT_EQ(CharSets::RequiredBufferSize("abc"), 0u);
    EXPECT_EQ(CharSets::Win2Utf8(std::string("\xE9")), "\xE9");

    char* viaMalloc = CharSets::DuplicateAndConvert("abc", CharSets::WIN2UTF8, CharSets::MALLOC);
    ASSERT_NE(viaMalloc, nullptr);
    EXPECT_STREQ(viaMalloc, "abc");
    // The last argument chose the allocator, so this copy goes back through free and the next
    // through delete[].
    std::free(viaMalloc);
    char* viaNew = CharSets::DuplicateAndConvert("", CharSets::UTF82WIN, CharSets::NEW);
    ASSERT_NE(viaNew, nullptr);
    EXPECT_STREQ(viaNew, "");
    delete[] viaNew;
    EXPECT_EQ(CharSets::DuplicateAndConvert(nullptr, CharSets::WIN2UTF8, CharSets::MALLOC), nullptr);
}

TEST(CharSets, BoundedCopyAlwaysEndsInNul)
{
    // Filled with x, so the NUL found at the end was written by the call. The size counts the NUL:
    // 4 leaves room for "012".
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(stracpy(buffer, "0123456789", sizeof(buffer)), buffer);
    EXPECT_STREQ(buffer, "012");
    stracpy(buffer, nullptr, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    char untouched = 'u';
    stracpy(&untouched, "abc", 0);
    EXPECT_EQ(untouched, 'u');
    char out[8];
    CharSets::Utf82Win(out, "xy", sizeof(out));
    EXPECT_STREQ(out, "xy");
}

TEST(CharSets, ByteReplacementAndLastPosition)
{
    std::string path = "C:\\a\\b\\c.xml";
    CharSets::DBCS::ReplaceAll(path, '\\', '/');
    EXPECT_EQ(path, "C:/a/b/c.xml");
    EXPECT_EQ(CharSets::DBCS::LastAsciiPos(""), std::string::npos);
    EXPECT_EQ(CharSets::DBCS::LastAsciiPos("abc"), 2u);
}

TEST(CharSets, ConvertedTableCopyKeepsTheRowsUntilDestroyed)
{
    int value = 5;
    SETMULTIPAR table[] = {{"a", PT_INT, &value, POS_NONE, true}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    CharSets::clCONVERT_SETMULTIPAR copy(table, CharSets::WIN2UTF8);
    ASSERT_NE(copy.Table(), nullptr);
    EXPECT_NE(copy.Table(), table);
    // The rows sit in a new array but hold the same key pointers; EXPECT_EQ compares addresses
    // here, not text.
    EXPECT_EQ(copy.Table()[0].key, table[0].key);
    EXPECT_EQ(copy.Table()[1].key, MULTIPAR_END);
}

TEST(SysLib, AccessUsesWindowsModeNumbers)
{
    mkdir(TEST_WORK_DIR, 0755);
    const std::string file = std::string(TEST_WORK_DIR) + "/access.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is checked.
    std::ofstream(file) << "x";
    // Mode 0 asks for existence, 4 for reading, 6 for reading and writing; 1 fails even though the
    // file exists.
    EXPECT_EQ(_access(file.c_str(), 0), 0);
    EXPECT_EQ(_access(file.c_str(), 4), 0);
    EXPECT_EQ(_access(file.c_str(), 6), 0);
    EXPECT_EQ(_access(file.c_str(), 1), -1);
    EXPECT_EQ(_access((file + ".missing").c_str(), 0), -1);
}

TEST(SysLib, ForceRenameReplacesTheTarget)
{
    mkdir(TEST_WORK_DIR, 0755);
    const std::string from = std::string(TEST_WORK_DIR) + "/from.txt";
    const std::string to = std::string(TEST_WORK_DIR) + "/to.txt";
    std::ofstream(from) << "new";
    std::ofstream(to) << "old";
    SysLib::ForceRename(from, to);
    std::ifstream in(to);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_NE(_access(from.c_str(), 0), 0);
}

TEST(SysLib, ListsTheFoldersRegularFilesWithTheSuffixInByteOrder)
{
    ScratchFiles folder;
    for (const char* name : {"b.xml", "a.xml", "c.XML", "d.txt", ".xml"})
        folder.Write(name, "x");
    std::filesystem::create_directory(folder.Directory() + "e.xml");
    // The preset entry shows that names are appended. "c.XML" is left out by its case and e.xml as
    // a directory; ".xml" sorts first because '.' is 0x2E and 'a' is 0x61.
    std::list<std::string> names{"kept"};
    SysLib::GetAllFilenames(names, folder.Path(), ".xml");
    EXPECT_EQ(names, (std::list<std::string>{"kept", ".xml", "a.xml", "b.xml"}));
    SysLib::GetAllFilenames(names, folder.Directory() + "missing", ".xml");
    EXPECT_EQ(names.size(), 4u);
}
