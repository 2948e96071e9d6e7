/*
 * Checks TLS connections against an echo server in the same process, with certificates that a
 * script makes once for the whole suite. Each test derives the server's and the client's settings
 * from that one set, then connects through a bare socket with ConnectTls or through CHttpClient.
 * Results are judged from both sides: the error code the client gets, and in some tests the
 * server's tally of accepted and refused handshakes.
 */
#include "HttpClient.h"
#include "NetTestHelpers.h"
#include "TestCertificates.h"
#include "TlsEchoServer.h"

#include <gtest/gtest.h>

namespace
{

class TlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One set of files serves all tests of the suite, so a test must not change them; those
        // that need bad settings alter their own copy of the settings instead.
        s_pCertificates = new CTestCertificates(TEST_DATA_DIR "/make_certificates.sh", TEST_WORK_DIR "/certificates");
    }
    static void TearDownTestSuite()
    {
        delete s_pCertificates;
        s_pCertificates = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so a failed script is reported as
    // such and not as a string of TLS errors.
    void SetUp() override { ASSERT_TRUE(s_pCertificates->Made()); }

    static const CTestCertificates& Certificates() { return *s_pCertificates; }

    // Connects a TLS client socket to port with the settings; the error code.
    static int ConnectTls(const std::wstring& host, int port, const SSecureSessionInfo& info,
                          std::unique_ptr<ISocket>* pKept = nullptr)
    {
        std::unique_ptr<ISocket> socket(CNetStackInterface::GetInstance()->ConnectSocket(host, port, &info));
        const int code = CodeOf(socket->Connect());
        // The socket is handed over even when connecting failed, so the caller must look at the
        // code first. Without pKept the connection closes on return.
        if (pKept)
            *pKept = std::move(socket);
        return code;
    }

private:
    static CTestCertificates* s_pCertificates;
};

CTestCertificates* TlsTest::s_pCertificates = nullptr;

std::wstring SecureUrl(int port)
{
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/jmf";
    // Widens character by character, which is correct only because the URL is pure ASCII.
    return std::wstring(url.begin(), url.end());
}

} // namespace

TEST_F(TlsTest, ServerIsVerifiedAgainstTheTrustedCertificatesAndItsName)
{
    CTlsEchoServer server(Certificates().Server(false));
    CTlsEchoServer otherName(Certificates().Server(false, "other-name.pem"));
    ASSERT_TRUE(server.Ready() && otherName.Ready());
    const struct
    {
        // A reference, so the servers must outlive the table; they are declared before it.
        const CTlsEchoServer& server;
        const char* trusted;
        int code;
    } cases[] = {
        {server, "ca.pem", NET_NO_ERROR},
        {server, "other-ca.pem", NET_CONNECT_TO_PEER_FAILED},
        // Signed by the trusted CA, but for another name than 127.0.0.1.
        {otherName, "ca.pem", NET_CONNECT_TO_PEER_FAILED},
        // No trusted certificates named: the system's store, which does not
        // hold the test CA.
        {server, "", NET_CONNECT_TO_PEER_FAILED},
        {server, "missing.pem", NET_TRUSTED_CERTIFICATES_NOT_VALID},
    };
    // A file that cannot be loaded has its own code, while every rejected server certificate ends
    // in NET_CONNECT_TO_PEER_FAILED. The name of the trusted file is printed to identify a failing
    // case.
    for (const auto& c : cases)
        EXPECT_EQ(ConnectTls(L"127.0.0.1", c.server.Port(), Certificates().Client(c.trusted, false)), c.code)
            << c.trusted;
}

TEST_F(TlsTest, HttpsClientWithoutSettingsStillVerifiesTheServer)
{
    CTlsEchoServer server(Certificates().Server(false));
    ASSERT_TRUE(server.Ready());
    CHttpClient client(SecureUrl(server.Port()), L"");
    NetworkErrorPtr error(client.ConnectToServer(nullptr));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetErrorCode(), NET_CONNECT_TO_PEER_FAILED);
    // The code alone would also fit other connection failures; the text has to show that the
    // certificate was the reason.
    EXPECT_NE(error->GetExtendedError().find("certificate"), std::string::npos) << error->GetExtendedError();
}

TEST_F(TlsTest, ServerDemandingAClientCertificateGetsTheConfiguredOne)
{
    CTlsEchoServer server(Certificates().Server(true));
    ASSERT_TRUE(server.Ready());

    // Declared before the client that receives its address, so it is destroyed after it.
    const SSecureSessionInfo withCertificate = Certificates().Client("ca.pem", true);
    CHttpClient client(SecureUrl(server.Port()), L"");
    ASSERT_EQ(CodeOf(client.ConnectToServer(&withCertificate)), NET_NO_ERROR);
    ASSERT_EQ(CodeOf(client.Send("<JMF>over TLS</JMF>")), NET_NO_ERROR);
    std::string answer;
    ASSERT_EQ(CodeOf(client.ReadResponse(answer)), NET_NO_ERROR);
    EXPECT_EQ(answer, "<JMF>over TLS</JMF>");
    EXPECT_EQ(server.Accepted(), 1);

    // Without one the server ends the handshake; the client learns it at
    // the latest when it reads.
    const SSecureSessionInfo without = Certificates().Client("ca.pem", false);
    CHttpClient refused(SecureUrl(server.Port()), L"");
    std::string ignored;
    // Under TLS 1.3 the client can finish its side of the handshake before the server has judged
    // its certificate, so connecting and even sending may succeed. Each step runs only while there
    // is no error, which keeps the first failure in code.
    int code = CodeOf(refused.ConnectToServer(&without));
    if (code == NET_NO_ERROR)
        code = CodeOf(refused.Send("<JMF/>"));
    if (code == NET_NO_ERROR)
        code = CodeOf(refused.ReadResponse(ignored));
    EXPECT_NE(code, NET_NO_ERROR);
    // The client can fail before the server has counted the refusal. Waiting for 2 handshakes, one
    // accepted and one refused, makes the tally below dependable.
    ASSERT_TRUE(server.WaitForHandshakes(2));
    EXPECT_EQ(server.Refused(), 1);
}

TEST_F(TlsTest, UnusableClientSettingsFailBeforeAnyHandshake)
{
    CTlsEchoServer server(Certificates().Server(false));
    ASSERT_TRUE(server.Ready());

    // Each of the three blocks starts from settings that work and spoils one field, so the code
    // can be traced to that field.
    SSecureSessionInfo wrongPassPhrase = Certificates().Client("ca.pem", true);
    wrongPassPhrase.m_strPassPhrase = "not the pass phrase";
    EXPECT_EQ(ConnectTls(L"127.0.0.1", server.Port(), wrongPassPhrase), NET_INVALID_CLIENT_KEY);

    SSecureSessionInfo otherKey = Certificates().Client("ca.pem", true);
    // A real key, but not the one belonging to the client certificate. It gives the same code as a
    // wrong pass phrase.
    otherKey.m_strPrivateKeyPath = Certificates().WidePath("server.key");
    EXPECT_EQ(ConnectTls(L"127.0.0.1", server.Port(), otherKey), NET_INVALID_CLIENT_KEY);

    SSecureSessionInfo missingCertificate = Certificates().Client("ca.pem", true);
    missingCertificate.m_strCertificatePath = Certificates().WidePath("missing.pem");
    EXPECT_EQ(ConnectTls(L"127.0.0.1", server.Port(), missingCertificate), NET_INVALID_CLIENT_CERTIFICATE);

    // Neither tally moved, so the settings were rejected on the client's side before the server
    // had a handshake to judge.
    EXPECT_EQ(server.Accepted() + server.Refused(), 0);
}

TEST_F(TlsTest, ReadAfterThePeerClosedReportsItsShutdown)
{
    CTlsEchoServer server(Certificates().Server(false));
    ASSERT_TRUE(server.Ready());
    std::unique_ptr<ISocket> socket;
    ASSERT_EQ(ConnectTls(L"127.0.0.1", server.Port(), Certificates().Client("ca.pem", false), &socket), NET_NO_ERROR);
    // The echo server drops a request whose first line it refuses.
    const std::string refused = "refuse\r\n\r\n";
    ASSERT_EQ(CodeOf(socket->Write(refused.data(), static_cast<unsigned int>(refused.size()))), NET_NO_ERROR);
    char buffer[16];
    unsigned int count = 0;
    // Differs from a plain socket, which reports NET_PEER_SOCKET_CLOSED when its peer has closed.
    EXPECT_EQ(CodeOf(socket->Read(buffer, sizeof(buffer), count)), NET_PEER_SHUTDOWN);
    // With its close notification: a body without a length may end there.
    EXPECT_TRUE(socket->PeerEnded());
}
