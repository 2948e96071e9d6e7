#include "JobStoreTestDatabase.h"

#include "DataAccessProvider.h"

#include <filesystem>
#include <unistd.h>

// The registry builds the process-wide SQL interface: each test runs in a
// process of its own, with the interface pointed at the test server.
class DataAccessProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(0, TestDatabase::Port());
        ASSERT_TRUE(TestDatabase::ResetTables());
        std::filesystem::create_directories(TEST_WORK_DIR);
        ASSERT_EQ(0, chdir(TEST_WORK_DIR)); // "./QueryURL" and the key file land here
        std::filesystem::remove("QueryURL");
    }

    void TearDown() override { CDataAccessProvider::DeleteInstance(); }
};

TEST_F(DataAccessProviderTest, HandsOutOneRegistryWithSixProviders)
{
    CMysqlDatabaseInterface::CreateInstance(TestDatabaseSettings());
    CDataAccessProvider* registry = CDataAccessProvider::GetInstance();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(registry, CDataAccessProvider::GetInstance());
    for (const void* provider :
         {static_cast<const void*>(registry->GetTicketDataProvider()), static_cast<const void*>(registry->GetDeviceDataProvider()),
          static_cast<const void*>(registry->GetStatusSubDataProvider()), static_cast<const void*>(registry->GetContentDataProvider()),
          static_cast<const void*>(registry->GetServerDataProvider()), static_cast<const void*>(registry->GetJobSenderDataProvider())})
        EXPECT_NE(nullptr, provider);
    ITicketDataProvider* tickets = registry->GetTicketDataProvider();
    EXPECT_EQ(tickets, CDataAccessProvider::GetInstance()->GetTicketDataProvider());

    TicketTableRecord record;
    record.m_jobId = L"job";
    ASSERT_TRUE(tickets->AddTicket(&record));
    CJobSenderData sender(L"Q1", L"http://front/signals");
    registry->GetJobSenderDataProvider()->AddRecord(sender);

    // Deleting the registry clears it: the next call builds a new one that
    // reads the same database and sender file.
    delete registry;
    CDataAccessProvider* fresh = CDataAccessProvider::GetInstance();
    ASSERT_NE(nullptr, fresh);
    TicketTableRecord read;
    EXPECT_TRUE(fresh->GetTicketDataProvider()->GetTicketRecord(record.m_queueEntryId, &read));
    EXPECT_EQ(L"job", read.m_jobId);
    CJobSenderData found;
    EXPECT_TRUE(fresh->GetJobSenderDataProvider()->GetRecord(L"http://front/signals", found));
    EXPECT_EQ(L"Q1", found.m_queryId);
}

TEST_F(DataAccessProviderTest, ProvidersBuiltWhileTheServerIsDownWorkOnceItIsBack)
{
    ASSERT_TRUE(TestDatabase::Stop());
    CMysqlDatabaseInterface::CreateInstance(TestDatabaseSettings());
    CDataAccessProvider* registry = CDataAccessProvider::GetInstance();
    ASSERT_NE(nullptr, registry);
    ITicketDataProvider* tickets = registry->GetTicketDataProvider();
    IDeviceDataProvider* devices = registry->GetDeviceDataProvider();

    TicketTableRecord record;
    record.m_jobId = L"job";
    EXPECT_FALSE(tickets->AddTicket(&record));
    EXPECT_EQ(L"", record.m_queueEntryId);
    TicketTableRecord read;
    EXPECT_FALSE(tickets->GetTicketRecord(L"1", &read));
    DeviceTableRecord device;
    device.m_deviceId = L"dev";
    EXPECT_FALSE(devices->AddDevice(&device));
    std::wstring jdf;
    EXPECT_FALSE(tickets->GetJDF(L"1", jdf));

    ASSERT_TRUE(TestDatabase::Start());
    EXPECT_TRUE(tickets->AddTicket(&record));
    EXPECT_TRUE(devices->AddDevice(&device));
    EXPECT_TRUE(tickets->GetTicketRecord(record.m_queueEntryId, &read));
    EXPECT_EQ(L"job", read.m_jobId);
    EXPECT_EQ(std::list<std::wstring>{L"dev"}, devices->GetAllDeviceIds());
}
