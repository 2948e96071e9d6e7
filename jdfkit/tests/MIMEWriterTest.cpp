/*
 * Builds messages in memory, writes them to bytes and checks the result in three ways: by
 * searching the text, by reading it back with the library's own parser, and by having Python's
 * email package read it. ReturnPackage supplies the four-part message for the general tests, while
 * the boundary and header tests build a message with one awkward part. Parts are filled with
 * unencoded bodies, so a comparison after reading has to undo base64 first.
 */
#include "MIMETestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace JDF;

namespace
{

// Ends in a line break of its own, which must survive next to the one the writer puts before the
// delimiter.
const std::string kJMF = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<JMF SenderID=\"DOR\"/>\r\n";
const std::string kJDF = "<JDF Type=\"Product\" DescriptiveName=\"Job 1\"/>";

// Holds each byte value twice, around a line of two dashes that resembles the start of a
// delimiter: 256 + 6 + 256 = 518 bytes. NUL, lone CR and lone LF are among them, so a writer or
// reader that treats a body as text would change it.
std::string AllBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes + "\r\n--\r\n" + bytes;
}

MIMEBasicPart* Part(const char* subtype, int encoding, const WString& id, const std::string& body)
{
    auto* part = new MIMEBasicPart(MIMEBasicPart::APPLICATION);
    part->setContentSubType(subtype);
    part->setContentEncoding(encoding);
    part->setContentID(id);
    // The body is given as plain bytes even for BASE64; encoding is left to the writer.
    part->setBodyData(body);
    return part;
}

// A return package as the connector sends it, plus a binary and a base64
// part.
std::unique_ptr<MIMEMessage> ReturnPackage()
{
    auto* multipart = new MIMEMultiPart(L"related");
    multipart->addBodyPart(Part("vnd.cip4-jmf+xml", MIMEBodyPart::E7BIT, L"_42@example.org", kJMF));
    MIMEBasicPart* jdf = Part("vnd.cip4-jdf+xml", MIMEBodyPart::E7BIT, L"_42@example.orgJDF", kJDF);
    jdf->setContentDisposition(MIMEBodyPart::INLINE);
    jdf->setContentDispParams(L"filename=Job 1.jdf");
    multipart->addBodyPart(jdf);
    multipart->addBodyPart(Part("octet-stream", MIMEBodyPart::BINARY, L"bin", AllBytes()));
    // 1000 + 518 = 1518 bytes, which is 2024 base64 characters without line breaks.
    multipart->addBodyPart(Part("pdf", MIMEBodyPart::BASE64, L"pdf", std::string(1000, '\xAB') + AllBytes()));
    auto message = std::make_unique<MIMEMessage>();
    message->setBody(multipart);
    return message;
}

std::string Write(const MIMEMessage& message)
{
    ByteArrayOutputStream out(2048);
    message.putByteStream(out);
    return out.toByteArray();
}

// The parts as Python's email package reads them.
std::string ReadWithPython(const std::string& package)
{
    const std::string path = std::string(TEST_WORK_DIR) + "-package.mime";
    {
        // The inner block closes the file, and so flushes it, before Python opens it.
        std::ofstream file(path, std::ios::binary);
        file << package;
    }
    const std::string command =
        "/usr/bin/python3 " + std::string(TEST_DATA_DIR) + "/make_packages.py --read < " + path;
    // The deleter runs pclose, which waits for the process, and is not called when popen returned
    // null. The exit status is not looked at; a failed run shows up as missing parts in the
    // caller.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string output;
    char chunk[4096];
    size_t got = 0;
    while (pipe && (got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0)
        output.append(chunk, got);
    std::remove(path.c_str());
    return output;
}

} // namespace

TEST(MIMEWriterTest, WritesAMultipartRelatedPackage)
{
    const std::string package = Write(*ReturnPackage());
    // Searching backwards from position 0 matches only at the very start, so MIME-Version has to
    // be the first header.
    EXPECT_EQ(package.rfind("MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"", 0), 0u);
    // Each text spans several lines, so it fixes the order of the part headers as well as their
    // values.
    for (const char* line : {"Content-Type: application/vnd.cip4-jmf+xml\r\nContent-Transfer-Encoding: 7bit\r\n"
                             "Content-ID: _42@example.org\r\n\r\n",
                             "Content-ID: _42@example.orgJDF\r\nContent-Disposition: inline; filename=Job 1.jdf\r\n"})
        EXPECT_NE(package.find(line), std::string::npos) << line;
}

TEST(MIMEWriterTest, OurReaderAndAnIndependentOneReadTheSameParts)
{
    const std::unique_ptr<MIMEMessage> original = ReturnPackage();
    const std::string package = Write(*original);
    // Points into original, which must therefore stay alive until the last comparison.
    const auto* written = dynamic_cast<const MIMEMultiPart*>(original->getBody(false));

    MIMEMessage message;
    RecordingFactory factory(message);
    PieceInputStream in(package, 7);
    MIMEParser(&factory, &message, true).parseEntireMessage(in);
    ASSERT_EQ(factory.Parts().size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        const auto* sent = dynamic_cast<const MIMEBasicPart*>(written->getBodyPart(i, false));
        const auto* read = dynamic_cast<const MIMEBasicPart*>(message.getBody(false) ? dynamic_cast<MIMEMultiPart*>(message.getBody(false))->getBodyPart(i, false) : nullptr);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getContentID(), sent->getContentID());
        EXPECT_EQ(read->getContentEncoding(), sent->getContentEncoding());
        const std::string& bytes = factory.Parts()[i].bytes;
        // The parser passes base64 on undecoded, while the sent part holds the raw bytes, so only
        // that encoding is decoded here.
        EXPECT_EQ(sent->getContentEncoding() == MIMEBodyPart::BASE64 ? BASE64Decoder().decodeBuffer(bytes) : bytes,
                  sent->getBodyData())
            << i;
    }

    const std::vector<ExpectedPart> python = ParseManifest(ReadWithPython(package));
    // Stops the test when Python gave no output, since the loop below indexes four parts.
    ASSERT_EQ(python.size(), 4u) << "Python's email package did not read the package";
    const char* ids[] = {"_42@example.org", "_42@example.orgJDF", "bin", "pdf"};
    const char* encodings[] = {"7bit", "7bit", "binary", "base64"};
    for (int i = 0; i < 4; ++i)
    {
        const auto* sent = dynamic_cast<const MIMEBasicPart*>(written->getBodyPart(i, false));
        EXPECT_EQ(python[i].contentID, ids[i]);
        EXPECT_EQ(python[i].encoding, encodings[i]);
        EXPECT_EQ(python[i].type, "application/" + sent->getContentSubType().GetUTF8String());
        // No decoding by encoding is needed here, because ParseManifest has already turned the
        // payload column into raw bytes.
        EXPECT_EQ(python[i].payload, sent->getBodyData()) << i;
    }
    EXPECT_EQ(python[1].disposition, "inline; filename=Job 1.jdf");
}

TEST(MIMEWriterTest, TheBoundaryNeverOccursInABody)
{
    auto* multipart = new MIMEMultiPart(L"related");
    multipart->setBoundary("XYZ");
    // With XYZ as boundary, the middle line of this body would be read as a delimiter and the part
    // would end after "before".
    multipart->addBodyPart(Part("octet-stream", MIMEBodyPart::BINARY, L"a", "before\r\n--XYZ\r\nafter"));
    MIMEMessage message;
    message.setBody(multipart);
    const std::string package = Write(message);
    // Writing stores the replacement boundary in the multipart itself, so getBoundary no longer
    // returns the value set above.
    EXPECT_NE(multipart->getBoundary(), "XYZ");
    EXPECT_EQ(package.find("boundary=\"XYZ\""), std::string::npos);

    MIMEMessage read;
    RecordingFactory factory(read);
    PieceInputStream in(package, 5);
    MIMEParser(&factory, &read, true).parseEntireMessage(in);
    ASSERT_EQ(factory.Parts().size(), 1u);
    EXPECT_EQ(factory.Parts()[0].bytes, "before\r\n--XYZ\r\nafter");
}

TEST(MIMEWriterTest, HeaderValuesCannotAddHeaderLines)
{
    auto* multipart = new MIMEMultiPart(L"related");
    MIMEBasicPart* part = Part("vnd.cip4-jdf+xml", MIMEBodyPart::E7BIT, L"id\r\nX-Injected: 1", "x");
    part->setContentDisposition(MIMEBodyPart::INLINE);
    part->setContentDispParams(L"filename=evil\r\n\r\nbody");
    multipart->addBodyPart(part);
    MIMEMessage message;
    message.setBody(multipart);
    const std::string package = Write(message);
    EXPECT_EQ(package.find("\r\nX-Injected"), std::string::npos);
    // Each CR and each LF becomes one blank, so a single CRLF leaves two and the double one in the
    // file name leaves four. The text is kept, but it can no longer start a header line or end the
    // headers.
    EXPECT_NE(package.find("Content-ID: id  X-Injected: 1\r\n"), std::string::npos);
    EXPECT_NE(package.find("filename=evil    body\r\n"), std::string::npos);
}
