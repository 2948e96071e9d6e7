/*
 * Checks what the parser accepts and refuses, which characters it makes of the input, and how a
 * document is written back. The usual path is to feed text to a JDFParser, look at the document it
 * then holds, and in several tests write that out and parse it again. Input arrives as wide text,
 * bytes, a stream or a file, and the encoding tests send the same bytes through several of these
 * entries to show that they agree. A refusal is a false return, not an exception.
 */
#include "TestDocuments.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace JDF;

namespace
{

// Text outside ASCII: Latin-1, CJK and a character beyond the BMP.
const wchar_t* const kNonAscii = L"Caf\u00e9 \u65e5\u672c \U0001F5A8";

// Serves a string it owns as an input stream, so stream parsing can be tested without a file. Both
// read forms advance the same position and report the end as -1.
class StringInputStream : public InputStream
{
public:
    explicit StringInputStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    // Without the cast a byte of 0xFF would come out as -1 where char is signed, and would look
    // like the end of the stream.
    int read() override { return m_position < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_position++]) : -1; }
    int read(char* buffer, int length) override
    {
        if (m_position >= m_bytes.size())
            return -1;
        // A read may return less than was asked for: with 10 bytes left and a length of 4, the
        // calls give 4, 4, 2 and then -1.
        const size_t count = std::min(static_cast<size_t>(length), m_bytes.size() - m_position);
        m_bytes.copy(buffer, count, m_position);
        m_position += count;
        return static_cast<int>(count);
    }

private:
    std::string m_bytes;
    size_t m_position = 0;
};

} // namespace

TEST(ParserTest, NonAsciiTextRoundTripsThroughParseWriteAndUTF8)
{
    const WString name(kNonAscii);
    JDFDoc doc(JDFDoc::DocType_JDF);
    JDFNode root = doc.GetJDFRoot();
    root.SetDescriptiveName(name);
    root.AppendElement(L"Comment").SetText(name);

    const WString written = doc.Write2String();
    // With a start position of 0, rfind can match only at the very beginning, so this tests a
    // prefix.
    EXPECT_EQ(written.rfind(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    // Wide text and its UTF-8 bytes parse to the same characters.
    const std::string utf8 = written.GetUTF8String();
    EXPECT_EQ(WString(utf8), written);
    // The list holds one document parsed from wide text and one parsed from bytes by a lambda that
    // is called on the spot. That lambda's parser is gone before the loop body runs, so the
    // document has to keep its tree alive without it.
    for (JDFDoc again : {ParseText(written), [&utf8] {
                             JDFParser parser;
                             EXPECT_TRUE(parser.StringParse(utf8));
                             return parser.GetDocument();
                         }()})
    {
        EXPECT_EQ(again.GetJDFRoot().GetDescriptiveName(), name);
        EXPECT_EQ(again.GetRoot().GetElement(L"Comment").GetText(), name);
    }
    EXPECT_EQ(WString(name.GetUTF8String()), name);
}

TEST(ParserTest, CommentsAndProcessingInstructionsAreWrittenBack)
{
    JDFParser parser;
    ASSERT_TRUE(parser.StringParse(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<?xml-stylesheet type=\"text/xsl\" href=\"jdf.xsl\"?><!-- head -->"
                                               "<JDF><?vendor keep me?><ResourcePool><!-- pool --></ResourcePool></JDF>")));
    const WString text = parser.GetDocument().Write2String();
    EXPECT_EQ(text.find(L"<?xml "), 0u);
    // Starting at 1 steps over the declaration already found at 0. The blank at the end of the
    // search text keeps the stylesheet instruction from matching.
    EXPECT_EQ(text.find(L"<?xml ", 1), WString::npos) << text.GetUTF8String();
    for (const wchar_t* kept : {L"<?xml-stylesheet type=\"text/xsl\" href=\"jdf.xsl\"?>", L"<!-- head -->",
                                L"<?vendor keep me?>", L"<!-- pool -->"})
        EXPECT_NE(text.find(kept), WString::npos) << text.GetUTF8String();
    // The vendor instruction comes before the pool, yet it is passed over, since only elements
    // count here.
    EXPECT_EQ(parser.GetDocument().GetRoot().GetFirstChildElement().GetNodeName(), L"ResourcePool");
}

TEST(ParserTest, TextThatIsNotWellFormedIsRefusedWithoutThrowing)
{
    std::vector<std::wstring> bad = {L"", L"   ", L"<JDF>", L"<JDF></JMF>", L"<JDF a=\"1\" a=\"2\"/>",
                                     L"text only", L"<JDF/><JDF/>", L"<JDF a=1/>"};
    // Builds one element with the attributes a0 to a79 and then repeats a79 as the 81st, so
    // duplicates have to be found in a long list as well as in the pair above.
    std::wstring many = L"<JDF";
    for (int i = 0; i < 80; ++i)
        many += L" a" + std::to_wstring(i) + L"=\"1\"";
    bad.push_back(many + L" a79=\"2\"/>");
    for (const std::wstring& text : bad)
    {
        JDFParser parser;
        // Starts as true so that a call that throws, and so never assigns, fails the check after
        // it as well.
        bool parsed = true;
        EXPECT_NO_THROW(parsed = parser.StringParse(WString(text)));
        EXPECT_FALSE(parsed) << WString(text).GetUTF8String();
        EXPECT_FALSE(parser.GetErrorText().empty());
        EXPECT_TRUE(parser.GetDocument().isNull());
    }
    JDFParser parser;
    // A file that cannot be opened is reported like bad text, by a false return.
    EXPECT_FALSE(parser.Parse(WString(std::string(TEST_DATA_DIR) + "/no-such-file.jdf")));
}

TEST(ParserTest, NoDTDOrExternalEntityIsLoaded)
{
    const std::string marker = std::string(TEST_WORK_DIR) + "-entity.txt";
    {
        // The inner block closes the file, which brings its content to disk before the parser gets
        // a chance to read it.
        std::ofstream secret(marker);
        secret << "SECRET-CONTENT";
    }
    // The marker file is named both as the external DTD and as the entity leak, while big is
    // declared inside the document and used in an attribute and in text. The parse has to succeed,
    // but no replacement text may turn up in what is written.
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE JDF SYSTEM \"file://" + marker + "\" [\n"
                             "  <!ENTITY leak SYSTEM \"file://" + marker + "\">\n"
                             "  <!ENTITY big \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\">\n"
                             "]>\n<JDF DescriptiveName=\"&big;\">&leak;&big;</JDF>";
    JDFParser parser;
    ASSERT_TRUE(parser.StringParse(text));
    const WString written = parser.GetDocument().Write2String();
    EXPECT_EQ(written.find(L"SECRET"), WString::npos);
    // This would also match the declaration of big, so the DOCTYPE with its entities may not be
    // written back either.
    EXPECT_EQ(written.find(L"AAAA"), WString::npos);
    std::remove(marker.c_str());
}

TEST(ParserTest, FilesAndStreamsAreReadInTheirDeclaredEncoding)
{
    JDFDoc fromFile = ParseFixture("latin1.jdf");
    EXPECT_EQ(fromFile.GetJDFRoot().GetDescriptiveName(), L"Caf\u00e9 \u00dcbung");

    // Binary mode hands over the bytes as they are stored, so the parser alone turns them into
    // characters, by the declared encoding.
    std::ifstream file(std::string(TEST_DATA_DIR) + "/latin1.jdf", std::ios::binary);
    StringInputStream stream(std::string(std::istreambuf_iterator<char>(file), {}));
    JDFParser parser;
    ASSERT_TRUE(parser.StreamParse(stream));
    EXPECT_EQ(parser.GetDocument().GetJDFRoot().GetDescriptiveName(), L"Caf\u00e9 \u00dcbung");
}

TEST(ParserTest, CopiesOfADocumentShareTheTree)
{
    JDFDoc doc(JDFDoc::DocType_JDF);
    // Copies a handle, not the elements: the JobID set through the copy is read through the
    // original below.
    JDFDoc copy = doc;
    copy.GetJDFRoot().SetJobID(L"J-7");
    EXPECT_EQ(doc.GetJDFRoot().GetJobID(), L"J-7");
    EXPECT_EQ(doc.GetRoot().GetNamespaceURI(), JDF_NAMESPACE_URI);
    // A document made without a type has no tree and gives a null root, whereas giving a type
    // creates the root element at once.
    EXPECT_TRUE(JDFDoc().GetRoot().isNull());
    EXPECT_EQ(JDFDoc(JDFDoc::DocType_JMF).GetRoot().GetNodeName(), L"JMF");
}

TEST(ParserTest, NestingDepthIsBounded)
{
    // nested(500) puts 500 JDF elements one inside the other around a single Leaf, which makes 501
    // levels.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<JDF>";
        text += "<Leaf/>";
        for (int i = 0; i < depth; ++i)
            text += "</JDF>";
        return text;
    };
    JDFParser parser;
    ASSERT_TRUE(parser.StringParse(nested(500)));
    const JDFDoc doc = parser.GetDocument();
    // Lookup by name, listing the nodes and writing each have to cope with the full depth, not
    // just the parser.
    EXPECT_EQ(doc.GetRoot().GetChildByTagName(L"Leaf").GetParentNode().GetNodeName(), L"JDF");
    EXPECT_EQ(doc.GetJDFRoot().GetvJDFNode().size(), 500u);
    EXPECT_FALSE(doc.Write2String().empty());
    // The limit lies somewhere between the two depths and is not pinned here. What matters is that
    // extreme nesting ends in an error text and does not exhaust the stack.
    EXPECT_FALSE(parser.StringParse(nested(100000)));
    EXPECT_EQ(parser.GetErrorText(), L"Elements nested too deeply");
}

namespace
{
std::vector<std::string> RegressionFiles(const std::string& extension)
{
    std::vector<std::string> paths;
    // Without an error code argument this throws if the folder cannot be opened, so a wrong path
    // fails the test and does not pass as an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(REGRESSION_DIR))
    {
        // The path's extension includes its dot, so callers have to pass ".xml" and not "xml".
        if (entry.path().extension() == extension)
            paths.push_back(entry.path().string());
    }
    // The iterator promises no order, and sorting keeps the cases in the same order on each run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // The empty braces become a default iterator, which marks the end of the file.
    return std::string(std::istreambuf_iterator<char>(file), {});
}
} // namespace

TEST(ParserTest, BytesThatAreNotUTF8AreRefusedByEveryReader)
{
    std::vector<std::pair<std::string, std::string>> cases;
    for (const std::string& path : RegressionFiles(".xml"))
        cases.emplace_back(path, ReadBytes(path));
    // Ends the test if the folder has lost its files, which would otherwise go unnoticed because
    // the inline cases still pass.
    ASSERT_GE(cases.size(), 4u);
    // C0 AF spells the slash in two bytes, but UTF-8 allows only the shortest form, the single
    // byte 2F.
    cases.emplace_back("overlong slash", "<a b=\"\xC0\xAF\"/>");
    // These bytes would decode to D000 + 800 = D800, a surrogate, which UTF-8 may not encode.
    cases.emplace_back("encoded surrogate", "<a>\xED\xA0\x80</a>");
    // E2 announces three bytes and only two are there. They follow the complete root element, so
    // the check has to reach the end of the input.
    cases.emplace_back("cut-off sequence at the end", "<a/>\xE2\x82");
    // E9 is an accented letter in Latin-1, but in UTF-8 it opens a three-byte sequence, and the
    // markup after it does not continue one.
    cases.emplace_back("declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE9</a>");
    for (const auto& [what, bytes] : cases)
    {
        JDFParser parser;
        EXPECT_FALSE(parser.StringParse(bytes)) << what;
        EXPECT_NE(parser.GetErrorText().find(L"not UTF-8"), WString::npos) << what;
        EXPECT_FALSE(parser.BytesParse(bytes)) << what;
        StringInputStream stream(bytes);
        EXPECT_FALSE(parser.StreamParse(stream)) << what;
        // The same parser has now refused the bytes three times, and none of the attempts may
        // leave a document behind.
        EXPECT_TRUE(parser.GetDocument().isNull()) << what;
        WString text;
        WString error;
        EXPECT_FALSE(JDFParser::DecodeDocumentText(bytes, text, error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
    // Parse takes a path, so only the cases that exist as files can go through it.
    for (const std::string& path : RegressionFiles(".xml"))
    {
        JDFParser parser;
        EXPECT_FALSE(parser.Parse(WString(path))) << path;
    }
}

TEST(ParserTest, BytesAreReadInTheEncodingTheyDeclare)
{
    const WString expected = L"Caf\u00e9 \U0001F5A8";
    const auto utf16 = [](const std::wstring& text, bool bigEndian, bool mark) {
        std::string bytes;
        // Appends one 16-bit unit in the chosen byte order: 00E9 becomes 00 E9 in big-endian and
        // E9 00 in little-endian.
        const auto unit = [&](uint16_t u) {
            bytes += static_cast<char>(bigEndian ? u >> 8 : u & 0xFF);
            bytes += static_cast<char>(bigEndian ? u & 0xFF : u >> 8);
        };
        if (mark)
            unit(0xFEFF);
        for (wchar_t c : text)
        {
            // Beyond FFFF a character needs two units. For U+1F5A8, subtracting 10000 leaves F5A8;
            // its upper bits 3D give D83D and its lower ten bits 1A8 give DDA8. Where wchar_t has
            // 16 bits, the text already holds such pairs and they pass through the other branch.
            if (static_cast<uint32_t>(c) > 0xFFFF)
            {
                unit(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
                unit(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
            else
                unit(static_cast<uint16_t>(c));
        }
        return bytes;
    };
    const std::wstring document = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><JMF DeviceID=\"" + expected + L"\"/>";
    // Names no encoding, so when the mark is missing too, the byte order has to be found from the
    // bytes themselves.
    const std::wstring undeclared = L"<?xml version=\"1.0\"?><JMF DeviceID=\"" + expected + L"\"/>";
    struct Case
    {
        const char* what;
        std::string bytes;
        WString deviceID;
    };
    const std::vector<Case> readable = {
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><JMF DeviceID=\"Caf\xE9\"/>", L"Caf\u00e9"},
        {"latin1 in single quotes", "<?xml version='1.0' encoding='latin1'?>\n<JMF DeviceID=\"\xDC\"/>", L"\u00dc"},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><JMF DeviceID=\"Caf\xC3\xA9 \xF0\x9F\x96\xA8\"/>",
         expected},
        {"UTF-8 by default", "<JMF DeviceID=\"Caf\xC3\xA9 \xF0\x9F\x96\xA8\"/>", expected},
        {"UTF-8 with its mark", "\xEF\xBB\xBF<JMF DeviceID=\"Caf\xC3\xA9 \xF0\x9F\x96\xA8\"/>", expected},
        {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><JMF DeviceID=\"plain\"/>", L"plain"},
        {"UTF-16LE with its mark", utf16(document, false, true), expected},
        {"UTF-16BE with its mark", utf16(document, true, true), expected},
        {"UTF-16LE without a mark", utf16(undeclared, false, false), expected},
        {"UTF-16BE without a mark", utf16(undeclared, true, false), expected},
    };
    for (const Case& c : readable)
    {
        JDFParser parser;
        ASSERT_TRUE(parser.BytesParse(c.bytes)) << c.what << ": " << parser.GetErrorText().GetUTF8String();
        EXPECT_EQ(parser.GetDocument().GetJMFRoot().GetDeviceID(), c.deviceID) << c.what;
        StringInputStream stream(c.bytes);
        // The parser is used a second time, and the stream's document has to take the place of the
        // one before.
        ASSERT_TRUE(parser.StreamParse(stream)) << c.what;
        EXPECT_EQ(parser.GetDocument().GetJMFRoot().GetDeviceID(), c.deviceID) << c.what;
        WString text;
        WString error;
        ASSERT_TRUE(JDFParser::DecodeDocumentText(c.bytes, text, error)) << c.what;
        EXPECT_NE(text.find(L"DeviceID=\"" + c.deviceID + L"\""), WString::npos) << c.what;
    }

    // The first two name encodings that are not supported, and the third contradicts its own
    // bytes. In the last row 00 D8 is the high surrogate D800, followed by a quotation mark where
    // a low surrogate has to come. Its length of 8 is spelled out because the string would
    // otherwise end at the first zero byte.
    const std::vector<Case> refused = {
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><JMF/>", L""},
        {"EBCDIC", "<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?><JMF/>", L""},
        {"UTF-16 declared in 8-bit bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><JMF/>", L""},
        {"UTF-16 of an odd length", utf16(undeclared, false, true) + "x", L""},
        {"UTF-16 with a lone surrogate", utf16(L"<JMF DeviceID=\"", false, true) + std::string("\x00\xD8\"\x00/\x00>\x00", 8),
         L""},
    };
    for (const Case& c : refused)
    {
        JDFParser parser;
        EXPECT_FALSE(parser.BytesParse(c.bytes)) << c.what;
        EXPECT_FALSE(parser.GetErrorText().empty()) << c.what;
    }

    // Wide text is characters already: its declaration is not looked at.
    JDFParser parser;
    ASSERT_TRUE(parser.StringParse(WString(L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><JMF DeviceID=\"\u00e9\"/>")));
    EXPECT_EQ(parser.GetDocument().GetJMFRoot().GetDeviceID(), L"\u00e9");
}

TEST(ParserTest, CharacterReferencesMustNameUnicodeCharacters)
{
    // Decimal 1114112 is hexadecimal 110000, one past the last code point, and 57343 is DFFF, the
    // last surrogate.
    const struct
    {
        const char* what;
        const char* text;
    } refused[] = {
        {"past U+10FFFF in an attribute", "<JMF DeviceID=\"a&#x110000;b\"/>"},
        {"far past U+10FFFF in text", "<JMF><Comment>&#x13FFFF;</Comment></JMF>"},
        {"decimal past U+10FFFF", "<JMF DeviceID=\"&#1114112;\"/>"},
        {"high surrogate", "<JMF DeviceID=\"&#xD800;\"/>"},
        {"low surrogate in decimal", "<JMF>&#57343;</JMF>"},
        {"U+0000, which would cut the text short", "<JMF DeviceID=\"a&#0;b\"/>"},
        {"U+0000 in hexadecimal before more text", "<JMF>&#x00;\n  <Command/></JMF>"},
        {"a surrogate after markup pugixml lets into an attribute", "<JMF DeviceID=\"<!--&#xD800;\"/>"},
    };
    for (const auto& c : refused)
    {
        JDFParser parser;
        EXPECT_FALSE(parser.StringParse(std::string(c.text))) << c.what;
        // The exact message shows that the reference itself was the reason, and not some other
        // syntax error in the text.
        EXPECT_EQ(parser.GetErrorText(), L"A character reference names no Unicode character") << c.what;
        EXPECT_FALSE(parser.BytesParse(c.text)) << c.what;
        EXPECT_TRUE(parser.GetDocument().isNull()) << c.what;
    }

    // References to characters, and text that only looks like one, read
    // as before and write back unchanged.
    JDFParser parser;
    // The last two in the attribute are not references: XML wants a small x and a closing
    // semicolon. They stay as typed and are not refused for naming U+0000. Inside the CDATA
    // section nothing is a reference.
    ASSERT_TRUE(parser.StringParse(std::string(
        "<JMF DeviceID=\"&#x10FFFF;&#233;&#xFFFD;&#X0;&#0\"><Comment><![CDATA[&#xE9;]]></Comment></JMF>")))
        << parser.GetErrorText().GetUTF8String();
    const JDFDoc document = parser.GetDocument();
    EXPECT_EQ(document.GetJMFRoot().GetDeviceID(), L"\U0010FFFF\u00e9\uFFFD&#X0;&#0");
    const WString written = document.Write2String();
    JDFParser again;
    ASSERT_TRUE(again.StringParse(written));
    // Compares two writings, not a writing with the input: the first may escape characters
    // differently from the source, but has to reproduce itself from then on.
    EXPECT_EQ(again.GetDocument().Write2String(), written);

    // A carriage return, which only a reference keeps, is written as one.
    ASSERT_TRUE(parser.StringParse(std::string("<JMF DeviceID=\"a&#xD;b\"><Comment>&amp;g&#13;\r\nx</Comment></JMF>")));
    const WString withReturns = parser.GetDocument().Write2String();
    // XML turns the raw return and line feed of the source into one line feed, while the return
    // given as a reference stays. So the writer puts out a reference followed by a line feed.
    EXPECT_NE(withReturns.find(L"&amp;g&#13;\nx</Comment>"), WString::npos) << withReturns.GetUTF8String();
    EXPECT_NE(parser.GetDocument().GetJMFRoot().ToString().find(L"&#13;\nx"), WString::npos);
    ASSERT_TRUE(again.StringParse(withReturns));
    EXPECT_EQ(again.GetDocument().GetJMFRoot().GetDeviceID(), L"a\rb");
    EXPECT_EQ(again.GetDocument().GetJMFRoot().GetFirstChildElement().GetText(), L"&g\r\nx");

    // Blanks written as references are blank text, dropped like any other.
    ASSERT_TRUE(parser.StringParse(std::string("<JMF>&#9;&#x0A; <Comment>a&#9;</Comment>&#32;</JMF>")));
    // The tab follows a letter inside Comment, so that text is not blank and keeps it.
    EXPECT_EQ(parser.GetDocument().GetJMFRoot().GetFirstChildElement().GetText(), L"a\t");
    // The line breaks and the two blanks of indentation come from the writer; the blanks given as
    // references around Comment have left no trace.
    EXPECT_EQ(parser.GetDocument().Write2String(), WString(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JMF>\n  "
                                                           L"<Comment>a\t</Comment>\n</JMF>\n"));
}
