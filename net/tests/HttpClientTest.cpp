#include "HttpClient.h"
#include "LoggingProxy.h"
#include "NetTestHelpers.h"
#include "RecordingServer.h"
#include "ServerInfo.h"
#include "TestCertificates.h"
#include "TlsEchoServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

const char* const OK_REPLY = "HTTP/1.1 200 OK\r\ncontent-length:6\r\n\r\nanswer";

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::wstring LocalUrl(int port, const std::string& path = "/jmf/dev1")
{
    return Wide("http://127.0.0.1:" + std::to_string(port) + path);
}

// Connects, posts body and reads the answer; the first error's code.
int Post(IHttpClient& client, const std::string& body, std::string& answer, const SSecureSessionInfo* pInfo = nullptr)
{
    if (NetworkErrorPtr error{client.ConnectToServer(pInfo)})
        return error->GetErrorCode();
    if (NetworkErrorPtr error{client.Send(body)})
        return error->GetErrorCode();
    return CodeOf(client.ReadResponse(answer));
}

} // namespace

TEST(ServerInfo, SplitsUrls)
{
    struct SCase
    {
        const wchar_t* url;
        bool accepted;
        const wchar_t* host;
        int port;
        int scheme;
        const wchar_t* path;
    };
    const SCase cases[] = {
        {L"http://10.0.0.5:8010/dorurezizezo/dev1", true, L"10.0.0.5", 8010, 0, L"/dorurezizezo/dev1"},
        {L"http://printer", true, L"printer", 80, 0, L""},
        {L"https://server/jmf", true, L"server", 443, 1, L"/jmf"},
        {L"https://server:8443", true, L"server", 8443, 1, L""},
        {L"http://host:/x", true, L"host", 80, 0, L"/x"},
        {L"ftp://server/x", true, L"", 80, 2, L""},
        {L"HTTP://server/x", true, L"", 80, 2, L""},
        {L"server/x", false, L"", 80, 2, L""},
        {L"", false, L"", 80, 2, L""},
        {L"http://host:70000/x", false, L"host", 80, 0, L"/x"},
        {L"http://host:0/x", false, L"host", 80, 0, L"/x"},
        {L"http://fe:s3cret@10.0.0.7:8010/signals?channel=2", true, L"10.0.0.7", 8010, 0, L"/signals?channel=2"},
        {L"http://fe@controller/jmf", true, L"controller", 80, 0, L"/jmf"},
        {L"https://fe:p@ss:w@rd@controller", true, L"controller", 443, 1, L""},
        {L"http://controller:8010?channel=2", true, L"controller", 8010, 0, L"/?channel=2"},
        {L"http://controller/jmf?to=a@b", true, L"controller", 80, 0, L"/jmf?to=a@b"},
        {L"http://controller/jmf\r\nX-Injected: yes", false, L"", 80, 0, L""},
        {L"http://controller/jmf\nX-Injected:yes", false, L"", 80, 0, L""},
        {L"http://controller/j mf", false, L"", 80, 0, L""},
        {L"https://control\tler/jmf", false, L"", 443, 1, L""},
        {L"http://controller/jmf\x7f", false, L"", 80, 0, L""},
        {L"ftp://server/a b", true, L"", 80, 2, L""},
    };
    for (const SCase& c : cases)
    {
        CServerInfo info;
        EXPECT_EQ(info.CrackURL(c.url), c.accepted) << c.url;
        EXPECT_EQ(info.GetHostName(), c.host) << c.url;
        EXPECT_EQ(info.GetPort(), c.port) << c.url;
        EXPECT_EQ(info.GetScheme(), c.scheme) << c.url;
        EXPECT_EQ(info.GetURLPath(), c.path) << c.url;
    }
}

TEST(HttpClient, PostsExactRequestBytesAndReadsTheAnswer)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    CHttpClient client(LocalUrl(server.Port()), L"");
    std::string answer;
    ASSERT_EQ(Post(client, "<JMF/>", answer), NET_NO_ERROR);
    EXPECT_EQ(answer, "answer");

    const std::string expected = "POST /jmf/dev1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                 "\r\ncontent-type:application/vnd.cip4-jmf+xml\r\ncontent-length:6\r\n"
                                 "connection:close\r\n\r\n<JMF/>";
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], expected);
}

TEST(HttpClient, PostsAPackageWithItsContentTypeAndAnEmptyPathAsSlash)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    CHttpClient client(Wide("http://127.0.0.1:" + std::to_string(server.Port())), L"");
    ASSERT_EQ(CodeOf(client.ConnectToServer(nullptr)), NET_NO_ERROR);
    const std::string type = "multipart/related; boundary=\"b1\"; type=\"application/vnd.cip4-jmf+xml\"";
    ASSERT_EQ(CodeOf(client.SendWithContentType("--b1--\r\n", type)), NET_NO_ERROR);
    std::string answer;
    ASSERT_EQ(CodeOf(client.ReadResponse(answer)), NET_NO_ERROR);

    const std::string request = server.Requests().at(0);
    EXPECT_EQ(request.rfind("POST / HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\ncontent-type:" + type + "\r\n"), std::string::npos) << request;
}

TEST(HttpClient, UploadPutsTheFileUnderTheUrlPathWithItsReferer)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/in";
    CHttpClient client(Wide(base), L"");
    ASSERT_EQ(CodeOf(client.ConnectToServer(nullptr)), NET_NO_ERROR);
    EXPECT_EQ(CodeOf(client.Upload("", "x")), NET_INVALID_HEADER);
    ASSERT_EQ(CodeOf(client.Upload("a b/../c.pdf", "PDF")), NET_NO_ERROR);
    std::string answer;
    ASSERT_EQ(CodeOf(client.ReadResponse(answer)), NET_NO_ERROR);

    const std::string request = server.Requests().at(0);
    EXPECT_EQ(request.rfind("PUT /in/a%20b%2F..%2Fc.pdf HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nReferer: " + base + "/a%20b%2F..%2Fc.pdf\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: ZQL QZ DORUREZIZEZO\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\ncontent-type:text/html\r\n"), std::string::npos) << request;
}

TEST(HttpClient, NoRequestNamesTheUserInformationOfItsUrl)
{
    CRecordingServer server(OK_REPLY);
    CLoggingProxy proxy;
    ASSERT_TRUE(server.Ready() && proxy.Ready());
    const std::string port = std::to_string(server.Port());
    std::string answer;

    CHttpClient direct(Wide("http://fe:s3cret@127.0.0.1:" + port + "/signals?channel=2"), L"");
    ASSERT_EQ(Post(direct, "<JMF/>", answer), NET_NO_ERROR);
    EXPECT_EQ(server.Requests().at(0).rfind("POST /signals?channel=2 HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n", 0),
              0u)
        << server.Requests().at(0);

    CHttpClient upload(Wide("http://fe:s3cret@127.0.0.1:" + port + "/in"), L"");
    ASSERT_EQ(CodeOf(upload.ConnectToServer(nullptr)), NET_NO_ERROR);
    ASSERT_EQ(CodeOf(upload.Upload("a.pdf", "PDF")), NET_NO_ERROR);
    ASSERT_EQ(CodeOf(upload.ReadResponse(answer)), NET_NO_ERROR);

    CHttpClient proxied(L"http://fe:s3cret@printer.example:8010/jmf",
                        Wide("http://127.0.0.1:" + std::to_string(proxy.Port())));
    ASSERT_EQ(Post(proxied, "<JMF/>", answer), NET_NO_ERROR);

    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(server.Requests()[1].find("\r\nReferer: http://127.0.0.1:" + port + "/in/a.pdf\r\n"), std::string::npos)
        << server.Requests()[1];
    ASSERT_EQ(proxy.Heads().size(), 1u);
    EXPECT_EQ(proxy.Heads()[0].rfind("POST http://printer.example:8010/jmf HTTP/1.1\r\n", 0), 0u) << proxy.Heads()[0];
    for (const std::string& request : {server.Requests()[0], server.Requests()[1], proxy.Heads()[0]})
        EXPECT_EQ(request.find("s3cret"), std::string::npos) << request;
}

TEST(HttpClient, AUrlThatWouldBreakTheRequestSendsNothing)
{
    CRecordingServer server(OK_REPLY);
    CLoggingProxy proxy;
    ASSERT_TRUE(server.Ready() && proxy.Ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    std::string answer;

    CHttpClient direct(Wide(base + "/signals\r\nX-Injected: yes"), L"");
    EXPECT_EQ(Post(direct, "<JMF/>", answer), NET_INVALID_URL);
    CHttpClient upload(Wide(base + "/in\nX-Injected: yes"), L"");
    EXPECT_EQ(CodeOf(upload.ConnectToServer(nullptr)), NET_INVALID_URL);
    CHttpClient proxied(L"http://printer.example:8010/jmf HTTP/1.0\r\nX-Injected: yes",
                        Wide("http://127.0.0.1:" + std::to_string(proxy.Port())));
    EXPECT_EQ(Post(proxied, "<JMF/>", answer), NET_INVALID_URL);

    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(proxy.Heads().empty());
}

TEST(HttpClient, AcceptsOnlyStatus200PastInterimAnswers)
{
    const struct
    {
        const char* reply;
        int code;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\ncontent-length:2\r\n\r\nok", NET_NO_ERROR},
        {"http/1.1 200 OK\r\ntransfer-encoding:chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", NET_NO_ERROR},
        {"HTTP/1.1 202 Accepted\r\ncontent-length:0\r\n\r\n", NET_PARSING_ERROR},
        {"HTTP/1.1 500 Internal Error\r\ncontent-length:2\r\n\r\nno", NET_PARSING_ERROR},
        {"ICY 200 OK\r\ncontent-length:2\r\n\r\nok", NET_PARSING_ERROR},
        // Interim answers a server may send unasked come before the final one.
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nok", NET_NO_ERROR},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nx-note: busy\r\n\r\n"
         "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nok",
         NET_NO_ERROR},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Internal Error\r\ncontent-length:2\r\n\r\nno",
         NET_PARSING_ERROR},
        // Without a length or chunks the body ends with the connection.
        {"HTTP/1.0 200 OK\r\n\r\nok", NET_NO_ERROR},
        {"HTTP/1.1 200 OK\r\nconnection: close\r\n\r\nok", NET_NO_ERROR},
        {"HTTP/1.1 101 Switching Protocols\r\n\r\nHTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nok",
         NET_PARSING_ERROR},
    };
    for (const auto& c : cases)
    {
        CRecordingServer server(c.reply);
        ASSERT_TRUE(server.Ready());
        CHttpClient client(LocalUrl(server.Port()), L"");
        std::string answer;
        EXPECT_EQ(Post(client, "<JMF/>", answer), c.code) << c.reply;
        EXPECT_EQ(answer, c.code == NET_NO_ERROR ? "ok" : "") << c.reply;
    }
}

TEST(HttpClient, AnAnswerWithoutALengthEndsOnlyWhereThePeerEndsTheConnection)
{
    // The server answers without a length and then keeps the connection,
    // silent: the client's time-out cuts the body, which is no answer.
    SListener listener;
    ASSERT_TRUE(listener.Ready());
    std::mutex mutex;
    std::condition_variable finished;
    bool clientDone = false;
    std::thread server([&] {
        std::unique_ptr<ISocket> connection = listener.Accept();
        ASSERT_TRUE(connection);
        ReadRawRequest(connection.get());
        const std::string reply = "HTTP/1.1 200 OK\r\n\r\npart of an answer";
        NetworkErrorPtr(connection->Write(reply.data(), static_cast<unsigned int>(reply.size())));
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return clientDone; });
    });
    CHttpClient client(LocalUrl(listener.m_nPort), L"");
    client.SetTimeOut(1);
    std::string answer;
    EXPECT_EQ(Post(client, "<JMF/>", answer), NET_PEER_SOCKET_CLOSED);
    {
        std::lock_guard<std::mutex> lock(mutex);
        clientDone = true;
    }
    finished.notify_one();
    server.join();
}

TEST(HttpClient, ACutEndsTheWaitForTheAnswerAtOnceAndFailsEveryLaterRequest)
{
    CRecordingServer server(OK_REPLY);
    ASSERT_TRUE(server.Ready());
    server.Hold();
    CHttpClient client(LocalUrl(server.Port()), L"");
    client.SetTimeOut(60);
    std::atomic<int> code{NET_NO_ERROR};
    std::thread poster([&] {
        std::string answer;
        code = Post(client, "<JMF/>", answer);
    });
    const auto began = std::chrono::steady_clock::now();
    while (server.Requests().empty() && std::chrono::steady_clock::now() - began < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.Requests().size(), 1u);

    const auto cut = std::chrono::steady_clock::now();
    client.Cut();
    poster.join();
    EXPECT_NE(code, NET_NO_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - cut, std::chrono::seconds(30)) << "the answer's wait is a minute";
    server.Release();
    std::string answer;
    EXPECT_EQ(Post(client, "<JMF/>", answer), NET_PEER_SOCKET_CLOSED);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpClient, RefusedStatusIsNamedInTheError)
{
    CRecordingServer server("HTTP/1.1 503 Busy\r\ncontent-length:0\r\n\r\n");
    ASSERT_TRUE(server.Ready());
    CHttpClient client(LocalUrl(server.Port()), L"");
    ASSERT_EQ(CodeOf(client.ConnectToServer(nullptr)), NET_NO_ERROR);
    ASSERT_EQ(CodeOf(client.Send("x")), NET_NO_ERROR);
    std::string answer;
    NetworkErrorPtr error(client.ReadResponse(answer));
    ASSERT_TRUE(error);
    EXPECT_NE(error->GetExtendedError().find("HTTP/1.1 503 Busy"), std::string::npos);
}

TEST(HttpClient, RefusesUrlsItCannotReach)
{
    const int closedPort = FreePort();
    const struct
    {
        std::wstring url;
        std::wstring proxy;
        int code;
    } cases[] = {
        {L"", L"", NET_INVALID_URL},
        {L"printer/jmf", L"", NET_INVALID_URL},
        {L"ftp://server/x", L"", NET_SCHEME_NOT_SUPPORTED},
        {L"http://127.0.0.1:80/x", L"proxy-without-scheme", NET_INVALID_URL},
        {L"http://127.0.0.1:80/x", L"socks://127.0.0.1:1080", NET_INVALID_ADDRESS},
        {L"http://host.invalid/x", L"", NET_INVALID_ADDRESS},
        {LocalUrl(closedPort), L"", NET_INVALID_ADDRESS},
    };
    for (const auto& c : cases)
    {
        CHttpClient client(c.url, c.proxy);
        EXPECT_EQ(CodeOf(client.ConnectToServer(nullptr)), c.code);
    }
}

TEST(HttpClient, PlainUrlGoesToTheProxyWithTheWholeUrl)
{
    CLoggingProxy proxy;
    ASSERT_TRUE(proxy.Ready());
    CHttpClient client(L"http://printer.example:8010/jmf", Wide("http://127.0.0.1:" + std::to_string(proxy.Port())));
    std::string answer;
    ASSERT_EQ(Post(client, "<JMF/>", answer), NET_NO_ERROR);
    EXPECT_EQ(answer, "proxied");
    ASSERT_EQ(proxy.Heads().size(), 1u);
    const std::string head = proxy.Heads()[0];
    EXPECT_EQ(head.rfind("POST http://printer.example:8010/jmf HTTP/1.1\r\nHost: printer.example:8010\r\n", 0), 0u)
        << head;
    EXPECT_NE(head.find("\r\nProxy-Connection:keep-alive\r\n"), std::string::npos) << head;
}

TEST(HttpClient, SecureUrlTunnelsThroughTheProxyWithConnect)
{
    CTestCertificates certificates(TEST_DATA_DIR "/make_certificates.sh", TEST_WORK_DIR "/certificates");
    ASSERT_TRUE(certificates.Made());
    CTlsEchoServer server(certificates.Server(false, "other-name.pem"));
    CLoggingProxy proxy;
    ASSERT_TRUE(server.Ready() && proxy.Ready());
    const std::wstring proxyUrl = Wide("http://127.0.0.1:" + std::to_string(proxy.Port()));
    const SSecureSessionInfo trust = certificates.Client("ca.pem", false);

    // The proxy reaches the server whatever the name; the certificate
    // names printer.example only.
    const std::string authority = "printer.example:" + std::to_string(server.Port());
    {
        // The proxy serves one connection at a time: this one ends here.
        CHttpClient client(Wide("https://" + authority + "/jmf"), proxyUrl);
        std::string answer;
        ASSERT_EQ(Post(client, "<JMF>tunnelled</JMF>", answer, &trust), NET_NO_ERROR);
        EXPECT_EQ(answer, "<JMF>tunnelled</JMF>");
    }
    ASSERT_EQ(proxy.Heads().size(), 1u);
    EXPECT_EQ(proxy.Heads()[0], "CONNECT " + authority + " HTTP/1.1\r\nHost: printer.example\r\n"
                                "User-Agent: QZ_DORUrezizezo\r\ncontent-type:text/html\r\ncontent-length:0\r\n"
                                "Proxy-Connection:keep-alive\r\n");
    EXPECT_EQ(server.Accepted(), 1);

    CHttpClient wrongName(Wide("https://scanner.example:" + std::to_string(server.Port()) + "/jmf"), proxyUrl);
    EXPECT_EQ(CodeOf(wrongName.ConnectToServer(&trust)), NET_CONNECT_TO_PEER_FAILED);
}

TEST(HttpClient, ProxyRefusingTheTunnelFailsTheConnection)
{
    CLoggingProxy proxy;
    ASSERT_TRUE(proxy.Ready());
    // Nothing listens at the tunnel's far end: the proxy answers 502.
    CHttpClient client(Wide("https://127.0.0.1:" + std::to_string(FreePort()) + "/jmf"),
                       Wide("http://127.0.0.1:" + std::to_string(proxy.Port())));
    EXPECT_EQ(CodeOf(client.ConnectToServer(nullptr)), NET_PARSING_ERROR);
}

TEST(HttpClient, ATlsServerThatStallsOrClosesInTheHandshakeFailsTheConnectionWithinTheTimeOut)
{
    for (const bool closes : {false, true})
    {
        // A plain listener: the connection is made, the handshake never
        // answered.
        SListener listener;
        ASSERT_TRUE(listener.Ready());
        std::thread server;
        if (closes)
            server = std::thread([&] { listener.Accept(); });
        CHttpClient client(Wide("https://127.0.0.1:" + std::to_string(listener.m_nPort) + "/jmf"), L"");
        client.SetTimeOut(1);
        const auto start = std::chrono::steady_clock::now();
        const int code = CodeOf(client.ConnectToServer(nullptr));
        EXPECT_NE(code, 0) << closes;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << closes;
        if (server.joinable())
            server.join();
    }
}
