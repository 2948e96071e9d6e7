/*
 * Checks what the parser takes from datalayer.xml: the table names and primary keys, each in a map
 * keyed by table number. The parser is given no path, so the fixture makes a scratch folder the
 * working directory and the tests write their document there. The cases go from a sound document
 * through odd counts and keys to a file that is missing, cut off or names an external entity.
 */
#include "LogCapture.h"
#include "ScratchFolder.h"
#include "XMLParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// Runs a test with a scratch folder of its own as the working directory.
class XMLParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = m_scratch.Path().string();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }
    // The working directory belongs to the whole process, so it is put back for later tests. This
    // runs before the fixture's members are destroyed, so the scratch folder is no longer the
    // current one when m_scratch goes.
    void TearDown() override { std::filesystem::current_path(m_previous); }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // parser opens it. Opening truncates, so a second call replaces the document.
    void WriteFile(const std::string& text) const { std::ofstream(m_folder + "/datalayer.xml") << text; }

    CScratchFolder m_scratch;
    std::string m_folder;
    std::filesystem::path m_previous;
};

// The count is 2 but three tables follow, so TableName_3 must not appear in the results.
// TableName_2 has two pKey elements to show which one is kept.
const char TWO_TABLES[] = R"(<?xml version="1.0"?>
<DataLayer>
  <TableCount><Count>2</Count></TableCount>
  <Tables>
    <TableName_1><tName>JDFTICKET</tName><pKey>QENTRYID</pKey></TableName_1>
    <TableName_2><tName>DEVICE</tName><pKey>DEVICEID</pKey><pKey>DEVID</pKey></TableName_2>
    <TableName_3><tName>BEYOND</tName><pKey>COUNT</pKey></TableName_3>
  </Tables>
</DataLayer>)";
} // namespace

TEST_F(XMLParserTest, TableNamesAndKeysComeFromTheNumberedElements)
{
    WriteFile(TWO_TABLES);
    XMLParser parser;
    std::map<int, std::string> names;
    std::map<int, std::string> keys;
    parser.FillTicketTypeandPrimaryKey(names, keys);
    EXPECT_EQ(names, (std::map<int, std::string>{{1, "JDFTICKET"}, {2, "DEVICE"}}));
    EXPECT_EQ(keys, (std::map<int, std::string>{{1, "QENTRYID"}, {2, "DEVID"}})); // the last pKey met

    // The stale entry must be gone afterwards: the three left are one tName and two pKey, as the
    // multimap keeps both.
    std::multimap<std::string, std::string> entries = {{"stale", "x"}};
    parser.Parse("TableName_2", entries);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.count("pKey"), 2u);
    parser.Parse("Missing", entries);
    EXPECT_TRUE(entries.empty());
}

TEST_F(XMLParserTest, TablesWithoutAKeyOrACountThatIsNotOneEntryFillNothing)
{
    struct Case
    {
        const char* document;
        std::map<int, std::string> names;
    };
    // In order: a table without a key loses its name too; two TableCount elements, two entries in
    // one, or a count that is no number give nothing; with a huge count table 7 is still found,
    // while TableName_01 does not pass for table 1.
    const Case cases[] = {
        {"<d><TableCount><c>2</c></TableCount><TableName_1><tName>A</tName></TableName_1>"
         "<TableName_2><tName>B</tName><pKey>K</pKey></TableName_2></d>",
         {{2, "B"}}},
        {"<d><TableCount><c>1</c></TableCount><TableCount><c>1</c></TableCount>"
         "<TableName_1><tName>A</tName><pKey>K</pKey></TableName_1></d>",
         {}},
        {"<d><TableCount><c>1</c><e>1</e></TableCount><TableName_1><tName>A</tName><pKey>K</pKey></TableName_1></d>",
         {}},
        {"<d><TableCount><c>many</c></TableCount><TableName_1><tName>A</tName><pKey>K</pKey></TableName_1></d>", {}},
        {"<d><TableCount><c>2000000000</c></TableCount><TableName_01><tName>A</tName><pKey>K</pKey></TableName_01>"
         "<TableName_7><tName>G</tName><pKey>K</pKey></TableName_7></d>",
         {{7, "G"}}},
    };
    // One parser serves all cases, so each call has to read the file afresh.
    XMLParser parser;
    for (const Case& c : cases)
    {
        WriteFile(c.document);
        std::map<int, std::string> names;
        std::map<int, std::string> keys;
        parser.FillTicketTypeandPrimaryKey(names, keys);
        EXPECT_EQ(names, c.names) << c.document;
        EXPECT_EQ(keys.size(), c.names.size());
    }
}

TEST_F(XMLParserTest, AMissingOrDamagedFileGivesNothingAndALogLine)
{
    // No document has been written yet, so the first call meets a missing file.
    CLogCapture log(1);
    XMLParser parser;
    std::map<int, std::string> names;
    std::map<int, std::string> keys;
    parser.FillTicketTypeandPrimaryKey(names, keys);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(log.Contains(L"datalayer.xml\" cannot be read"));

    log.Clear();
    // The text breaks off with TableName_1 and d still open. The log line is what tells this from
    // a sound document without a complete table.
    WriteFile("<d><TableCount><c>1</c></TableCount><TableName_1><tName>A</tName>");
    parser.FillTicketTypeandPrimaryKey(names, keys);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(log.Contains(L"is damaged at line"));

    // No external entity is fetched: the file it names stays unread.
    log.Clear();
    std::ofstream(m_folder + "/secret.txt") << "SECRET";
    WriteFile("<!DOCTYPE d [<!ENTITY x SYSTEM \"secret.txt\">]>"
              "<d><TableCount><c>1</c></TableCount><TableName_1><tName>&x;</tName><pKey>K</pKey></TableName_1></d>");
    parser.FillTicketTypeandPrimaryKey(names, keys);
    // Either outcome passes: no table at all, or a name without the file's text. The empty check
    // comes first because names[1] would add an entry.
    EXPECT_TRUE(names.empty() || names[1].find("SECRET") == std::string::npos);
}
