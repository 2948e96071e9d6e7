/*
 * Checks which SERVER and DEVICE rows CreateDBRecords leaves for a given interface list. A test
 * puts interfaces in the script, the connector gets them through CScriptedParts, and the rows are
 * read back through the data providers. With no SERVER row one is added; otherwise the row with
 * the highest id takes the host's address. The old DEVICE rows give way to one row for the
 * hardware address, or to none if there is no such address.
 */
#include "ConnectorTestSuite.h"

#include <algorithm>

namespace
{
const std::vector<unsigned char> HARDWARE = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const wchar_t* const HARDWARE_TEXT = L"00:1A:2B:3C:4D:5E";

class HostRecordsTest : public CConnectorTestSuite
{
protected:
    // The base goes first, so that this test's configuration file is written before the settings
    // are loaded.
    void SetUp() override
    {
        CConnectorTestSuite::SetUp();
        ASSERT_TRUE(ConfigStore::Initialize(std::wstring()));
    }
    // Ends the settings loaded in SetUp, so that the next test loads its own.
    void TearDown() override { ConfigStore::UnInitialize(); }

    // Returns the id the provider puts into the row. Version 2.0 differs from the 3.1 the
    // connector gives a new row, which lets a test tell a kept row from an added one.
    static int AddServer(const wchar_t* name)
    {
        ServerTableRecord row;
        row.m_computerName = name;
        row.m_serverType = 5;
        row.m_version = L"2.0";
        EXPECT_TRUE(Servers()->AddServer(&row));
        return row.m_serverId;
    }
    static void AddDevice(const wchar_t* id, int serverId)
    {
        DeviceTableRecord row;
        row.m_deviceId = id;
        row.m_serverId = serverId;
        EXPECT_TRUE(Devices()->AddDevice(&row));
    }
    // Sorted by id, so front is the oldest row and back the newest, whatever order the provider
    // lists them in.
    static std::vector<ServerTableRecord> ServerRows()
    {
        std::vector<ServerTableRecord> rows;
        EXPECT_TRUE(Servers()->GetServerRecords(rows));
        std::sort(rows.begin(), rows.end(),
                  [](const ServerTableRecord& a, const ServerTableRecord& b) { return a.m_serverId < b.m_serverId; });
        return rows;
    }
    static std::vector<DeviceTableRecord> DeviceRows()
    {
        std::vector<DeviceTableRecord> rows;
        for (const std::wstring& id : Devices()->GetAllDeviceIds())
        {
            DeviceTableRecord row;
            EXPECT_TRUE(Devices()->GetDeviceRecord(id, &row));
            rows.push_back(row);
        }
        return rows;
    }
};
} // namespace

TEST_F(HostRecordsTest, HostRowsOverTheInterfaceSeam)
{
    // Up and loopback are left to the structure's defaults here. The expected addresses need this
    // interface to be usable.
    const SHostInterface eth0{"eth0", "10.0.0.5", HARDWARE};
    // Without hardware bytes. Beside eth0 it supplies the address while eth0 supplies the device
    // id; beside loopback alone no DEVICE row results.
    const SHostInterface eth1{"eth1", "192.168.7.9", {}};
    const SHostInterface lo{"lo", "127.0.0.1", {}, true, true};
    const SHostInterface enp1s0{"enp1s0", "192.168.1.20", HARDWARE, true, false};
    const struct
    {
        const char* name;
        int serverRowsBefore; // each with a DEVICE row, and one more DEVICE row on the first
        std::vector<SHostInterface> interfaces;
        const wchar_t* address;
        // Whether a hardware address can be found, and with it a DEVICE row.
        bool deviceRow;
    } cases[] = {
        {"no SERVER row, eth1 and eth0", 0, {lo, eth0, eth1}, L"192.168.7.9", true},
        {"two SERVER rows, three DEVICE rows, eth0 only", 2, {lo, eth0}, L"10.0.0.5", true},
        {"only enp1s0", 1, {lo, enp1s0}, L"192.168.1.20", true},
        {"only loopback", 1, {lo}, L"127.0.0.1", false},
        {"no hardware address", 0, {lo, eth1}, L"192.168.7.9", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SetUp resets the tables once per test, so each case has to clear away the rows of the
        // one before.
        ASSERT_TRUE(TestDatabase::ResetTables());
        std::vector<int> before;
        // With two rows this adds old-1 with dev-0 and old-2 with dev-1. The extra device then
        // goes on old-1, making three DEVICE rows in all.
        for (int i = 0; i < c.serverRowsBefore; ++i)
        {
            before.push_back(AddServer(i == 0 ? L"old-1" : L"old-2"));
            AddDevice((L"dev-" + std::to_wstring(i)).c_str(), before.back());
        }
        if (!before.empty())
            AddDevice(L"dev-extra", before.front());
        SPartsScript script;
        script.interfaces = c.interfaces;
        // Created before the connector, so that its log lines are caught from the start.
        CLogCapture log;
        CDORUrezizezoServer connector(new CScriptedParts(script));

        // True is expected even in the cases without a hardware address; that condition shows in
        // the log and in the missing DEVICE row.
        EXPECT_TRUE(connector.CreateDBRecords());

        const std::vector<ServerTableRecord> servers = ServerRows();
        // Existing rows are reused, not added to. The test stops here on a wrong count, because
        // back() needs a row.
        ASSERT_EQ(servers.size(), before.empty() ? 1u : before.size());
        // The provider lists the last row first: that row is the host's.
        const ServerTableRecord& host = servers.back();
        EXPECT_EQ(host.m_computerName, c.address);
        if (before.empty())
        {
            EXPECT_EQ(host.m_serverType, 5);
            EXPECT_EQ(host.m_version, L"3.1");
            EXPECT_EQ(host.m_serialNumber, L"0");
            EXPECT_EQ(host.m_loginUserName, L"quzbe47");
        }
        else
        {
            // The existing row takes the new address but keeps its version.
            EXPECT_EQ(host.m_version, L"2.0");
            if (servers.size() > 1)
            {
                // With two SERVER rows, the older one must keep its name.
                EXPECT_EQ(servers.front().m_computerName, L"old-1");
            }
        }
        const std::vector<DeviceTableRecord> devices = DeviceRows();
        if (c.deviceRow)
        {
            // One row even where three stood before: the old devices are gone, including those of
            // the other server.
            ASSERT_EQ(devices.size(), 1u);
            // The hardware address in text form is both the device id and the last part of the
            // subscription URL.
            EXPECT_EQ(devices[0].m_deviceId, HARDWARE_TEXT);
            EXPECT_EQ(devices[0].m_serverId, host.m_serverId);
            // The URL the connector serves the device at: port and device path.
            EXPECT_EQ(devices[0].m_subscriptionUrl, std::wstring(L"http://") + c.address + L":" +
                                                        std::to_wstring(ConfigStore::GetListenPort()) + L"/" +
                                                        HARDWARE_TEXT);
            EXPECT_EQ(devices[0].m_deviceIndex, 1);
            EXPECT_EQ(devices[0].m_operationMode, 1);
        }
        else
        {
            EXPECT_TRUE(devices.empty());
            EXPECT_TRUE(log.Contains(L"no hardware address"));
        }
    }
}

TEST_F(HostRecordsTest, TheNewServerRowTakesItsLoginFromTheSettingsAndNeverLogsIt)
{
    // Set after the settings are loaded and before the records are made. Without them the row gets
    // the login name the test above expects.
    ConfigStore::SetStringAttribute("PrintServer/LoginUser", L"operator");
    ConfigStore::SetStringAttribute("PrintServer/LoginPassword", L"s3cret-Pw");
    SPartsScript script;
    script.interfaces = {{"eth0", "10.0.0.5", HARDWARE}};
    CLogCapture log;
    CDORUrezizezoServer connector(new CScriptedParts(script));

    EXPECT_TRUE(connector.CreateDBRecords());

    const std::vector<ServerTableRecord> servers = ServerRows();
    ASSERT_EQ(servers.size(), 1u);
    std::wstring user;
    std::wstring password;
    ASSERT_TRUE(Servers()->GetLoginInfo(servers[0].m_serverId, user, password));
    EXPECT_EQ(user, L"operator");
    EXPECT_EQ(password, L"s3cret-Pw");
    // Searches inside every captured line, so a password within a longer message is found too.
    for (const std::wstring& line : log.Messages())
        EXPECT_EQ(line.find(L"s3cret-Pw"), std::wstring::npos);
}
