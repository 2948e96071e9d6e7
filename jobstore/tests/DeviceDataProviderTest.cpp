/*
 * Checks the provider of the device table: which columns a write touches, what missing rows and
 * values read as, how devices are looked up, and when the address list comes from memory. Most
 * tests store devices through the provider, then read them back or compare the column names found
 * in the captured log. Raw SQL is used where a row must appear without the provider's knowledge.
 * The address list is kept per process, not per provider object, so a write through one provider
 * has to show in another.
 */
#include "JobStoreTestDatabase.h"

#include "DeviceDataProvider.h"

#include <list>

namespace
{
DeviceTableRecord FullDevice(const std::wstring& id, int serverId, int index)
{
    DeviceTableRecord record;
    record.m_serverId = serverId;
    record.m_deviceId = id;
    record.m_capabilities = L"<DeviceCap/>";
    record.m_subscriptionUrl = L"http://host:8010/jc/" + id;
    record.m_deviceIndex = index;
    record.m_internalName = L"internal";
    // The accented letter shows whether text outside ASCII survives the way to the database and
    // back.
    record.m_displayName = L"Printer \u00e9";
    record.m_status = 1;
    record.m_statusMessage = L"idle";
    record.m_conditionText = L"Good";
    record.m_condition = 0;
    record.m_operationMode = 2;
    record.m_lastUpdateTime = TimeStamp(2026, 1, 1, 12, 0, 0);
    return record;
}

// Compares field by field without stopping at the first difference. A field added to the record
// has to be added here and in FullDevice, or its loss would go unnoticed.
void ExpectSameDevice(const DeviceTableRecord& a, const DeviceTableRecord& b)
{
    EXPECT_EQ(a.m_serverId, b.m_serverId);
    EXPECT_EQ(a.m_deviceId, b.m_deviceId);
    EXPECT_EQ(a.m_capabilities, b.m_capabilities);
    EXPECT_EQ(a.m_subscriptionUrl, b.m_subscriptionUrl);
    EXPECT_EQ(a.m_deviceIndex, b.m_deviceIndex);
    EXPECT_EQ(a.m_internalName, b.m_internalName);
    EXPECT_TRUE(a.m_displayName == b.m_displayName);
    EXPECT_EQ(a.m_status, b.m_status);
    EXPECT_EQ(a.m_statusMessage, b.m_statusMessage);
    EXPECT_EQ(a.m_conditionText, b.m_conditionText);
    EXPECT_EQ(a.m_condition, b.m_condition);
    EXPECT_EQ(a.m_operationMode, b.m_operationMode);
    EXPECT_EQ(a.m_lastUpdateTime, b.m_lastUpdateTime);
}
} // namespace

class DeviceProviderTest : public JobStoreDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, because the provider is built on the interface that belongs
        // to it.
        JobStoreDatabaseTest::SetUp();
        m_provider = std::make_unique<CDeviceDataProvider>(m_interface.get());
    }

    std::unique_ptr<CDeviceDataProvider> m_provider;
};

TEST_F(DeviceProviderTest, AddDeviceWritesEverySetColumnInOrderAndReadsItBack)
{
    DeviceTableRecord record = FullDevice(L"dev1", 4, 1);
    // Starts before the write, since the column names are taken from what is logged during it.
    CLogCapture log;
    ASSERT_TRUE(m_provider->AddDevice(&record));
    // Comparing vectors checks the order of the columns as well as their names.
    EXPECT_EQ((std::vector<std::string>{"DEVICEID", "SERVERID", "SUBURL", "DEVCAPS", "DEVINDEX", "INTERNAME",
                                        "DISPLAYNAME", "STATUS", "STATUSMSG", "DEVCONDITION", "CONDITION",
                                        "DEVICEOPMODE", "LASTUPDATETIME"}),
              WrittenColumns(log, "DEVICE"));
    DeviceTableRecord read;
    ASSERT_TRUE(m_provider->GetDeviceRecord(L"dev1", &read));
    ExpectSameDevice(record, read);

    // A record left at its defaults is refused.
    DeviceTableRecord empty;
    EXPECT_FALSE(m_provider->AddDevice(&empty));
    EXPECT_FALSE(m_provider->GetDeviceRecord(L"", &read));
}

TEST_F(DeviceProviderTest, ReAddingADeviceOverwritesItsSetColumns)
{
    DeviceTableRecord record = FullDevice(L"dev1", 4, 1);
    ASSERT_TRUE(m_provider->AddDevice(&record));
    // Only the id, the server, the condition and the operation mode are assigned; the rest keeps
    // its defaults and must not overwrite what is stored.
    DeviceTableRecord again;
    again.m_deviceId = L"dev1";
    again.m_serverId = 9;
    again.m_condition = -5; // not set: skipped
    // Zero counts as a set value here, so the stored mode changes from 2 to 0.
    again.m_operationMode = 0;
    ASSERT_TRUE(m_provider->AddDevice(&again));
    DeviceTableRecord read;
    ASSERT_TRUE(m_provider->GetDeviceRecord(L"dev1", &read));
    // The first record becomes the expected one with just the two changed fields, which proves
    // that the other columns kept their values.
    record.m_serverId = 9;
    record.m_operationMode = 0;
    ExpectSameDevice(record, read);
    // Adding a known id changes its row instead of creating a second one.
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM DEVICE"));
}

TEST_F(DeviceProviderTest, ARowWithoutValuesReadsAsDefaults)
{
    ASSERT_TRUE(Sql("INSERT INTO DEVICE (DEVICEID) VALUES ('bare')"));
    // Filled beforehand, so the defaults below must come from the read itself: the server id, for
    // instance, goes from 1 to -1.
    DeviceTableRecord read = FullDevice(L"x", 1, 1);
    ASSERT_TRUE(m_provider->GetDeviceRecord(L"bare", &read));
    EXPECT_EQ(L"bare", read.m_deviceId);
    EXPECT_EQ(-1, read.m_serverId);
    EXPECT_EQ(-1, read.m_deviceIndex);
    EXPECT_EQ(-1, read.m_status);
    // Condition and operation mode fall back to 0, unlike the server, index and status, which fall
    // back to -1.
    EXPECT_EQ(0, read.m_condition);
    EXPECT_EQ(0, read.m_operationMode);
    EXPECT_EQ(L"", read.m_capabilities);
    EXPECT_TRUE(read.m_lastUpdateTime.IsZero());

    // No row: false, the record keeps what it had.
    EXPECT_FALSE(m_provider->GetDeviceRecord(L"none", &read));
    EXPECT_EQ(L"bare", read.m_deviceId);
}

TEST_F(DeviceProviderTest, UpdateDeviceRecordWritesItsFourColumnsThroughBothOverloads)
{
    DeviceTableRecord record = FullDevice(L"dev1", 4, 1);
    ASSERT_TRUE(m_provider->AddDevice(&record));

    // The display name is not among the columns this update writes. With nothing to write the call
    // still returns true, and no column shows up in the log.
    DeviceTableRecord onlyName;
    onlyName.m_displayName = L"ignored";
    CLogCapture log;
    EXPECT_TRUE(m_provider->UpdateDeviceRecord(L"dev1", onlyName));
    EXPECT_TRUE(WrittenColumns(log, "DEVICE").empty());

    // The server and index of 7 are there to be left out: only four columns are written, and the
    // server is still 4 at the end.
    DeviceTableRecord change = FullDevice(L"dev1", 7, 7);
    change.m_capabilities = L"<DeviceCap v='2'/>";
    change.m_status = 3;
    change.m_statusMessage = L"printing";
    EXPECT_TRUE(m_provider->UpdateDeviceRecord(L"dev1", change));
    EXPECT_EQ((std::vector<std::string>{"DEVCAPS", "SUBURL", "STATUS", "STATUSMSG"}), WrittenColumns(log, "DEVICE"));

    // The monitor's way: read, change the status, write back by pointer.
    DeviceTableRecord read;
    ASSERT_TRUE(m_provider->GetDeviceRecord(L"dev1", &read));
    // The pointer overload writes the whole set again, so reading first is what preserves the
    // capabilities and the message.
    read.m_status = 5;
    EXPECT_TRUE(m_provider->UpdateDeviceRecord(L"dev1", &read));
    // The cast selects the pointer overload, which answers a null record with false.
    EXPECT_FALSE(m_provider->UpdateDeviceRecord(L"dev1", static_cast<DeviceTableRecord*>(nullptr)));
    EXPECT_FALSE(m_provider->UpdateDeviceRecord(L"", change));

    ASSERT_TRUE(m_provider->GetDeviceRecord(L"dev1", &read));
    // Status 5 comes from the last write, while the message and the capabilities date from the
    // update before it.
    EXPECT_EQ(5, read.m_status);
    EXPECT_EQ(L"printing", read.m_statusMessage);
    EXPECT_EQ(L"<DeviceCap v='2'/>", read.m_capabilities);
    EXPECT_EQ(4, read.m_serverId);
    EXPECT_TRUE(read.m_displayName == record.m_displayName);
}

TEST_F(DeviceProviderTest, LooksDevicesUpByIdAndServer)
{
    // Stored as B, A, C, so an order in the results cannot be mistaken for the order of insertion.
    for (const auto& [id, server, index] :
         std::vector<std::tuple<std::wstring, int, int>>{{L"B", 1, 1}, {L"A", 1, 2}, {L"C", 2, 1}})
    {
        DeviceTableRecord record = FullDevice(id, server, index);
        ASSERT_TRUE(m_provider->AddDevice(&record));
    }
    // The ids come back in descending order.
    EXPECT_EQ((std::list<std::wstring>{L"C", L"B", L"A"}), m_provider->GetAllDeviceIds());

    // Starts with one element to show that results are appended: 1 + 2 devices of server 1 make 3,
    // with A and B behind the existing element. A caller who wants only the new ones has to pass
    // an empty vector.
    std::vector<DeviceTableRecord> devices(1);
    EXPECT_TRUE(m_provider->GetDeviceRecordsConnectedToServer(1, devices));
    ASSERT_EQ(3u, devices.size());
    EXPECT_EQ(L"A", devices[1].m_deviceId);
    EXPECT_EQ(L"B", devices[2].m_deviceId);
    // A server id of -1 is refused and the vector is left as it was.
    EXPECT_FALSE(m_provider->GetDeviceRecordsConnectedToServer(-1, devices));
    EXPECT_EQ(3u, devices.size());

    EXPECT_TRUE(m_provider->IsDevicePresentForServer(2));
    EXPECT_FALSE(m_provider->IsDevicePresentForServer(3));
    EXPECT_FALSE(m_provider->IsDevicePresentForServer(-1));

    // Holds an old value, so the failed lookup further down can be seen to clear it rather than
    // leave the id from the call before.
    std::wstring id = L"old";
    // The arguments are server and index: server 1 with index 2 is device A.
    EXPECT_TRUE(m_provider->GetDeviceID(1, 2, id));
    EXPECT_EQ(L"A", id);
    EXPECT_FALSE(m_provider->GetDeviceID(1, 9, id));
    EXPECT_EQ(L"", id);
    EXPECT_FALSE(m_provider->GetDeviceID(0, 1, id));

    std::wstring device = L"C";
    EXPECT_EQ(2, m_provider->GetServerId(device));
    device = L"none";
    // An unknown device gives -1, the same value a device without a server reads as.
    EXPECT_EQ(-1, m_provider->GetServerId(device));

    bool valid = false;
    // The return value says that the lookup ran, and the flag holds its answer. An unknown id is
    // therefore true with the flag false.
    EXPECT_TRUE(m_provider->IsDeviceIDValid(L"none", &valid));
    EXPECT_FALSE(valid);
    EXPECT_TRUE(m_provider->IsDeviceIDValid(L"A", &valid));
    EXPECT_TRUE(valid);

    std::wstring caps = L"before";
    EXPECT_TRUE(m_provider->GetDevCaps(L"A", caps));
    EXPECT_EQ(L"<DeviceCap/>", caps);

    EXPECT_FALSE(m_provider->DeleteDevice(L""));
    EXPECT_TRUE(m_provider->DeleteDevice(L"A"));
    // Only A is gone, and the refused delete before it removed nothing.
    EXPECT_EQ((std::list<std::wstring>{L"C", L"B"}), m_provider->GetAllDeviceIds());
}

// The addresses come from memory until a provider of this process writes
// the table (any of its providers), a second has passed, or a fresh read
// is asked for; without any of these a change made by another program
// stays unseen.
TEST_F(DeviceProviderTest, DeviceAddressesFollowThisProcessesWritesWithoutReadingTheTable)
{
    std::vector<SDeviceAddress> devices;
    // Turns the latest list into text, one line per device with id, address and name. It refers to
    // devices itself, so each call shows the most recent read.
    const auto ids = [&devices] {
        std::vector<std::wstring> read;
        for (const SDeviceAddress& device : devices)
            read.push_back(device.m_deviceId + L" " + device.m_url + L" " + device.m_displayName);
        return read;
    };
    DeviceTableRecord first = FullDevice(L"dev1", 1, 1);
    // A write by this process, so the read that follows has to pick up the new device although it
    // does not ask for a fresh read.
    ASSERT_TRUE(m_provider->AddDevice(&first));
    ASSERT_TRUE(m_provider->GetDeviceAddresses(devices, false));
    EXPECT_EQ((std::vector<std::wstring>{L"dev1 http://host:8010/jc/dev1 Printer \u00e9"}), ids());

    {
        CLogCapture log;
        // Raw SQL plays the other program: it changes the table without the provider being told.
        ASSERT_TRUE(Sql("INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) VALUES ('other', 1, 2)"));
        ASSERT_TRUE(m_provider->GetDeviceAddresses(devices, false));
        // Still one device, though the table has two. This holds only while less than a second has
        // passed since the list was read, so nothing slow belongs between these steps.
        EXPECT_EQ(1u, devices.size()) << "read from memory";
        EXPECT_FALSE(log.Contains(L"Before ExecuteQuery() from CDeviceDataProvider::GetDeviceAddresses"));
        // The second argument asks for a fresh read, which finds the row at once.
        ASSERT_TRUE(m_provider->GetDeviceAddresses(devices, true));
        EXPECT_EQ(2u, devices.size());
    }

    // Written through another provider of the process: seen at once.
    CDeviceDataProvider another(m_interface.get());
    DeviceTableRecord second = FullDevice(L"dev2", 1, 3);
    ASSERT_TRUE(another.AddDevice(&second));
    ASSERT_TRUE(m_provider->GetDeviceAddresses(devices, false));
    // Sorted by id, although other was stored before dev2. That row has neither address nor name,
    // which leaves its two separating spaces at the end.
    EXPECT_EQ((std::vector<std::wstring>{L"dev1 http://host:8010/jc/dev1 Printer \u00e9",
                                         L"dev2 http://host:8010/jc/dev2 Printer \u00e9", L"other  "}),
              ids()) << "in the table's order";
    // Only the address is set, so the display name of dev1 must survive the update.
    DeviceTableRecord moved;
    moved.m_subscriptionUrl = L"http://elsewhere/jc/dev1";
    ASSERT_TRUE(another.UpdateDeviceRecord(L"dev1", moved));
    ASSERT_TRUE(another.DeleteDevice(L"other"));
    ASSERT_TRUE(m_provider->GetDeviceAddresses(devices, false));
    EXPECT_EQ((std::vector<std::wstring>{L"dev1 http://elsewhere/jc/dev1 Printer \u00e9",
                                         L"dev2 http://host:8010/jc/dev2 Printer \u00e9"}),
              ids());

    // A table that cannot be read gives no list.
    ASSERT_TRUE(TestDatabase::RunSql("RENAME TABLE DEVICE TO DEVICE_AWAY"));
    // Has to ask for a fresh read, because the list in memory could still answer. Being an EXPECT,
    // it lets the test go on after a failure and give the table its name back.
    EXPECT_FALSE(m_provider->GetDeviceAddresses(devices, true));
    ASSERT_TRUE(TestDatabase::RunSql("RENAME TABLE DEVICE_AWAY TO DEVICE"));
}
