/*
 * Feeds MIME packages to the parser through a stream that hands out limited pieces, and checks
 * what arrives on both sides: the parts held by the message and the bytes delivered to the
 * resources. Read is the common path for most tests; it connects parser, recording factory and
 * message, and its results go either to ExpectParts or to direct comparisons. The piece size
 * varies because the result must not depend on where a read happens to end. Further tests cover
 * malformed input, the parser's limits and whether bodies are kept in the message.
 */
#include "MIMETestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace JDF;

namespace
{

std::string Fixture(const std::string& name)
{
    return ReadFile(std::string(TEST_DATA_DIR) + "/mime/" + name);
}

// Null stands for any message that is not multipart, so callers either assert on the result or
// know the package they have read.
const MIMEMultiPart* Multipart(const MIMEMessage& message)
{
    return message.getBodyType() == MIMEMessage::MULTIPART ? dynamic_cast<const MIMEMultiPart*>(message.getBody(false))
                                                           : nullptr;
}

// Reads bytes in pieces, returning what the resources received.
std::vector<ReceivedPart> Read(const std::string& bytes, size_t piece, MIMEMessage& message,
                               const MIMEParser::Limits& limits = MIMEParser::Limits())
{
    RecordingFactory factory(message);
    // Factory and parser must share the same message, since the factory counts the parts in it
    // while the parser is still adding them.
    MIMEParser parser(&factory, &message, true);
    parser.setLimits(limits);
    PieceInputStream in(bytes, piece);
    try
    {
        parser.parseEntireMessage(in);
    }
    catch (...)
    {
        // The caller looks at what was delivered before the failure.
        for (const ReceivedPart& part : factory.Parts())
            EXPECT_EQ(part.closes, 1) << "an opened part was not closed once";
        // The exception goes on to the caller, so EXPECT_THROW around Read still sees it after the
        // close counts have been checked.
        throw;
    }
    return factory.Parts();
}

// Translates the encoding name of a manifest into the parser's constant. The comparison is exact
// and case-sensitive, and a name outside the table gives -99.
int EncodingOf(const std::string& text)
{
    const std::pair<const char*, int> encodings[] = {{"7bit", MIMEBodyPart::E7BIT},     {"8bit", MIMEBodyPart::E8BIT},
                                                     {"binary", MIMEBodyPart::BINARY},  {"base64", MIMEBodyPart::BASE64},
                                                     {"quoted-printable", MIMEBodyPart::QP}, {"", MIMEBodyPart::UNINITIALIZED}};
    for (const auto& [name, value] : encodings)
    {
        if (text == name)
            return value;
    }
    return -99;
}

// Every part as the independent implementation reads it: same headers,
// same bytes (decoded where base64), delivered in order.
void ExpectParts(const MIMEMessage& message, const std::vector<ReceivedPart>& received,
                 const std::vector<ExpectedPart>& expected, const std::string& what)
{
    const MIMEMultiPart* multipart = Multipart(message);
    // A failed ASSERT leaves only this helper, not the calling test. The three checks come first
    // because the loop dereferences multipart and indexes both vectors by the same i.
    ASSERT_NE(multipart, nullptr) << what;
    ASSERT_EQ(multipart->getBodyPartCount(), static_cast<int>(expected.size())) << what;
    ASSERT_EQ(received.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto* part = dynamic_cast<const MIMEBasicPart*>(multipart->getBodyPart(static_cast<int>(i), false));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getKind(), 2);
        const ExpectedPart& want = expected[i];
        const ReceivedPart& got = received[i];
        const std::string where = what + " part " + std::to_string(i);
        EXPECT_EQ(part->getContentID().GetUTF8String(), want.contentID) << where;
        EXPECT_EQ(got.contentID.GetUTF8String(), want.contentID) << where;
        EXPECT_EQ(part->getContentType().GetUTF8String() + "/" + part->getContentSubType().GetUTF8String(), want.type) << where;
        EXPECT_EQ(part->getContentEncoding(), EncodingOf(want.encoding)) << where;
        if (!want.disposition.empty())
        {
            // The search from position 0 is a prefix test: a disposition that starts with inline
            // counts as INLINE, and any other text that is not empty as ATTACHMENT.
            EXPECT_EQ(part->getContentDisposition(),
                      want.disposition.rfind("inline", 0) == 0 ? MIMEBodyPart::INLINE : MIMEBodyPart::ATTACHMENT)
                << where;
            // Skips the semicolon and the blank after it. In "inline; filename=a" the semicolon is
            // at 6, so the parameters start at 8 and read "filename=a".
            EXPECT_EQ(part->getContentDispParams().GetUTF8String(), want.disposition.substr(want.disposition.find(';') + 2))
                << where;
        }
        // At the first write of part i the multipart must already hold that part and none of the
        // later ones: part 0 sees a count of 1, part 1 a count of 2.
        EXPECT_EQ(got.partsAtFirstWrite, static_cast<int>(i) + 1) << where;
        // The first write of each part has length zero, so a resource hears of its part before any
        // body bytes come, even when the body is empty.
        EXPECT_TRUE(got.firstWriteEmpty) << where;
        EXPECT_EQ(got.closes, 1) << where;
        // Resources receive base64 bodies still encoded, so they are decoded here before the
        // comparison. Bodies in other encodings are compared as delivered.
        const std::string payload =
            part->getContentEncoding() == MIMEBodyPart::BASE64 ? BASE64Decoder().decodeBuffer(got.bytes) : got.bytes;
        EXPECT_EQ(payload, want.payload) << where;
    }
}

// Cuts after the first blank line, whichever line ending it uses. CRLF CRLF contains no two
// adjacent LFs, so the two searches find different places and the earlier one wins. The package
// must contain a blank line.
std::string WithoutHeaders(const std::string& package)
{
    const size_t crlf = package.find("\r\n\r\n");
    const size_t lf = package.find("\n\n");
    return crlf != std::string::npos && crlf < lf ? package.substr(crlf + 4) : package.substr(lf + 2);
}

} // namespace

TEST(MIMEReaderTest, ReadsPackagesOfAnIndependentImplementationInAnyPieces)
{
    for (const char* name : {"crlf", "lf"})
    {
        const std::string package = Fixture(std::string(name) + ".mime");
        const std::vector<ExpectedPart> expected = ParseManifest(Fixture(std::string(name) + ".parts"));
        // Size 1 ends a read after every byte, 7 splits lines and delimiters at shifting places,
        // and 65536 hands over as much as the parser's buffer and the package allow.
        for (size_t piece : {size_t(1), size_t(7), size_t(65536)})
        {
            MIMEMessage message;
            const auto received = Read(package, piece, message);
            ExpectParts(message, received, expected, std::string(name) + " in pieces of " + std::to_string(piece));
            EXPECT_EQ(Multipart(message)->getContentSubType(), L"related");
            EXPECT_EQ(message.getHeader("mime-version"), L"1.0");
        }
        // An HTTP body: no headers, the first line is the first delimiter
        // (a body that starts with a preamble needs its headers).
        const std::string body = WithoutHeaders(package);
        // A package whose body opens with a preamble is left out of the headerless run, because
        // its first line could not reveal the boundary.
        if (body.rfind("--", 0) != 0)
            continue;
        MIMEMessage message;
        ExpectParts(message, Read(body, 7, message), expected, std::string(name) + " without headers");
    }
}

TEST(MIMEReaderTest, HeadersAndDelimitersFollowTheRules)
{
    struct Case
    {
        const char* what;
        std::string package;
        std::vector<std::string> bodies;
    };
    // The line break before a delimiter belongs to the delimiter, not to the body: "one" CRLF
    // "--b1--" yields "one". Only one break is taken, so "x" CR CR LF "--b--" keeps its first CR
    // and yields "x" CR. The closing delimiter may end the input without a line break, and text
    // after it is ignored.
    const std::vector<Case> cases = {
        {"names in any case, boundary unquoted",
         "content-TYPE: Multipart/Related; BOUNDARY=b1\r\n\r\n--b1\r\ncontent-id: <x>\r\n\r\none\r\n--b1--\r\n",
         {"one"}},
        {"folded header, quoted boundary with blanks",
         "Content-Type: multipart/related;\r\n\tboundary=\"a b\"\r\n\r\n--a b\r\n\r\ntwo\r\n--a b--",
         {"two"}},
        {"transport padding after delimiters",
         "Content-Type: multipart/mixed; boundary=z\n\n--z  \t\n\nA\n--z\t\n\nB\n--z--  \nepilogue --z\n",
         {"A", "B"}},
        {"lines that only start like a delimiter stay in the body",
         "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b2\r\n--bb\r\ny\r\n--b--\r\n",
         {"x\r\n--b2\r\n--bb\r\ny"}},
        {"bare CR before the delimiter is body",
         "Content-Type: multipart/related; boundary=b\n\n--b\n\nx\r\r\n--b--\n",
         {"x\r"}},
        {"empty parts and a part without headers",
         "Content-Type: multipart/related; boundary=q\r\n\r\n--q\r\n\r\n\r\n--q\r\nContent-ID: <e>\r\n\r\n\r\n--q--\r\n",
         {"", ""}},
    };
    for (const Case& c : cases)
    {
        for (size_t piece : {size_t(1), size_t(3), size_t(4096)})
        {
            MIMEMessage message;
            // Declared before the assertion because the macro puts its statement in a block of its
            // own, and the result is needed after it.
            std::vector<ReceivedPart> received;
            ASSERT_NO_THROW(received = Read(c.package, piece, message)) << c.what;
            // Must be an assertion that stops the test, as the loop below indexes received by the
            // number of expected bodies.
            ASSERT_EQ(received.size(), c.bodies.size()) << c.what;
            for (size_t i = 0; i < c.bodies.size(); ++i)
                EXPECT_EQ(received[i].bytes, c.bodies[i]) << c.what << " part " << i << " pieces " << piece;
        }
    }
}

// Other content is no error: no resource is created, and the message reports a basic part as its
// body.
TEST(MIMEReaderTest, ABodyThatIsNotMultipartYieldsNoParts)
{
    MIMEMessage message;
    EXPECT_TRUE(Read("Content-Type: application/vnd.cip4-jmf+xml\r\n\r\n<JMF/>", 5, message).empty());
    EXPECT_EQ(message.getBodyType(), MIMEMessage::BASICPART);
}

TEST(MIMEReaderTest, HostileInputEndsInACleanErrorOrABoundedResult)
{
    const std::string longLine(1024 * 1024, 'a');
    const std::string package = Fixture("crlf.mime");
    struct Case
    {
        const char* what;
        std::string input;
    };
    // Each input has to end in a MIMEException, whether the structure is broken or a limit is
    // passed. "--b" at the end of input is only an ordinary delimiter, so the package stays
    // unterminated; with two more dashes it would be complete.
    const std::vector<Case> failing = {
        {"empty input", ""},
        {"no boundary", "Content-Type: multipart/related\r\n\r\n--x\r\n\r\nabc\r\n--x--\r\n"},
        {"boundary never used", "Content-Type: multipart/related; boundary=zz\r\n\r\n--x\r\n\r\nabc\r\n--x--\r\n"},
        {"boundary too long", "Content-Type: multipart/related; boundary=" + std::string(300, 'b') + "\r\n\r\n"},
        {"unterminated package", package.substr(0, package.size() * 2 / 3)},
        {"unterminated after a delimiter", "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\n\r\nabc\r\n--b"},
        {"headers never end", "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-ID: <x>\r\n"},
        {"1 MB top header line", "Content-Type: multipart/related; boundary=b\r\nX-Long: " + longLine + "\r\n\r\n--b--\r\n"},
        {"1 MB part header line", "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nX: " + longLine + "\r\n\r\n--b--"},
        {"header line without colon", "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nno colon\r\n\r\nx\r\n--b--"},
    };
    for (const Case& c : failing)
    {
        MIMEMessage message;
        // Read also checks on this path that each part opened before the failure was closed
        // exactly once.
        EXPECT_THROW(Read(c.input, 65536, message), MIMEException) << c.what;
    }

    // These 300 header lines are at most 10 bytes long with their line breaks, so unlike the 1 MB
    // cases the failure cannot come from the length of one line.
    std::string headers = "Content-Type: multipart/related; boundary=b\r\n";
    for (int i = 0; i < 300; ++i)
        headers += "X-H: " + std::to_string(i) + "\r\n";
    MIMEMessage manyHeaders;
    EXPECT_THROW(Read(headers + "\r\n--b--\r\n", 65536, manyHeaders), MIMEException);
}

TEST(MIMEReaderTest, PartCountIsLimited)
{
    std::string package = "Content-Type: multipart/related; boundary=p\r\n\r\n";
    for (int i = 0; i < 10000; ++i)
        package += "--p\r\nContent-ID: <" + std::to_string(i) + ">\r\n\r\nx\r\n";
    package += "--p--\r\n";

    MIMEMessage limited;
    EXPECT_THROW(Read(package, 65536, limited), MIMEException);
    // The message stays readable after the failure and holds exactly maxParts parts, so the part
    // that passes the limit is not added.
    EXPECT_EQ(Multipart(limited)->getBodyPartCount(), MIMEParser::Limits().maxParts);

    MIMEParser::Limits roomy;
    // The limit is inclusive: with maxParts at 10000, a package of exactly 10000 parts is read to
    // its end.
    roomy.maxParts = 10000;
    MIMEMessage all;
    EXPECT_EQ(Read(package, 65536, all, roomy).size(), 10000u);
}

TEST(MIMEReaderTest, BodiesAreKeptOnlyWhenAskedAndWithinTheirLimit)
{
    const std::string package = "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\n\r\n0123456789\r\n--b--\r\n";
    PieceInputStream in(package, 4);
    MIMEMessage kept;
    // The last constructor argument decides whether bodies stay out of the message: false keeps
    // them for getBodyData, true leaves it empty. Both work without a factory.
    MIMEParser(nullptr, &kept, false).parseEntireMessage(in);
    EXPECT_EQ(dynamic_cast<MIMEBasicPart*>(Multipart(kept)->getBodyPart(0, false))->getBodyData(), "0123456789");

    PieceInputStream again(package, 4);
    MIMEMessage streamed;
    MIMEParser(nullptr, &streamed, true).parseEntireMessage(again);
    EXPECT_EQ(dynamic_cast<MIMEBasicPart*>(Multipart(streamed)->getBodyPart(0, false))->getBodyData(), "");

    PieceInputStream small(package, 4);
    MIMEMessage tooBig;
    MIMEParser parser(nullptr, &tooBig, false);
    MIMEParser::Limits limits;
    // The body has 10 bytes, so a limit of 5 is passed while it is being collected. The limit must
    // be set before parsing starts.
    limits.maxKeptBody = 5;
    parser.setLimits(limits);
    EXPECT_THROW(parser.parseEntireMessage(small), MIMEException);
}
