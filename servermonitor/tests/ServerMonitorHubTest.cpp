/*
 * Runs the hub with real monitors and polling threads against the test database and a test
 * printer. The fixture keeps the printer disconnected at first, so logins fail and are retried at
 * every poll, and a growing login count is the sign of a live polling thread. Together the tests
 * cover listing and lookup, an empty server table, deleting servers and adding them again, and
 * keeping the password out of logs and output.
 */
#include "MonitorTestSupport.h"

#include "DeviceEventInfo.h"
#include "IServerMonitor.h"
#include "RecordingTicketController.h"
#include "ServerMonitorHub.h"
#include "StatusSignalingController.h"

#include <gtest/gtest.h>

namespace
{
std::vector<int> Ids(const std::list<IServerMonitor*>& monitors)
{
    std::vector<int> ids;
    for (IServerMonitor* monitor : monitors)
        ids.push_back(monitor->GetServerID());
    return ids;
}
} // namespace

class ServerMonitorHubTest : public MonitorDatabaseTest
{
protected:
    void SetUp() override
    {
        MonitorDatabaseTest::SetUp();
        CTestPrinter::Instance().m_connected = false;
    }

    std::vector<int> AllIds()
    {
        std::list<IServerMonitor*> monitors;
        m_hub->GetAllServerMonitors(monitors);
        return Ids(monitors);
    }

    // The hub is declared last and so destroyed first: its monitors borrow the signaling
    // controller and the ticket controller.
    CStatusSignalingController m_signaling;
    CRecordingTicketController m_controller;
    std::unique_ptr<CServerMonitorHub> m_hub = std::make_unique<CServerMonitorHub>();
};

TEST_F(ServerMonitorHubTest, OneMonitorPerServerRowWithAMachineObjectListedHighestIdFirst)
{
    // Three rows of type 5 get a machine object and row 9, of type 4, does not, so the list must
    // skip it.
    ASSERT_TRUE(TestDatabase::RunSql("INSERT INTO SERVER (SERVERID, COMPNAME, STYPE) VALUES "
                                     "(3, 'a', 5), (7, 'b', 5), (12, 'c', 5), (9, 'other type', 4)"));
    AddDeviceRow(L"DEV7", 7);
    CLogCapture log;
    ASSERT_TRUE(m_hub->Init(&m_signaling, nullptr, &m_controller));
    EXPECT_TRUE(log.Contains(L"Inside CServerMonitorHub::Init() CreateClientCertAndKey() succeed"));
    EXPECT_EQ(CountOf(log, L"Cservermonitor Initialized"), 3u);
    EXPECT_EQ(AllIds(), (std::vector<int>{12, 7, 3}));
    EXPECT_EQ(m_hub->GetServerMonitor(9), nullptr);
    // The position depends on the order in which the rows are read, which the test leaves open, so
    // a line for any of the four is accepted.
    bool failureLogged = false;
    for (int position = 1; position <= 4; ++position)
        failureLogged |= log.Contains(std::to_wstring(position) + L" - Server Monitor Creation Failed");
    EXPECT_TRUE(failureLogged);

    std::wstring device = L"DEV7";
    ASSERT_NE(m_hub->GetServerMonitor(device), nullptr);
    EXPECT_EQ(m_hub->GetServerMonitor(device)->GetServerID(), 7);
    std::wstring unknown = L"NOPE";
    EXPECT_EQ(m_hub->GetServerMonitor(unknown), nullptr);
    EXPECT_TRUE(log.Contains(L"Inside CServerMonitorHub::GetServerMonitor, server id is -1"));

    ASSERT_TRUE(m_hub->StartUp());
    ASSERT_TRUE(WaitUntil([] { return CTestPrinter::Instance().m_logins >= 3; }));
    ASSERT_TRUE(m_hub->Shutdown());
    // Read after Shutdown. The 100 ms below are five poll intervals of 20 ms, so a thread still
    // running would raise the count.
    const int logins = CTestPrinter::Instance().m_logins;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CTestPrinter::Instance().m_logins.load(), logins) << "the polling threads have ended";
}

TEST_F(ServerMonitorHubTest, AnEmptyServerTableGivesAnEmptyHub)
{
    ASSERT_TRUE(m_hub->Init(&m_signaling, nullptr, &m_controller));
    EXPECT_TRUE(AllIds().empty());
    EXPECT_EQ(m_hub->GetServerMonitor(1), nullptr);
    EXPECT_TRUE(m_hub->StartUp());
    EXPECT_TRUE(m_hub->Shutdown());
}

TEST_F(ServerMonitorHubTest, DeletedServersStopAndLoseTheirRowWithTheHubAndAddServerReplacesThem)
{
    // Added first, so the test expects the lower id for it and the list begins with the other.
    const int kept = AddServer(L"kept");
    const int deleted = AddServer(L"deleted");
    ASSERT_TRUE(m_hub->Init(&m_signaling, nullptr, &m_controller));
    ASSERT_TRUE(m_hub->StartUp());

    std::wstring name = L"deleted";
    // Set to -1, which the hub does not write, so that a check can tell whether error was touched.
    int error = -1;
    EXPECT_TRUE(m_hub->DeleteServer(IMachine::ServerType_Marlo, name, error));
    EXPECT_EQ(error, 0);
    error = -1;
    EXPECT_FALSE(m_hub->DeleteServer(IMachine::ServerType_Marlo, name, error)) << "already stopped";
    EXPECT_EQ(error, 1);
    std::wstring unknown = L"unknown";
    EXPECT_FALSE(m_hub->DeleteServer(IMachine::ServerType_Marlo, unknown, error));
    EXPECT_EQ(AllIds(), (std::vector<int>{deleted, kept})) << "stopped monitors are still listed";

    // Added again: a new monitor that runs, on the same row.
    IServerMonitor* stopped = m_hub->GetServerMonitor(deleted);
    // Same name and type as the deleted server, so AddServer finds that row and reuses its id.
    CDevice again(L"", -1, L"deleted", L"operator", L"pw", IMachine::ServerType_Marlo, L"", L"");
    error = -1;
    EXPECT_TRUE(m_hub->AddServer(again, error));
    EXPECT_EQ(error, -1) << "written only on failure";
    EXPECT_NE(m_hub->GetServerMonitor(deleted), stopped);
    EXPECT_EQ(AllIds(), (std::vector<int>{deleted, kept}));
    error = -1;
    // This also puts the server back on the stopped list, which the row check at the end depends
    // on.
    EXPECT_TRUE(m_hub->DeleteServer(IMachine::ServerType_Marlo, name, error)) << "the new monitor runs";

    // A new server gets a row and a monitor.
    CDevice fresh(L"", -1, L"fresh", L"operator", L"pw", IMachine::ServerType_Marlo, L"SN1", L"2.0");
    EXPECT_TRUE(m_hub->AddServer(fresh, error));
    int freshId = -1;
    Servers()->IsServerAndServerTypeExists(L"fresh", IMachine::ServerType_Marlo, freshId);
    ASSERT_GT(freshId, deleted);
    EXPECT_NE(m_hub->GetServerMonitor(freshId), nullptr);

    m_hub->Shutdown();
    // The rows of stopped servers are deleted here. Shutdown just above does not put monitors on
    // that list, so the other two rows stay.
    m_hub.reset();
    ServerTableRecord row;
    EXPECT_FALSE(Servers()->GetServerRecord(deleted, &row)) << "the deleted server's row goes with the hub";
    EXPECT_TRUE(Servers()->GetServerRecord(kept, &row));
    EXPECT_TRUE(Servers()->GetServerRecord(freshId, &row));
}

TEST_F(ServerMonitorHubTest, TheLoginPasswordAppearsInNoLogLineAndNoOutput)
{
    const std::wstring password = L"Pa55-never-shown";
    AddServer(L"printhost", IMachine::ServerType_Marlo, password);
    // Both captures begin before Init and last until the hub is gone, so they cover creation,
    // failed and successful logins, a server added while running and the shutdown.
    CLogCapture log;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(m_hub->Init(&m_signaling, nullptr, &m_controller));
    ASSERT_TRUE(m_hub->StartUp());
    ASSERT_TRUE(WaitUntil([] { return CTestPrinter::Instance().m_logins >= 2; }));
    CTestPrinter::Instance().m_connected = true;
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(L"Login to sever successful"); }));
    CDevice added(L"", -1, L"second", L"operator", password, IMachine::ServerType_Marlo, L"", L"");
    int error = 0;
    EXPECT_TRUE(m_hub->AddServer(added, error));
    m_hub->Shutdown();
    m_hub.reset();
    const std::string output = testing::internal::GetCapturedStdout();

    // Guards the loop below, which would pass on an empty capture.
    EXPECT_GT(log.Messages().size(), 10u);
    for (const std::wstring& line : log.Messages())
        EXPECT_EQ(line.find(password), std::wstring::npos) << std::string(line.begin(), line.end());
    EXPECT_EQ(output.find("Pa55-never-shown"), std::string::npos);
}
