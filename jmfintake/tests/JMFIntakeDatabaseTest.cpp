/*
 * Runs CJMFIntake and CQueueController against a test database: which request paths are accepted,
 * what the device page shows, and which queues a start makes from the DEVICE table. The database
 * and the configuration are set up once for the suite. Before each test the tables are reset and
 * the devices are read again, so a test sees just the devices it adds itself. Configuration
 * settings are not reset between tests, so a test that changes one has to put it back.
 */
#include "JMFIntake.h"
#include "QueueController.h"
#include "RecordingTicketController.h"
#include "TestFiles.h"

#include "ConfigStore.h"
#include "ConnectorVersion.h"
#include "DataAccessProvider.h"
#include "StringUtils.h"
#include "TestJobStore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The process id in the name gives test runs that go on at the same time a directory each.
const fs::path PROCESS_DIR = fs::path(TEST_WORK_DIR) / ("process-" + std::to_string(getpid()));

class JMFIntakeDatabaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TestDatabase::UseForJobStore(PROCESS_DIR));
        ConfigStore::Initialize((PROCESS_DIR / "configuration.xml").wstring());
        // The stored pages carry this version in their heading, so the byte-exact comparison
        // depends on it.
        ConfigStore::SetStringAttribute("Integration/VersionMax", L"3.1");
    }
    static void TearDownTestSuite()
    {
        // The providers and the configuration are let go before the directory that holds the
        // configuration file is deleted.
        CDataAccessProvider::DeleteInstance();
        ConfigStore::UnInitialize();
        fs::remove_all(PROCESS_DIR);
    }

    void SetUp() override
    {
        ASSERT_TRUE(TestDatabase::ResetTables());
        // The devices went behind the providers' back: read them afresh.
        std::vector<SDeviceAddress> devices;
        ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->GetDeviceAddresses(devices, true));
    }

    // A failed ASSERT in here leaves this helper and not the test that called it: the test is
    // marked failed but runs on without its device.
    static void AddDevice(const std::wstring& deviceID, const std::wstring& jmfURL)
    {
        DeviceTableRecord record;
        record.m_deviceId = deviceID;
        record.m_subscriptionUrl = jmfURL;
        ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetDeviceDataProvider()->AddDevice(&record));
    }

    CRecordingTicketController m_controller;
    CQueueController m_queues;
    // Declared last because it is given the addresses of the two members above: they are
    // constructed before it and destroyed after it.
    CJMFIntake m_intake{&m_controller, nullptr, &m_queues};
};

TEST_F(JMFIntakeDatabaseTest, RequestPathMustNameAKnownDeviceExactly)
{
    AddDevice(L"Printer1", L"http://10.0.0.5:8010/jc/Printer1");
    AddDevice(L"Printer One", L"http://10.0.0.5:8010/jc/Printer%20One");
    AddDevice(L"Dr\u00fccker", L"http://10.0.0.5:8010/jc/Dr%C3%BCcker");

    struct SCase
    {
        const char* path;
        int result;
        // The id the call must leave in its output argument; "(untouched)" means that the call
        // must not write to it at all.
        const wchar_t* deviceID;
    };
    // A leading "/dorurezizezo/" or "/jc/" is taken off, or else the single "/", and the rest is
    // decoded and compared exactly: "/jc/Printer1/" gives "Printer1/", which no device has.
    // Without its closing slash "/dorurezizezo" is itself read as a device id and refused. A path
    // that ends after the prefix names no device and is accepted with an empty id. A path that
    // does not begin with a slash is refused before an id is written.
    const SCase cases[] = {
        {"/dorurezizezo/", 0, L""},
        {"/jc/", 0, L""},
        {"/", 0, L""},
        {"/dorurezizezo/Printer1", 0, L"Printer1"},
        {"/jc/Printer1", 0, L"Printer1"},
        {"/Printer1", 0, L"Printer1"},
        {"/dorurezizezo/Printer%20One", 0, L"Printer One"},
        {"/jc/Dr\xc3\xbc" "cker", 0, L"Dr\u00fccker"},
        {"/dorurezizezo/printer1", 6, L"printer1"},
        {"/jc/Printer1/", 6, L"Printer1/"},
        {"/dorurezizezo", 6, L"dorurezizezo"},
        {"/jc/Unknown", 6, L"Unknown"},
        {"jc/Printer1", 6, L"(untouched)"},
        {"", 6, L"(untouched)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::wstring deviceID = L"(untouched)";
        EXPECT_EQ(c.result, m_intake.ProcessURIHeader(c.path, c.path, deviceID));
        EXPECT_EQ(c.deviceID, deviceID);
    }
    EXPECT_TRUE(m_controller.Calls().empty());
}

// The path check and the device page read the devices from memory, which
// follows every write of the process's providers at once, and a device
// that memory does not know is looked for in the table.
TEST_F(JMFIntakeDatabaseTest, RequestPathAndDevicePageFollowDeviceChanges)
{
    IDeviceDataProvider* devices = CDataAccessProvider::GetInstance()->GetDeviceDataProvider();
    std::wstring deviceID;
    EXPECT_EQ(6, m_intake.ProcessURIHeader("/jc/Late", "/jc/Late", deviceID));
    AddDevice(L"Late", L"http://h/jc/Late");
    EXPECT_EQ(0, m_intake.ProcessURIHeader("/jc/Late", "/jc/Late", deviceID));
    std::string page;
    m_intake.GetGenericWebPage(page);
    EXPECT_NE(std::string::npos, page.find("http://h/jc/Late"));
    ASSERT_TRUE(devices->DeleteDevice(L"Late"));
    EXPECT_EQ(6, m_intake.ProcessURIHeader("/jc/Late", "/jc/Late", deviceID));
    // The same string is filled again, so the search below also relies on the call replacing the
    // old text: the page before this one contained "Late".
    m_intake.GetGenericWebPage(page);
    EXPECT_EQ(std::string::npos, page.find("Late"));

    // Added by another program: not in memory, found in the table.
    ASSERT_TRUE(TestDatabase::RunSql("INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) VALUES ('Outside', 1, 0)"));
    EXPECT_EQ(0, m_intake.ProcessURIHeader("/jc/Outside", "/jc/Outside", deviceID));

    // A device memory does not know is not called unknown while the table
    // cannot be read; one it knows is still served.
    AddDevice(L"Known", L"http://h/jc/Known");
    EXPECT_EQ(IJMFIntake::PATH_ACCEPTED, m_intake.ProcessURIHeader("/jc/Known", "/jc/Known", deviceID));
    ASSERT_TRUE(TestDatabase::RunSql("RENAME TABLE DEVICE TO DEVICE_AWAY"));
    // Both answers are kept and compared after the table has its name back, so nothing between the
    // two renames can leave the test early with DEVICE still away.
    const int known = m_intake.ProcessURIHeader("/jc/Known", "/jc/Known", deviceID);
    const int unknown = m_intake.ProcessURIHeader("/jc/Elsewhere", "/jc/Elsewhere", deviceID);
    ASSERT_TRUE(TestDatabase::RunSql("RENAME TABLE DEVICE_AWAY TO DEVICE"));
    EXPECT_EQ(IJMFIntake::PATH_DEVICES_UNREADABLE, unknown);
    EXPECT_EQ(IJMFIntake::PATH_ACCEPTED, known);
    // The same path that could not be decided a moment ago is now refused: the failed read left
    // nothing behind that would colour later answers.
    EXPECT_EQ(IJMFIntake::PATH_REFUSED, m_intake.ProcessURIHeader("/jc/Elsewhere", "/jc/Elsewhere", deviceID));
}

TEST_F(JMFIntakeDatabaseTest, DevicePageListsTheDeviceRowsByteExact)
{
    // The old content must be gone from the result, as the whole string is compared with the
    // stored page.
    std::string page = "old";
    EXPECT_EQ(0, m_intake.GetGenericWebPage(page));
    EXPECT_EQ(ReadTestFile("EmptyDevicePage.html"), page);

    // Rows come back in key order, which is also the order they were added.
    AddDevice(L"Dr\u00fccker", L"http://10.0.0.5:8010/jc/Dr%C3%BCcker");
    AddDevice(L"Printer1", L"http://10.0.0.5:8010/jc/Printer1");
    EXPECT_EQ(0, m_intake.GetGenericWebPage(page));
    EXPECT_EQ(ReadTestFile("DevicePage.html"), page);
}

TEST_F(JMFIntakeDatabaseTest, DevicePageHeadingShowsTheConnectorVersionUnlessAnIntegrationVersionIsSet)
{
    const struct
    {
        const wchar_t* setting;
        std::string heading;
    } cases[] = {
        {L"", "Urezizezo " + StringUtils::UTF8FromUni(CONNECTOR_VERSION) + "</h1>"},
        {L"7.2", "Urezizezo 7.2</h1>"},
    };
    for (const auto& c : cases)
    {
        // With an empty setting the heading falls back to CONNECTOR_VERSION; with 7.2 the setting
        // wins.
        ConfigStore::SetStringAttribute("Integration/VersionMax", c.setting);
        std::string page;
        EXPECT_EQ(0, m_intake.GetGenericWebPage(page));
        EXPECT_NE(std::string::npos, page.find(c.heading)) << page;
    }
    // The suite shares this setting, and the byte-exact page test needs 3.1 whatever the order of
    // the tests. The loop uses EXPECT and not ASSERT, so this line is reached after a mismatch
    // too.
    ConfigStore::SetStringAttribute("Integration/VersionMax", L"3.1");
}

TEST_F(JMFIntakeDatabaseTest, DevicePageEscapesWhatTheDeviceTableHolds)
{
    // Markup in the id and the ampersand in the URL must both come out escaped, as both columns
    // are filled from the table.
    AddDevice(L"<b>Press</b>", L"http://h/jc/?a=1&b=2");
    std::string page;
    EXPECT_EQ(0, m_intake.GetGenericWebPage(page));
    EXPECT_NE(std::string::npos, page.find("<TR><TD>&lt;b&gt;Press&lt;/b&gt;<TD>http://h/jc/?a=1&amp;b=2\n"));
}

TEST_F(JMFIntakeDatabaseTest, QueueControllerHasOneRunningQueuePerDevice)
{
    // No devices is a successful start with no queues, not a failure. The test uses controllers of
    // its own because each Startup must see the table as it is at that point.
    CQueueController empty;
    EXPECT_TRUE(empty.Startup());
    EXPECT_EQ(0, empty.GetQueueCount());

    AddDevice(L"Printer1", L"");
    AddDevice(L"Printer2", L"");
    CQueueController queues;
    EXPECT_TRUE(queues.Startup());
    EXPECT_EQ(2, queues.GetQueueCount());

    for (std::wstring deviceID : {L"Printer1", L"Printer2"})
    {
        CQueue* queue = queues.GetQueue(deviceID);
        ASSERT_NE(nullptr, queue);
        EXPECT_EQ(deviceID, queue->GetDeviceID());
        EXPECT_EQ(JDF::JDFAutoQueue::Status_Running, queue->GetStatus());
    }
    // The lookup is exact, so an empty id, another letter case and an id without a row all give
    // null and not some default queue.
    for (std::wstring deviceID : {L"", L"printer1", L"Printer3"})
        EXPECT_EQ(nullptr, queues.GetQueue(deviceID));

    std::wstring held = L"Printer1";
    queues.GetQueue(held)->SetStatus(JDF::JDFAutoQueue::Status_Held);
    // Adding a queue that exists is refused and must not replace it: a new queue would be Running,
    // so the Held status below shows that the old one is still there.
    EXPECT_FALSE(queues.AddQueue(held));
    EXPECT_EQ(JDF::JDFAutoQueue::Status_Held, queues.GetQueue(held)->GetStatus());
    EXPECT_EQ(2, queues.GetQueueCount());

    // Queues are made at start-up only; a new start begins Running.
    AddDevice(L"Printer3", L"");
    std::wstring added = L"Printer3";
    EXPECT_EQ(nullptr, queues.GetQueue(added));
    CQueueController restarted;
    EXPECT_TRUE(restarted.Startup());
    EXPECT_EQ(3, restarted.GetQueueCount());
    // Printer1 is still Held in the first controller, so a queue's status belongs to its
    // controller object and is not passed on through the table.
    EXPECT_EQ(JDF::JDFAutoQueue::Status_Running, restarted.GetQueue(held)->GetStatus());
}
} // namespace
