// The print-server monitor with the printer's own adapter against the
// private naming service, the job-server double and the private job
// database: connection checks, rebuilds and teardown while the printer
// sends events.

#include "DefaultDevice.h"
#include "EventText.h"
#include "JobStoreTestSuite.h"
#include "LogCapture.h"
#include "MachineFactories.h"
#include "Polling.h"
#include "QvCorbaOrb.h"
#include "RecordingTicketController.h"
#include "ServerMonitor.h"
#include "StatusSignalingController.h"
#include "TestDatabase.h"
#include "TestJobServer.h"
#include "TestServerMonitors.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
// These lines are counted by exact equality, so each must match the logged text character for
// character, spelling included.
const wchar_t* const RESET_LINE = L"Connection with Server Got Reset";
const wchar_t* const LOGIN_LINE = L"Login to sever successful";
const wchar_t* const CAPABILITY_READ_LINE = L"Inside CQvAdapterManager::GetDevCapsData()";

// Runs a CServerMonitor against a job-server double that the tests steer through control. Outcomes
// are read from the captured log and the job database, because polling goes on beside the test
// thread.
class ServerMonitorPrinterTest : public CJobStoreTestSuite
{
protected:
    // The settings are written before the ORB is created and before a monitor exists. A poll
    // interval of 20 ms keeps the waits short: five more polls need little more than 100 ms.
    static void SetUpTestSuite()
    {
        CJobStoreTestSuite::SetUpTestSuite();
        // The machine object keeps its id-map files in the working folder.
        std::filesystem::current_path(WorkFolder());
        const std::string names = TestJobServer::NameServiceReference();
        // The reference is widened character by character, which is correct only for ASCII text.
        ConfigStore::SetStringAttribute("Corba/NameService", std::wstring(names.begin(), names.end()));
        ConfigStore::SetIntAttribute("Corba/CallTimeoutMs", 2000);
        ConfigStore::SetIntAttribute("PrintServer/PollIntervalMs", 20);
        ConfigStore::SetIntAttribute("Log/Level", 5);
        ConfigStore::SetIntAttribute("Log/JMF", 0);
        ASSERT_NE(Qv::CorbaOrb::createInstance(), nullptr);
        // The adapter's factories are found in the process at run time.
        ASSERT_NE(reinterpret_cast<void*>(&CreateMarloMachine), nullptr);
    }

    void SetUp() override
    {
        CJobStoreTestSuite::SetUp();
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
        ServerTableRecord server;
        server.m_computerName = L"printhost";
        server.m_serverType = IMachine::ServerType_Marlo;
        server.m_loginUserName = L"operator";
        server.m_loginPassword = L"pw";
        ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetServerDataProvider()->AddServer(&server));
        // The id is read back from the record after AddServer has filled it in; the device row
        // below and the monitor both need it.
        serverId = server.m_serverId;
        DeviceTableRecord device;
        device.m_serverId = serverId;
        device.m_deviceId = L"DEV1";
        device.m_subscriptionUrl = L"http://10.0.0.1:8010/DEV1";
        ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->AddDevice(&device));
    }

    // Checks with EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one. A failed Init or StartUp is recorded, and the caller still gets
    // the monitor.
    std::unique_ptr<CServerMonitor> StartMonitor()
    {
        auto monitor = std::make_unique<CServerMonitor>(&hub, serverId, IMachine::ServerType_Marlo, L"printhost",
                                                        L"operator", L"pw");
        EXPECT_TRUE(monitor->Init(&signaling, nullptr, &ticketController));
        EXPECT_TRUE(monitor->StartUp());
        return monitor;
    }

    static std::wstring DeviceCapabilities()
    {
        std::wstring caps;
        CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->GetDevCaps(L"DEV1", caps);
        return caps;
    }

    static size_t CountOf(const CLogCapture& log, const std::wstring& line)
    {
        const auto messages = log.Messages();
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), line));
    }

    int serverId = -1;
    QvJobServerDouble::Control_var control;
    // The monitor is given pointers to the hub and the controllers, so they live in the fixture,
    // which outlasts the monitor held in the test body.
    CTestServerMonitorHub hub;
    CStatusSignalingController signaling;
    CRecordingTicketController ticketController;
};

// Publishes events through the double from a thread of its own until it
// goes, about one every 10 ms as a busy printer does: job events of printer
// jobs nobody knows and printer states.
class CEventStream
{
public:
    explicit CEventStream(QvJobServerDouble::Control_ptr control)
        : m_control(QvJobServerDouble::Control::_duplicate(control)), m_thread([this] { Run(); })
    {
    }
    ~CEventStream()
    {
        m_stop = true;
        m_thread.join();
    }
    size_t Sent() const { return m_sent; }

private:
    // Takes the kinds in turn: i = 5 gives 5 % 4 = 1, the percentage event. The first word names
    // the event and the rest are its fields.
    void Run()
    {
        const std::vector<std::vector<std::string>> kinds = {
            {"TicketStateChanged", "status=3", "jobId=901"},
            {"PrintingJobPercentageChanged", "jobId=901", "totalPercentComplete=50"},
            {"PrinterStateChanged", "state=1"},
            {"ImportStateChanged", "stage=12", "jobId=902"}};
        for (size_t i = 0; !m_stop; ++i)
        {
            const auto& words = kinds[i % kinds.size()];
            CORBA::Any event;
            CORBA::ULong type = 0;
            std::string error;
            if (BuildEvent(words[0], std::vector<std::string>(words.begin() + 1, words.end()), event, type, error))
            {
                m_control->emit(event, type);
                ++m_sent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QvJobServerDouble::Control_var m_control;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
    // Declared last, so that the control reference, the stop flag and the counter are initialised
    // before the thread uses them.
    std::thread m_thread;
};
} // namespace

TEST_F(ServerMonitorPrinterTest, APrinterWhoseCapabilitiesCannotBeReadStaysConnectedAndIsNeverRebuilt)
{
    control->setDeviceCapability(DefaultDevice(), 1);
    CLogCapture log;
    auto monitor = StartMonitor();
    ASSERT_TRUE(WaitUntil([&] { return CountOf(log, LOGIN_LINE) == 1; })) << "no login";
    // Every poll reads the capabilities again while they cannot be read.
    const size_t readsAtLogin = CountOf(log, CAPABILITY_READ_LINE);
    // Five reads beyond those seen at login show that polling went on, so the counts below cover
    // several polls and not just the first.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(log, CAPABILITY_READ_LINE) >= readsAtLogin + 5; }));
    EXPECT_EQ(CountOf(log, RESET_LINE), 0u) << "a printer that answers was torn down";
    EXPECT_EQ(CountOf(log, LOGIN_LINE), 1u);
    EXPECT_TRUE(monitor->IsConnected());
    EXPECT_NE(monitor->GetMachine(), nullptr);

    control->setDeviceCapability(DefaultDevice(), 0);
    ASSERT_TRUE(WaitUntil([] { return DeviceCapabilities().find(L"DeviceID=\"DEV1\"") != std::wstring::npos; }))
        << "the capabilities are reported once they can be read";
    EXPECT_EQ(CountOf(log, RESET_LINE), 0u);
    monitor->Shutdown();
}

TEST_F(ServerMonitorPrinterTest, TeardownsAndRebuildsWhileThePrinterSendsEventsLeaveNothingBehind)
{
    // Built with AddressSanitizer, this reports any use of what a teardown
    // freed.
    CLogCapture log;
    auto monitor = StartMonitor();
    ASSERT_TRUE(WaitUntil([&] { return CountOf(log, LOGIN_LINE) == 1; }));
    {
        // The stream lives in this block so that events keep coming through both rebuilds, the
        // shutdown and the destruction of the monitor, and end before the last check.
        CEventStream stream(control);
        for (size_t round = 1; round <= 2; ++round)
        {
            control->setConnected(false);
            // Waiting for the reset before reconnecting makes sure the drop was noticed. Round 1
            // ends with one reset and two logins, round 2 with two and three, as the first login
            // came before the loop.
            ASSERT_TRUE(WaitUntil([&] { return CountOf(log, RESET_LINE) == round; }));
            control->setConnected(true);
            ASSERT_TRUE(WaitUntil([&] { return CountOf(log, LOGIN_LINE) == round + 1; }));
        }
        monitor->Shutdown();
        monitor.reset();
        // Without this the test could pass with no event sent at all.
        EXPECT_GT(stream.Sent(), 0u);
    }
    // One line for each of the two rebuilds; the final shutdown is not expected to add a third.
    EXPECT_EQ(CountOf(log, L"The stopped signal generator has served its queue and is freed"), 2u);
}
