/*
 * Checks the XML format on document text alone, without tickets or saves. The writer turns keys
 * and typed values into a document; the reader goes through a document and hands each value to a
 * callback, which ReadAll flattens into plain lines in the order they arrive. The writer's output
 * is compared with data files, and the reader tests take such files back in, which ties both
 * directions to the same bytes. Hand-written documents cover foreign layouts, damage and very deep
 * nesting.
 */
#include "XmlTicketReader.h"
#include "XmlTicketWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
// A missing data file gives an empty string, which shows up as a failed comparison and not as an
// error of its own.
std::string ReadDataFile(const std::string& name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Every value of a document as "key=type:text" lines.
std::vector<std::string> ReadAll(std::string document, XMLTICKET_READ_RESULT* result = nullptr)
{
    std::vector<std::string> values;
    // The document was passed by value, so the reader gets a writable buffer that is not the
    // caller's text.
    const XMLTICKET_READ_RESULT read =
        ReadXmlTicket(document.data(), document.size(), [&](const std::string& key, const XMLTICKET_VALUE& v) {
            std::ostringstream line;
            line << key << '=';
            switch (v.type)
            {
            case XT_INT: line << "int:" << v.i; break;
            // The stream prints six significant digits, so 12345678.9 would appear as 1.23457e+07.
            // Exact doubles need another check than these lines.
            case XT_DOUBLE: line << "double:" << v.d; break;
            case XT_STRING: line << "string:" << v.text; break;
            case XT_BINSTR: line << "binstr:" << v.text; break;
            case XT_INT64: line << "int64:" << v.i64; break;
            case XT_UINT64: line << "uint64:" << v.u64; break;
            }
            values.push_back(line.str());
        });
    if (result)
        *result = read;
    return values;
}

TEST(XmlTicketWriterTest, WritesConfigurationKeysByteForByte)
{
    clXMLTICKET_WRITER writer;
    const std::string name = "Test Agent", sender = "DOR Urezizezo", path = "/srv/connector/download";
    // The keys are given in sorted order, so those with a common parent follow each other. The
    // length goes along with the text, which therefore need not end at a NUL.
    writer.AddString("Agent/Name", name.data(), name.size());
    writer.AddString("Agent/SenderID", sender.data(), sender.size());
    writer.AddString("DownloadPath/Path", path.data(), path.size());
    writer.AddInt("Listener/Port", 8010);
    writer.AddInt("Listener/SleepTimeBetweenReads", 1);
    writer.AddInt("Log/JMF", 2);
    writer.AddInt("Log/Level", -3);
    EXPECT_EQ(writer.Document(), ReadDataFile("configuration-expected.xml"));
}

TEST(XmlTicketWriterTest, WritesLeavesWithChildrenEmptyElementsAndTheEmptyRoot)
{
    clXMLTICKET_WRITER writer;
    std::string illegalAt;
    EXPECT_TRUE(writer.AddInt("A", 1));
    // A already has a value of its own, so its element must hold both a text and a child.
    EXPECT_TRUE(writer.AddInt("A/B", 2));
    // The part after the slash is empty and cannot name an element, so the value is refused and
    // illegalAt receives the key.
    EXPECT_FALSE(writer.AddInt("Empty/", 3, &illegalAt));
    EXPECT_EQ(illegalAt, "Empty/");
    EXPECT_TRUE(writer.AddInt("ticket/Leaf", 4));
    EXPECT_EQ(writer.Document(), ReadDataFile("nested-expected.xml"));

    EXPECT_EQ(clXMLTICKET_WRITER().Document(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket/>\n");
}

TEST(XmlTicketReaderTest, ReadsBackWhatTheWriterWrote)
{
    // The key written as ticket/Leaf returns as Leaf, because the reader leaves out ancestors
    // named ticket. The refused key gives no line.
    EXPECT_EQ(ReadAll(ReadDataFile("nested-expected.xml")),
              (std::vector<std::string>{"A=int:1", "A/B=int:2", "Leaf=int:4"}));

    std::vector<std::string> values = ReadAll(ReadDataFile("all-types-expected.xml"));
    // Nine numbers take positions 0 to 8, the three URL elements 9 to 11 and the six texts 12 to
    // 17. So 12 is Texts/Bytes and 16 is Texts/Spaces; a value added to the data file shifts them.
    EXPECT_EQ(values.size(), 18u);
    EXPECT_EQ(values[12], std::string("Texts/Bytes=binstr:") + std::string("\0\xFF<", 3));
    EXPECT_EQ(values[16], "Texts/Spaces=string:a    b");
}

TEST(XmlTicketReaderTest, ReadsForeignLayoutsByTheReaderRules)
{
    const struct
    {
        const char* document;
        // In document order, which the comparison checks too.
        std::vector<std::string> values;
    } cases[] = {
        // No declaration, no indentation, another root name, comments.
        {"<config><!-- c --><Port type=\"int\">9000</Port></config>", {"config/Port=int:9000"}},
        // Ancestors named ticket are left out at every level; a leaf keeps it.
        {"<ticket><A><ticket><B type=\"int\">1</B></ticket></A><ticket type=\"int\">2</ticket></ticket>",
         {"A/B=int:1", "ticket=int:2"}},
        // Only a first attribute named type with a known value makes a value.
        {"<ticket><A id=\"1\" type=\"int\">1</A><B type=\"bool\">1</B><C Type=\"int\">1</C>"
         "<D type=\"INT\">1</D><E type=\"int\" x=\"y\">5</E></ticket>",
         {"E=int:5"}},
        // No text, or text made only of blanks, gives no value.
        {"<ticket><A type=\"int\"></A><B type=\"int\"/><C type=\"string\"> \t\n </C></ticket>", {}},
        // An element child first gives an empty text.
        {"<ticket><A type=\"int\"><B type=\"int\">7</B></A></ticket>", {"A=int:0", "A/B=int:7"}},
        // Texts are trimmed and collapsed; references stay untranslated.
        {"<ticket><S type=\"string\">  a \n\t b  </S><R type=\"string\">x &amp; &lt; y</R></ticket>",
         {"S=string:a b", "R=string:x &amp; &lt; y"}},
        // Repeated leaves add up, also under repeated inner elements.
        {"<ticket><Q><U type=\"int\">1</U></Q><Q><U type=\"int\">2</U><U type=\"int\">3</U></Q></ticket>",
         {"Q/U=int:1", "Q/U=int:2", "Q/U=int:3"}},
        // Texts that do not convert give 0.
        {"<ticket><I type=\"int\">x</I><D type=\"double\">1.#QNAN</D></ticket>", {"I=int:0", "D=double:nan"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAll(c.document), c.values) << c.document;
}

TEST(XmlTicketReaderTest, DamagedDocumentsGiveWhatParsedAndSaySo)
{
    XMLTICKET_READ_RESULT result;
    EXPECT_EQ(ReadAll("<ticket><A type=\"int\">1</A><B type=\"int\">2</B><C", &result),
              (std::vector<std::string>{"A=int:1", "B=int:2"}));
    // Values handed out before the damage are not taken back, so only this flag tells a caller
    // that the list may be incomplete.
    EXPECT_FALSE(result.clean);
    EXPECT_FALSE(result.error.empty());

    EXPECT_EQ(ReadAll("", &result), std::vector<std::string>{});
    EXPECT_EQ(ReadAll("not xml at all", &result), std::vector<std::string>{});

    ReadAll(ReadDataFile("configuration-expected.xml"), &result);
    EXPECT_TRUE(result.clean);
}

// A depth of 2 gives two nested a elements around one v, whose key is a/a/v.
std::string NestedDocument(int depth)
{
    std::string document;
    for (int i = 0; i < depth; ++i)
        document += "<a>";
    document += "<v type=\"int\">1</v>";
    for (int i = 0; i < depth; ++i)
        document += "</a>";
    return document;
}

TEST(XmlTicketReaderTest, DeepNestingNeitherRecursesNorLosesTheValue)
{
    // A reader that called itself once per level would need 200000 stack frames here, more than a
    // usual stack holds.
    const int depth = 200000;
    const std::vector<std::string> values = ReadAll(NestedDocument(depth));
    ASSERT_EQ(values.size(), 1u);
    // Each level adds the two characters of "a/" to the key: 400000 plus the 7 of "v=int:1" makes
    // 400007.
    EXPECT_EQ(values[0].size(), depth * 2u + std::string("v=int:1").size());

    // The writer indents every level, so a round trip stays shallower.
    const std::vector<std::string> shallower = ReadAll(NestedDocument(2000));
    clXMLTICKET_WRITER writer;
    // Everything before the first equals sign is the key, since ReadAll puts the type and text
    // after it. With an indent of one character per level, 2000 levels cost about 4 million
    // characters, while 200000 would cost about 40 billion.
    writer.AddInt(shallower[0].substr(0, shallower[0].find('=')), 1);
    EXPECT_EQ(ReadAll(writer.Document()), shallower);
}
} // namespace
