#include "TestDocuments.h"

#include <fstream>

using namespace JDF;

namespace
{

// Text outside ASCII: Latin-1, CJK and a character beyond the BMP.
const wchar_t* const kNonAscii = L"Caf\u00e9 \u65e5\u672c \U0001F5A8";

class StringInputStream : public InputStream
{
public:
    explicit StringInputStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    int read() override { return m_position < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_position++]) : -1; }
    int read(char* buffer, int length) override
    {
        if (m_position >= m_bytes.size())
            return -1;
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
    EXPECT_EQ(written.rfind(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    // Wide text and its UTF-8 bytes parse to the same characters.
    const std::string utf8 = written.GetUTF8String();
    EXPECT_EQ(WString(utf8), written);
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

TEST(ParserTest, TextThatIsNotWellFormedIsRefusedWithoutThrowing)
{
    std::vector<std::wstring> bad = {L"", L"   ", L"<JDF>", L"<JDF></JMF>", L"<JDF a=\"1\" a=\"2\"/>",
                                     L"text only", L"<JDF/><JDF/>", L"<JDF a=1/>"};
    std::wstring many = L"<JDF";
    for (int i = 0; i < 80; ++i)
        many += L" a" + std::to_wstring(i) + L"=\"1\"";
    bad.push_back(many + L" a79=\"2\"/>");
    for (const std::wstring& text : bad)
    {
        JDFParser parser;
        bool parsed = true;
        EXPECT_NO_THROW(parsed = parser.StringParse(WString(text)));
        EXPECT_FALSE(parsed) << WString(text).GetUTF8String();
        EXPECT_FALSE(parser.GetErrorText().empty());
        EXPECT_TRUE(parser.GetDocument().isNull());
    }
    JDFParser parser;
    EXPECT_FALSE(parser.Parse(WString(std::string(TEST_DATA_DIR) + "/no-such-file.jdf")));
}

TEST(ParserTest, NoDTDOrExternalEntityIsLoaded)
{
    const std::string marker = std::string(TEST_WORK_DIR) + "-entity.txt";
    {
        std::ofstream secret(marker);
        secret << "SECRET-CONTENT";
    }
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE JDF SYSTEM \"file://" + marker + "\" [\n"
                             "  <!ENTITY leak SYSTEM \"file://" + marker + "\">\n"
                             "  <!ENTITY big \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\">\n"
                             "]>\n<JDF DescriptiveName=\"&big;\">&leak;&big;</JDF>";
    JDFParser parser;
    ASSERT_TRUE(parser.StringParse(text));
    const WString written = parser.GetDocument().Write2String();
    EXPECT_EQ(written.find(L"SECRET"), WString::npos);
    EXPECT_EQ(written.find(L"AAAA"), WString::npos);
    std::remove(marker.c_str());
}

TEST(ParserTest, FilesAndStreamsAreReadInTheirDeclaredEncoding)
{
    JDFDoc fromFile = ParseFixture("latin1.jdf");
    EXPECT_EQ(fromFile.GetJDFRoot().GetDescriptiveName(), L"Caf\u00e9 \u00dcbung");

    std::ifstream file(std::string(TEST_DATA_DIR) + "/latin1.jdf", std::ios::binary);
    StringInputStream stream(std::string(std::istreambuf_iterator<char>(file), {}));
    JDFParser parser;
    ASSERT_TRUE(parser.StreamParse(stream));
    EXPECT_EQ(parser.GetDocument().GetJDFRoot().GetDescriptiveName(), L"Caf\u00e9 \u00dcbung");
}

TEST(ParserTest, CopiesOfADocumentShareTheTree)
{
    JDFDoc doc(JDFDoc::DocType_JDF);
    JDFDoc copy = doc;
    copy.GetJDFRoot().SetJobID(L"J-7");
    EXPECT_EQ(doc.GetJDFRoot().GetJobID(), L"J-7");
    EXPECT_EQ(doc.GetRoot().GetNamespaceURI(), JDF_NAMESPACE_URI);
    EXPECT_TRUE(JDFDoc().GetRoot().isNull());
    EXPECT_EQ(JDFDoc(JDFDoc::DocType_JMF).GetRoot().GetNodeName(), L"JMF");
}

TEST(ParserTest, NestingDepthIsBounded)
{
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
    EXPECT_EQ(doc.GetRoot().GetChildByTagName(L"Leaf").GetParentNode().GetNodeName(), L"JDF");
    EXPECT_EQ(doc.GetJDFRoot().GetvJDFNode().size(), 500u);
    EXPECT_FALSE(doc.Write2String().empty());
    EXPECT_FALSE(parser.StringParse(nested(100000)));
    EXPECT_EQ(parser.GetErrorText(), L"Elements nested too deeply");
}
