/*
 * Drives the JMF sender and the return ticket sender against servers on the loopback address and
 * checks both sides: the raw request the server recorded, and the answer, log lines and files left
 * on the client side. The fixture sets up one process-wide ConfigStore in a folder of its own, and
 * the senders take their logging and certificate settings from there. Each test therefore starts
 * from the defaults that SetUp restores and changes a setting before the send it is meant to
 * affect. Return packages are also split by an external Python script, so the format is judged by
 * a second reader.
 */
#include "ConfigStore.h"
#include "JMFSender.h"
#include "LogCapture.h"
#include "RecordingServer.h"
#include "ReturnTicketSender.h"
#include "StringUtils.h"
#include "TestCertificates.h"
#include "TlsEchoServer.h"

#include "jdf/JDFJMF.h"
#include "jdf/JDFParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The process id keeps test processes that run at the same time from deleting each other's folder
// in the suite's set-up and tear-down.
const fs::path PROCESS_DIR = fs::path(TEST_WORK_DIR) / ("senders-" + std::to_string(getpid()));
const char* const OK_REPLY = "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nOK";

std::wstring Wide(const std::string& text)
{
    // Widens byte by byte, which is right for ASCII only. The URLs built here hold nothing else.
    return std::wstring(text.begin(), text.end());
}

std::wstring UrlOf(const CRecordingServer& server)
{
    return Wide("http://127.0.0.1:" + std::to_string(server.Port()) + "/return");
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> RecordedFiles()
{
    std::vector<std::string> names;
    const fs::path folder = ConfigStore::GetJMFResponsePath();
    // Nothing may have been recorded yet, and directory_iterator throws on a folder that does not
    // exist.
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string().substr(0, entry.path().filename().string().find('_')));
    // Directory order is unspecified, so the names are sorted to compare with a fixed list. Only
    // the part before the first underscore is kept, because the rest of the name is not
    // predictable for a test.
    std::sort(names.begin(), names.end());
    return names;
}

class SenderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fs::remove_all(PROCESS_DIR);
        fs::create_directories(PROCESS_DIR);
        // The store has to be initialised before the sender ID and the log path are set in it.
        ConfigStore::Initialize((PROCESS_DIR / "configuration.xml").wstring());
        ConfigStore::SetAgentSenderID();
        ConfigStore::SetStringAttribute("LogPath/Path", (PROCESS_DIR / "logs").wstring());
    }
    static void TearDownTestSuite()
    {
        ConfigStore::UnInitialize();
        fs::remove_all(PROCESS_DIR);
    }
    void SetUp() override
    {
        // The store lives as long as the suite, so a log level or Pni URL set by one test would
        // otherwise reach the next. The recorded files are deleted for the same reason:
        // RecordedFiles lists whatever is in the folder.
        ConfigStore::SetIntAttribute("Log/JMF", 0);
        ConfigStore::SetStringAttribute("Pni/PniUrl", L"");
        ConfigStore::SetStringAttribute("Pni/CACertificatePath", L"");
        for (const auto& entry : fs::directory_iterator(ConfigStore::GetJMFResponsePath()))
            fs::remove_all(entry.path());
    }
};

// The accented letters and the euro sign in DescriptiveName show up again in the file name of the
// packaged JDF, so one text checks the encoding of both the ticket and the part headers.
const wchar_t* const JDF_TEXT = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"Product\" "
                                L"JobID=\"J1\" Status=\"Completed\" DescriptiveName=\"Poster \u00e9t\u00e9 \u20ac5\"/>\n";

} // namespace

TEST_F(SenderTest, JmfTravelsAsUtf8AndTheAnswerIsReadAsUtf8)
{
    CRecordingServer server("HTTP/1.1 200 OK\r\ncontent-length:12\r\n\r\n<a>\xc3\xa9\xe2\x82\xac</a>");
    ASSERT_TRUE(server.Ready());
    CJMFSender sender(L"dev1", L"X", UrlOf(server));
    // The three characters take two, three and four bytes in UTF-8, so every multi-byte length
    // occurs once.
    const std::wstring jmf = L"<JMF><Comment>\u00e9\u20ac\U0001F600</Comment></JMF>";
    ASSERT_TRUE(sender.Send(jmf));

    const std::string request = server.Requests().at(0);
    EXPECT_EQ(RawRequestBody(request), "<JMF><Comment>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</Comment></JMF>");
    EXPECT_EQ(RawRequestHeader(request, "content-type"), "application/vnd.cip4-jmf+xml");
    std::wstring response;
    sender.GetResponse(response);
    EXPECT_EQ(response, L"<a>\u00e9\u20ac</a>");
    EXPECT_FALSE(sender.GetResponse());
}

TEST_F(SenderTest, OnlyStatus200DeliversAndAFailureKeepsTheLastAnswer)
{
    CRecordingServer accepting(OK_REPLY);
    CRecordingServer failing("HTTP/1.1 500 Internal Error\r\ncontent-length:4\r\n\r\nnope");
    ASSERT_TRUE(accepting.Ready() && failing.Ready());

    CJMFSender sender(L"dev1", L"", UrlOf(accepting));
    ASSERT_TRUE(sender.Send(L"<JMF/>"));
    ASSERT_TRUE(sender.Send(L"<JMF/>")); // each send connects anew
    EXPECT_EQ(accepting.Requests().size(), 2u);

    CJMFSender failingSender(L"dev1", L"", UrlOf(failing));
    EXPECT_FALSE(failingSender.Send(L"<JMF/>"));
    // The string is filled beforehand to show that GetResponse overwrites it. This sender never
    // had a successful send, so what it hands out is empty and the body "nope" of the 500 answer
    // is not passed on.
    std::wstring response = L"untouched";
    failingSender.GetResponse(response);
    EXPECT_EQ(response, L"");

    CLogCapture log;
    // Nothing is expected to listen on port 1, so the connection itself fails and no HTTP status
    // is involved.
    CJMFSender unreachable(L"dev1", L"", L"http://127.0.0.1:1/none");
    EXPECT_FALSE(unreachable.Send(L"<JMF/>"));
    EXPECT_TRUE(log.Contains(L"CJMFSender::Send->Connecting to the server failed. Error=-104"));
}

TEST_F(SenderTest, OutgoingJmfIsRecordedWhenJmfLoggingIsOn)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    CJMFSender sender(L"dev1", L"", UrlOf(server));

    ASSERT_TRUE(sender.Send(L"<JMF><Signal Type=\"Status\"/></JMF>"));
    // SetUp switched the logging off, so this send leaves no file. The list below must hold the
    // two later sends only.
    EXPECT_TRUE(RecordedFiles().empty());

    ConfigStore::SetIntAttribute("Log/JMF", 1);
    ASSERT_TRUE(sender.Send(L"<JMF><SignalStatus/></JMF>"));
    ASSERT_TRUE(sender.Send(L"<JMF><Signal Type=\"Resource\"/></JMF>"));
    // The two messages are filed under different prefixes. The list is sorted, so its order says
    // nothing about the order of the sends.
    EXPECT_EQ(RecordedFiles(), (std::vector<std::string>{"JMFSignalSender", "ResponseStatusSignal"}));
}

TEST_F(SenderTest, ReturnPackageIsAMultipartRelatedThatAStandardReaderSplits)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    CReturnTicketSender sender(L"dev1", L"X", UrlOf(server));
    // The second argument lists the completed entries and the third the aborted ones, as the
    // checks on the params below show.
    ASSERT_TRUE(sender.SendReturnJDF(JDF_TEXT, {}, {L"qe1", L"qe2"}));

    const std::string request = server.Requests().at(0);
    const std::string contentType = RawRequestHeader(request, "content-type");
    EXPECT_EQ(contentType.rfind("multipart/related; boundary=\"", 0), 0u) << contentType;
    EXPECT_NE(contentType.find("; type=\"application/vnd.cip4-jmf+xml\""), std::string::npos) << contentType;

    const fs::path folder = PROCESS_DIR / "package";
    fs::create_directories(folder);
    // The script gets the content type on the first line and the body after it, since the boundary
    // needed to split the body stands only in the header. Binary mode keeps the CRLF line ends as
    // they were sent.
    std::ofstream(folder / "request", std::ios::binary) << contentType << "\n" << RawRequestBody(request);
    // The paths are quoted for the shell. The summary goes to "parts", while the content of each
    // part is read back from part-0 and part-1 in the same folder.
    const std::string command = "/usr/bin/python3 " TEST_DATA_DIR "/parse_package.py '" +
                                (folder / "request").string() + "' '" + folder.string() + "' > '" +
                                (folder / "parts").string() + "'";
    // A script that fails ends the test here, with its output as the message, because everything
    // below reads the files it writes.
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(folder / "parts");

    // Part 0 is the command, part 1 the JDF it names by Content-ID.
    JDF::JDFParser parser;
    ASSERT_TRUE(parser.StringParse(ReadFile(folder / "part-0")));
    const JDF::JDFJMF jmf = parser.GetDocument().GetJMFRoot();
    EXPECT_EQ(jmf.GetSenderID(), L"DOR Urezizezo");
    EXPECT_EQ(jmf.GetDeviceID(), L"dev1");
    const JDF::JDFMessage command0 = jmf.GetMessageElement(JDF::JDFMessage::Family_Command,
                                                           JDF::JDFMessage::Type_ReturnQueueEntry);
    // The ID the sender reports is the ID of the command in the package, so a caller can match the
    // two.
    EXPECT_EQ(command0.GetID(), sender.GetUniqueID());
    const JDF::JDFReturnQueueEntryParams params = command0.GetReturnQueueEntryParams();
    EXPECT_TRUE(params.GetCompleted().empty());
    EXPECT_EQ(params.GetAborted(), (std::vector<JDF::WString>{L"qe1", L"qe2"}));
    // The URL is "cid:" followed by the Content-ID of the JDF part without its angle brackets, so
    // four characters are cut off.
    const std::string jdfContentId = StringUtils::UTF8FromUni(params.GetURL()).substr(4);
    EXPECT_EQ(StringUtils::UTF8FromUni(params.GetURL()).substr(0, 4), "cid:");

    const std::string parts = ReadFile(folder / "parts");
    // The Content-ID of the command is that of the JDF without its last three characters, so one
    // expected text can be built from the URL alone. The literal is split before "5.jdf" because a
    // hex escape takes in all hex digits that follow, and "\xac5" would be read as one escape.
    const std::string expected = "type: multipart/related\nroot: application/vnd.cip4-jmf+xml\n"
                                 "part 0: application/vnd.cip4-jmf+xml | <" +
                                 jdfContentId.substr(0, jdfContentId.size() - 3) +
                                 "> | None | None\n"
                                 "part 1: application/vnd.cip4-jdf+xml | <" + jdfContentId +
                                 "> | inline | Poster \xc3\xa9t\xc3\xa9 \xe2\x82\xac" "5.jdf\n";
    EXPECT_EQ(parts, expected);

    JDF::JDFParser jdfParser;
    ASSERT_TRUE(jdfParser.StringParse(ReadFile(folder / "part-1")));
    EXPECT_EQ(jdfParser.GetDocument().GetRoot().GetAttribute(L"DescriptiveName"), L"Poster \u00e9t\u00e9 \u20ac5");
}

// The ReturnQueueEntryParams of the package's command.
JDF::JDFReturnQueueEntryParams ReturnParamsOf(const std::string& request, JDF::JDFParser& parser)
{
    // Cuts the JMF out of the raw body without splitting the package, which works because that
    // part travels as plain text. The 6 is the length of "</JMF>". The parser belongs to the
    // caller, so the document is still there after the return.
    const std::string body = RawRequestBody(request);
    const size_t begin = body.find("<JMF");
    const size_t end = body.find("</JMF>");
    EXPECT_NE(end, std::string::npos);
    EXPECT_TRUE(parser.StringParse(body.substr(begin, end + 6 - begin)));
    return parser.GetDocument()
        .GetJMFRoot()
        .GetMessageElement(JDF::JDFMessage::Family_Command, JDF::JDFMessage::Type_ReturnQueueEntry)
        .GetReturnQueueEntryParams();
}

TEST_F(SenderTest, ReturnPackageNamesTheReturnedQueueEntryWhenGiven)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    CReturnTicketSender named(L"dev1", L"", UrlOf(server));
    ASSERT_TRUE(named.SendReturnJDF(JDF_TEXT, {L"n1"}, {}, L"qe-42"));
    CReturnTicketSender unnamed(L"dev1", L"", UrlOf(server));
    // Without the fourth argument the attribute has to be absent, not present and empty, hence
    // HasAttribute below.
    ASSERT_TRUE(unnamed.SendReturnJDF(JDF_TEXT, {L"n1"}, {}));

    JDF::JDFParser first;
    const JDF::JDFReturnQueueEntryParams params = ReturnParamsOf(server.Requests().at(0), first);
    EXPECT_EQ(params.GetQueueEntryID(), L"qe-42");
    EXPECT_EQ(params.GetCompleted(), (std::vector<JDF::WString>{L"n1"}));
    JDF::JDFParser second;
    EXPECT_FALSE(ReturnParamsOf(server.Requests().at(1), second).HasAttribute(L"QueueEntryID"));
}

TEST_F(SenderTest, ReturnPackageThatCannotBeMadeIsNotPosted)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    CLogCapture log;
    CReturnTicketSender sender(L"dev1", L"", UrlOf(server));
    // The tag is never closed, so parsing fails while the package is being made and the server
    // sees no request at all.
    EXPECT_FALSE(sender.SendReturnJDF(L"<JDF ID=\"n1\"", {L"qe1"}, {}));
    EXPECT_TRUE(log.Contains(L"CJMFMimePackMaker::MakeMime->Failed while parsing JDF ticket"));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SenderTest, ReturnPackagesAreRecordedWhenJmfLoggingIsOn)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    ConfigStore::SetIntAttribute("Log/JMF", 2);
    CReturnTicketSender sender(L"dev1", L"", UrlOf(server));
    ASSERT_TRUE(sender.SendReturnJDF(JDF_TEXT, {L"qe1"}, {}));
    // The package is recorded as one file. The JMF inside it gets no file of its own.
    EXPECT_EQ(RecordedFiles(), (std::vector<std::string>{"MIME"}));
}

TEST_F(SenderTest, PackageIdsAreUniqueAndLeaveTheRandomSequenceAlone)
{
    // Seeding twice with 7 makes rand() start the same sequence again. If a constructor drew from
    // it, the next call would return a later value than the expected one.
    std::srand(7);
    const int expected = std::rand();
    std::srand(7);
    CReturnTicketSender first(L"dev1", L"", L"http://127.0.0.1:1/");
    CReturnTicketSender second(L"dev1", L"", L"http://127.0.0.1:1/");
    EXPECT_EQ(std::rand(), expected);
    EXPECT_NE(first.GetUniqueID(), second.GetUniqueID());
    // An XML ID may not begin with a digit, so the IDs start with an underscore.
    EXPECT_EQ(first.GetUniqueID().rfind(L"_", 0), 0u);
}

TEST_F(SenderTest, ClientCertificateIsPresentedOnlyForAConfiguredPni)
{
    CTestCertificates certificates(NET_TEST_DATA_DIR "/make_certificates.sh", TEST_WORK_DIR "/certificates");
    ASSERT_TRUE(certificates.Made());
    CTlsEchoServer server(certificates.Server(true));
    ASSERT_TRUE(server.Ready());
    for (const auto& [key, value] : certificates.ClientSettings())
        ConfigStore::SetStringAttribute(key, value);
    const std::wstring url = Wide("https://127.0.0.1:" + std::to_string(server.Port()) + "/jmf");

    // The Pni address differs from the one the message goes to: a configured Pni is enough for the
    // certificate to be presented, whatever the target.
    ConfigStore::SetStringAttribute("Pni/PniUrl", L"https://pni.example/service");
    CJMFSender withPni(L"dev1", L"", url);
    ASSERT_TRUE(withPni.Send(L"<JMF>\u20ac</JMF>"));
    std::wstring echoed;
    withPni.GetResponse(echoed);
    EXPECT_EQ(echoed, L"<JMF>\u20ac</JMF>");

    // A Pni on localhost does not count as configured, so no certificate is presented and the same
    // server refuses the handshake.
    ConfigStore::SetStringAttribute("Pni/PniUrl", L"http://localhost:8080/");
    CJMFSender localPni(L"dev1", L"", url);
    EXPECT_FALSE(localPni.Send(L"<JMF/>"));
    // The client may return before the server has finished its side, so the counters are read only
    // after both handshakes are done.
    ASSERT_TRUE(server.WaitForHandshakes(2));
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_EQ(server.Refused(), 1);
}
