/*
 * Drives a server monitor against a scripted printer singleton and a test database, and checks how
 * it logs in, notices a lost connection, rebuilds its machine object, shuts down and keeps the
 * device rows. A test typically sets the printer's flags and hooks, starts the monitor and then
 * waits, since polling runs beside the test thread. Results are read from the log, the database,
 * the printer's counters and the recorded ticket controller calls. A SendJobsAhead call for the
 * server marks a finished login, so several tests wait for its count to reach 1 and, after a
 * rebuild, 2.
 */
#include "MonitorTestSupport.h"

#include "DeviceEventInfo.h"
#include "HostAddress.h"
#include "RecordingServer.h"
#include "RecordingTicketController.h"
#include "ServerMonitor.h"
#include "StatusSignalingController.h"
#include "TestServerMonitors.h"

#include <wx/utils.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
const char* const OK_REPLY = "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nOK";

// A file that does not exist yet or cannot be opened gives an empty string, so a wait can call
// this repeatedly.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace

class ServerMonitorTest : public MonitorDatabaseTest
{
protected:
    void SetUp() override
    {
        MonitorDatabaseTest::SetUp();
        m_serverId = AddServer(L"printhost");
        AddDeviceRow(L"DEV1", m_serverId);
    }

    // Initialises the monitor without starting it, so that a test can set up the printer first or,
    // as the device row test does, never start polling at all.
    std::unique_ptr<CServerMonitor> MakeMonitor()
    {
        auto monitor = std::make_unique<CServerMonitor>(&m_hub, m_serverId, IMachine::ServerType_Marlo, L"printhost",
                                                        L"operator", L"pw");
        EXPECT_TRUE(monitor->Init(&m_signaling, nullptr, &m_controller));
        return monitor;
    }

    size_t SendJobsAheadCalls() const
    {
        size_t calls = 0;
        for (const auto& call : m_controller.Calls())
            calls += call.operation == L"SendJobsAhead" && call.argument == std::to_wstring(m_serverId);
        return calls;
    }

    int m_serverId = -1;
    CTestServerMonitorHub m_hub;
    CStatusSignalingController m_signaling;
    CRecordingTicketController m_controller;
};

TEST_F(ServerMonitorTest, LogsInEveryPollUntilThePrinterAnswersThenChecksStoredJobsAndSendsJobsAhead)
{
    TicketTableRecord printing;
    printing.m_state = 2;
    printing.m_status = 3;
    ASSERT_TRUE(Tickets()->AddTicket(&printing));
    // The ticket must be stored first, because AddTicket fills in its queue entry id. The printer
    // says 6 while the row says 3, so the check after the login has something to correct.
    CTestPrinter::Instance().SetJob(printing.m_queueEntryId, 6);
    CTestPrinter& printer = CTestPrinter::Instance();
    printer.m_connected = false;
    std::atomic<int> connectingSeen{0};
    // Runs at a login attempt and counts those that find the row already at STATE 2 and are given
    // exactly DEV1. The counter is atomic because the test thread reads it while logins go on.
    printer.m_onLogin = [this, &connectingSeen](const std::list<std::wstring>& deviceIds) {
        ServerTableRecord row;
        Servers()->GetServerRecord(m_serverId, &row);
        connectingSeen += row.m_state == 2 && deviceIds == std::list<std::wstring>{L"DEV1"};
    };
    CLogCapture log;
    auto monitor = MakeMonitor();
    ASSERT_TRUE(monitor->StartUp());

    // Three attempts show that the login is repeated at later polls, and give the message checked
    // below the chance to be repeated wrongly.
    ASSERT_TRUE(WaitUntil([&] { return printer.m_logins >= 3; }));
    EXPECT_FALSE(monitor->IsConnected());
    EXPECT_EQ(monitor->GetMachine(), nullptr);
    EXPECT_TRUE(log.Contains(L"Connection to Server does not exist!!! Restart Server!"));
    EXPECT_EQ(SendJobsAheadCalls(), 0u);
    // Said once while it lasts, naming the server and the naming service.
    const std::wstring unreachable = L"Print server printhost cannot be reached (job server \"QvJobServer\" in the "
                                     L"naming service corbaname::127.0.0.1:2809); the login is tried at every poll, "
                                     L"and said again once it succeeds";
    EXPECT_EQ(CountOf(log, unreachable), 1u);
    // Each poll flushes the configuration, connected or not.
    ConfigStore::SetStringAttribute("Test/Marker", L"flushed");
    // The marker is set while the printer is still away, so finding it in the file shows that a
    // poll without a connection wrote it.
    ASSERT_TRUE(WaitUntil([&] { return FileText(WorkFolder() / "configuration.xml").find("flushed") != std::string::npos; }));

    printer.m_connected = true;
    ASSERT_TRUE(WaitUntil([&] { return monitor->IsConnected() && SendJobsAheadCalls() == 1; }));
    EXPECT_GE(connectingSeen.load(), 3) << "STATE 2 written before each login, all device ids given";
    EXPECT_EQ(CountOf(log, L"Login to sever successful"), 1u);
    EXPECT_EQ(CountOf(log, L"Print server printhost is reached again (job server \"QvJobServer\" in the naming "
                           L"service corbaname::127.0.0.1:2809)"),
              1u);
    EXPECT_EQ(CountOf(log, unreachable), 1u);
    EXPECT_NE(monitor->GetMachine(), nullptr);
    // The stored job was checked against the machine: its changed status
    // reached the row through the job event watcher.
    EXPECT_TRUE(WaitUntil([&] {
        TicketTableRecord row;
        Tickets()->GetTicketRecord(printing.m_queueEntryId, &row);
        return row.m_status == 6;
    }));

    // The printer's first state change brings the capability text.
    CDeviceEventInfo state;
    state.strDeviceID = L"DEV1";
    state.strDevCaps = L"<DeviceInfo caps/>";
    state.nDeviceStatus = 1;
    ASSERT_TRUE(printer.Emit(new CTestDeviceEvent(IDeviceEventDispatcher::EVENT_DEVICE_STATUS_CHANGE, state)));
    EXPECT_TRUE(WaitUntil([&] {
        std::wstring caps;
        Devices()->GetDevCaps(L"DEV1", caps);
        return caps == L"<DeviceInfo caps/>";
    }));
    // The process's stop logs out once; the shutdown after it does not
    // again.
    monitor->StopPrinterIntake();
    EXPECT_EQ(printer.m_logouts.load(), 1);
    monitor->Shutdown();
    EXPECT_EQ(printer.m_logouts.load(), 1);
}

// Stored jobs the printer does not list and answers for without a status:
// the login reads them all in one statement without their JDF text, and
// changes none.
TEST_F(ServerMonitorTest, TheLoginChecksEveryStoredJobInOneReadWithoutItsJDF)
{
    std::vector<std::wstring> ids;
    for (int i = 0; i < 40; ++i)
    {
        TicketTableRecord row;
        row.m_jdf = L"<JDF ID=\"n\" JobID=\"J" + std::to_wstring(i) + L"\"/>";
        // Even numbers get state 1 and status 2, odd ones state 7 and status 11, twenty jobs of
        // each; the last loop relies on the same pairing.
        row.m_state = i % 2 ? 7 : 1;
        row.m_status = i % 2 ? 11 : 2;
        ASSERT_TRUE(Tickets()->AddTicket(&row));
        ids.push_back(row.m_queueEntryId);
    }
    // Capture starts after the rows are stored, so that statements of the setup are not among the
    // lines examined.
    CLogCapture log(5);
    auto monitor = MakeMonitor();
    ASSERT_TRUE(monitor->StartUp());
    ASSERT_TRUE(WaitUntil([&] { return monitor->IsConnected() && SendJobsAheadCalls() == 1; }));
    monitor->Shutdown();
    std::vector<std::wstring> reads;
    for (const std::wstring& line : log.Messages())
    {
        // A result of 0 from rfind with start 0 means the line begins with SELECT, so a message
        // that merely mentions such a statement is passed over.
        if (line.rfind(L"SELECT ", 0) == 0 && line.find(L"FROM `JDFTICKET`") != std::wstring::npos)
            reads.push_back(line);
    }
    ASSERT_EQ(1u, reads.size());
    // The JDF column could be read by name or through a star, so both forms are ruled out.
    EXPECT_EQ(std::wstring::npos, reads.front().find(L"`JDFTICKET`.`JDF`")) << reads.front();
    EXPECT_EQ(std::wstring::npos, reads.front().find(L"`JDFTICKET`.*")) << reads.front();
    for (const std::wstring& id : ids)
    {
        TicketTableRecord row;
        ASSERT_TRUE(Tickets()->GetTicketRecord(id, &row));
        EXPECT_EQ(row.m_state == 7 ? 11 : 2, row.m_status);
    }
}

TEST_F(ServerMonitorTest, ALostConnectionIsRebuiltAndLoggedInAgainInTheSamePoll)
{
    CTestPrinter& printer = CTestPrinter::Instance();
    CLogCapture log;
    auto monitor = MakeMonitor();
    ASSERT_TRUE(monitor->StartUp());
    ASSERT_TRUE(WaitUntil([&] { return SendJobsAheadCalls() == 1; }));
    // The shared pointer keeps the old machine object alive through the rebuild, for the check at
    // the end.
    const std::shared_ptr<IMachine> before = monitor->GetMachine();
    // Kept only to compare addresses; it must not be dereferenced after the rebuild, which
    // replaces the generator.
    IStatusSignalGenerator* generatorBefore = monitor->GetStatusSignalGenerator();

    // The check fails once; the login right after it succeeds.
    printer.m_connected = false;
    // The hook turns the connection back on during the login itself. The check before it still
    // fails and forces the rebuild, while the login that follows in the same poll succeeds.
    printer.m_onLogin = [&printer](const std::list<std::wstring>&) { printer.m_connected = true; };
    ASSERT_TRUE(WaitUntil([&] { return SendJobsAheadCalls() == 2; }));
    monitor->Shutdown();

    const std::vector<std::wstring> expected = {L"Connection with Server Got Reset", L"Uninitializing Server Monitor",
                                                L"Server Monitor Unitialized",       L"Initializing Server Monitor",
                                                L"Server Monitor Initialized",       L"Login to sever successful"};
    auto messages = log.Messages();
    auto at = std::find(messages.begin(), messages.end(), expected.front());
    for (const std::wstring& line : expected)
    {
        // Each search starts at the previous match, so the order counts while other lines may
        // stand between. Starting from the reset line passes over the success line of the first
        // login. Once a line is missing, at stays at the end and the remaining ones fail too.
        at = std::find(at, messages.end(), line);
        EXPECT_NE(at, messages.end()) << "missing or out of order: " << std::string(line.begin(), line.end());
    }
    EXPECT_NE(monitor->GetStatusSignalGenerator(), generatorBefore);
    // The old machine object still works for whoever holds it.
    EXPECT_TRUE(before->IsServerReady());
}

TEST_F(ServerMonitorTest, AFailedRebuildIsRetriedBeforeTheNextLogin)
{
    CTestPrinter& printer = CTestPrinter::Instance();
    CLogCapture log;
    auto monitor = MakeMonitor();
    ASSERT_TRUE(monitor->StartUp());
    ASSERT_TRUE(WaitUntil([&] { return SendJobsAheadCalls() == 1; }));

    // The machine is withdrawn before the connection drops; the other way round, a poll in between
    // could still get a machine object.
    printer.m_machineAvailable = false;
    printer.m_connected = false;
    ASSERT_TRUE(WaitUntil([&] { return CountOf(log, L"Failed to Initialized") >= 3; }));
    EXPECT_TRUE(log.Contains(L"No machine object for the print server, the login waits for the next poll"));
    EXPECT_EQ(monitor->GetMachine(), nullptr);

    printer.m_machineAvailable = true;
    printer.m_connected = true;
    ASSERT_TRUE(WaitUntil([&] { return SendJobsAheadCalls() == 2; }));
    EXPECT_NE(monitor->GetMachine(), nullptr);
    monitor->Shutdown();
}

TEST_F(ServerMonitorTest, MachinesHandedOutStayUsableWhileTheConnectionDropsAndComesBack)
{
    CTestPrinter& printer = CTestPrinter::Instance();
    CLogCapture log; // users asking while disconnected are logged
    auto monitor = MakeMonitor();
    ASSERT_TRUE(monitor->StartUp());
    ASSERT_TRUE(WaitUntil([&] { return monitor->IsConnected(); }));

    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> users;
    for (int n = 0; n < 4; ++n)
        users.emplace_back([&] {
            while (!stop)
            {
                // GetMachine can give null while the connection is down. Otherwise the local
                // shared pointer keeps one machine object through both calls, and the pause
                // between them gives a rebuild time to fall in the middle.
                if (std::shared_ptr<IMachine> machine = monitor->GetMachine())
                {
                    std::wstring id = L"QE";
                    machine->HoldJob(id);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    machine->ResumeJob(id);
                    calls += 2;
                }
                else
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    int drops = 0;
    for (; drops < 8; ++drops)
    {
        printer.m_connected = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        printer.m_connected = true;
        ASSERT_TRUE(WaitUntil([&] { return monitor->IsConnected(); }));
    }
    // The users are joined before the shutdown, so none asks the monitor for a machine during or
    // after it, and the count of calls is final.
    stop = true;
    for (std::thread& user : users)
        user.join();
    monitor->Shutdown();
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(printer.m_jobCommands.load(), calls.load()) << "every call the users made reached a machine object";
    EXPECT_GE(printer.m_logins.load(), drops);
}

TEST_F(ServerMonitorTest, ShutdownOfAMonitorThatNeverConnectedSignalsEveryDeviceStoppedWithoutLogout)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    // Together with DEV1 the server now has two devices. OTHER belongs to a different server and
    // must cause no signal, so two requests are expected and not three.
    AddDeviceRow(L"DEV2", m_serverId);
    AddDeviceRow(L"OTHER", AddServer(L"otherhost"));
    StatusSubTableRecord global;
    global.m_url = L"http://127.0.0.1:" + std::to_wstring(subscriber.Port()) + L"/devices";
    global.m_subscription = L"<Query xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"Q1\" Type=\"Status\">"
                            L"<StatusQuParams DeviceDetails=\"Brief\"/></Query>";
    global.m_deviceId = L"ZQL DOR Urezizezo";
    global.m_queueEntryId = L"-1";
    ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->AddRecord(&global));

    CTestPrinter::Instance().m_connected = false;
    // Signalling starts before the monitor and stops after it, so that it is still running when
    // the monitor's shutdown reports the devices as stopped.
    m_signaling.Startup();
    auto monitor = MakeMonitor();
    ASSERT_TRUE(monitor->StartUp());
    ASSERT_TRUE(WaitUntil([] { return CTestPrinter::Instance().m_logins >= 1; }));
    monitor->Shutdown();
    m_signaling.Shutdown();

    EXPECT_EQ(CTestPrinter::Instance().m_logouts.load(), 0);
    const auto requests = subscriber.Requests();
    ASSERT_EQ(requests.size(), 2u) << "one per device of the server";
    // The stop leaves condition and mode unknown: JDF has no name for that,
    // so the signals leave them out.
    for (const std::string& request : requests)
    {
        EXPECT_EQ(request.find("DeviceCondition="), std::string::npos) << request;
        EXPECT_EQ(request.find("DeviceOperationMode="), std::string::npos) << request;
        EXPECT_NE(request.find("<DeviceInfo DeviceStatus="), std::string::npos) << request;
    }
}

TEST_F(ServerMonitorTest, DeviceOperationsKeepTheDeviceRows)
{
    // The monitor is never started here, so none of these operations may depend on a login or a
    // poll.
    auto monitor = MakeMonitor();
    const std::wstring address = ResolveIPv4(wxGetFullHostName().ToStdWstring());
    ASSERT_FALSE(address.empty()) << "this host's name does not resolve";
    const std::wstring url = L"http://" + address + L":" + std::to_wstring(ConfigStore::GetListenPort()) + L"/";

    CDevice added(L"NEW1", 3, L"", L"", L"", -1, L"", L"");
    added.strDevCaps = L"<DeviceInfo new/>";
    EXPECT_EQ(monitor->AddDevice(added), url + L"NEW1");
    DeviceTableRecord row;
    ASSERT_TRUE(Devices()->GetDeviceRecord(L"NEW1", &row));
    EXPECT_EQ(row.m_serverId, m_serverId);
    EXPECT_EQ(row.m_capabilities, L"<DeviceInfo new/>");
    EXPECT_EQ(row.m_subscriptionUrl, url + L"NEW1");
    EXPECT_EQ(row.m_deviceIndex, 3);
    CDevice known(L"DEV1", 0, L"", L"", L"", -1, L"", L"");
    // DEV1 is already stored: adding it again gives its URL but no second row, so DEV1 and NEW1
    // make two.
    EXPECT_EQ(monitor->AddDevice(known), url + L"DEV1");
    EXPECT_EQ(Devices()->GetAllDeviceIds().size(), 2u);

    struct SCase
    {
        std::wstring deviceId;
        bool result;
        int errorCode;
    } statuses[] = {{L"", false, 1}, {L"NOPE", false, 1}, {L"DEV1", true, 0}};
    for (SCase& test : statuses)
    {
        int status = 4;
        // Starts at -1, which is neither of the expected values, so a call that left it untouched
        // would fail the check.
        int errorCode = -1;
        EXPECT_EQ(monitor->SetDeviceStatus(test.deviceId, status, errorCode), test.result);
        EXPECT_EQ(errorCode, test.errorCode);
    }
    ASSERT_TRUE(Devices()->GetDeviceRecord(L"DEV1", &row));
    EXPECT_EQ(row.m_status, 4);

    CLogCapture log(0);
    std::wstring missing = L"NOPE";
    EXPECT_FALSE(monitor->DeleteDevice(missing));
    EXPECT_TRUE(log.Contains(L"Failed to get the Device Record from the DeviceTable for DeviceID = NOPE"));
    std::wstring existing = L"NEW1";
    EXPECT_TRUE(monitor->DeleteDevice(existing));
    EXPECT_FALSE(Devices()->GetDeviceRecord(L"NEW1", &row));
}

// The .invalid ending is reserved for names that do not resolve. The name of 300 letters is longer
// than the 253 characters DNS permits, and like the empty name it must give an empty string.
TEST(HostAddress, NamesResolveToTheirFirstIPv4AddressAndUnknownNamesToNothing)
{
    EXPECT_EQ(ResolveIPv4(L"localhost"), L"127.0.0.1");
    EXPECT_EQ(ResolveIPv4(L"127.0.0.1"), L"127.0.0.1");
    EXPECT_EQ(ResolveIPv4(L"no-such-host.invalid"), L"");
    EXPECT_EQ(ResolveIPv4(L""), L"");
    EXPECT_EQ(ResolveIPv4(std::wstring(300, L'a')), L"");
}
