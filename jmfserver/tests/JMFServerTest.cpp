// The JMF server over loopback: listener life cycle, connection handling,
// time-outs, shutdown, registrations and MIME packages, with a test intake
// behind the real interpreter.
#include "JMFServer.h"
#include "RecipientRegistration.h"
#include "RecordingIntake.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "LogCapture.h"
#include "Polling.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace
{
const fs::path PROCESS_DIR = fs::path(TEST_WORK_DIR) / ("server-" + std::to_string(getpid()));
const fs::path CACHE_DIR = PROCESS_DIR / "cache";

const std::string KNOWN_MESSAGES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "SenderID=\"Test\" TimeStamp=\"2026-12-14T09:00:00+00:00\" Version=\"1.3\">\n"
    "<Query ID=\"q1\" Type=\"KnownMessages\" xsi:type=\"QueryKnownMessages\"/>\n</JMF>\n";

const std::string SUBMIT =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "SenderID=\"Test\" TimeStamp=\"2026-12-14T09:00:00+00:00\" Version=\"1.3\">\n"
    "<Command ID=\"c1\" Type=\"SubmitQueueEntry\" xsi:type=\"CommandSubmitQueueEntry\">"
    "<QueueSubmissionParams URL=\"cid:job.jdf\"/></Command>\n</JMF>\n";

const std::string JOB = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" JobID=\"J1\" Type=\"Product\"/>\n";

// A package of JMF, JDF and one data part, as its body only.
std::string PackageBody(const std::string& boundary)
{
    return "--" + boundary + "\r\nContent-Type: application/vnd.cip4-jmf+xml\r\n\r\n" + SUBMIT + "\r\n--" + boundary +
           "\r\nContent-Type: application/vnd.cip4-jdf+xml\r\nContent-ID: <job.jdf>\r\n\r\n" + JOB + "\r\n--" +
           boundary + "\r\nContent-Type: application/octet-stream\r\nContent-ID: <data>\r\n\r\n" +
           std::string(20000, 'd') + "\r\n--" + boundary + "--\r\n";
}

// Accepts every path but "/jc/unknown" and "/jc/unreadable" (whose device
// cannot be looked up); records the processors it made.
class CTestIntake : public CRecordingIntake
{
public:
    int ProcessURIHeader(std::string path, std::string, std::wstring& deviceID) override
    {
        deviceID = L"dev1";
        if (path == "/jc/unreadable")
            return PATH_DEVICES_UNREADABLE;
        return path == "/jc/unknown" ? PATH_REFUSED : PATH_ACCEPTED;
    }
    int GetGenericWebPage(std::string& page) override
    {
        page = bigPage ? std::string(BIG_PAGE_SIZE, 'p') : "<html>dev1</html>";
        return 0;
    }

    // Larger than what the kernel buffers between a server and a peer
    // that reads nothing.
    static constexpr size_t BIG_PAGE_SIZE = 16 * 1024 * 1024;
    std::atomic<bool> bigPage{false};
};

// A blocking loopback client of the server.
class CClient
{
public:
    explicit CClient(int port, int timeoutSeconds = 20, int receiveBuffer = 0)
    {
        m_nSocket = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            setsockopt(m_nSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        timeval limit{timeoutSeconds, 0};
        setsockopt(m_nSocket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bConnected = connect(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~CClient() { close(m_nSocket); }

    bool Connected() const { return m_bConnected; }

    void Send(const std::string& bytes) { send(m_nSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Sends a POST and reads its answer: status line and body.
    std::pair<std::string, std::string> Post(const std::string& body, const std::string& contentType,
                                             const std::string& path = "/jc/dev1")
    {
        Send("POST " + path + " HTTP/1.1\r\nConnection: keep-alive\r\nContent-Type: " + contentType +
             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return ReadAnswer();
    }

    std::pair<std::string, std::string> ReadAnswer()
    {
        while (m_received.find("\r\n\r\n") == std::string::npos)
            if (!Receive())
                return {};
        const size_t headerEnd = m_received.find("\r\n\r\n") + 4;
        const std::string header = m_received.substr(0, headerEnd);
        const size_t lengthAt = header.find("content-length:");
        const size_t length = lengthAt == std::string::npos ? 0 : std::stoul(header.substr(lengthAt + 15));
        while (m_received.size() < headerEnd + length)
            if (!Receive())
                return {};
        std::pair<std::string, std::string> answer{header.substr(0, header.find("\r\n")),
                                                   m_received.substr(headerEnd, length)};
        m_received.erase(0, headerEnd + length);
        return answer;
    }

    // Everything the server sends until it ends the connection.
    std::string ReceiveToEnd()
    {
        while (Receive())
        {
        }
        return std::move(m_received);
    }

    // True when the server closed the connection without sending anything.
    bool ClosedQuietly()
    {
        char byte;
        return recv(m_nSocket, &byte, 1, 0) == 0 && m_received.empty();
    }

private:
    bool Receive()
    {
        char buffer[4096];
        const ssize_t count = recv(m_nSocket, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return false;
        m_received.append(buffer, static_cast<size_t>(count));
        return true;
    }

    int m_nSocket;
    bool m_bConnected = false;
    std::string m_received;
};

int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

size_t FilesIn(const fs::path& folder)
{
    size_t count = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
        ++count;
    return count;
}

class JMFServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fs::create_directories(CACHE_DIR);
        ConfigStore::Initialize((PROCESS_DIR / "configuration.xml").wstring());
        ConfigStore::SetIntAttribute("Listener/SleepTimeBetweenReads", 0);
        ConfigStore::SetStringAttribute("Listener/FileCacheFolder", CACHE_DIR.wstring() + L"/");
        ConfigStore::SetStringAttribute("LogPath/Path", (PROCESS_DIR / "logs").wstring());
    }
    static void TearDownTestSuite()
    {
        ConfigStore::UnInitialize();
        fs::remove_all(PROCESS_DIR);
    }

    // Starts a server on a free port with the given idle time-out.
    void Start(int socketTimeout = 10)
    {
        ConfigStore::SetIntAttribute("Socket/Timeout", socketTimeout);
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            m_nPort = FreePort();
            m_pServer = std::make_unique<CJMFServer>();
            m_pServer->Init(&m_intake, m_nPort);
            ASSERT_TRUE(m_pServer->StartServer());
            if (m_pServer->WaitUntilListening(5000))
                return;
            m_pServer->ShutDownServer();
        }
        FAIL() << "no port to listen on";
    }

    void TearDown() override
    {
        if (m_pServer)
            m_pServer->ShutDownServer();
        m_pServer.reset();
    }

    CTestIntake m_intake;
    std::unique_ptr<CJMFServer> m_pServer;
    int m_nPort = 0;
};

} // namespace

TEST_F(JMFServerTest, ShutDownWithoutStartIsRefused)
{
    CJMFServer server;
    EXPECT_FALSE(server.ShutDownServer());
    server.Init(&m_intake, FreePort());
    EXPECT_FALSE(server.ShutDownServer());
}

TEST_F(JMFServerTest, PortInUseIsLoggedAndShutdownStillReturns)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(holder, 1);
    socklen_t length = sizeof(address);
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);

    CLogCapture log;
    CJMFServer server;
    server.Init(&m_intake, ntohs(address.sin_port));
    EXPECT_TRUE(server.StartServer());
    EXPECT_FALSE(server.WaitUntilListening(5000));
    EXPECT_TRUE(log.Contains(L"CListenerThread::Entry()->Bind to the port failed. Error="));
    EXPECT_TRUE(server.ShutDownServer());
    close(holder);
}

TEST_F(JMFServerTest, FailedAcceptsAreRetriedUntilTheyWorkAgain)
{
    Start();
    CLogCapture log;
    rlimit original{};
    getrlimit(RLIMIT_NOFILE, &original);
    // Only the client's own descriptor fits: the server's accept runs out.
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{10, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    rlimit exhausted = original;
    exhausted.rlim_cur = static_cast<rlim_t>(client + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_nPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    for (int wait = 0; wait < 100 && !log.Contains(L"CListenerThread::Entry()->Accept failed"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_TRUE(log.Contains(L"CListenerThread::Entry()->Accept failed"));

    const std::string request = "POST /jc/dev1 HTTP/1.1\r\nContent-Length: " + std::to_string(KNOWN_MESSAGES.size()) +
                                "\r\n\r\n" + KNOWN_MESSAGES;
    send(client, request.data(), request.size(), MSG_NOSIGNAL);
    char status[16] = {};
    EXPECT_EQ(recv(client, status, 15, MSG_WAITALL), 15);
    EXPECT_STREQ(status, "HTTP/1.1 200 OK");
    close(client);
}

TEST_F(JMFServerTest, KeptAliveConnectionNeverRepeatsAnEarlierAnswer)
{
    Start();
    CClient client(m_nPort);
    ASSERT_TRUE(client.Connected());
    auto answer = client.Post(KNOWN_MESSAGES, "application/vnd.cip4-jmf+xml");
    EXPECT_EQ(answer.first, "HTTP/1.1 200 OK");
    EXPECT_NE(answer.second.find("<Response"), std::string::npos) << answer.second;

    answer = client.Post("<JMF not xml", "application/vnd.cip4-jmf+xml");
    EXPECT_EQ(answer.first, "HTTP/1.1 500 Internal Error");
    EXPECT_EQ(answer.second, "");

    client.Send("GET /jc/dev1 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    answer = client.ReadAnswer();
    EXPECT_EQ(answer.first, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.second, "<html>dev1</html>");

    answer = client.Post(KNOWN_MESSAGES, "text/xml", "/jc/unknown");
    EXPECT_EQ(answer.first, "HTTP/1.1 404 Device not found");
    EXPECT_EQ(answer.second, "404 Device not found");
    EXPECT_TRUE(client.ClosedQuietly());
}

TEST_F(JMFServerTest, ADeviceThatCannotBeLookedUpIsAnInternalError)
{
    Start();
    CClient client(m_nPort);
    ASSERT_TRUE(client.Connected());
    const auto answer = client.Post(KNOWN_MESSAGES, "application/vnd.cip4-jmf+xml", "/jc/unreadable");
    EXPECT_EQ(answer.first, "HTTP/1.1 500 Internal Error");
    EXPECT_EQ(answer.second, "500 Internal Error");
    EXPECT_TRUE(client.ClosedQuietly());
}

TEST_F(JMFServerTest, IdleAndStalledConnectionsAreClosedQuietlyAfterTheTimeOut)
{
    Start(1);
    CClient idle(m_nPort);
    CClient stalled(m_nPort);
    ASSERT_TRUE(idle.Connected() && stalled.Connected());
    stalled.Send("POST /jc/dev1 HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly part");
    EXPECT_TRUE(idle.ClosedQuietly());
    EXPECT_TRUE(stalled.ClosedQuietly());

    // The threads they held serve others again.
    CClient next(m_nPort);
    EXPECT_EQ(next.Post(KNOWN_MESSAGES, "application/vnd.cip4-jmf+xml").first, "HTTP/1.1 200 OK");
}

TEST_F(JMFServerTest, AnAnswerCutByAPeerThatStopsReadingEndsTheConnection)
{
    Start(1);
    CLogCapture log;
    m_intake.bigPage = true;
    CClient client(m_nPort, 20, 4096);
    ASSERT_TRUE(client.Connected());
    // Two requests at once; the peer reads nothing until the first answer
    // could not be written whole.
    client.Send("GET /jc/dev1 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"
                "GET /jc/dev1 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"Failed m_httpListener->SendResponse"); },
                          std::chrono::seconds(20)));
    m_intake.bigPage = false;

    // What came is the head of the cut answer only: a second answer behind
    // it would be read as its rest.
    const std::string received = client.ReceiveToEnd();
    EXPECT_EQ(received.rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_LT(received.size(), CTestIntake::BIG_PAGE_SIZE);
    EXPECT_EQ(received.find("HTTP/1.1", 1), std::string::npos);
    EXPECT_FALSE(log.Contains(L"Successful m_httpListener->SendResponse"));
}

TEST_F(JMFServerTest, ShutdownEndsOpenConnectionsWithoutWaitingForTheirTimeOut)
{
    Start(600);
    std::vector<std::unique_ptr<CClient>> clients;
    for (int i = 0; i < 10; ++i)
        clients.push_back(std::make_unique<CClient>(m_nPort));
    // Every connection is being served before the shutdown starts.
    for (auto& client : clients)
        ASSERT_EQ(client->Post(KNOWN_MESSAGES, "application/vnd.cip4-jmf+xml").first, "HTTP/1.1 200 OK");
    EXPECT_TRUE(m_pServer->ShutDownServer());
    for (auto& client : clients)
        EXPECT_TRUE(client->ClosedQuietly());
    CClient late(m_nPort, 2);
    EXPECT_FALSE(late.Connected());
}

TEST_F(JMFServerTest, RegistrationStoresTheRecipientAndAnswersRegisterd)
{
    Start();
    const std::wstring plain = L"http://127.0.0.1:9/sink_QueryID:Q-17";
    const std::wstring scrambled = RecipientRegistration::Scramble(plain, RecipientRegistration::Key());
    std::string body = "Register";
    for (wchar_t c : scrambled)
        body += static_cast<char>(c);

    CClient client(m_nPort);
    const auto answer = client.Post(body, "text/plain");
    EXPECT_EQ(answer.first, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.second, "Registerd");
    CJobSenderData sender;
    ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetJobSenderDataProvider()->GetRecordByQueryId(L"Q-17", sender));
    EXPECT_EQ(sender.m_url, L"http://127.0.0.1:9/sink");
}

TEST_F(JMFServerTest, MimePackagesAreDecodedWithOrWithoutTheirOwnHeaders)
{
    Start();
    const std::string body = PackageBody("b0und4ry");
    const struct
    {
        const char* m_pName;
        std::string m_contentType;
        std::string m_body;
    } cases[] = {
        {"boundary parameter", "Multipart/Related; boundary=\"b0und4ry\"; type=\"application/vnd.cip4-jmf+xml\"",
         body},
        {"boundary parameter and a preamble", "multipart/related; boundary=b0und4ry", "A preamble.\r\n" + body},
        {"own headers", "multipart/related",
         "Content-Type: multipart/related; boundary=\"b0und4ry\"\r\nMIME-Version: 1.0\r\n\r\n" + body},
    };
    CClient client(m_nPort);
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        m_intake.calls.clear();
        const auto answer = client.Post(entry.m_body, entry.m_contentType);
        EXPECT_EQ(answer.first, "HTTP/1.1 200 OK");
        ASSERT_EQ(m_intake.calls.size(), 1u);
        EXPECT_TRUE(m_intake.calls[0]->processedAsMime);
        EXPECT_NE(m_intake.calls[0]->jdfText.find(L"JobID=\"J1\""), std::wstring::npos);
        EXPECT_EQ(m_intake.calls[0]->cachedFileCount, 1u);
    }
}

TEST_F(JMFServerTest, BrokenMimePackageFailsAndLeavesNoCacheFiles)
{
    Start();
    const size_t before = FilesIn(CACHE_DIR);
    std::string body = PackageBody("b0und4ry");
    body.resize(body.size() - 5000);
    m_intake.calls.clear();
    CClient client(m_nPort);
    const auto answer = client.Post(body, "multipart/related; boundary=b0und4ry");
    EXPECT_EQ(answer.first, "HTTP/1.1 500 Internal Error");
    EXPECT_TRUE(m_intake.calls.empty());
    EXPECT_EQ(FilesIn(CACHE_DIR), before);
}
