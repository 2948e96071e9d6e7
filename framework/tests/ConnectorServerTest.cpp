/*
 * Takes a connector with scripted parts through init, start and shutdown, and checks what ran, in
 * which order, and what was logged. A test sets m_script before it makes the connector; the parts
 * follow the script and note their calls in it, which the test compares afterwards. The JMF server
 * is not scripted, so it is checked from outside, over loopback connections to m_port.
 */
#include "ConnectorTestSuite.h"

#include "LoopbackHttpFileServer.h"
#include "Polling.h"
#include "jdf/JDFParser.h"

#include <arpa/inet.h>

namespace
{
// A made-up interface, so the host's address and hardware address do not depend on the machine
// that runs the tests.
const std::vector<SHostInterface> ETH0 = {{"eth0", "10.1.2.3", {0x02, 0, 0, 0, 0, 0x01}}};

// The answer of one JMF posted to the port, or empty when nobody answers.
std::string PostJMF(int port, const std::string& body)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    {
        // Connection: close asks the server to end the connection after its answer. The loop below
        // reads until then, so without it the read could wait on an open connection.
        const std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/vnd.cip4-jmf+xml"
                                    "\r\nConnection: close\r\nContent-Length: "
                                    + std::to_string(body.size()) + "\r\n\r\n" + body;
        // MSG_NOSIGNAL turns a connection closed by the peer into a failed send, where a SIGPIPE
        // would end the whole test program.
        if (send(sock, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        {
            char buffer[4096];
            for (ssize_t got; (got = recv(sock, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<size_t>(got));
        }
    }
    close(sock);
    return answer;
}

// True as soon as a connection is accepted; no request is sent, so this tells nothing about
// whether JMF is answered.
bool Listening(int port)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return connected;
}

// Position of the first captured line that starts with text; -1 when none.
int LineIndex(const CLogCapture& log, const std::wstring& text)
{
    const std::vector<std::wstring> lines = log.Messages();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(text, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

class ConnectorServerTest : public CConnectorTestSuite
{
protected:
    void SetUp() override
    {
        CConnectorTestSuite::SetUp();
        // Set for each test before it runs, so a test that needs other interfaces can still
        // replace them before MakeConnector.
        m_script.interfaces = ETH0;
    }

    std::unique_ptr<CDORUrezizezoServer> MakeConnector()
    {
        // The parts work on the fixture's m_script, so a change to the script has to come before
        // the step it should affect.
        return std::make_unique<CDORUrezizezoServer>(new CScriptedParts(m_script));
    }

    SPartsScript m_script;
};
} // namespace

// The good case from end to end: log lines, order of starts, a real JMF answer, and a port that is
// closed again after shutdown.
TEST_F(ConnectorServerTest, InitAndStartLogInOrderAndTheJMFPortAnswers)
{
    CLogCapture log;
    auto connector = MakeConnector();
    ASSERT_TRUE(connector->InitDORUrezizezo(JDFC_CONFIG_DEFAULT, L"ignored"));
    ASSERT_TRUE(connector->StartDORUrezizezo());

    const std::vector<std::wstring> inOrder = {
        L"Initializing Framework: Inside CDORUrezizezoServer::InitDORUrezizezo()",
        L"DORUrezizezoServer Initialized",
        L"Startingup the DORUrezizezoServer: Inside the CDORUrezizezoServer::StartDORUrezizezo() function \n",
        L"Started DORUrezizezoServer @ port = " + std::to_wstring(m_port) + L"\n"};
    // LineIndex gives -1 for a missing line, which is never greater than previous, not even at the
    // first line. One comparison thus catches both a missing line and a wrong order.
    int previous = -1;
    for (const std::wstring& line : inOrder)
    {
        const int index = LineIndex(log, line);
        EXPECT_GT(index, previous) << std::string(line.begin(), line.end());
        previous = index;
    }
    // The JMF server has no entry here because it is not a scripted part; the query below shows
    // that it runs.
    EXPECT_EQ(m_script.calls, (std::vector<std::string>{"start ticket controller", "start task runner", "start hub",
                                                        "start signaling controller", "start queue controller"}));
    EXPECT_EQ(ConfigStore::GetAgentSenderID(), L"DOR Urezizezo");
    EXPECT_NE(connector->GetRunlistEditor(), nullptr);

    const std::string answer = PostJMF(m_port, "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"test\" "
                                               "Version=\"1.3\"><Query ID=\"q1\" Type=\"KnownMessages\"/></JMF>");
    // The HTTP headers end at the first empty line. Its four characters are skipped so that the
    // parser gets the XML alone.
    const size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << answer;
    JDF::JDFParser parser;
    ASSERT_TRUE(parser.StringParse(answer.substr(body + 4)));
    const JDF::KElement response = parser.GetDocument().GetRoot().GetElement(L"Response");
    EXPECT_EQ(response.GetAttribute(L"Type"), L"KnownMessages");
    EXPECT_EQ(response.GetAttribute(L"ReturnCode"), L"0");

    EXPECT_TRUE(connector->ShutdownDORUrezizezo());
    EXPECT_FALSE(Listening(m_port));
}

// Each case lets one step fail and expects that step's message, no later start and no open JMF
// port.
TEST_F(ConnectorServerTest, AFailingStartStepStopsThereWithItsMessage)
{
    const struct
    {
        SPartsScript::EStep step;
        bool portTaken;
        const wchar_t* message;
        // The failing step is counted too, since it was called: when the task runner fails, the
        // ticket controller has started before it, which makes 2.
        size_t startsCalled;
    } cases[] = {
        {SPartsScript::TicketController, false, L"Failed to Start JDF Ticket Controller\n", 1},
        {SPartsScript::TaskRunner, false, L"Failed to Start Task Runner\n", 2},
        {SPartsScript::Hub, false, L"Failed to\tStart Server Monitor Hub\n", 3},
        {SPartsScript::SignalingController, false, L"Failed to Start Status signal Controller\n", 4},
        {SPartsScript::QueueController, false, L"Failed to Start Queue Controller\n", 5},
        // A port held by another process: no part starts.
        {SPartsScript::None, true, L"Failed to Start JMF server Controller\n", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.message, c.message + wcslen(c.message)));
        // All cases share the fixture's script, so the calls of the case before would spoil the
        // count.
        m_script.calls.clear();
        m_script.failingStart = c.step;
        // Someone else holds the JMF port.
        const int holder = socket(AF_INET, SOCK_STREAM, 0);
        if (c.portTaken)
        {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Holding the port on loopback alone is enough: the connector tries it on any address,
            // which includes loopback, and the bind fails with EADDRINUSE.
            ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(listen(holder, 1), 0);
        }
        CLogCapture log;
        auto connector = MakeConnector();
        ASSERT_TRUE(connector->InitDORUrezizezo(JDFC_CONFIG_DEFAULT, L""));
        EXPECT_FALSE(connector->StartDORUrezizezo());
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_FALSE(log.Contains(L"Started DORUrezizezoServer"));
        EXPECT_EQ(m_script.calls.size(), c.startsCalled);
        // With the port taken the holder itself would accept the connection, so the check would
        // say nothing about the connector.
        if (!c.portTaken)
        {
            EXPECT_FALSE(Listening(m_port));
        }
        // Shutdown also has to cope with a start that stopped halfway, where only some of the
        // parts run.
        connector->ShutdownDORUrezizezo();
        close(holder);
    }
}

// Takes values on both sides of the range 1 to 65535, the nearest ones being 0 and 65536.
TEST_F(ConnectorServerTest, APortThatIsNoTCPPortStartsNothing)
{
    for (const int port : {0, -1, 65536, 99999})
    {
        SCOPED_TRACE(port);
        m_script.calls.clear();
        m_port = port;
        // The port reaches the connector through the configuration, so the file is written anew
        // before each init.
        WriteConfiguration();
        CLogCapture log;
        auto connector = MakeConnector();
        ASSERT_TRUE(connector->InitDORUrezizezo(JDFC_CONFIG_DEFAULT, L""));
        EXPECT_FALSE(connector->StartDORUrezizezo());
        EXPECT_TRUE(log.Contains(L"The JMF port " + std::to_wstring(port) + L" (\"Listener/Port\") is no TCP port"));
        EXPECT_FALSE(log.Contains(L"Started DORUrezizezoServer"));
        EXPECT_TRUE(m_script.calls.empty()) << "no part starts";
        if (port > 0)
        {
            // Cut to 16 bits, 99999 would be 34463 and 65536 would be 0. A listener on 34463 would
            // mean that the number was cut instead of refused.
            EXPECT_FALSE(Listening(port & 0xFFFF)) << "not the port cut to 16 bits either";
        }
        connector->ShutdownDORUrezizezo();
    }
}

TEST_F(ConnectorServerTest, StartAndShutdownAfterAFailedInitNeitherCrashNorStartAnything)
{
    // Without a hub the init fails partway, which leaves a connector with some parts made and
    // others null.
    m_script.noHub = true;
    CLogCapture log;
    auto connector = MakeConnector();
    EXPECT_FALSE(connector->InitDORUrezizezo(JDFC_CONFIG_DEFAULT, L""));
    EXPECT_TRUE(log.Contains(L"CDORUrezizezoServer::InitDORUrezizezo() Creation failed"));
    EXPECT_FALSE(connector->StartDORUrezizezo());
    EXPECT_TRUE(log.Contains(L"the connector was not initialized"));
    EXPECT_TRUE(m_script.calls.empty());
    // Only the signaling controller was made.
    EXPECT_TRUE(connector->ShutdownDORUrezizezo());
    // Shutdown skips the parts that are null, so neither the printer intake nor the hub shows up
    // among the calls.
    EXPECT_EQ(m_script.calls, std::vector<std::string>{"stop signaling controller"});
    EXPECT_FALSE(Listening(m_port));
}

// The hub's failure has to show in the result, yet the parts after it must still be stopped.
TEST_F(ConnectorServerTest, ShutdownStopsTheHubBeforeTheSignalSendersAndGoesOnAfterAFailure)
{
    CLoopbackHttpFileServer subscriber;
    m_script.deviceSignalUrl = L"http://127.0.0.1:" + std::to_wstring(subscriber.Port()) + L"/device-signals";
    m_script.hubShutdownFails = true;
    auto connector = MakeConnector();
    ASSERT_TRUE(connector->InitDORUrezizezo(JDFC_CONFIG_DEFAULT, L""));
    ASSERT_TRUE(connector->StartDORUrezizezo());
    // Drops the calls made by the start, so that the list compared below holds the shutdown alone.
    m_script.calls.clear();

    CLogCapture log;
    EXPECT_FALSE(connector->ShutdownDORUrezizezo());

    // No import starts before anything else stops, transfers included; the
    // events taken are applied before the signals are drained.
    EXPECT_EQ(m_script.calls, (std::vector<std::string>{"stop printer intake", "stop hub", "stop signaling controller",
                                                        "stop task runner", "stop ticket controller"}));
    // The log and the calls complement each other: the JMF server appears only in the log, the
    // printer intake only among the calls.
    const std::vector<std::wstring> inOrder = {
        L"Success to Shut down JMF Server\n", L"Failed to Shut down Server monitor Hub\n",
        L"Success to Shut down Status signal Controller\n", L"Success to Shut down Task Runner\n",
        L"Success to Shut down JDF Ticket Controller\n"};
    int previous = -1;
    for (const std::wstring& line : inOrder)
    {
        const int index = LineIndex(log, line);
        EXPECT_GT(index, previous) << std::string(line.begin(), line.end());
        previous = index;
    }
    // The monitors' device stop signal was still posted.
    EXPECT_TRUE(WaitUntil([&] {
        // Polled, so a post that arrives a little late still counts. The whole list is searched
        // because the signal need not be the first request the subscriber gets.
        const std::vector<std::string> targets = subscriber.Targets();
        return std::find(targets.begin(), targets.end(), "/device-signals") != targets.end();
    }));
}
